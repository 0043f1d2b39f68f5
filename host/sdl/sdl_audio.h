// SPDX-License-Identifier: MIT
// sdl_audio.h -- the speaker's SDL output: the synthesiser's samples queued to the device.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "host/sound_queue.h"
#include "host/speaker.h"

// The SDL output: the synthesiser's samples through a SoundQueue that the audio device's
// callback reads, kept a small distance behind the PC clock by following the device's clock.
// A device costs a wake of its thread every few milliseconds even when it plays silence, so
// after a few seconds of quiet it is closed, and opened again when the speaker next moves.
class SdlSpeaker {
public:
    // Initialise SDL's audio and open the device on a thread of its own, so that the window's
    // first picture does not wait for the sound system; until it is open the samples made are
    // thrown away. Without a device the terminal gets one line of ours, not the audio
    // libraries' own complaints.
    void open_async();
    bool open(std::string& err);  // the device, here and now; SDL's audio already initialised
    void close();
    // At the end of a run cut short by a signal: silent at once, the device and the thread that
    // may still be opening one left to the process's end, not waited for (a sound server may
    // take seconds to drain or to answer).
    void abandon();
    void edge(const SpeakerEdge& e);
    void update(uint64_t clock);  // render everything up to `clock`, queue what is heard
    bool is_open() const { return dev_ != 0; }
    const char* driver() const;
    void set_volume(int volume) {
        volume_ = volume;
    }  // 0..100: what is queued from now on    // the audio driver in use, "none" without a device
    // The speaker moved lately or still rings: its queue wants feeding soon. A quiet speaker
    // queues nothing and the device plays its own silence.
    bool sounding() const { return dev_ != 0 && sounding_; }
    ~SdlSpeaker() { close(); }

private:
    static void callback(void* self, uint8_t* out, int bytes);

    void close_device();

    std::atomic<uint32_t> dev_{0};
    std::thread opener_;
    std::atomic<bool> failed_{false};   // no device: don't try again
    std::atomic<bool> opening_{false};  // the thread is at it
    uint64_t last_sound_ = 0;           // PC clock of the last audible sample
    SpeakerSynth synth_;
    SoundQueue queue_;
    std::vector<float> buf_;
    bool sounding_ = false;
    int volume_ = 100;
};
