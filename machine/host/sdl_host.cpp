// sdl_host.cpp -- the players' host: the PC's screen in a window, the speaker as sound, the
// keyboard, mouse and a game controller as PC input, and real time as the PC clock.
//
// One thread. poll() brings the PC clock up to the performance counter, pumps window events
// into PC input and presents the screen at most at the display's refresh; idle() sleeps in SDL
// until the next event, tick or retrace edge. Retrace edges the program does not look at pass
// without a wake, and a present redraws only the blocks of the picture that changed, straight
// into the window surface, so a waiting game costs next to nothing.
#include "machine/host/sdl_host.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "machine/host/sdl_audio.h"
#include "machine/host/sdl_dirty.h"
#include "machine/host/sdl_keys.h"
#include "machine/host/sdl_view.h"
#include "machine/host/textmode.h"

namespace {

constexpr uint64_t PIT_HZ = 1193182;
constexpr int GFX_W = 320, GFX_H = 200;
constexpr int MAX_PRESENT_HZ = 70;
constexpr double AXIS_MAX = 32767.0;
constexpr uint64_t PUMP_PERIOD = PIT_HZ / 1000;
constexpr uint64_t AUDIO_FEED_PERIOD = PIT_HZ / 125;  // 8 ms: well inside the queue's lead
constexpr int GFX_BLOCK = 8;                            // compared in 8x8 pixel blocks
constexpr size_t GFX_BYTES = size_t(GFX_W) * GFX_H;
constexpr size_t DAC_BYTES = 768;

class SdlHost final : public PcHost {
public:
    bool open(std::string& err);
    void poll() override;
    void idle() override;
    void speaker_tone(uint64_t clock, uint32_t divisor, uint32_t) override {
        speaker_.edge({SpeakerEdge::TONE, clock, divisor});
    }
    void speaker_off(uint64_t clock) override { speaker_.edge({SpeakerEdge::OFF, clock, 0}); }
    void speaker_level(uint64_t clock, int level) override {
        speaker_.edge({SpeakerEdge::LEVEL, clock, uint32_t(level ? 1 : 0)});
    }
    void mouse_moved(int16_t x, int16_t y) override;
    void shutdown() override;

private:
    uint64_t now_clocks() const;
    bool pump_events();           // true when any event came
    void handle(const SDL_Event& e);
    void update_pointer();
    void service(uint64_t now);   // events, pointer, sound, and a present when one is due
    bool present();               // false when nothing had changed
    bool picture_changed();
    SDL_Surface* draw_target();
    void drawable_size(int& w, int& h);
    void open_controller(int index);
    void send_joy();

