// sdl_audio.cpp -- the speaker's SDL output. All synthesis runs on the main thread; SDL only
// plays the queue.
#include "host/sdl/sdl_audio.h"

#include <SDL.h>

#include <algorithm>

namespace {
constexpr int DEVICE_FRAMES = 512;       // the device's buffer: ~11 ms
constexpr uint32_t PRIME_FRAMES = 1536;  // silence queued ahead at start and after a gap
constexpr uint32_t MAX_QUEUED = 4800;    // beyond 100 ms behind, new sound is dropped
constexpr float QUIET = 1e-4f;           // below this a sample is silence (-80 dB)
}  // namespace

bool SdlSpeaker::open(std::string& err) {
    SDL_AudioSpec want{}, have{};
    want.freq = SPEAKER_RATE;
    want.format = AUDIO_F32SYS;
    want.channels = 1;
    want.samples = DEVICE_FRAMES;
    dev_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (dev_ == 0) {
        err = SDL_GetError();
        return false;
    }
    synth_ = SpeakerSynth(SPEAKER_RATE);
    const std::vector<float> silence(PRIME_FRAMES, 0.0f);
    SDL_QueueAudio(dev_, silence.data(), uint32_t(silence.size() * sizeof(float)));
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
    // Silence needs no queue: once the sound has died away the device plays its own, and the
    // host need not wake to feed it.
    sounding_ = !synth_.at_rest() ||
                std::any_of(buf_.begin(), buf_.end(), [](float v) { return std::fabs(v) > QUIET; });
    if (!sounding_) return;
    // The device's crystal and the PC clock drift apart slowly, and a stalled window can starve
    // the device: keep the queue between empty and MAX_QUEUED, re-priming after an underrun.
    const uint32_t queued = SDL_GetQueuedAudioSize(dev_) / sizeof(float);
    if (queued > MAX_QUEUED) return;
    if (queued == 0) buf_.insert(buf_.begin(), PRIME_FRAMES, 0.0f);
    SDL_QueueAudio(dev_, buf_.data(), uint32_t(buf_.size() * sizeof(float)));
}
