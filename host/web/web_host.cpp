// web_host.cpp -- the browser's host. One thread, shared with the page: the program runs until
// it waits, and idle() hands the browser its turn (emscripten_sleep, through Asyncify) until the
// next tick boundary or retrace edge. The page's handlers only queue what happens (keys, the
// pointer, buttons); poll() takes the queue into the PC, so no program code ever runs inside a
// browser event. Keys and buttons pass through the input hold, as in the window: a tap lasts a
// tick. A changed picture is handed to the page, which paints it at its next animation
// frame; a picture that does not change costs nothing.
#include "host/web/web_host.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include "host/hid_keys.h"
#include "host/input_hold.h"
#include "host/script_play.h"
#include "host/speaker.h"
#include "host/textmode.h"
#include "host/web/web_input.h"
#include "pc/pc.h"

// The page's side (web_page.js) keeps the event queue, the canvas and the audio context.
// clang-format off
EM_JS(int, web_next_event, (int32_t* ints, double* reals, char* code, int codelen), {
    return Module.pendulix.nextEvent(ints, reals, code, codelen);
});
EM_JS(void, web_show, (const uint8_t* rgba, int w, int h, int gfx), {
    Module.pendulix.show(rgba, w, h, gfx);
});
EM_JS(void, web_show_now, (void), { Module.pendulix.paint(); });
EM_JS(void, web_play, (const float* samples, int n), { Module.pendulix.play(samples, n); });
EM_JS(int, web_gamepad, (double* axes), { return Module.pendulix.gamepad(axes); });
EM_JS(double, web_now_ms, (void), { return Module.pendulix.now(); });  // stops while the page pauses
EM_JS(double, web_replay_speed, (void), { return Module.pendulix.replaySpeed ? Module.pendulix.replaySpeed() : 1; });
// clang-format on

namespace {

constexpr uint64_t PIT_HZ = PC_TIMER_HZ;
constexpr int GFX_W = PC_GFX_W, GFX_H = PC_GFX_H;
constexpr size_t GFX_BYTES = size_t(GFX_W) * GFX_H;
constexpr uint64_t SERVICE_PERIOD = PIT_HZ / 250;     // input and sound every 4 ms or so
constexpr uint64_t PRESENT_PERIOD = PIT_HZ / 70;      // the VGA's frame rate at most
constexpr uint64_t AUDIO_FEED_PERIOD = PIT_HZ / 125;  // 8 ms: well inside the page's lead
constexpr float QUIET = 1e-4f;                        // below this a sample is silence
constexpr int CODE_LEN = 32;
constexpr unsigned PAUSED_WAIT_MS = 50;               // a paused replay looks at its speed so often

// What the page's queue holds (web_page.js pushes them in this numbering).
enum WebEvent { EV_KEY = 1, EV_MOVE = 2, EV_BUTTONS = 3 };

// 0xAABBGGRR: the bytes R, G, B, A in memory, as a canvas' ImageData holds them.
uint32_t rgba(uint8_t r, uint8_t g, uint8_t b) { return 0xFF000000u | uint32_t(b) << 16 | uint32_t(g) << 8 | r; }

class WebHost final : public PcHost {
public:
    explicit WebHost(const WebHostRun& run) : lockstep_(run.record || run.replay) {
        start_ms_ = web_now_ms();
        if (run.replay) replay_ = std::make_unique<HlPlayer>(*run.replay);
    }
    // A replay starts where its recording did, with the player's files it carries.
    time_t start_time() const override { return replay_ ? replay_->script().start : time(nullptr); }
    void attached() override {
        if (!replay_) return;
        replay_->write_files();
        if (replay_->script().has_joy) pc_host_joy_present(true);
    }
    void poll() override;
    void idle() override;
    void speaker_tone(uint64_t clock, uint32_t divisor, uint32_t) override {
        edge({SpeakerEdge::TONE, clock, divisor});
    }
    void speaker_off(uint64_t clock) override { edge({SpeakerEdge::OFF, clock, 0}); }
    void speaker_level(uint64_t clock, int level) override {
        edge({SpeakerEdge::LEVEL, clock, uint32_t(level ? 1 : 0)});
    }
    void mouse_moved(int16_t x, int16_t y) override {
        // The browser's pointer cannot be moved; the driver keeps the program's position until
        // the player moves the pointer again.
        last_x_ = x;
        last_y_ = y;
    }
    void shutdown() override;

private:
    uint64_t now_clocks() const {
        const double ms = web_now_ms() - start_ms_;
        return ms > 0 ? uint64_t(ms * (PIT_HZ / 1000.0)) : 0;
    }
    void edge(const SpeakerEdge& e) {
        synth_.edge(e);
        sounding_ = true;
    }
    void service(uint64_t now);
    void take_events();
    void send_pointer();
    void send_gamepad();
    void feed_audio();
    bool present();
    void set_clock(uint64_t clocks);  // move the PC clock; at a tick boundary, held input follows
    void idle_lockstep();
    uint64_t paced_now() const;
    void follow_speed();

