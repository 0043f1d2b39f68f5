// SPDX-License-Identifier: MIT
// sdl_host.cpp -- the players' host: the PC's screen in a window, the speaker as sound, the
// keyboard, mouse and a game controller as PC input, and real time as the PC clock.
//
// One thread, on the real-time core (host/realtime.h): the core keeps the PC clock on the
// performance counter and decides when to look and present; this file gives it SDL's clock,
// waits, window events and sound, and presents at most at the display's refresh. A present
// redraws only the blocks of the picture that changed, straight into the window surface, so a
// waiting game costs next to nothing.
//
// A second window shows the monochrome screen (B000h) while that memory is in use, as a PC
// with a second adapter had a second monitor; it is created on first use and presented the
// same change-only way. Keys typed into it still go to the PC; closing it only hides it.
#include "host/sdl/sdl_host.h"
#include "host/sdl/sdl_identity.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <cstring>
#include <memory>
#include <vector>

#include "host/hid_keys.h"
#include "host/picture.h"
#include "host/realtime.h"
#include "host/scale.h"
#include "host/sdl/sdl_audio.h"
#include "host/sdl/sdl_comfort.h"
#include "host/sdl/sdl_mono.h"
#include "host/textmode.h"
#include "host/view.h"
#include "pc/pc_internal.h"

// The key table is by HID usage, which is what SDL's scan codes are.
static_assert(int(HID_A) == int(SDL_SCANCODE_A) && int(HID_ESCAPE) == int(SDL_SCANCODE_ESCAPE) &&
              int(HID_KP_0) == int(SDL_SCANCODE_KP_0) && int(HID_RGUI) == int(SDL_SCANCODE_RGUI));

namespace {

constexpr uint64_t PIT_HZ = PC_TIMER_HZ;
constexpr int GFX_W = PC_GFX_W, GFX_H = PC_GFX_H;
constexpr int MAX_PRESENT_HZ = 70;
constexpr double AXIS_MAX = 32767.0;
constexpr uint64_t PUMP_PERIOD = PIT_HZ / 1000;
constexpr uint64_t HOTPLUG_PERIOD = PIT_HZ / 4;  // a stick plugged in is seen within 250 ms
constexpr size_t GFX_BYTES = size_t(GFX_W) * GFX_H;
constexpr size_t MONO_BYTES = size_t(TEXTMODE_COLS) * TEXTMODE_ROWS * 2;
constexpr int MONO_WIN_W = 640, MONO_WIN_H = 480;  // the text screen at 1x, 4:3
constexpr int MIN_WIN_W = 320, MIN_WIN_H = 240;
const char MONO_TITLE[] = "Pendulix - monochrome screen";

// One window and what it shows: the source picture in the window's pixel format, drawn into the
// window surface (or a 32-bit stand-in when the window's pixels are not 32-bit).
struct Pane {
    explicit Pane(HostScreen screen)
        : picture(screen, [this](uint8_t r, uint8_t g, uint8_t b, int) {
              return SDL_MapRGB(drawn_format, r, g, b);
          }) {}

    SDL_Window* win = nullptr;
    SDL_Surface* surf = nullptr;  // the window surface last drawn into
    int surf_w = 0, surf_h = 0;
    SDL_Surface* shadow = nullptr;  // 32-bit stand-in when the window's pixels are not
    uint32_t format = 0;            // the pixel format the colour tables were mapped for
    bool full = true;               // redraw everything: bars, geometry or contents changed
    // What it shows, its colours in the format of the surface drawn into.
    HostPicture picture;
    const SDL_PixelFormat* drawn_format = nullptr;
    HostScaleMap scale;    // its filter is the scaler's
    bool integer = false;  // whole multiples of 320x240 only
    std::vector<SDL_Rect> update;

    SDL_Surface* target();
    void drawable_size(int& w, int& h) const;
    // The picture brought up to the PC's screen and shown; false when nothing changed (or
    // there is no surface to draw into).
    bool present(const PcHostView& v, uint64_t clock);
    bool show(std::vector<HostRect> rects, int src_w, int src_h);
    void close();
};

// The window's side of the real-time core: SDL's clock, waits, events, sound and windows.
class SdlHost final : public HostPlatform {
public:
    explicit SdlHost(const std::string& settings) { comfort_.load(settings); }
    bool open(std::string& err);
    uint64_t present_period() const { return present_period_; }

