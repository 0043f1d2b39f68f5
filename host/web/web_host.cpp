// SPDX-License-Identifier: MIT
// web_host.cpp -- the browser's host, on the real-time core (host/realtime.h). One thread,
// shared with the page: the program runs until it waits, and the core's waits hand the browser
// its turn (emscripten_sleep, through Asyncify) until the next tick boundary or retrace edge.
// The page's handlers only queue what happens (keys, the pointer, buttons); the core takes the
// queue into the PC when it looks, so no program code ever runs inside a browser event. A
// changed picture is handed to the page, which paints it at its next animation frame; a
// picture that does not change costs nothing. Recording and replaying are the core's, as in
// the window; the page steers a replay through the functions web_host.h lists.
#include "host/web/web_host.h"

#include <emscripten.h>

#include <algorithm>
#include <bitset>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/input_map.h"
#include "host/picture.h"
#include "host/speaker.h"
#include "host/view.h"
#include "host/web/web_input.h"
#include "pc/pc.h"

// The page's side (web_page.js) keeps the event queue, the canvas and the audio context.
// clang-format off
EM_JS(int, web_next_event, (int32_t* ints, double* reals, char* code, int codelen), {
    return Module.pendulix.nextEvent(ints, reals, code, codelen);
});
EM_JS(void, web_show, (const uint8_t* rgba, int w, int h, int gfx, int x0, int y0, int x1, int y1), {
    Module.pendulix.show(rgba, w, h, gfx, x0, y0, x1, y1);
});
EM_JS(void, web_show_now, (void), { Module.pendulix.paint(); });
EM_JS(void, web_play, (const float* samples, int n), { Module.pendulix.play(samples, n); });
EM_JS(int, web_gamepad, (double* axes), { return Module.pendulix.gamepad(axes); });
EM_JS(double, web_now_ms, (void), { return Module.pendulix.now ? Module.pendulix.now() : performance.now(); });  // stops while the page pauses
EM_JS(double, web_replay_speed, (void), { return Module.pendulix.replaySpeed ? Module.pendulix.replaySpeed() : 1; });
// clang-format on

namespace {

constexpr uint64_t PIT_HZ = PC_TIMER_HZ;
constexpr uint64_t LOOK_PERIOD = PIT_HZ / 250;    // input and sound every 4 ms or so
constexpr uint64_t PRESENT_PERIOD = PIT_HZ / 70;  // the VGA's frame rate at most
constexpr float QUIET = 1e-4f;                    // below this a sample is silence
constexpr int CODE_LEN = 32;

// What the page's queue holds (web_page.js pushes them in this numbering).
enum WebEvent { EV_KEY = 1, EV_MOVE = 2, EV_BUTTONS = 3 };

// 0xAABBGGRR: the bytes R, G, B, A in memory, as a canvas' ImageData holds them.
uint32_t rgba(uint8_t r, uint8_t g, uint8_t b) {
    return 0xFF000000u | uint32_t(b) << 16 | uint32_t(g) << 8 | r;
}

class WebHost final : public HostPlatform {
public:
    WebHost() { start_ms_ = web_now_ms(); }
    uint64_t now() override {
        const double ms = web_now_ms() - start_ms_;
        return ms > 0 ? uint64_t(ms * (PIT_HZ / 1000.0)) : 0;
    }
    // The browser's turn; what the page queued meanwhile is seen at the next look. The page
    // can paint only while the program waits, so a new picture goes to it right before: none
    // is ever owed across a wait, and a program that draws and waits for the next tick is woken
    // once a tick, not once more for the picture.
    bool wait(int ms) override {
        present(core->clock());
        emscripten_sleep(unsigned(ms));
        return false;
    }
    void take_input(bool) override {
        take_events();
        send_pointer();
        send_gamepad();
        follow_speed();
    }
    void speaker(const SpeakerEdge& e, uint32_t) override {
        synth_.edge(e);
        sounding_ = true;
    }
    void feed_sound(uint64_t clock) override;
    bool sounding() const override { return sounding_; }
    void present(uint64_t clock) override;
    bool picture_changed(uint64_t) override { return false; }  // shown at every wait (above)
    bool blinks() override { return !picture_.graphics(); }
    // The browser's pointer cannot be moved; the driver keeps the program's position until
    // the player moves the pointer again.
    bool pointer_moved(int16_t, int16_t) override { return true; }
    void shutdown() override;

private:
    void take_events();
    void send_pointer();
    void send_gamepad();
    void follow_speed();