    // Recording or replaying: the PC clock moves only in idle, edge by edge (idle_lockstep).
    bool lockstep_ = false;
    std::unique_ptr<HlPlayer> replay_;
    bool replay_started_ = false;  // its tick-0 lines are in
    // A replay's pace: PC clock pace_clock_ stood at real clock pace_real_, and moves `speed_`
    // times as fast as real time from there (0: paused).
    uint64_t pace_clock_ = 0, pace_real_ = 0;
    double speed_ = 1;

    // Keys and mouse buttons go to the PC through the hold, so that every press lasts a tick.
    PcInputHold hold_;

    double start_ms_ = 0;
    uint64_t clocks_ = 0;
    uint64_t next_service_ = 0, next_present_ = 0;
    // What the canvas shows.
    uint8_t shown_mode_ = 0;
    bool full_ = true;
    std::vector<uint8_t> shown_vga_ = std::vector<uint8_t>(GFX_BYTES);
    std::vector<uint8_t> shown_dac_ = std::vector<uint8_t>(PC_DAC_BYTES);
    std::vector<uint8_t> shown_sig_ = std::vector<uint8_t>(TEXTMODE_SIG_BYTES);
    std::vector<uint8_t> next_sig_ = std::vector<uint8_t>(TEXTMODE_SIG_BYTES);
    std::vector<uint32_t> pixels_ = std::vector<uint32_t>(size_t(TEXTMODE_W) * TEXTMODE_H);
    uint32_t pal_[256] = {};
    uint32_t text_pal_[16] = {};
    // The pointer and buttons as the page last reported them.
    double fx_ = -1, fy_ = -1;
    bool moved_ = false;
    int16_t last_x_ = -1, last_y_ = -1;
    // The gamepad as last sent.
    bool pad_present_ = false;
    double pad_[3] = {0, 0, 0};
    // The speaker.
    SpeakerSynth synth_;
    bool sounding_ = false;
    std::vector<float> samples_;
};

void WebHost::take_events() {
    int32_t ints[4];
    double reals[2];
    char code[CODE_LEN];
    while (web_next_event(ints, reals, code, CODE_LEN) != 0) {
        const int kind = ints[3];
        switch (kind) {
        case EV_KEY: {
            uint8_t bytes[8];
            const uint16_t usage = web_hid_usage(code);
            const bool down = ints[0] != 0;
            const int n = hid_key_bytes(usage, down, ints[1] != 0, bytes);
            hold_.key(usage, down, bytes, n);
            break;
        }
        case EV_MOVE:
            fx_ = reals[0];
            fy_ = reals[1];
            moved_ = true;
            break;
        case EV_BUTTONS: {
            send_pointer();  // a click lands where the pointer is
            hold_.buttons(uint16_t(ints[0] & 3));
            break;
        }
        default: break;
        }
    }
}

void WebHost::set_clock(uint64_t clocks) {
    hold_.set_clock(clocks_, clocks);
    clocks_ = clocks;
}

// The pointer in driver coordinates, sent when it moved to another driver position.
void WebHost::send_pointer() {
    if (!moved_) return;
    moved_ = false;
    int16_t x, y;
    web_driver_pos(pc_host_view().mode, fx_, fy_, x, y);
    if (x == last_x_ && y == last_y_) return;
    last_x_ = x;
    last_y_ = y;
    // A recording moves the driver's pointer at tick boundaries, where its replay does.
    if (lockstep_) pc_host_mouse_pos_queued(x, y);
    else pc_host_mouse_pos(x, y);
}

void WebHost::send_gamepad() {
    double axes[3] = {0, 0, 0};
    const bool present = web_gamepad(axes) != 0;
    if (present != pad_present_) {
        pad_present_ = present;
        pc_host_joy_present(present);
    }
    if (!present || !memcmp(axes, pad_, sizeof pad_)) return;
    memcpy(pad_, axes, sizeof pad_);
    pc_host_joy(float(std::clamp(axes[0], -1.0, 1.0)), float(std::clamp(axes[1], -1.0, 1.0)),
                uint16_t(int(axes[2]) & 3));
}

void WebHost::feed_audio() {
    samples_.clear();
    synth_.render(clocks_, samples_);
    if (samples_.empty()) return;
    // Silence needs no feeding: the page plays its own once the sound has died away.
    sounding_ = !synth_.at_rest() ||
                std::any_of(samples_.begin(), samples_.end(), [](float v) { return std::fabs(v) > QUIET; });
    if (sounding_) web_play(samples_.data(), int(samples_.size()));
}

// Render what the PC shows when it differs from what the canvas has; false when it did not.
bool WebHost::present() {
    const PcHostView v = pc_host_view();
    if (v.mode != shown_mode_) {
        shown_mode_ = v.mode;
        full_ = true;
    }
    if (v.mode == 0x13) {
        const bool dac = memcmp(shown_dac_.data(), &v.dac[0][0], PC_DAC_BYTES) != 0;
        if (!full_ && !dac && !memcmp(shown_vga_.data(), v.vga, GFX_BYTES)) return false;
        if (full_ || dac) {
            memcpy(shown_dac_.data(), &v.dac[0][0], PC_DAC_BYTES);
            for (int i = 0; i < 256; i++)
                pal_[i] = rgba(host_dac8(v.dac[i][0]), host_dac8(v.dac[i][1]), host_dac8(v.dac[i][2]));
        }
        memcpy(shown_vga_.data(), v.vga, GFX_BYTES);
        for (size_t i = 0; i < GFX_BYTES; i++) pixels_[i] = pal_[v.vga[i]];
        full_ = false;
        web_show(reinterpret_cast<const uint8_t*>(pixels_.data()), GFX_W, GFX_H, 1);
        return true;
    }
    host_text_signature(next_sig_.data(), v.text, host_blink_phase(clocks_), host_cursor_phase(clocks_),
                        v.cursor_col, v.cursor_row, v.cursor_shape);
    if (!full_ && !memcmp(shown_sig_.data(), next_sig_.data(), TEXTMODE_SIG_BYTES)) return false;
    if (full_)
        for (int i = 0; i < 16; i++) {
            const uint32_t c = host_text_colors[i];
            text_pal_[i] = rgba(uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c));
        }
    host_render_text_cells(pixels_.data(), next_sig_.data(), text_pal_, 0, 0, TEXTMODE_COLS, TEXTMODE_ROWS);
    shown_sig_.swap(next_sig_);
    full_ = false;
    web_show(reinterpret_cast<const uint8_t*>(pixels_.data()), TEXTMODE_W, TEXTMODE_H, 0);
    return true;
}

