// SPDX-License-Identifier: MIT
// sdl_audio.cpp -- the speaker's SDL output. All synthesis runs on the main thread; SDL's audio
// thread only reads the queue.
#include "host/sdl/sdl_audio.h"

#include <SDL.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "pc/pc.h"

namespace {
constexpr int DEVICE_FRAMES = 512;                    // the device's buffer: ~11 ms
constexpr float QUIET = 1e-4f;                        // below this a sample is silence (-80 dB)
constexpr uint64_t CLOSE_AFTER = 3ull * PC_TIMER_HZ;  // timer clocks of quiet before the device closes
}  // namespace

void SdlSpeaker::callback(void* self, uint8_t* out, int bytes) {
    static_cast<SdlSpeaker*>(self)->queue_.pull(reinterpret_cast<float*>(out), size_t(bytes) / sizeof(float));
}

void SdlSpeaker::open_async() {
    if (failed_ || dev_ != 0 || opening_) return;
    if (opener_.joinable()) opener_.join();  // done: it cleared opening_ last
    opening_ = true;
    opener_ = std::thread([this] {
        // The sound libraries print their own lines when they find no device; ours says it.
        fflush(stderr);
        const int saved = dup(STDERR_FILENO), null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved >= 0 && null >= 0) dup2(null, STDERR_FILENO);
        std::string err;
        const bool ok = SDL_WasInit(SDL_INIT_AUDIO) || SDL_InitSubSystem(SDL_INIT_AUDIO) == 0
                            ? open(err)
                            : (err = SDL_GetError(), false);
        fflush(stderr);
        if (saved >= 0 && null >= 0) dup2(saved, STDERR_FILENO);
        if (saved >= 0) ::close(saved);
        if (null >= 0) ::close(null);
        if (!ok) {
            failed_ = true;
            fprintf(stderr, "pendulix: no sound device, playing silently (%s)\n", err.c_str());
        }
        opening_ = false;
    });
}

const char* SdlSpeaker::driver() const {
    const char* d = dev_ ? SDL_GetCurrentAudioDriver() : nullptr;
    return d ? d : "none";
}

bool SdlSpeaker::open(std::string& err) {
    SDL_AudioSpec want{}, have{};
    want.freq = SPEAKER_RATE;
    want.format = AUDIO_F32SYS;
    want.channels = 1;
    want.samples = DEVICE_FRAMES;
    want.callback = &SdlSpeaker::callback;
    want.userdata = this;
    const SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (dev == 0) {
        err = SDL_GetError();
        return false;
    }
    SDL_PauseAudioDevice(dev, 0);
    dev_ = dev;
    return true;
}

void SdlSpeaker::close() {
    if (opener_.joinable()) opener_.join();
    close_device();
}

void SdlSpeaker::abandon() {
    if (opener_.joinable()) opener_.detach();
    if (dev_ != 0) SDL_PauseAudioDevice(dev_, 1);
}

void SdlSpeaker::close_device() {
    if (dev_ == 0) return;
    SDL_CloseAudioDevice(dev_);
    dev_ = 0;
}

void SdlSpeaker::edge(const SpeakerEdge& e) {
    synth_.edge(e);
    sounding_ = true;
}

void SdlSpeaker::update(uint64_t clock) {
    // A speaker long at rest makes only zeros: skip them, and after a while close the device.
    if (synth_.silent()) {
        synth_.skip_silence(clock);
        sounding_ = false;
        if (dev_ != 0 && clock > last_sound_ + CLOSE_AFTER && queue_.dry()) close_device();
        return;
    }
    buf_.clear();
    synth_.render(clock, buf_);
    if (buf_.empty()) return;
    // Silence needs no queue: once the sound has died away the queue runs out, fades what is
    // left of the tail and the device plays silence; the host need not wake to feed it.
    sounding_ = !synth_.at_rest() ||
                std::any_of(buf_.begin(), buf_.end(), [](float v) { return std::fabs(v) > QUIET; });
    if (!sounding_ || failed_) return;
    last_sound_ = clock;
    // Sound while the device is closed: open it again; the queue keeps what comes meanwhile.
    if (dev_ == 0) open_async();
    speaker_apply_volume(buf_, volume_);
    queue_.push(buf_.data(), buf_.size());
}