    uint64_t now() override;
    bool wait(int ms) override;  // sleep up to ms; true when input came (or may have)
    bool input_waiting() override;
    void take_input(bool events) override;
    void speaker(const SpeakerEdge& e, uint32_t) override { speaker_.edge(e); }
    void feed_sound(uint64_t clock) override { speaker_.update(clock); }
    bool sounding() const override { return speaker_.sounding(); }
    void present(uint64_t clock) override;
    bool picture_changed(uint64_t clock) override;
    bool blinks() override { return !main_.picture.graphics() || mono_state_.shown; }
    bool pointer_moved(int16_t x, int16_t y) override;
    void shutdown() override;

private:
    bool pump_events();  // true when any event came
    void handle(const SDL_Event& e);
    void update_pointer();
    void update_sticks();
    void toggle_fullscreen();
    bool present_main(uint64_t clock);  // false when nothing had changed
    void report_first_frame(const uint8_t* vga);
    static void report_stamp(const char* what);
    bool present_mono(uint64_t clock);
    bool open_mono();
    void place_mono();
    void open_controller(int index);
    void send_joy();
    void send_pad_keys();
    void close_main();

    Pane main_{HostScreen::MAIN};
    uint64_t counter_start_ = 0, counter_hz_ = 1;
    uint64_t next_hotplug_ = 0;
    uint64_t present_period_ = PIT_HZ / MAX_PRESENT_HZ;
    // The monochrome window: created on the memory's first use, then shown and hidden.
    Pane mono_{HostScreen::MONO};
    SdlMonoWindow mono_state_;
    bool mono_failed_ = false;  // it could not be created: don't try again every frame
    std::vector<uint8_t> mono_seen_ = std::vector<uint8_t>(MONO_BYTES);  // at the last look
    int main_x_ = 0, main_y_ = 0, main_w_ = 0, main_h_ = 0;              // where the main window opened
    SDL_Rect usable_{0, 0, 0, 0};
    uint8_t pointer_mode_ = 0;  // the mode the host pointer was set up for
    bool pointer_hidden_ = false;
    uint16_t buttons_ = 0;
    bool enter_eaten_ = false;
    bool own_full_ = false;          // full screen made by hand (no window manager)
    void* x_display_ = nullptr;      // the X connection, when the window is on X
    SDL_Rect windowed_{0, 0, 0, 0};  // where the window was before it
    SDL_GameController* pad_ = nullptr;
    SDL_Joystick* stick_ = nullptr;
    SDL_JoystickID stick_id_ = -1;
    SdlSpeaker speaker_;
    SdlComfort comfort_;    // settings, pause when away, volume, the maps
    bool away_ = false;     // the core holds the clock for the window being left
    int report_first_ = 0;  // PENDULIX_REPORT_FIRST_FRAME: 2, 1 while a stamp is to come
};

uint64_t SdlHost::now() {
    const uint64_t ticks = SDL_GetPerformanceCounter() - counter_start_;
    return uint64_t((unsigned __int128)ticks * PIT_HZ / counter_hz_);
}

bool SdlHost::open(std::string& err) {
    HostScaler scaler = HostScaler::SHARP;
    if (!host_scaler_parse(comfort_.settings().scaler.c_str(), scaler)) scaler = HostScaler::SHARP;
    if (const char* v = SDL_getenv("PENDULIX_SCALER"); v && !host_scaler_parse(v, scaler))
        fprintf(stderr, "pendulix: PENDULIX_SCALER=%s is not sharp, nearest or integer; using sharp\n", v);
    for (Pane* p : {&main_, &mono_}) {
        p->integer = scaler == HostScaler::INTEGER;
        p->scale.filter = scaler == HostScaler::NEAREST ? HostFilter::NEAREST : HostFilter::SHARP;
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // SDL would take SIGINT and SIGTERM for a quit event of its own, which a window that is
    // still being made (SDL waits there for the window manager) never reads: until the PC
    // takes them, a signal ends the program at once, as for any program.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // With a stick plugged in, SDL's own joystick updates turn every wait for events into a
    // 1 ms polling loop; we update the sticks ourselves whenever we pump events instead.
    SDL_SetHint(SDL_HINT_AUTO_UPDATE_JOYSTICKS, "0");
    // Without a display to talk to, SDL's probing only prints the libraries' own complaints
    // before it fails; say it in our one line instead.
    if (!SDL_getenv("SDL_VIDEODRIVER") && !SDL_getenv("DISPLAY") && !SDL_getenv("WAYLAND_DISPLAY")) {
        err = "no display";
        return false;
    }
    if (!SDL_getenv("SDL_VIDEODRIVER") && !SDL_getenv("WAYLAND_DISPLAY"))
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    // Two costs of SDL's start that buy this program nothing, skipped for that start only:
    // without a session bus address the bus library starts a helper program to look for one
    // and finds none; and X's input method parses the locale's whole table of compose
    // sequences (most of the start's CPU time), for text input the PC's keyboard never uses.
    const bool no_bus = !SDL_getenv("DBUS_SESSION_BUS_ADDRESS");
    const bool no_compose = !SDL_getenv("XCOMPOSEFILE");
    if (no_bus) setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    if (no_compose) setenv("XCOMPOSEFILE", "/dev/null", 1);
    sdl_identity_hints();
    const int video = SDL_Init(SDL_INIT_VIDEO);
    if (no_bus) unsetenv("DBUS_SESSION_BUS_ADDRESS");
    if (no_compose) unsetenv("XCOMPOSEFILE");
    if (video != 0) {
        err = SDL_GetError();
        return false;
    }
    // No controllers is not fatal. Sound opens later, on a thread of its own.
    SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK);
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
    SDL_Rect& usable = usable_;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
        for (int k : {6, 4, 3, 2}) {
            if (320 * k <= usable.w && 240 * k <= usable.h) {
                w = 320 * k;
                h = 240 * k;
                break;
            }
        }
    }
    int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED;
    comfort_.window_geometry(usable, x, y, w, h);
    main_.win = SDL_CreateWindow("Pendulix", x, y, w, h, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    sdl_identity_window(main_.win);
    if (!main_.win) {
        err = SDL_GetError();
        return false;
    }
    comfort_.attach(main_.win);
    speaker_.set_volume(comfort_.volume());
    SDL_SetWindowMinimumSize(main_.win, MIN_WIN_W, MIN_WIN_H);
    SDL_GetWindowPosition(main_.win, &main_x_, &main_y_);
#if defined(SDL_VIDEO_DRIVER_X11) && defined(PENDULIX_X11)
    SDL_SysWMinfo wm;
    SDL_VERSION(&wm.version);
    if (SDL_GetWindowWMInfo(main_.win, &wm) && wm.subsystem == SDL_SYSWM_X11)
        x_display_ = wm.info.x11.display;
#endif
    main_w_ = w;
    main_h_ = h;
    SDL_DisplayMode dm;
    if (SDL_GetCurrentDisplayMode(0, &dm) == 0 && dm.refresh_rate > 0)
        present_period_ = PIT_HZ / uint64_t(std::min(dm.refresh_rate, MAX_PRESENT_HZ));
    if (SDL_WasInit(SDL_INIT_JOYSTICK)) {
        for (int i = 0; i < SDL_NumJoysticks() && !stick_; i++) open_controller(i);
    }
    pc_host_joy_present(stick_ != nullptr);
    counter_hz_ = SDL_GetPerformanceFrequency();
    counter_start_ = SDL_GetPerformanceCounter();
    if (SDL_Surface* t = main_.target()) {
        SDL_FillRect(t, nullptr, SDL_MapRGB(t->format, 0, 0, 0));
        if (t == main_.shadow) SDL_BlitSurface(main_.shadow, nullptr, main_.surf, nullptr);
        SDL_UpdateWindowSurface(main_.win);
    }
    if (comfort_.settings().fullscreen) toggle_fullscreen();
    // The sound device opens when the speaker first moves, on a thread of its own: a silent
    // start (the logo) neither waits for it nor pays for its thread.
    report_first_ = SDL_getenv("PENDULIX_REPORT_FIRST_FRAME") ? 2 : 0;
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
    core->joy(x, y, b);
}

// A controller's buttons and stick as the keys the player's map gives them, beside the game
// port. Their own key ids keep them apart from the keyboard's same keys in the hold.
void SdlHost::send_pad_keys() {
    constexpr uint16_t PAD_KEY_ID = 0x8000;
    for (const PadKeys::Change& c : comfort_.pad_keys(pad_))
        core->key(c.usage, c.down, false, false, PAD_KEY_ID | c.usage);
}

// The main window closed: a recording closed while the window is left still ends.
void SdlHost::close_main() {
    if (core->recording_or_replaying() && !core->replaying()) comfort_.closing();
    core->close();
}

void SdlHost::handle(const SDL_Event& e) {
    if (comfort_.handle(e)) {
        speaker_.set_volume(comfort_.volume());
        return;
    }
    switch (e.type) {
    case SDL_QUIT: close_main(); break;
    case SDL_WINDOWEVENT: {
        const bool mono = mono_.win && e.window.windowID == SDL_GetWindowID(mono_.win);
        Pane& pane = mono ? mono_ : main_;
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
            // Only the main window's close ends the program; the monochrome one just goes away
            // until the program writes to that screen again.
            if (!mono) {
                close_main();
            } else {
                SDL_HideWindow(mono_.win);
                sdl_mono_dismiss(mono_state_);
            }
        }
        // Exposed, resized, moved between displays: draw everything again at the next present.
        if (e.window.event != SDL_WINDOWEVENT_ENTER && e.window.event != SDL_WINDOWEVENT_LEAVE &&
            e.window.event != SDL_WINDOWEVENT_FOCUS_GAINED && e.window.event != SDL_WINDOWEVENT_FOCUS_LOST &&
            e.window.event != SDL_WINDOWEVENT_TAKE_FOCUS)
            pane.full = true;
        break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const SDL_Scancode sc = e.key.keysym.scancode;
        const bool down = e.type == SDL_KEYDOWN;
        // Alt+Enter is the host's, not the PC's; so is the release of that Enter.
        if (sc == SDL_SCANCODE_RETURN && (down ? (e.key.keysym.mod & KMOD_ALT) : enter_eaten_)) {
            enter_eaten_ = down;
            if (down && !e.key.repeat) toggle_fullscreen();
            break;
        }
        const uint16_t key =
            core->replaying() ? uint16_t(sc) : comfort_.pc_key(e.key.keysym, down, pc_host_keyboard_raw());
        core->key(key, down, (e.key.keysym.mod & KMOD_CTRL) != 0, e.key.repeat != 0);
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        const uint16_t bit = e.button.button == SDL_BUTTON_LEFT    ? 1
                             : e.button.button == SDL_BUTTON_RIGHT ? 2
                                                                   : 0;
        // Clicks on the monochrome screen are not the program's, nor any during a replay.
        if (!bit || core->replaying() || (mono_.win && e.button.windowID == SDL_GetWindowID(mono_.win)))
            break;
        buttons_ = uint16_t(e.type == SDL_MOUSEBUTTONDOWN ? buttons_ | bit : buttons_ & ~bit);
        core->buttons(buttons_);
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
            send_pad_keys();  // what it held goes up
            pc_host_joy_present(false);
        }
        break;
    case SDL_CONTROLLERAXISMOTION:
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
    case SDL_JOYAXISMOTION:
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
        if (!core->replaying()) {
            send_joy();
            send_pad_keys();
        }
        break;
    default: break;
    }
}

