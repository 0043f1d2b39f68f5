// sdl_audio.h -- the speaker's SDL output: the synthesiser's samples queued to the device.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/sound_queue.h"
#include "host/speaker.h"

// The SDL output: the synthesiser's samples through a SoundQueue that the audio device's
// callback reads, kept a small distance behind the PC clock by following the device's clock.
// Needs SDL's audio subsystem initialised.
class SdlSpeaker {
public:
    bool open(std::string& err);
    void close();
    void edge(const SpeakerEdge& e);
    void update(uint64_t clock);   // render everything up to `clock`, queue what is heard
    bool is_open() const { return dev_ != 0; }
    // The speaker moved lately or still rings: its queue wants feeding soon. A quiet speaker
    // queues nothing and the device plays its own silence.
    bool sounding() const { return dev_ != 0 && sounding_; }
    ~SdlSpeaker() { close(); }

private:
    static void callback(void* self, uint8_t* out, int bytes);

    uint32_t dev_ = 0;
    SpeakerSynth synth_;
    SoundQueue queue_;
    std::vector<float> buf_;
    bool sounding_ = false;
};