    SDL_Window* win_ = nullptr;
    SDL_Surface* surf_ = nullptr;    // the window surface last drawn into
    int surf_w_ = 0, surf_h_ = 0;
    SDL_Surface* shadow_ = nullptr;  // 32-bit stand-in when the window's pixels are not
    uint32_t target_format_ = 0;     // the pixel format the colour tables were mapped for
    uint64_t counter_start_ = 0, counter_hz_ = 1;
    uint64_t clocks_ = 0;
    uint64_t next_pump_ = 0;
    bool force_pump_ = false;      // idle woke for an event: look at once
    uint64_t present_period_ = PIT_HZ / MAX_PRESENT_HZ, next_present_ = 0;
    // The source picture in the target's pixel format, and what the window shows now.
    std::vector<uint32_t> src_ = std::vector<uint32_t>(TEXTMODE_W * TEXTMODE_H);
    bool full_ = true;             // redraw everything: bars, geometry or mode changed
    uint8_t shown_mode_ = 0;
    std::vector<uint8_t> shown_vga_ = std::vector<uint8_t>(GFX_BYTES);
    std::vector<uint8_t> shown_dac_ = std::vector<uint8_t>(DAC_BYTES);
    std::vector<uint8_t> shown_sig_ = std::vector<uint8_t>(TEXTMODE_SIG_BYTES);
    std::vector<uint8_t> sig_ = std::vector<uint8_t>(TEXTMODE_SIG_BYTES);
    uint32_t pal_[256] = {};
    uint32_t text_pal_[16] = {};
    SdlColumnMap colmap_;
    std::vector<SDL_Rect> update_;
    uint8_t pointer_mode_ = 0;     // the mode the host pointer was set up for
    int16_t last_x_ = -1, last_y_ = -1;
    uint16_t buttons_ = 0;
    bool enter_eaten_ = false;
    SDL_GameController* pad_ = nullptr;
    SDL_Joystick* stick_ = nullptr;
    SDL_JoystickID stick_id_ = -1;
    SdlSpeaker speaker_;
};

uint64_t SdlHost::now_clocks() const {
    const uint64_t ticks = SDL_GetPerformanceCounter() - counter_start_;
    return uint64_t((unsigned __int128)ticks * PIT_HZ / counter_hz_);
}

bool SdlHost::open(std::string& err) {
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // With a stick plugged in, SDL's own joystick updates turn every wait for events into a
    // 1 ms polling loop; we update the sticks ourselves whenever we pump events instead.
    SDL_SetHint(SDL_HINT_AUTO_UPDATE_JOYSTICKS, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK) != 0) {
        // No sound or controllers is not fatal; no video is.
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            err = SDL_GetError();
            return false;
        }
    }
    // SDL falls back to its invisible drivers when there is no display; a player would see
    // nothing, so take them only when asked for by name (SDL_VIDEODRIVER, as tests do).
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!SDL_getenv("SDL_VIDEODRIVER") && driver &&
        (!strcmp(driver, "offscreen") || !strcmp(driver, "dummy"))) {
        err = "no display";
        return false;
    }
    // On X11 the window surface's own shared-memory image updates just the rectangles asked
    // for; SDL would otherwise stand a GL texture in for it and push the whole window.
    if (driver && !strcmp(driver, "x11")) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // The largest 4:3 multiple of 320x240 that fits the desktop, preferring the even ones at
    // which the 640-wide text screen is an integer scale too.
    int w = 640, h = 480;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
        for (int k : {6, 4, 3, 2}) {
            if (320 * k <= usable.w && 240 * k <= usable.h) {
                w = 320 * k;
                h = 240 * k;
                break;
            }
        }
    }
    win_ = SDL_CreateWindow("Pendulix", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                            SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!win_) {
        err = SDL_GetError();
        return false;
    }
    SDL_SetWindowMinimumSize(win_, 320, 240);
    SDL_DisplayMode dm;
    if (SDL_GetCurrentDisplayMode(0, &dm) == 0 && dm.refresh_rate > 0)
        present_period_ = PIT_HZ / uint64_t(std::min(dm.refresh_rate, MAX_PRESENT_HZ));
    if (SDL_WasInit(SDL_INIT_AUDIO)) {
        std::string aerr;
        if (!speaker_.open(aerr)) SDL_Log("pendulix: no sound (%s)", aerr.c_str());
    }
    if (SDL_WasInit(SDL_INIT_JOYSTICK)) {
        for (int i = 0; i < SDL_NumJoysticks() && !stick_; i++) open_controller(i);
    }
    pc_host_joy_present(stick_ != nullptr);
    counter_hz_ = SDL_GetPerformanceFrequency();
    counter_start_ = SDL_GetPerformanceCounter();
    if (SDL_Surface* t = draw_target()) {
        SDL_FillRect(t, nullptr, SDL_MapRGB(t->format, 0, 0, 0));
        if (t == shadow_) SDL_BlitSurface(shadow_, nullptr, surf_, nullptr);
        SDL_UpdateWindowSurface(win_);
    }
    return true;
}

void SdlHost::open_controller(int index) {
    if (SDL_IsGameController(index)) pad_ = SDL_GameControllerOpen(index);
    stick_ = pad_ ? SDL_GameControllerGetJoystick(pad_) : SDL_JoystickOpen(index);
    stick_id_ = stick_ ? SDL_JoystickInstanceID(stick_) : -1;
}

