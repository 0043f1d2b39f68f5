// sdl_host.cpp -- the players' host: the PC's screen in a window, the speaker as sound, the
// keyboard, mouse and a game controller as PC input, and real time as the PC clock.
//
// One thread. poll() brings the PC clock up to the performance counter, pumps window events
// into PC input and presents the screen at most at the display's refresh; idle() sleeps in SDL
// until the next event, tick or retrace edge. Retrace edges the program does not look at pass
// without a wake, and a present redraws only the blocks of the picture that changed, straight
// into the window surface, so a waiting game costs next to nothing.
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

#include "host/sdl/sdl_audio.h"
#include "host/sdl/sdl_comfort.h"
#include "host/sdl/sdl_dirty.h"
#include "host/sdl/sdl_mono.h"
#include "host/sdl/sdl_view.h"
#include "host/hid_keys.h"
#include "host/script_play.h"
#include "host/input_hold.h"
#include "host/textmode.h"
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
constexpr uint64_t HOTPLUG_PERIOD = PIT_HZ / 4;         // a stick plugged in is seen within 250 ms
constexpr uint64_t AUDIO_FEED_PERIOD = PIT_HZ / 125;  // 8 ms: well inside the queue's lead
constexpr int GFX_BLOCK = 8;                            // compared in 8x8 pixel blocks
constexpr size_t GFX_BYTES = size_t(GFX_W) * GFX_H;
constexpr size_t DAC_BYTES = PC_DAC_BYTES;
constexpr size_t MONO_BYTES = size_t(TEXTMODE_COLS) * TEXTMODE_ROWS * 2;
constexpr int MONO_WIN_W = 640, MONO_WIN_H = 480;  // the text screen at 1x, 4:3
constexpr int MIN_WIN_W = 320, MIN_WIN_H = 240;
const char MONO_TITLE[] = "Pendulix - monochrome screen";

// One window and what it shows: the source picture in the window's pixel format, drawn into the
// window surface (or a 32-bit stand-in when the window's pixels are not 32-bit).
struct Pane {
    SDL_Window* win = nullptr;
    SDL_Surface* surf = nullptr;    // the window surface last drawn into
    int surf_w = 0, surf_h = 0;
    SDL_Surface* shadow = nullptr;  // 32-bit stand-in when the window's pixels are not
    uint32_t format = 0;            // the pixel format the colour tables were mapped for
    bool full = true;               // redraw everything: bars, geometry or contents changed
    std::vector<uint32_t> src = std::vector<uint32_t>(TEXTMODE_W * TEXTMODE_H);
    SdlScaleMap scale;              // its filter is the scaler's
    bool integer = false;           // whole multiples of 320x240 only
    std::vector<SDL_Rect> update;

    SDL_Surface* target();
    void drawable_size(int& w, int& h) const;
    bool show(std::vector<HostRect> rects, int src_w, int src_h);
    void close();
};

// A text screen's picture as cell signatures: what is shown and what is to be shown.
struct TextCells {
    std::vector<uint8_t> shown = std::vector<uint8_t>(TEXTMODE_SIG_BYTES);
    std::vector<uint8_t> next = std::vector<uint8_t>(TEXTMODE_SIG_BYTES);
    uint32_t pal[16] = {};  // the colour numbers in the window's pixel format

    void map_colors(const SDL_PixelFormat* f, const uint32_t* rgb, int n);
    std::vector<HostRect> draw(Pane& p);
};

class SdlHost final : public PcHost {
public:
    explicit SdlHost(const SdlHostRun& run) : lockstep_(run.record || run.replay) {
        if (run.replay) replay_ = std::make_unique<HlPlayer>(*run.replay);
        comfort_.load(run.settings);
    }
    bool open(std::string& err);
    void poll() override;
    void catch_up(bool look);
    bool input_waiting();
    bool wait_input(int ms);  // sleep up to ms; true when input came (or may have)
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
    // A replay starts where its recording did, with the player's files it carries.
    time_t start_time() const override { return replay_ ? replay_->script().start : time(nullptr); }
    void attached() override {
        if (!replay_) return;
        replay_->write_files();
        if (replay_->script().has_joy) pc_host_joy_present(true);
    }

private:
    uint64_t now_clocks() const;
    bool pump_events();           // true when any event came
    void handle(const SDL_Event& e);
    void update_pointer();
    // Events (unless a wait for them just timed out), pointer, sound, and a present when one is
    // due; true when that present was made.
    bool service(uint64_t now, bool events = true);
    void update_sticks();
    void toggle_fullscreen();
    bool present();               // false when nothing had changed
    void report_first_frame(const uint8_t* vga);
    static void report_stamp(const char* what);
    bool present_mono();
    bool picture_changed();
    bool open_mono();
    void place_mono();
    void open_controller(int index);
    void send_joy();
    void send_pad_keys();
    void idle_lockstep();
    void idle_away();
    uint64_t paced_now() const;
    void repace(uint32_t speed, bool paused);
    void replay_key(SDL_Scancode sc, bool down, bool repeat);