void WebHost::service(uint64_t now) {
    next_service_ = now + SERVICE_PERIOD;
    take_events();
    send_pointer();
    send_gamepad();
    feed_audio();
    if (now >= next_present_) {
        next_present_ = now + PRESENT_PERIOD;
        present();
    }
}

void WebHost::poll() {
    const uint64_t now = now_clocks();
    // A program waiting for retraces must see the two-line pulse: its clock then moves only in
    // idle(), edge by edge, as on the headless host.
    if (!lockstep_ && now > clocks_ && !pc_host_retrace_watched()) {
        // What the page queued before this tick boundary goes to the PC at it.
        if (now >= pc_host_next_tick(clocks_)) service(now);
        set_clock(now);
    }
    if (now >= next_service_) service(now);
}

void WebHost::idle() {
    if (lockstep_) {
        idle_lockstep();
        return;
    }
    const bool watched = pc_host_retrace_watched();
    const uint64_t edge = pc_host_next_edge(clocks_);
    const uint64_t tick = pc_host_next_tick(clocks_);
    poll();
    // A retrace edge nobody looks at needs no wait: the clock steps to it at once, and ticks
    // stay on real time.
    if (edge < tick && !watched) {
        if (edge > clocks_) set_clock(edge);
        return;
    }
    for (;;) {
        uint64_t now = now_clocks();
        if (now >= edge) break;
        // The browser's turn until the edge, or until the next blink or cursor phase of a text
        // screen, or the next feed of a sounding speaker.
        uint64_t until = edge;
        if (shown_mode_ != 0x13) until = std::min(until, host_text_next_phase_change(std::max(clocks_, now)));
        if (sounding_) until = std::min(until, now + AUDIO_FEED_PERIOD);
        const unsigned ms = unsigned(((until - now) * 1000 + PIT_HZ - 1) / PIT_HZ);
        emscripten_sleep(std::max(ms, 1u));
        now = now_clocks();
        if (now >= edge) break;
        if (now > clocks_) set_clock(now);
        service(now);
    }
    if (watched && edge > clocks_) {
        set_clock(edge);  // exactly on the edge: the pulse is there to be seen
    }
    poll();
}