// Whether an X window manager runs (it names its check window on the root window). Without
// one nobody acts on a request for full screen: SDL takes the window for the screen's size
// while it keeps its own, and the picture would be drawn for the one into the other.
static bool x11_without_manager(SDL_Window* win) {
#if defined(SDL_VIDEO_DRIVER_X11) && defined(PENDULIX_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(win, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    Display* d = info.info.x11.display;
    const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return true;
    Atom type;
    int format;
    unsigned long n = 0, after;
    unsigned char* data = nullptr;
    const int st = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, AnyPropertyType, &type,
                                      &format, &n, &after, &data);
    if (data) XFree(data);
    return st != Success || n == 0;
#else
    (void)win;
    return false;
#endif
}

// Alt+Enter. With a window manager, SDL's full screen on the desktop; without one, the window
// itself made borderless and as big as its display, and put back as it was.
void SdlHost::toggle_fullscreen() {
    SDL_Window* w = main_.win;
    if (own_full_) {
        own_full_ = false;
        SDL_SetWindowBordered(w, SDL_TRUE);
        SDL_SetWindowSize(w, windowed_.w, windowed_.h);
        SDL_SetWindowPosition(w, windowed_.x, windowed_.y);
    } else if (SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN_DESKTOP) {
        SDL_SetWindowFullscreen(w, 0);
    } else {
        comfort_.set_fullscreen(true);
        SDL_GetWindowPosition(w, &windowed_.x, &windowed_.y);
        SDL_GetWindowSize(w, &windowed_.w, &windowed_.h);
        SDL_Rect b;
        if (x11_without_manager(w) &&
            SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(w)), &b) == 0) {
            own_full_ = true;
            SDL_SetWindowBordered(w, SDL_FALSE);
            SDL_SetWindowPosition(w, b.x, b.y);
            SDL_SetWindowSize(w, b.w, b.h);
        } else {
            SDL_SetWindowFullscreen(w, SDL_WINDOW_FULLSCREEN_DESKTOP);
        }
    }
    if (!own_full_ && !(SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN)) comfort_.set_fullscreen(false);
    main_.full = true;  // the next present takes the drawable's size afresh
}

