// SPDX-License-Identifier: MIT
// web_host.h -- the browser's host: the PC's screen on the page's canvas, the speaker through
// Web Audio, the page's keyboard, mouse and gamepad as PC input, and the page's clock as the
// PC clock, on the real-time core (host/realtime.h). Only the browser build has it.
//
// Recording and replaying work as in the window. The page asks for them with the program's
// arguments (Module.arguments, before the program starts):
//   --replay PATH   replay the recording at PATH, a file the page has put in MEMFS (FS.writeFile);
//   --record PATH   record the session into PATH (in MEMFS, e.g. /tmp/session.txt).
// While it runs, the page calls these (Module._name, or ccall/cwrap):
//   int  pendulix_replaying()            1 during a replay
//   void pendulix_replay_pause(int p)    pause (1) or go on (0)
//   int  pendulix_replay_paused()        1 while paused
//   void pendulix_replay_speed(int n)    n times as fast (1: the recording's own pace)
//   void pendulix_replay_leave()         end the replay (the program ends, status 0)
//   const char* pendulix_recording_text()  the recording so far ("" when not recording):
//                                        every line up to the last screen check, about once a
//                                        second (once the program has ended, the whole file
//                                        is at PATH: FS.readFile)
// The page's own controls (web_ui.js) steer a replay through Module.pendulix.replaySpeed(),
// which the host follows (0 paused, else how many times as fast); Module.pendulix.now() is the
// page's clock, which stops while the page pauses the game. Nothing the player does reaches
// the program during a replay.
#pragma once
#include <string>

#include "host/realtime.h"
#include "pc/pc_host.h"

// The host for the page that loaded the program (web_page.js sets up its side), run as `run`
// says; `record_path`: the file a recording goes to.
PcHost* web_host_create(const HostRun& run, const std::string& record_path);
