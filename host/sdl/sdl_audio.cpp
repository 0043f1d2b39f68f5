// sdl_audio.cpp -- the speaker's SDL output. All synthesis runs on the main thread; SDL's audio
// thread only reads the queue.
#include "host/sdl/sdl_audio.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

namespace {
constexpr int DEVICE_FRAMES = 512;       // the device's buffer: ~11 ms
constexpr float QUIET = 1e-4f;           // below this a sample is silence (-80 dB)
}  // namespace

void SdlSpeaker::callback(void* self, uint8_t* out, int bytes) {
    static_cast<SdlSpeaker*>(self)->queue_.pull(reinterpret_cast<float*>(out), size_t(bytes) / sizeof(float));
}

bool SdlSpeaker::open(std::string& err) {
    SDL_AudioSpec want{}, have{};
    want.freq = SPEAKER_RATE;
    want.format = AUDIO_F32SYS;
    want.channels = 1;
    want.samples = DEVICE_FRAMES;
    want.callback = &SdlSpeaker::callback;
    want.userdata = this;
    dev_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (dev_ == 0) {
        err = SDL_GetError();
        return false;
    }
    synth_ = SpeakerSynth(SPEAKER_RATE);
    SDL_PauseAudioDevice(dev_, 0);
    return true;
}

void SdlSpeaker::close() {
    if (dev_ == 0) return;
    SDL_CloseAudioDevice(dev_);
    dev_ = 0;
}

void SdlSpeaker::edge(const SpeakerEdge& e) {
    synth_.edge(e);
    sounding_ = true;
}

void SdlSpeaker::update(uint64_t clock) {
    buf_.clear();
    synth_.render(clock, buf_);
    if (dev_ == 0 || buf_.empty()) return;
    // Silence needs no queue: once the sound has died away the queue runs out, fades what is
    // left of the tail and the device plays silence; the host need not wake to feed it.
    sounding_ = !synth_.at_rest() ||
                std::any_of(buf_.begin(), buf_.end(), [](float v) { return std::fabs(v) > QUIET; });
    if (!sounding_) return;
    queue_.push(buf_.data(), buf_.size());
}