bool SdlHost::pump_events() {
    update_sticks();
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
        core->forget_pointer();
    }
    // In graphics mode the program draws its own pointer in the main window; over the
    // monochrome screen the host's pointer stays.
    const bool hide = v.mode == 0x13 && !(mono_.win && SDL_GetMouseFocus() == mono_.win);
    if (hide != pointer_hidden_) {
        pointer_hidden_ = hide;
        SDL_ShowCursor(hide ? SDL_DISABLE : SDL_ENABLE);
    }
    if (core->replaying() || !(SDL_GetWindowFlags(main_.win) & SDL_WINDOW_MOUSE_FOCUS)) return;
    int mx, my, ww, wh, dw, dh;
    SDL_GetMouseState(&mx, &my);
    SDL_GetWindowSize(main_.win, &ww, &wh);
    main_.drawable_size(dw, dh);
    if (ww <= 0 || wh <= 0) return;
    const HostRect r = host_view_rect(dw, dh, main_.integer);
    if (r.w <= 0 || r.h <= 0) return;
    int16_t x, y;
    host_view_pointer(v.mode, r, int64_t(mx) * dw / ww, int64_t(my) * dh / wh, x, y);
    core->pointer(x, y);
}

bool SdlHost::pointer_moved(int16_t x, int16_t y) {
    const PcHostView v = pc_host_view();
    int ww, wh, dw, dh;
    SDL_GetWindowSize(main_.win, &ww, &wh);
    main_.drawable_size(dw, dh);
    const HostRect r = host_view_rect(dw, dh, main_.integer);
    if (dw <= 0 || dh <= 0 || r.w <= 0) return false;
    int64_t px, py;
    host_view_pointer_pixel(v.mode, r, x, y, px, py);
    const int wx = int(px * ww / dw), wy = int(py * wh / dh);
    if (SDL_GetWindowFlags(main_.win) & SDL_WINDOW_MOUSE_FOCUS) SDL_WarpMouseInWindow(main_.win, wx, wy);
    return true;
}