void SdlHost::send_joy() {
    if (!stick_) return;
    float x, y;
    uint16_t b = 0;
    if (pad_) {
        x = float(SDL_GameControllerGetAxis(pad_, SDL_CONTROLLER_AXIS_LEFTX) / AXIS_MAX);
        y = float(SDL_GameControllerGetAxis(pad_, SDL_CONTROLLER_AXIS_LEFTY) / AXIS_MAX);
        if (SDL_GameControllerGetButton(pad_, SDL_CONTROLLER_BUTTON_A)) b |= 1;
        if (SDL_GameControllerGetButton(pad_, SDL_CONTROLLER_BUTTON_B)) b |= 2;
        // The pad's arrows steer too.
        if (SDL_GameControllerGetButton(pad_, SDL_CONTROLLER_BUTTON_DPAD_LEFT)) x = -1;
        if (SDL_GameControllerGetButton(pad_, SDL_CONTROLLER_BUTTON_DPAD_RIGHT)) x = 1;
        if (SDL_GameControllerGetButton(pad_, SDL_CONTROLLER_BUTTON_DPAD_UP)) y = -1;
        if (SDL_GameControllerGetButton(pad_, SDL_CONTROLLER_BUTTON_DPAD_DOWN)) y = 1;
    } else {
        x = float(SDL_JoystickGetAxis(stick_, 0) / AXIS_MAX);
        y = float(SDL_JoystickGetAxis(stick_, 1) / AXIS_MAX);
        if (SDL_JoystickGetButton(stick_, 0)) b |= 1;
        if (SDL_JoystickGetButton(stick_, 1)) b |= 2;
    }
    pc_host_joy(std::clamp(x, -1.0f, 1.0f), std::clamp(y, -1.0f, 1.0f), b);
}

void SdlHost::handle(const SDL_Event& e) {
    switch (e.type) {
    case SDL_QUIT:
        pc_host_request_exit(0, 0);
        break;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) pc_host_request_exit(0, 0);
        // Exposed, resized, moved between displays: draw everything again at the next present.
        if (e.window.event != SDL_WINDOWEVENT_ENTER && e.window.event != SDL_WINDOWEVENT_LEAVE &&
            e.window.event != SDL_WINDOWEVENT_FOCUS_GAINED &&
            e.window.event != SDL_WINDOWEVENT_FOCUS_LOST && e.window.event != SDL_WINDOWEVENT_TAKE_FOCUS)
            full_ = true;
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const SDL_Scancode sc = e.key.keysym.scancode;
        const bool down = e.type == SDL_KEYDOWN;
        // Alt+Enter is the host's, not the PC's; so is the release of that Enter.
        if (sc == SDL_SCANCODE_RETURN && (down ? (e.key.keysym.mod & KMOD_ALT) : enter_eaten_)) {
            enter_eaten_ = down;
            if (down && !e.key.repeat) {
                const bool full = SDL_GetWindowFlags(win_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
                SDL_SetWindowFullscreen(win_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
                full_ = true;
            }
            break;
        }
        uint8_t bytes[8];
        const int n = sdl_key_bytes(sc, down, (e.key.keysym.mod & KMOD_CTRL) != 0, bytes);
        for (int i = 0; i < n; i++) pc_host_key(bytes[i]);
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        const uint16_t bit = e.button.button == SDL_BUTTON_LEFT    ? 1
                             : e.button.button == SDL_BUTTON_RIGHT ? 2
                                                                   : 0;
        if (!bit) break;
        buttons_ = uint16_t(e.type == SDL_MOUSEBUTTONDOWN ? buttons_ | bit : buttons_ & ~bit);
        pc_host_mouse_buttons(buttons_);
        break;
    }
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_JOYDEVICEADDED:
        if (!stick_) {
            open_controller(e.jdevice.which);
            pc_host_joy_present(stick_ != nullptr);
        }
        break;
    case SDL_CONTROLLERDEVICEREMOVED:
    case SDL_JOYDEVICEREMOVED:
        if (stick_ && e.jdevice.which == stick_id_) {
            if (pad_) SDL_GameControllerClose(pad_);
            else SDL_JoystickClose(stick_);
            pad_ = nullptr;
            stick_ = nullptr;
            stick_id_ = -1;
            pc_host_joy_present(false);
        }
        break;
    case SDL_CONTROLLERAXISMOTION:
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
    case SDL_JOYAXISMOTION:
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
        send_joy();
        break;
    default:
        break;
    }
}

bool SdlHost::pump_events() {
    if (SDL_WasInit(SDL_INIT_JOYSTICK)) SDL_JoystickUpdate();  // sticks and hot-plugging
    bool any = false;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        handle(e);
        any = true;
    }
    return any;
}