// Where a replay's PC clock should stand now, by its pace; a recording's is real time.
uint64_t WebHost::paced_now() const {
    const uint64_t real = now_clocks();
    if (!replay_) return real;
    return pace_clock_ + uint64_t(double(real - pace_real_) * speed_);
}

// The page's pause and fast-forward: the pace starts again from here.
void WebHost::follow_speed() {
    const double speed = std::clamp(web_replay_speed(), 0.0, 64.0);
    if (speed == speed_) return;
    pace_clock_ = std::max(clocks_, std::min(paced_now(), clocks_ + PC_CLOCKS_PER_TICK));
    pace_real_ = now_clocks();
    speed_ = speed;
}

// Recording or replaying. The clock moves only here, one edge at a time, as on the headless
// host, so the program sees the very clock it would see there; real time (a replay's pace)
// only decides when. Edges nobody looks at pass at once; a tick boundary or a watched retrace
// edge waits for its time. A replay's lines for a tick go in right before the clock crosses
// into it, as the headless host plays them.
void WebHost::idle_lockstep() {
    if (replay_ && !replay_started_) {
        replay_started_ = true;
        pace_clock_ = clocks_;
        pace_real_ = now_clocks();
        if (replay_->run_tick(0, nullptr)) pc_host_release_input();
    }
    const uint64_t edge = pc_host_next_edge(clocks_);
    const bool at_tick = edge == pc_host_next_tick(clocks_);
    if (replay_) {
        follow_speed();
        // Held up (a slow machine), a replay takes up its pace from here rather than racing.
        if (paced_now() > edge + PC_CLOCKS_PER_TICK) {
            pace_clock_ = clocks_;
            pace_real_ = now_clocks();
        }
    }
    if (at_tick || pc_host_retrace_watched()) {
        for (;;) {
            const uint64_t now = paced_now();
            if (now >= edge || pc_host_exit_requested()) break;
            unsigned ms = speed_ <= 0 ? PAUSED_WAIT_MS
                                      : unsigned(double(edge - now) * 1000 / PIT_HZ / speed_) + 1;
            if (sounding_) ms = std::min(ms, unsigned(AUDIO_FEED_PERIOD * 1000 / PIT_HZ));
            emscripten_sleep(std::max(ms, 1u));
            service(now_clocks());
            if (replay_) follow_speed();
        }
        if (pc_host_exit_requested()) return;
    }
    if (at_tick && replay_) {
        // The picture as the tick's lines find it, even when a fast replay outruns the frame
        // rate: the quit among them ends the program here, and its last picture stays.
        present();
        const uint64_t tick = edge / PC_CLOCKS_PER_TICK;
        replay_->run_tick(tick, nullptr);
        if (replay_->done() && tick > replay_->last_tick() && !replay_->script().has_quit) {
            fprintf(stderr, "pendulix: the recording ends at tick %llu without quit (cut short?); "
                    "its %zu checks all matched\n", (unsigned long long)replay_->last_tick(),
                    replay_->checks_passed());
            pc_host_request_exit(3, 0);
            return;
        }
    }
    set_clock(edge);
    const uint64_t real = now_clocks();
    if (real >= next_service_) service(real);
}

// The program's last screen (the farewell) stays on the page.
void WebHost::shutdown() {
    take_events();
    full_ = true;
    present();
    web_show_now();
}

}  // namespace

PcHost* web_host_create(const WebHostRun& run) { return new WebHost(run); }