// The window's pixels, or the 32-bit stand-in drawn through when they are not 32-bit; a new
// surface (after a resize or fullscreen toggle) means a full redraw.
SDL_Surface* Pane::target() {
    SDL_Surface* s = SDL_GetWindowSurface(win);
    if (!s || s->w <= 0 || s->h <= 0) return nullptr;
    if (s != surf || s->w != surf_w || s->h != surf_h) {
        surf = s;
        surf_w = s->w;
        surf_h = s->h;
        full = true;
    }
    SDL_Surface* t = s;
    if (s->format->BytesPerPixel != 4) {
        if (!shadow || shadow->w != s->w || shadow->h != s->h) {
            if (shadow) SDL_FreeSurface(shadow);
            shadow = SDL_CreateRGBSurfaceWithFormat(0, s->w, s->h, 32, SDL_PIXELFORMAT_XRGB8888);
            full = true;
        }
        t = shadow;
    }
    if (t && t->format->format != format) {  // the colour tables need mapping anew
        format = t->format->format;
        full = true;
    }
    return t;
}

// The size of what we draw into, for the pointer mapping.
void Pane::drawable_size(int& w, int& h) const {
    if (surf) {
        w = surf_w;
        h = surf_h;
    } else {
        SDL_GetWindowSize(win, &w, &h);
    }
}