    double start_ms_ = 0;
    // What the canvas shows, as RGBA.
    HostPicture picture_{HostScreen::MAIN,
                         [](uint8_t r, uint8_t g, uint8_t b, int) { return rgba(r, g, b); }};
    // The pointer as the page last reported it, and the keys it holds down (a key down again
    // is the key's repeat).
    double fx_ = -1, fy_ = -1;
    bool moved_ = false;
    std::bitset<512> down_;
    LayoutKeys layout_;  // a letter by what it types while the program reads characters
    // The gamepad as last sent.
    int speed_ = 1;  // the page's replay speed as last followed (0: paused)
    bool pad_present_ = false;
    double pad_[3] = {0, 0, 0};
    // The speaker.
    SpeakerSynth synth_;
    bool sounding_ = false;
    std::vector<float> samples_;
};

HostRealtime* webl_core = nullptr;
std::string webl_record_path;

void WebHost::take_events() {
    int32_t ints[4] = {0, 0, 0, 0};
    double reals[2];
    char code[CODE_LEN];
    while (web_next_event(ints, reals, code, CODE_LEN) != 0) {
        const int kind = ints[3];
        switch (kind) {
        case EV_KEY: {
            const uint16_t place = web_hid_usage(code);
            const bool down = ints[0] != 0;
            const bool repeat = down && place < down_.size() && down_[place];
            if (place < down_.size()) down_[place] = down;
            // During a replay the page steers it (replaySpeed) with the same keys.
            if (core->replaying()) break;
            const uint16_t usage =
                layout_.pick(place, input_letter_key(ints[2]), down, pc_host_keyboard_raw());
            core->key(usage, down, ints[1] != 0, repeat);
            break;
        }
        case EV_MOVE:
            fx_ = reals[0];
            fy_ = reals[1];
            moved_ = true;
            break;
        case EV_BUTTONS: {
            send_pointer();  // a click lands where the pointer is
            core->buttons(uint16_t(ints[0] & 3));
            break;
        }
        default: break;
        }
    }
}

// The pointer in driver coordinates, sent when it moved.
void WebHost::send_pointer() {
    if (!moved_) return;
    moved_ = false;
    int16_t x, y;
    host_view_pointer_fraction(pc_host_view().mode, fx_, fy_, x, y);
    core->pointer(x, y);
}

// The page's pause and fast-forward of a replay (Module.pendulix.replaySpeed: 0 paused, else
// how many times as fast).
void WebHost::follow_speed() {
    if (!core->replaying()) return;
    const int speed = int(std::clamp(web_replay_speed(), 0.0, 64.0) + 0.5);
    if (speed == speed_) return;
    speed_ = speed;
    core->replay_pause(speed == 0);
    if (speed > 0) core->replay_speed(uint32_t(speed));
}

// During a replay the stick is the recording's.
void WebHost::send_gamepad() {
    if (core->replaying()) return;
    double axes[3] = {0, 0, 0};
    const bool present = web_gamepad(axes) != 0;
    if (present != pad_present_) {
        pad_present_ = present;
        pc_host_joy_present(present);
    }
    if (!present || !memcmp(axes, pad_, sizeof pad_)) return;
    memcpy(pad_, axes, sizeof pad_);
    core->joy(float(axes[0]), float(axes[1]), uint16_t(int(axes[2]) & 3));
}

void WebHost::feed_sound(uint64_t clock) {
    // A speaker long at rest makes only zeros: the page plays nothing, so nothing is made.
    if (synth_.silent()) {
        synth_.skip_silence(clock);
        sounding_ = false;
        return;
    }
    samples_.clear();
    synth_.render(clock, samples_);
    if (samples_.empty()) return;
    // Silence needs no feeding: the page plays its own once the sound has died away.
    sounding_ = !synth_.at_rest() ||
                std::any_of(samples_.begin(), samples_.end(), [](float v) { return std::fabs(v) > QUIET; });
    if (sounding_) web_play(samples_.data(), int(samples_.size()));
}

// Hand the page the picture when it differs from what the canvas has, with the rectangle
// around what changed: the page paints only that.
void WebHost::present(uint64_t clock) {
    const std::vector<HostRect> rects = picture_.update(pc_host_view(), clock);
    if (rects.empty()) return;
    int x0 = picture_.width(), y0 = picture_.height(), x1 = 0, y1 = 0;
    for (const HostRect& r : rects) {
        x0 = std::min(x0, r.x);
        y0 = std::min(y0, r.y);
        x1 = std::max(x1, r.x + r.w);
        y1 = std::max(y1, r.y + r.h);
    }
    web_show(reinterpret_cast<const uint8_t*>(picture_.pixels()), picture_.width(), picture_.height(),
             picture_.graphics(), x0, y0, x1, y1);
}

// The program's last screen (the farewell) stays on the page.
void WebHost::shutdown() {
    take_events();
    picture_.redraw_all();
    present(core->clock());
    web_show_now();
    webl_core = nullptr;
}

}  // namespace

PcHost* web_host_create(const HostRun& run, const std::string& record_path) {
    auto* host = new HostRealtime(std::make_unique<WebHost>(), run, {LOOK_PERIOD, PRESENT_PERIOD});
    webl_core = host;
    webl_record_path = run.record ? record_path : "";
    return host;
}

extern "C" {

EMSCRIPTEN_KEEPALIVE int pendulix_replaying() { return webl_core && webl_core->replaying(); }

EMSCRIPTEN_KEEPALIVE void pendulix_replay_pause(int paused) {
    if (webl_core) webl_core->replay_pause(paused != 0);
}

EMSCRIPTEN_KEEPALIVE int pendulix_replay_paused() { return webl_core && webl_core->replay_paused(); }

EMSCRIPTEN_KEEPALIVE void pendulix_replay_speed(int speed) {
    if (webl_core) webl_core->replay_speed(uint32_t(std::max(speed, 1)));
}

EMSCRIPTEN_KEEPALIVE void pendulix_replay_leave() {
    if (webl_core) webl_core->replay_leave();
}

EMSCRIPTEN_KEEPALIVE const char* pendulix_recording_text() {
    static std::string text;
    text.clear();
    if (webl_record_path.empty()) return text.c_str();
    if (FILE* f = fopen(webl_record_path.c_str(), "rb")) {
        char buf[65536];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
        fclose(f);
    }
    return text.c_str();
}

}  // extern "C"