    void set_clock(uint64_t clocks);  // move the PC clock; at a tick boundary, held input follows

    // Keys and mouse buttons go to the PC through the hold, so that every press lasts a tick.
    PcInputHold hold_;

    Pane main_;
    uint64_t counter_start_ = 0, counter_hz_ = 1;
    uint64_t clocks_ = 0;
    uint64_t next_pump_ = 0;
    uint64_t next_hotplug_ = 0;
    bool force_pump_ = false;      // idle woke for an event: look at once
    uint64_t present_period_ = PIT_HZ / MAX_PRESENT_HZ, next_present_ = 0;
    // What the main window shows now.
    uint8_t shown_mode_ = 0;
    std::vector<uint8_t> shown_vga_ = std::vector<uint8_t>(GFX_BYTES);
    std::vector<uint8_t> shown_dac_ = std::vector<uint8_t>(DAC_BYTES);
    TextCells text_;
    uint32_t pal_[256] = {};
    // The monochrome window: created on the memory's first use, then shown and hidden.
    Pane mono_;
    SdlMonoWindow mono_state_;
    bool mono_failed_ = false;     // it could not be created: don't try again every frame
    std::vector<uint8_t> mono_seen_ = std::vector<uint8_t>(MONO_BYTES);  // at the last look
    TextCells mono_cells_;
    int main_x_ = 0, main_y_ = 0, main_w_ = 0, main_h_ = 0;  // where the main window opened
    SDL_Rect usable_{0, 0, 0, 0};
    uint8_t pointer_mode_ = 0;     // the mode the host pointer was set up for
    bool pointer_hidden_ = false;
    int16_t last_x_ = -1, last_y_ = -1;
    uint16_t buttons_ = 0;
    bool enter_eaten_ = false;
    bool own_full_ = false;        // full screen made by hand (no window manager)
    void* x_display_ = nullptr;    // the X connection, when the window is on X
    SDL_Rect windowed_{0, 0, 0, 0};  // where the window was before it
    SDL_GameController* pad_ = nullptr;
    SDL_Joystick* stick_ = nullptr;
    SDL_JoystickID stick_id_ = -1;
    SdlSpeaker speaker_;
    SdlComfort comfort_;           // settings, pause when away, volume, the maps
    // Recording or replaying: the PC clock moves only in idle, edge by edge (idle_lockstep).
    bool lockstep_ = false;
    bool quit_pending_ = false;    // recording: the window was closed; quit at the next tick
    std::unique_ptr<HlPlayer> replay_;
    bool replay_started_ = false;  // its tick-0 lines are in
    // A replay's pace: PC clock pace_clock_ stood at real clock pace_real_, and moves `speed_`
    // times as fast from there (not at all while paused).
    uint64_t pace_clock_ = 0, pace_real_ = 0;
    uint32_t speed_ = 1;
    bool paused_ = false;
    int report_first_ = 0;         // PENDULIX_REPORT_FIRST_FRAME: 2, 1 while a stamp is to come
};

constexpr uint32_t REPLAY_FAST = 4;
constexpr int PAUSED_WAIT_MS = 50;

uint64_t SdlHost::now_clocks() const {
    const uint64_t ticks = comfort_.counter(SDL_GetPerformanceCounter()) - counter_start_;
    return uint64_t((unsigned __int128)ticks * PIT_HZ / counter_hz_);
}