// Put the source rectangles `rects` (all of it after a full redraw) on the window, scaled into
// the picture's 4:3 rectangle.
bool Pane::show(std::vector<HostRect> rects, int src_w, int src_h) {
    SDL_Surface* t = target();
    if (!t) return false;
    const bool all = full;
    full = false;
    if (all) {
        SDL_FillRect(t, nullptr, SDL_MapRGB(t->format, 0, 0, 0));  // the bars
        rects.assign(1, HostRect{0, 0, src_w, src_h});
    }
    const HostRect view = host_view_rect(t->w, t->h, integer);
    update.clear();
    if (SDL_MUSTLOCK(t) && SDL_LockSurface(t) != 0) return false;
    for (const HostRect& r : rects) {
        const HostRect d = host_scale_into(picture.pixels(), src_w, src_h, r,
                                           static_cast<uint32_t*>(t->pixels), t->pitch / 4, view, scale);
        if (d.w > 0 && d.h > 0) update.push_back({d.x, d.y, d.w, d.h});
    }
    if (SDL_MUSTLOCK(t)) SDL_UnlockSurface(t);
    if (t == shadow) {
        if (all) SDL_BlitSurface(shadow, nullptr, surf, nullptr);
        else
            for (SDL_Rect r : update) SDL_BlitSurface(shadow, &r, surf, &r);
    }
    if (all) SDL_UpdateWindowSurface(win);
    else if (!update.empty()) SDL_UpdateWindowSurfaceRects(win, update.data(), int(update.size()));
    return true;
}

void Pane::close() {
    if (shadow) SDL_FreeSurface(shadow);
    if (win) SDL_DestroyWindow(win);  // frees the window surface too
    shadow = surf = nullptr;
    win = nullptr;
}

bool Pane::present(const PcHostView& v, uint64_t clock) {
    SDL_Surface* t = target();
    if (!t) return false;
    drawn_format = t->format;
    if (full) picture.redraw_all();
    const std::vector<HostRect> rects = picture.update(v, clock);
    return !rects.empty() && show(rects, picture.width(), picture.height());
}

bool SdlHost::picture_changed(uint64_t clock) {
    const PcHostView v = pc_host_view();
    if (std::memcmp(mono_seen_.data(), v.mono, MONO_BYTES) || (mono_state_.shown && mono_.full)) return true;
    return main_.full || main_.picture.changed(v, clock);
}

// For the start-up benchmark: the wall clock when a present first shows the program's picture
// (any pixel of video memory set, whatever the palette), and when it first shows a pixel that
// is not black.
void SdlHost::report_first_frame(const uint8_t* vga) {
    const char* what = nullptr;
    if (report_first_ == 2 && std::any_of(vga, vga + GFX_BYTES, [](uint8_t b) { return b != 0; })) {
        what = "first frame";
        report_first_ = 1;
    }
    if (report_first_ == 1 && std::any_of(main_.picture.pixels(), main_.picture.pixels() + GFX_BYTES,
                                          [](uint32_t p) { return (p & 0xFFFFFF) != 0; })) {
        if (what) report_stamp(what);
        what = "first visible frame";
        report_first_ = 0;
    }
    if (what) report_stamp(what);
}

void SdlHost::report_stamp(const char* what) {
    timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    fprintf(stderr, "pendulix: %s at %lld.%09ld\n", what, (long long)t.tv_sec, t.tv_nsec);
}

void SdlHost::present(uint64_t clock) {
    present_main(clock);
    present_mono(clock);
}

bool SdlHost::present_main(uint64_t clock) {
    const PcHostView v = pc_host_view();
    const bool shown = main_.present(v, clock);
    if (shown && report_first_) report_first_frame(v.vga);
    return shown;
}

// Beside the main window when the desktop has room on either side, else where the system likes.
void SdlHost::place_mono() {
    int x = SDL_WINDOWPOS_UNDEFINED, y = SDL_WINDOWPOS_UNDEFINED;
    if (main_x_ + main_w_ + MONO_WIN_W <= usable_.x + usable_.w) {
        x = main_x_ + main_w_;
        y = main_y_;
    } else if (main_x_ - MONO_WIN_W >= usable_.x) {
        x = main_x_ - MONO_WIN_W;
        y = main_y_;
    }
    SDL_SetWindowPosition(mono_.win, x, y);
}

bool SdlHost::open_mono() {
    // The window that appears should not take the keyboard from the game (keys typed into it
    // reach the PC all the same).
    SDL_SetHint(SDL_HINT_WINDOW_NO_ACTIVATION_WHEN_SHOWN, "1");
    mono_.win =
        SDL_CreateWindow(MONO_TITLE, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, MONO_WIN_W, MONO_WIN_H,
                         SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!mono_.win) {
        SDL_Log("pendulix: no window for the monochrome screen (%s)", SDL_GetError());
        return false;
    }
    SDL_SetWindowMinimumSize(mono_.win, MIN_WIN_W, MIN_WIN_H);
    place_mono();
    return true;
}

