// SPDX-License-Identifier: MIT
// headless_host.h -- the host for tests and batch runs: a script gives input, time moves only
// in idle, snapshots and a speaker log are written.
#pragma once
#include <functional>
#include <string>

#include "host/script.h"
#include "host/speaker.h"
#include "pc/pc_host.h"

// From PENDULIX_SCRIPT, PENDULIX_SNAPDIR and PENDULIX_SOUNDLOG. On a bad script prints the
// line and exits with status 2.
PcHost* headless_host_create();
// The module keeps its hosts: making a new one deletes those that are no longer attached.
// For tests: a host from script text, snapshots to `snapdir`, the speaker log to `soundlog`
// ("" = none).
PcHost* headless_host_create(const std::string& script, const std::string& snapdir,
                             const std::string& soundlog);
// The same with the script parsed already.
PcHost* headless_host_create(HlScript script, const std::string& snapdir, const std::string& soundlog);
// What the program wrote to standard output since the host was attached (the first MB), for
// tests; "" for any other host.
const std::string& headless_host_stdout(PcHost* host);
// A replay of a recording, for the hosts made from now on: a script without quit ends at its
// last line (status 3, "cut short") instead of 10,000 ticks later.
void headless_host_set_replay(bool replay);
// Also hand every speaker edge to `sink` (for the export; empty: none).
void headless_host_set_speaker_sink(std::function<void(const SpeakerEdge&)> sink);