// The host pointer, mapped through the picture's rectangle into driver coordinates.
void SdlHost::update_pointer() {
    const PcHostView v = pc_host_view();
    if (v.mode != pointer_mode_) {
        pointer_mode_ = v.mode;
        SDL_ShowCursor(v.mode == 0x13 ? SDL_DISABLE : SDL_ENABLE);
        last_x_ = last_y_ = -1;
    }
    if (!(SDL_GetWindowFlags(win_) & SDL_WINDOW_MOUSE_FOCUS)) return;
    int mx, my, ww, wh, dw, dh;
    SDL_GetMouseState(&mx, &my);
    SDL_GetWindowSize(win_, &ww, &wh);
    drawable_size(dw, dh);
    if (ww <= 0 || wh <= 0) return;
    const int src_w = v.mode == 0x13 ? GFX_W : TEXTMODE_W;
    const int src_h = v.mode == 0x13 ? GFX_H : TEXTMODE_H;
    const HostRect r = sdl_view_rect(dw, dh, src_w);
    if (r.w <= 0 || r.h <= 0) return;
    const int64_t px = int64_t(mx) * dw / ww - r.x, py = int64_t(my) * dh / wh - r.y;
    int16_t x, y;
    sdl_view_to_driver(v.mode, int(px * src_w / r.w), int(py * src_h / r.h), x, y);
    if (x == last_x_ && y == last_y_) return;
    last_x_ = x;
    last_y_ = y;
    pc_host_mouse_pos(x, y);
}

void SdlHost::mouse_moved(int16_t x, int16_t y) {
    const PcHostView v = pc_host_view();
    int sx, sy, ww, wh, dw, dh;
    sdl_view_from_driver(v.mode, x, y, sx, sy);
    SDL_GetWindowSize(win_, &ww, &wh);
    drawable_size(dw, dh);
    const int src_w = v.mode == 0x13 ? GFX_W : TEXTMODE_W;
    const int src_h = v.mode == 0x13 ? GFX_H : TEXTMODE_H;
    const HostRect r = sdl_view_rect(dw, dh, src_w);
    if (dw <= 0 || dh <= 0 || r.w <= 0) return;
    const int wx = int((r.x + int64_t(sx) * r.w / src_w + r.w / src_w / 2) * ww / dw);
    const int wy = int((r.y + int64_t(sy) * r.h / src_h + r.h / src_h / 2) * wh / dh);
    if (SDL_GetWindowFlags(win_) & SDL_WINDOW_MOUSE_FOCUS) SDL_WarpMouseInWindow(win_, wx, wy);
    // The driver already holds this position; don't send it back as motion.
    last_x_ = x;
    last_y_ = y;
}

// The window's pixels, or the 32-bit stand-in drawn through when they are not 32-bit; a new
// surface (after a resize or fullscreen toggle) means a full redraw.
SDL_Surface* SdlHost::draw_target() {
    SDL_Surface* s = SDL_GetWindowSurface(win_);
    if (!s || s->w <= 0 || s->h <= 0) return nullptr;
    if (s != surf_ || s->w != surf_w_ || s->h != surf_h_) {
        surf_ = s;
        surf_w_ = s->w;
        surf_h_ = s->h;
        full_ = true;
    }
    if (s->format->BytesPerPixel == 4) return s;
    if (!shadow_ || shadow_->w != s->w || shadow_->h != s->h) {
        if (shadow_) SDL_FreeSurface(shadow_);
        shadow_ = SDL_CreateRGBSurfaceWithFormat(0, s->w, s->h, 32, SDL_PIXELFORMAT_XRGB8888);
        full_ = true;
    }
    return shadow_;
}

// The size of what we draw into, for the pointer mapping.
void SdlHost::drawable_size(int& w, int& h) {
    if (surf_) {
        w = surf_w_;
        h = surf_h_;
    } else {
        SDL_GetWindowSize(win_, &w, &h);
    }
}

bool SdlHost::picture_changed() {
    const PcHostView v = pc_host_view();
    if (full_ || v.mode != shown_mode_) return true;
    if (v.mode == 0x13)
        return std::memcmp(shown_vga_.data(), v.vga, GFX_BYTES) ||
               std::memcmp(shown_dac_.data(), &v.dac[0][0], DAC_BYTES);
    host_text_signature(sig_.data(), v.text, host_blink_phase(clocks_), host_cursor_phase(clocks_),
                        v.cursor_col, v.cursor_row, v.cursor_shape);
    return std::memcmp(shown_sig_.data(), sig_.data(), TEXTMODE_SIG_BYTES) != 0;
}

