// sdl_host.cpp -- the players' host: the PC's screen in a window, the speaker as sound, the
// keyboard, mouse and a game controller as PC input, and real time as the PC clock.
//
// One thread. poll() brings the PC clock up to the performance counter, pumps window events
// into PC input and presents the screen at the display's refresh; idle() sleeps in SDL until
// the next event, tick or retrace edge.
#include "machine/host/sdl_host.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "machine/host/sdl_audio.h"
#include "machine/host/sdl_keys.h"
#include "machine/host/sdl_view.h"
#include "machine/host/textmode.h"

namespace {

constexpr uint64_t PIT_HZ = 1193182;
constexpr int GFX_W = 320, GFX_H = 200;
constexpr int MAX_PRESENT_HZ = 70;
constexpr double AXIS_MAX = 32767.0;
constexpr uint64_t PUMP_PERIOD = PIT_HZ / 1000;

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
    void present(bool force);
    void open_controller(int index);
    void send_joy();

    SDL_Window* win_ = nullptr;
    SDL_Renderer* ren_ = nullptr;
    SDL_Texture* tex_gfx_ = nullptr;
    SDL_Texture* tex_text_ = nullptr;
    uint64_t counter_start_ = 0, counter_hz_ = 1;
    uint64_t clocks_ = 0;
    uint64_t next_pump_ = 0;
    bool force_pump_ = false;      // idle woke for an event: look at once
    uint64_t present_period_ = PIT_HZ / MAX_PRESENT_HZ, next_present_ = 0;
    std::vector<uint32_t> pixels_ = std::vector<uint32_t>(TEXTMODE_W * TEXTMODE_H);
    std::vector<uint8_t> shown_;   // what the last present showed (to skip unchanged frames)
    bool dirty_ = true;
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
    ren_ = SDL_CreateRenderer(win_, -1, 0);
    if (!ren_) ren_ = SDL_CreateRenderer(win_, -1, SDL_RENDERER_SOFTWARE);
    if (!ren_) {
        err = SDL_GetError();
        return false;
    }
    tex_gfx_ = SDL_CreateTexture(ren_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                 GFX_W, GFX_H);
    tex_text_ = SDL_CreateTexture(ren_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                  TEXTMODE_W, TEXTMODE_H);
    if (!tex_gfx_ || !tex_text_) {
        err = SDL_GetError();
        return false;
    }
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
    SDL_RenderClear(ren_);
    SDL_RenderPresent(ren_);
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
        dirty_ = true;  // exposed, resized, moved between displays: draw again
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
                dirty_ = true;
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
    SDL_GetRendererOutputSize(ren_, &dw, &dh);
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
    SDL_GetRendererOutputSize(ren_, &dw, &dh);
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

void SdlHost::present(bool force) {
    const PcHostView v = pc_host_view();
    // What decides the picture: the memory shown, the palette or the text phases.
    std::vector<uint8_t> key;
    const bool gfx = v.mode == 0x13;
    if (gfx) {
        key.assign(v.vga, v.vga + GFX_W * GFX_H);
        key.insert(key.end(), &v.dac[0][0], &v.dac[0][0] + 768);
    } else {
        key.assign(v.text, v.text + 4000);
        const uint8_t extra[] = {uint8_t(host_blink_phase(clocks_)),
                                 uint8_t(host_cursor_phase(clocks_)), uint8_t(v.cursor_shape),
                                 uint8_t(v.cursor_shape >> 8), v.cursor_col, v.cursor_row};
        key.insert(key.end(), extra, extra + sizeof extra);
    }
    key.push_back(v.mode);
    if (!force && !dirty_ && key == shown_) return;
    shown_.swap(key);
    dirty_ = false;
    SDL_Texture* tex = gfx ? tex_gfx_ : tex_text_;
    const int src_w = gfx ? GFX_W : TEXTMODE_W;
    if (gfx) {
        uint32_t pal[256];
        for (int i = 0; i < 256; i++)
            pal[i] = 0xFF000000u | uint32_t(host_dac8(v.dac[i][0])) << 16 |
                     uint32_t(host_dac8(v.dac[i][1])) << 8 | host_dac8(v.dac[i][2]);
        for (int i = 0; i < GFX_W * GFX_H; i++) pixels_[i] = pal[v.vga[i]];
    } else {
        host_render_text(pixels_.data(), v.text, host_blink_phase(clocks_),
                         host_cursor_phase(clocks_), v.cursor_col, v.cursor_row, v.cursor_shape);
        for (uint32_t& p : pixels_) p |= 0xFF000000u;
    }
    SDL_UpdateTexture(tex, nullptr, pixels_.data(), src_w * 4);
    int dw, dh;
    SDL_GetRendererOutputSize(ren_, &dw, &dh);
    const HostRect r = sdl_view_rect(dw, dh, src_w);
    const SDL_Rect dst{r.x, r.y, r.w, r.h};
    SDL_SetRenderDrawColor(ren_, 0, 0, 0, 255);
    SDL_RenderClear(ren_);
    SDL_RenderCopy(ren_, tex, nullptr, &dst);
    SDL_RenderPresent(ren_);
}

void SdlHost::poll() {
    const uint64_t now = now_clocks();
    if (now > clocks_) {
        clocks_ = now;
        pc_host_set_clock(clocks_);
    }
    // The program enters the PC very often; the window needs looking at about once a ms.
    if (clocks_ < next_pump_ && !force_pump_) return;
    next_pump_ = clocks_ + PUMP_PERIOD;
    force_pump_ = false;
    pump_events();
    update_pointer();
    speaker_.update(clocks_);
    if (clocks_ >= next_present_) {
        next_present_ = clocks_ + present_period_;
        present(false);
    }
}

void SdlHost::idle() {
    const uint64_t target = pc_host_next_edge(clocks_);
    for (;;) {
        const uint64_t now = now_clocks();
        if (now >= target) break;
        // Whole milliseconds, rounded up, to the edge or the next present, whichever is first.
        const uint64_t until = std::min(target, std::max(next_present_, now + 1));
        const int ms = int(((until - now) * 1000 + PIT_HZ - 1) / PIT_HZ);
        if (SDL_WaitEventTimeout(nullptr, std::max(ms, 1))) {
            force_pump_ = true;
            break;
        }
        if (now_clocks() >= next_present_) break;
    }
    poll();
}

void SdlHost::shutdown() {
    speaker_.close();
    if (pad_) SDL_GameControllerClose(pad_);
    else if (stick_) SDL_JoystickClose(stick_);
    pad_ = nullptr;
    stick_ = nullptr;
    if (tex_gfx_) SDL_DestroyTexture(tex_gfx_);
    if (tex_text_) SDL_DestroyTexture(tex_text_);
    if (ren_) SDL_DestroyRenderer(ren_);
    if (win_) SDL_DestroyWindow(win_);
    tex_gfx_ = tex_text_ = nullptr;
    ren_ = nullptr;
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