bool SdlHost::open(std::string& err) {
    SdlScaler scaler = SdlScaler::SHARP;
    if (!sdl_scaler_parse(comfort_.settings().scaler.c_str(), scaler)) scaler = SdlScaler::SHARP;
    if (const char* v = SDL_getenv("PENDULIX_SCALER"); v && !sdl_scaler_parse(v, scaler))
        fprintf(stderr, "pendulix: PENDULIX_SCALER=%s is not sharp, nearest or integer; using sharp\n", v);
    for (Pane* p : {&main_, &mono_}) {
        p->integer = scaler == SdlScaler::INTEGER;
        p->scale.filter = scaler == SdlScaler::NEAREST ? SdlFilter::NEAREST : SdlFilter::SHARP;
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
    if (!SDL_getenv("SDL_VIDEODRIVER") && !SDL_getenv("WAYLAND_DISPLAY")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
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
    if (SDL_GetWindowWMInfo(main_.win, &wm) && wm.subsystem == SDL_SYSWM_X11) x_display_ = wm.info.x11.display;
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
    pc_host_joy(std::clamp(x, -1.0f, 1.0f), std::clamp(y, -1.0f, 1.0f), b);
}

// A controller's buttons and stick as the keys the player's map gives them, beside the game
// port. Their own key ids keep them apart from the keyboard's same keys in the hold.
void SdlHost::send_pad_keys() {
    constexpr uint16_t PAD_KEY_ID = 0x8000;
    for (const PadKeys::Change& c : comfort_.pad_keys(pad_)) {
        uint8_t bytes[8];
        const int n = hid_key_bytes(c.usage, c.down, false, bytes);
        hold_.key(uint16_t(PAD_KEY_ID | c.usage), c.down, bytes, n);
    }
}

void SdlHost::handle(const SDL_Event& e) {
    if (comfort_.handle(e)) {
        speaker_.set_volume(comfort_.volume());
        return;
    }
    switch (e.type) {
    case SDL_QUIT:
        if (lockstep_ && !replay_) quit_pending_ = true;
        else if (replay_) pc_host_request_exit(0, 0);
        else pc_host_request_close();
        break;
    case SDL_WINDOWEVENT: {
        const bool mono = mono_.win && e.window.windowID == SDL_GetWindowID(mono_.win);
        Pane& pane = mono ? mono_ : main_;
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
            // Only the main window's close ends the program; the monochrome one just goes away
            // until the program writes to that screen again.
            if (!mono) {
                if (lockstep_ && !replay_) quit_pending_ = true;
                else if (replay_) pc_host_request_exit(0, 0);
                else pc_host_request_close();
            } else {
                SDL_HideWindow(mono_.win);
                sdl_mono_dismiss(mono_state_);
            }
        }
        // Exposed, resized, moved between displays: draw everything again at the next present.
        if (e.window.event != SDL_WINDOWEVENT_ENTER && e.window.event != SDL_WINDOWEVENT_LEAVE &&
            e.window.event != SDL_WINDOWEVENT_FOCUS_GAINED &&
            e.window.event != SDL_WINDOWEVENT_FOCUS_LOST && e.window.event != SDL_WINDOWEVENT_TAKE_FOCUS)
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
        if (replay_) {  // no key reaches the program during a replay
            replay_key(sc, down, e.key.repeat != 0);
            break;
        }
        uint8_t bytes[8];
        const uint16_t key = comfort_.map_key(uint16_t(sc));
        const int n = hid_key_bytes(key, down, (e.key.keysym.mod & KMOD_CTRL) != 0, bytes);
        hold_.key(key, down, bytes, n);
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        const uint16_t bit = e.button.button == SDL_BUTTON_LEFT    ? 1
                             : e.button.button == SDL_BUTTON_RIGHT ? 2
                                                                   : 0;
        // Clicks on the monochrome screen are not the program's, nor any during a replay.
        if (!bit || replay_ || (mono_.win && e.button.windowID == SDL_GetWindowID(mono_.win))) break;
        buttons_ = uint16_t(e.type == SDL_MOUSEBUTTONDOWN ? buttons_ | bit : buttons_ & ~bit);
        hold_.buttons(buttons_);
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
        if (!replay_) {
            send_joy();
            send_pad_keys();
        }
        break;
    default:
        break;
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
        if (x11_without_manager(w) && SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(w)), &b) == 0) {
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
        last_x_ = last_y_ = -1;
    }
    // In graphics mode the program draws its own pointer in the main window; over the
    // monochrome screen the host's pointer stays.
    const bool hide = v.mode == 0x13 && !(mono_.win && SDL_GetMouseFocus() == mono_.win);
    if (hide != pointer_hidden_) {
        pointer_hidden_ = hide;
        SDL_ShowCursor(hide ? SDL_DISABLE : SDL_ENABLE);
    }
    if (replay_ || !(SDL_GetWindowFlags(main_.win) & SDL_WINDOW_MOUSE_FOCUS)) return;
    int mx, my, ww, wh, dw, dh;
    SDL_GetMouseState(&mx, &my);
    SDL_GetWindowSize(main_.win, &ww, &wh);
    main_.drawable_size(dw, dh);
    if (ww <= 0 || wh <= 0) return;
    const int src_w = v.mode == 0x13 ? GFX_W : TEXTMODE_W;
    const int src_h = v.mode == 0x13 ? GFX_H : TEXTMODE_H;
    const HostRect r = sdl_view_rect(dw, dh, main_.integer);
    if (r.w <= 0 || r.h <= 0) return;
    const int64_t px = int64_t(mx) * dw / ww - r.x, py = int64_t(my) * dh / wh - r.y;
    int16_t x, y;
    sdl_view_to_driver(v.mode, int(px * src_w / r.w), int(py * src_h / r.h), x, y);
    if (x == last_x_ && y == last_y_) return;
    last_x_ = x;
    last_y_ = y;
    // A recording moves the driver's pointer at tick boundaries, where its replay does.
    if (lockstep_) pc_host_mouse_pos_queued(x, y);
    else pc_host_mouse_pos(x, y);
}

void SdlHost::mouse_moved(int16_t x, int16_t y) {
    const PcHostView v = pc_host_view();
    int sx, sy, ww, wh, dw, dh;
    sdl_view_from_driver(v.mode, x, y, sx, sy);
    SDL_GetWindowSize(main_.win, &ww, &wh);
    main_.drawable_size(dw, dh);
    const int src_w = v.mode == 0x13 ? GFX_W : TEXTMODE_W;
    const int src_h = v.mode == 0x13 ? GFX_H : TEXTMODE_H;
    const HostRect r = sdl_view_rect(dw, dh, main_.integer);
    if (dw <= 0 || dh <= 0 || r.w <= 0) return;
    const int wx = int((r.x + int64_t(sx) * r.w / src_w + r.w / src_w / 2) * ww / dw);
    const int wy = int((r.y + int64_t(sy) * r.h / src_h + r.h / src_h / 2) * wh / dh);
    if (SDL_GetWindowFlags(main_.win) & SDL_WINDOW_MOUSE_FOCUS) SDL_WarpMouseInWindow(main_.win, wx, wy);
    // The driver already holds this position; don't send it back as motion.
    last_x_ = x;
    last_y_ = y;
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
    const HostRect view = sdl_view_rect(t->w, t->h, integer);
    update.clear();
    if (SDL_MUSTLOCK(t) && SDL_LockSurface(t) != 0) return false;
    for (const HostRect& r : rects) {
        const HostRect d = sdl_scale_into(src.data(), src_w, src_h, r, static_cast<uint32_t*>(t->pixels),
                                          t->pitch / 4, view, scale);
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

void TextCells::map_colors(const SDL_PixelFormat* f, const uint32_t* rgb, int n) {
    for (int i = 0; i < n; i++) pal[i] = SDL_MapRGB(f, uint8_t(rgb[i] >> 16), uint8_t(rgb[i] >> 8), uint8_t(rgb[i]));
}

// Draw the cells whose signature changed (every cell on a full redraw) into the pane's picture;
// returns them in pixels, empty when nothing changed. `next` becomes what is shown.
std::vector<HostRect> TextCells::draw(Pane& p) {
    std::vector<HostRect> rects;
    if (p.full) {
        rects.push_back({0, 0, TEXTMODE_COLS, TEXTMODE_ROWS});
    } else {
        // The signature holds one cell in TEXTMODE_CELL_BYTES bytes: cells in, cells out.
        for (HostRect r : sdl_dirty_rects(shown.data(), next.data(), TEXTMODE_COLS * TEXTMODE_CELL_BYTES,
                                          TEXTMODE_ROWS, TEXTMODE_CELL_BYTES, 1))
            rects.push_back({r.x / TEXTMODE_CELL_BYTES, r.y, r.w / TEXTMODE_CELL_BYTES, r.h});
    }
    for (HostRect& r : rects) {
        host_render_text_cells(p.src.data(), next.data(), pal, r.x, r.y, r.x + r.w, r.y + r.h);
        r = {r.x * TEXTMODE_CELL_W, r.y * TEXTMODE_CELL_H, r.w * TEXTMODE_CELL_W, r.h * TEXTMODE_CELL_H};
    }
    shown.swap(next);
    return rects;
}

bool SdlHost::picture_changed() {
    const PcHostView v = pc_host_view();
    if (std::memcmp(mono_seen_.data(), v.mono, MONO_BYTES) || (mono_state_.shown && mono_.full))
        return true;
    if (main_.full || v.mode != shown_mode_) return true;
    if (v.mode == 0x13)
        return std::memcmp(shown_vga_.data(), v.vga, GFX_BYTES) ||
               std::memcmp(shown_dac_.data(), &v.dac[0][0], DAC_BYTES);
    host_text_signature(text_.next.data(), v.text, host_blink_phase(clocks_), host_cursor_phase(clocks_),
                        v.cursor_col, v.cursor_row, v.cursor_shape);
    return std::memcmp(text_.shown.data(), text_.next.data(), TEXTMODE_SIG_BYTES) != 0;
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
    if (report_first_ == 1 &&
        std::any_of(main_.src.begin(), main_.src.begin() + GFX_BYTES, [](uint32_t p) { return (p & 0xFFFFFF) != 0; })) {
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

bool SdlHost::present() {
    SDL_Surface* t = main_.target();
    if (!t) return false;
    const PcHostView v = pc_host_view();
    const bool gfx = v.mode == 0x13;
    if (v.mode != shown_mode_) {
        shown_mode_ = v.mode;
        main_.full = true;
    }
    std::vector<HostRect> rects;
    if (gfx) {
        // A palette change recolours everything; otherwise only the blocks that changed.
        if (main_.full || std::memcmp(shown_dac_.data(), &v.dac[0][0], DAC_BYTES)) {
            std::memcpy(shown_dac_.data(), &v.dac[0][0], DAC_BYTES);
            for (int i = 0; i < 256; i++)
                pal_[i] = SDL_MapRGB(t->format, host_dac8(v.dac[i][0]), host_dac8(v.dac[i][1]),
                                     host_dac8(v.dac[i][2]));
            rects.push_back({0, 0, GFX_W, GFX_H});
        } else {
            rects = sdl_dirty_rects(shown_vga_.data(), v.vga, GFX_W, GFX_H, GFX_BLOCK, GFX_BLOCK);
        }
        if (rects.empty()) return false;
        for (const HostRect& r : rects)
            for (int y = r.y; y < r.y + r.h; y++)
                for (int x = r.x; x < r.x + r.w; x++) main_.src[y * GFX_W + x] = pal_[v.vga[y * GFX_W + x]];
        std::memcpy(shown_vga_.data(), v.vga, GFX_BYTES);
        const bool shown = main_.show(rects, GFX_W, GFX_H);
        if (shown && report_first_) report_first_frame(v.vga);
        return shown;
    }
    host_text_signature(text_.next.data(), v.text, host_blink_phase(clocks_), host_cursor_phase(clocks_),
                        v.cursor_col, v.cursor_row, v.cursor_shape);
    if (main_.full) text_.map_colors(t->format, host_text_colors, 16);
    rects = text_.draw(main_);
    return !rects.empty() && main_.show(rects, TEXTMODE_W, TEXTMODE_H);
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
    mono_.win = SDL_CreateWindow(MONO_TITLE, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, MONO_WIN_W,
                                 MONO_WIN_H, SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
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
bool SdlHost::present_mono() {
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
    case SdlMonoAction::HIDE:
        SDL_HideWindow(mono_.win);
        return false;
    case SdlMonoAction::NONE:
        break;
    }
    if (!mono_state_.shown) return false;
    SDL_Surface* t = mono_.target();
    if (!t) return false;
    host_mono_signature(mono_cells_.next.data(), v.mono, host_blink_phase(clocks_));
    if (mono_.full) mono_cells_.map_colors(t->format, host_mono_colors, HOST_MONO_SHADES);
    const std::vector<HostRect> rects = mono_cells_.draw(mono_);
    return !rects.empty() && mono_.show(rects, TEXTMODE_W, TEXTMODE_H);
}

// An open stick is read whenever we look; without one, a look for a new one now and then does.
void SdlHost::update_sticks() {
    if (!SDL_WasInit(SDL_INIT_JOYSTICK)) return;
    if (!stick_) {
        const uint64_t now = now_clocks();
        if (now < next_hotplug_) return;
        next_hotplug_ = now + HOTPLUG_PERIOD;
    }
    SDL_JoystickUpdate();
}

bool SdlHost::service(uint64_t now, bool events) {
    next_pump_ = now + PUMP_PERIOD;
    force_pump_ = false;
    // After a wait that timed out SDL's queue is known to be empty: only a stick may have moved.
    if (events) pump_events();
    else if (stick_) pump_events();
    update_pointer();
    speaker_.update(clocks_);
    comfort_.service();
    if (now < next_present_) return false;
    next_present_ = now + present_period_;
    present();
    present_mono();
    return true;
}

void SdlHost::set_clock(uint64_t clocks) {
    hold_.set_clock(clocks_, clocks);
    clocks_ = clocks;
}

void SdlHost::poll() { catch_up(true); }

// The clock brought up to real time. With `look`, the window is looked at too about once a ms;
// idle() looks only when a wait for events said there are some (its waits see them arrive).
void SdlHost::catch_up(bool look) {
    const uint64_t now = now_clocks();
    if (lockstep_) {
        if (now >= next_pump_ || force_pump_) service(now);
        return;
    }
    // A program waiting for retraces must see the two-line pulse, far shorter than a poll
    // interval: its clock then moves only in idle(), edge by edge, as on the headless host.
    if (now > clocks_ && !pc_host_retrace_watched()) {
        // Whatever arrived before this tick boundary (a stick is only read when we look)
        // goes to the PC at it.
        if (now >= pc_host_next_tick(clocks_)) service(now, look || force_pump_);
        set_clock(now);
    }
    // The program enters the PC very often; the window needs looking at about once a ms, and
    // its events fetching only when there are some.
    if (force_pump_ || (look && now >= next_pump_)) service(now, force_pump_ || input_waiting());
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
bool SdlHost::wait_input(int ms) {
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

void SdlHost::idle() {
    if (quit_pending_) comfort_.closing();  // a recording closed while away still ends
    if (comfort_.paused()) {
        idle_away();
        return;
    }
    if (lockstep_) {
        idle_lockstep();
        return;
    }
    const bool watched = pc_host_retrace_watched();
    const uint64_t edge = pc_host_next_edge(clocks_);
    const uint64_t tick = pc_host_next_tick(clocks_);
    catch_up(false);
    uint64_t now = now_clocks();
    if (now >= next_present_) service(now, false);  // the program waits: its picture is ready
    // A retrace edge the program is not looking at needs no wait in real time: the clock
    // steps to it at once. Ticks stay on real time, so the clock is never more than the rest
    // of a tick ahead, and the picture, input and sound never notice.
    if (edge < tick && !watched) {
        if (edge > clocks_) {
            set_clock(edge);
        }
        return;
    }
    // The program is held in here: its picture cannot change while we wait, so one look tells
    // whether a present is still owed.
    bool owed = picture_changed();
    for (;;) {
        now = now_clocks();
        if (now >= edge) break;
        // Sleep to the edge, waking early only for a present that had to wait, the next blink
        // or cursor phase of a text screen on show, or to keep a sounding speaker's queue fed.
        uint64_t until = edge;
        if (owed) until = std::min(until, std::max(next_present_, now + 1));
        const bool blinks = shown_mode_ != 0x13 || mono_state_.shown;
        const uint64_t phase = blinks ? host_text_next_phase_change(std::max(clocks_, now)) : UINT64_MAX;
        until = std::min(until, phase);
        if (speaker_.sounding()) until = std::min(until, now + AUDIO_FEED_PERIOD);
        const int ms = int(((until - now) * 1000 + PIT_HZ - 1) / PIT_HZ);
        if (wait_input(std::max(ms, 1))) {
            force_pump_ = true;
            break;
        }
        now = now_clocks();
        if (now >= edge) break;
        if (now > clocks_) set_clock(now);
        if (service(now, false)) owed = false;
        else if (now >= phase) owed = picture_changed();  // the blink moved on: look again
    }
    if (watched && now_clocks() >= edge && edge > clocks_) {
        set_clock(edge);  // exactly on the edge: the pulse is there to be seen
    }
    catch_up(false);
}

// While the window is left the PC's clock stands still: the program loops over idle, which
// waits a while for the window's events each time, so that it costs nothing and a close, a
// signal or the window's return is seen at once.
void SdlHost::idle_away() {
    const bool any = wait_input(PAUSED_WAIT_MS);
    service(now_clocks(), any);
}

// Where a replay's PC clock should stand now, by its pace; a recording's is real time.
uint64_t SdlHost::paced_now() const {
    const uint64_t real = now_clocks();
    if (!replay_) return real;
    if (paused_) return pace_clock_;
    return pace_clock_ + (real - pace_real_) * speed_;
}

void SdlHost::repace(uint32_t speed, bool paused) {
    pace_clock_ = std::max(clocks_, std::min(paced_now(), clocks_ + PC_CLOCKS_PER_TICK));
    pace_real_ = now_clocks();
    speed_ = speed;
    paused_ = paused;
}

// During a replay: Space pauses, Right arrow runs it four times as fast while held, Esc leaves.
void SdlHost::replay_key(SDL_Scancode sc, bool down, bool repeat) {
    if (sc == SDL_SCANCODE_SPACE && down && !repeat) repace(speed_, !paused_);
    else if (sc == SDL_SCANCODE_RIGHT && !repeat) repace(down ? REPLAY_FAST : 1, paused_);
    else if (sc == SDL_SCANCODE_ESCAPE && down) pc_host_request_exit(0, 0);
}

// Recording or replaying. The clock moves only here, one edge at a time, as on the headless
// host, so the program sees the very clock it would see there at each point of its run; real
// time (a replay's pace) only decides when. Edges nobody looks at pass at once; a tick boundary
// or a watched retrace edge waits for its time. A replay's lines for a tick go in right before
// the clock crosses into it, as the headless host plays them.
void SdlHost::idle_lockstep() {
    if (replay_ && !replay_started_) {
        replay_started_ = true;
        pace_clock_ = clocks_;
        pace_real_ = now_clocks();
        if (replay_->run_tick(0, nullptr)) pc_host_release_input();
    }
    const uint64_t edge = pc_host_next_edge(clocks_);
    const bool at_tick = edge == pc_host_next_tick(clocks_);
    // A replay held up (the window dragged, a slow machine) takes up its pace from here
    // rather than racing to catch up.
    if (replay_ && paced_now() > edge + PC_CLOCKS_PER_TICK) repace(speed_, paused_);
    if (at_tick || pc_host_retrace_watched()) {
        for (;;) {
            const uint64_t now = paced_now();
            if (now >= edge) break;
            if (pc_host_exit_requested()) return;  // Esc, the window closed, a signal
            // Sleep to the edge, waking for a present that has to wait or a speaker to feed.
            uint64_t wait = paused_ ? 0 : (edge - now) / speed_;
            int ms = paused_ ? PAUSED_WAIT_MS : int((wait * 1000 + PIT_HZ - 1) / PIT_HZ);
            const uint64_t real = now_clocks();
            if (picture_changed() && next_present_ > real)
                ms = std::min(ms, int((next_present_ - real) * 1000 / PIT_HZ) + 1);
            if (speaker_.sounding()) ms = std::min(ms, int(AUDIO_FEED_PERIOD * 1000 / PIT_HZ));
            SDL_WaitEventTimeout(nullptr, std::max(ms, 1));
            service(now_clocks());
            if (pc_host_exit_requested()) return;
        }
    }
    if (at_tick) {
        // A window closed while recording quits here, at the boundary, as the replay will.
        if (quit_pending_) {
            pc_host_request_exit(0, 0);
            return;
        }
        if (replay_) {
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
    }
    set_clock(edge);
    const uint64_t real = now_clocks();
    if (real >= next_pump_ || real >= next_present_ || force_pump_) service(real);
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
    auto* host = new SdlHost(run);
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