bool SdlHost::present() {
    SDL_Surface* t = draw_target();
    if (!t) return false;
    if (t->format->format != target_format_) {  // the colour tables need mapping anew
        target_format_ = t->format->format;
        full_ = true;
    }
    const PcHostView v = pc_host_view();
    const bool gfx = v.mode == 0x13;
    if (v.mode != shown_mode_) {
        shown_mode_ = v.mode;
        full_ = true;
    }
    const int src_w = gfx ? GFX_W : TEXTMODE_W, src_h = gfx ? GFX_H : TEXTMODE_H;
    const HostRect whole{0, 0, src_w, src_h};
    std::vector<HostRect> rects;
    if (gfx) {
        // A palette change recolours everything; otherwise only the blocks that changed.
        if (full_ || std::memcmp(shown_dac_.data(), &v.dac[0][0], DAC_BYTES)) {
            std::memcpy(shown_dac_.data(), &v.dac[0][0], DAC_BYTES);
            for (int i = 0; i < 256; i++)
                pal_[i] = SDL_MapRGB(t->format, host_dac8(v.dac[i][0]), host_dac8(v.dac[i][1]),
                                     host_dac8(v.dac[i][2]));
            rects.push_back(whole);
        } else {
            rects = sdl_dirty_rects(shown_vga_.data(), v.vga, GFX_W, GFX_H, GFX_BLOCK, GFX_BLOCK);
        }
        if (rects.empty()) return false;
        for (const HostRect& r : rects)
            for (int y = r.y; y < r.y + r.h; y++)
                for (int x = r.x; x < r.x + r.w; x++) src_[y * GFX_W + x] = pal_[v.vga[y * GFX_W + x]];
        std::memcpy(shown_vga_.data(), v.vga, GFX_BYTES);
    } else {
        host_text_signature(sig_.data(), v.text, host_blink_phase(clocks_), host_cursor_phase(clocks_),
                            v.cursor_col, v.cursor_row, v.cursor_shape);
        if (full_) {
            for (int i = 0; i < 16; i++)
                text_pal_[i] = SDL_MapRGB(t->format, uint8_t(host_text_colors[i] >> 16),
                                          uint8_t(host_text_colors[i] >> 8), uint8_t(host_text_colors[i]));
            rects.push_back({0, 0, TEXTMODE_COLS, TEXTMODE_ROWS});
        } else {
            // The signature holds one cell in TEXTMODE_CELL_BYTES bytes: cells in, cells out.
            for (HostRect r : sdl_dirty_rects(shown_sig_.data(), sig_.data(),
                                              TEXTMODE_COLS * TEXTMODE_CELL_BYTES, TEXTMODE_ROWS,
                                              TEXTMODE_CELL_BYTES, 1))
                rects.push_back({r.x / TEXTMODE_CELL_BYTES, r.y, r.w / TEXTMODE_CELL_BYTES, r.h});
        }
        if (rects.empty()) return false;
        for (HostRect& r : rects) {
            host_render_text_cells(src_.data(), sig_.data(), text_pal_, r.x, r.y, r.x + r.w, r.y + r.h);
            r = {r.x * TEXTMODE_CELL_W, r.y * TEXTMODE_CELL_H, r.w * TEXTMODE_CELL_W,
                 r.h * TEXTMODE_CELL_H};
        }
        shown_sig_.swap(sig_);
    }
    const bool full = full_;
    full_ = false;
    if (full) {
        SDL_FillRect(t, nullptr, SDL_MapRGB(t->format, 0, 0, 0));  // the bars
        rects.assign(1, whole);
    }
    const HostRect view = sdl_view_rect(t->w, t->h, src_w);
    update_.clear();
    if (SDL_MUSTLOCK(t) && SDL_LockSurface(t) != 0) return false;
    for (const HostRect& r : rects) {
        const HostRect d = sdl_scale_into(src_.data(), src_w, src_h, r, static_cast<uint32_t*>(t->pixels),
                                          t->pitch / 4, view, colmap_);
        if (d.w > 0 && d.h > 0) update_.push_back({d.x, d.y, d.w, d.h});
    }
    if (SDL_MUSTLOCK(t)) SDL_UnlockSurface(t);
    if (t == shadow_) {
        if (full) SDL_BlitSurface(shadow_, nullptr, surf_, nullptr);
        else
            for (SDL_Rect r : update_) SDL_BlitSurface(shadow_, &r, surf_, &r);
    }
    if (full) SDL_UpdateWindowSurface(win_);
    else if (!update_.empty()) SDL_UpdateWindowSurfaceRects(win_, update_.data(), int(update_.size()));
    return true;
}