// The monochrome window: opened, hidden or brought back by what the memory holds, and its
// changed cells drawn while it is shown. While the memory stays all zeros this is one compare.
bool SdlHost::present_mono(uint64_t clock) {
    const PcHostView v = pc_host_view();
    const bool changed = std::memcmp(mono_seen_.data(), v.mono, MONO_BYTES) != 0;
    if (changed) std::memcpy(mono_seen_.data(), v.mono, MONO_BYTES);
    switch (sdl_mono_decide(mono_state_, v.mono_in_use, changed)) {
    case SdlMonoAction::SHOW:
        if (mono_failed_ || (!mono_.win && !open_mono())) {
            mono_failed_ = true;
            mono_state_.shown = false;
            return false;
        }
        SDL_ShowWindow(mono_.win);
        mono_.full = true;
        break;
    case SdlMonoAction::HIDE: SDL_HideWindow(mono_.win); return false;
    case SdlMonoAction::NONE: break;
    }
    if (!mono_state_.shown) return false;
    return mono_.present(v, clock);
}

// An open stick is read whenever we look; without one, a look for a new one now and then does.
void SdlHost::update_sticks() {
    if (!SDL_WasInit(SDL_INIT_JOYSTICK)) return;
    if (!stick_) {
        const uint64_t t = now();
        if (t < next_hotplug_) return;
        next_hotplug_ = t + HOTPLUG_PERIOD;
    }
    SDL_JoystickUpdate();
}

// After a wait that timed out SDL's queue is known to be empty: only a stick may have moved.
// While the window is left the PC's clock stands still (the core holds it).
void SdlHost::take_input(bool events) {
    if (events) pump_events();
    else if (stick_) pump_events();
    update_pointer();
    comfort_.service();
    if (comfort_.paused() != away_) core->pause(away_ = comfort_.paused());
}

// Whether SDL or the X connection holds anything to read: far cheaper to ask than to fetch.
bool SdlHost::input_waiting() {
    if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return true;
#if defined(SDL_VIDEO_DRIVER_X11) && defined(PENDULIX_X11)
    if (x_display_) {
        Display* d = static_cast<Display*>(x_display_);
        if (XEventsQueued(d, QueuedAlready) > 0) return true;
        pollfd p{ConnectionNumber(d), POLLIN, 0};
        return ::poll(&p, 1, 0) != 0;
    }
#endif
    return true;
}

// On X without a stick, the wait is a poll of the X connection itself: SDL's own wait reads the
// connection several times a wake, which is most of what a waiting program costs. A stick's
// events come only through SDL's pumping, so with one the wait is SDL's.
bool SdlHost::wait(int ms) {
#if defined(SDL_VIDEO_DRIVER_X11) && defined(PENDULIX_X11)
    if (x_display_ && !stick_) {
        Display* d = static_cast<Display*>(x_display_);
        XFlush(d);
        if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) || XEventsQueued(d, QueuedAlready) > 0) return true;
        pollfd p{ConnectionNumber(d), POLLIN, 0};
        return ::poll(&p, 1, ms) != 0;
    }
#endif
    return SDL_WaitEventTimeout(nullptr, ms) != 0;
}

void SdlHost::shutdown() {
    comfort_.close();
    // Ended by a signal: gone within a moment, the sound not waited for.
    const bool quick = pcl_exit_signal_pending() != 0;
    if (quick) speaker_.abandon();
    else speaker_.close();
    if (pad_) SDL_GameControllerClose(pad_);
    else if (stick_) SDL_JoystickClose(stick_);
    pad_ = nullptr;
    stick_ = nullptr;
    mono_.close();
    main_.close();
    // SDL's own ending (its sound, session bus and device threads) is left to the process's end
    // too: the X server and the sound server let go of what a process held when it goes.
    if (!quick) SDL_Quit();
}

}  // namespace

PcHost* sdl_host_create(std::string& err, const SdlHostRun& run) {
    auto window = std::make_unique<SdlHost>(run.settings);
    std::string why;
    if (!window->open(why)) {
        window->shutdown();
        err = "pendulix: cannot open a window (" + why + "); set PENDULIX_HOST=headless to run without one";
        return nullptr;
    }
    const uint64_t present_period = window->present_period();
    return new HostRealtime(std::move(window), run, {PUMP_PERIOD, present_period});
}