void SdlHost::service(uint64_t now) {
    next_pump_ = now + PUMP_PERIOD;
    force_pump_ = false;
    pump_events();
    update_pointer();
    speaker_.update(clocks_);
    if (now >= next_present_) {
        next_present_ = now + present_period_;
        present();
    }
}

void SdlHost::poll() {
    const uint64_t now = now_clocks();
    // A program waiting for retraces must see the two-line pulse, far shorter than a poll
    // interval: its clock then moves only in idle(), edge by edge, as on the headless host.
    if (now > clocks_ && !pc_host_retrace_watched()) {
        // Whatever arrived before this tick boundary (a stick is only read when we look)
        // goes to the PC at it.
        if (now >= pc_host_next_tick(clocks_)) service(now);
        clocks_ = now;
        pc_host_set_clock(clocks_);
    }
    // The program enters the PC very often; the window needs looking at about once a ms.
    if (now < next_pump_ && !force_pump_) return;
    service(now);
}

void SdlHost::idle() {
    const bool watched = pc_host_retrace_watched();
    const uint64_t edge = pc_host_next_edge(clocks_);
    const uint64_t tick = pc_host_next_tick(clocks_);
    poll();
    uint64_t now = now_clocks();
    if (now >= next_present_) service(now);  // the program waits: its picture is ready
    // A retrace edge the program is not looking at needs no wait in real time: the clock
    // steps to it at once. Ticks stay on real time, so the clock is never more than the rest
    // of a tick ahead, and the picture, input and sound never notice.
    if (edge < tick && !watched) {
        if (edge > clocks_) {
            clocks_ = edge;
            pc_host_set_clock(edge);
        }
        return;
    }
    for (;;) {
        now = now_clocks();
        if (now >= edge) break;
        // Sleep to the edge, waking early only for a present that had to wait, the next blink
        // or cursor phase of the text screen, or to keep a sounding speaker's queue fed.
        uint64_t until = edge;
        if (picture_changed()) until = std::min(until, std::max(next_present_, now + 1));
        if (shown_mode_ != 0x13)
            until = std::min(until, host_text_next_phase_change(std::max(clocks_, now)));
        if (speaker_.sounding()) until = std::min(until, now + AUDIO_FEED_PERIOD);
        const int ms = int(((until - now) * 1000 + PIT_HZ - 1) / PIT_HZ);
        if (SDL_WaitEventTimeout(nullptr, std::max(ms, 1))) {
            force_pump_ = true;
            break;
        }
        now = now_clocks();
        if (now >= edge) break;
        if (now > clocks_) {
            clocks_ = now;
            pc_host_set_clock(clocks_);
        }
        service(now);
    }
    if (watched && now_clocks() >= edge && edge > clocks_) {
        clocks_ = edge;  // exactly on the edge: the pulse is there to be seen
        pc_host_set_clock(edge);
    }
    poll();
}

void SdlHost::shutdown() {
    speaker_.close();
    if (pad_) SDL_GameControllerClose(pad_);
    else if (stick_) SDL_JoystickClose(stick_);
    pad_ = nullptr;
    stick_ = nullptr;
    if (shadow_) SDL_FreeSurface(shadow_);
    if (win_) SDL_DestroyWindow(win_);  // frees the window surface too
    shadow_ = surf_ = nullptr;
    win_ = nullptr;
    SDL_Quit();
}

}  // namespace

PcHost* sdl_host_create(std::string& err) {
    auto* host = new SdlHost;
    std::string why;
    if (!host->open(why)) {
        host->shutdown();
        delete host;
        err = "pendulix: cannot open a window (" + why +
              "); set PENDULIX_HOST=headless to run without one";
        return nullptr;
    }
    return host;
}
