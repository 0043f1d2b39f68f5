// SPDX-License-Identifier: MIT
// The window's comforts on SDL's dummy video driver: a game controller (SDL's virtual one)
// steers the craft with its d-pad and stick and starts a game with A, through the game's own
// routines; leaving the window stops the PC's clock and says so in the title, coming back goes
// on from where it stood, and the settings can turn that off.
#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "game/ball.h"
#include "game/craft.h"
#include "game/game.h"
#include "game/game_reset.h"
#include "game/icicle.h"
#include "game/title.h"
#include "game/wave.h"
#include "hiscore/hisc.h"
#include "host/settings.h"
#include "host/sdl/sdl_host.h"
#include "machine/kbd.h"
#include "pc/pc.h"
#include "pc/pc_host.h"
#include "support/harness.h"
#include "text/txt.h"

namespace fs = std::filesystem;

namespace {

class SdlComfortTest : public testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);
        dir_ = fs::path(testing::TempDir()) / ("sdl-comfort-" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void open(const std::string& settings_text = "") {
        SdlHostRun run;
        if (!settings_text.empty()) {
            run.settings = (dir_ / "settings.ini").string();
            std::ofstream(run.settings) << settings_text;
        }
        std::string err;
        host_ = sdl_host_create(err, run);
        ASSERT_NE(host_, nullptr) << err;
        pc_host_attach(host_, host_->start_time());
        game_reset_all();
        for (uint32_t id = 1; id < 1000 && !win_; id++) win_ = SDL_GetWindowFromID(id);
        ASSERT_NE(win_, nullptr);
    }
    void TearDown() override {
        if (pad_index_ >= 0) SDL_JoystickDetachVirtual(pad_index_);
        if (host_) {
            host_->shutdown();
            delete host_;
        }
        harness_start();
        game_reset_all();
        if (chdir("/") != 0) {}
        fs::remove_all(dir_);
    }
    template <class F>
    void run_ms(int ms, F look) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            pc_idle();
            look();
        }
    }
    void run_ms(int ms) {
        run_ms(ms, [] {});
    }
    // A standard game controller on SDL's virtual joystick, opened by the host.
    SDL_Joystick* attach_pad() {
        SDL_VirtualJoystickDesc d;
        SDL_zero(d);
        d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        d.naxes = SDL_CONTROLLER_AXIS_MAX;
        d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        d.name = "test pad";
        pad_index_ = SDL_JoystickAttachVirtualEx(&d);
        EXPECT_GE(pad_index_, 0) << SDL_GetError();
        if (pad_index_ < 0) return nullptr;
        EXPECT_TRUE(SDL_IsGameController(pad_index_));
        SDL_Joystick* j = nullptr;
        for (int i = 0; i < 60 && !j; i++) {
            run_ms(50);
            j = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(pad_index_));
        }
        EXPECT_NE(j, nullptr) << "the host did not open the controller";
        return j;
    }
    // `sym`: what the player's layout types on the key (0: nothing said).
    void key(bool down, SDL_Scancode sc, SDL_Keycode sym = 0) {
        SDL_Event e;
        SDL_zero(e);
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = SDL_GetWindowID(win_);
        e.key.keysym.scancode = sc;
        e.key.keysym.sym = sym;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        SDL_PushEvent(&e);
    }
    void window_event(Uint8 what) {
        SDL_Event e;
        SDL_zero(e);
        e.type = SDL_WINDOWEVENT;
        e.window.event = what;
        e.window.windowID = SDL_GetWindowID(win_);
        SDL_PushEvent(&e);
    }
    // A game in mode 13h as the main loop starts one, the game's keyboard handler in.
    static void start_game() {
        pc_regs r;
        r.ax = 0x13;
        pc_int86(0x10, &r);
        pc_srand(12345);
        txt_setfont(txt_font8x8);
        debris_alloc();
        game_new();
        icicle_reset();
        wave_setbg();
        kbd_install();
    }

    fs::path dir_;
    PcHost* host_ = nullptr;
    SDL_Window* win_ = nullptr;
    int pad_index_ = -1;
};

// The d-pad, the stick and X (the fast key), as the craft's own frame reads the keys they hold.
TEST_F(SdlComfortTest, ThePadSteersTheCraft) {
    open();
    SDL_Joystick* j = attach_pad();
    ASSERT_NE(j, nullptr);
    start_game();
    wave_next();
    ball_clear();
    constexpr int NONE = -1;
    const struct {
        int button1, button2, axis;
        Sint16 value;
        int dx, dy;
    } cases[] = {
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, NONE, NONE, 0, -6, 0},
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, NONE, NONE, 0, 6, 0},
        {SDL_CONTROLLER_BUTTON_DPAD_UP, NONE, NONE, 0, 0, -4},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, NONE, NONE, 0, 0, 4},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, SDL_CONTROLLER_BUTTON_X, NONE, 0, -20, 0},
        {NONE, NONE, SDL_CONTROLLER_AXIS_LEFTX, -32768, -6, 0},
        {NONE, NONE, SDL_CONTROLLER_AXIS_LEFTY, 32767, 0, 4},
        {NONE, NONE, SDL_CONTROLLER_AXIS_LEFTY, -10000, 0, 0},  // not pushed far enough
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("buttons " + std::to_string(c.button1) + "," + std::to_string(c.button2) + " axis " +
                     std::to_string(c.axis));
        std::fill(pc_vga_mem, pc_vga_mem + PC_GFX_PIXELS, uint8_t(0));
        craft_x = 150;
        craft_y = 130;
        game_grace = 1;
        game_dying = 0;
        craft_update();
        for (int b : {c.button1, c.button2})
            if (b != NONE) SDL_JoystickSetVirtualButton(j, b, SDL_PRESSED);
        if (c.axis != NONE) SDL_JoystickSetVirtualAxis(j, c.axis, c.value);
        run_ms(200);
        craft_update();
        EXPECT_FALSE(game_dying);
        EXPECT_EQ(craft_x, 150 + c.dx);
        EXPECT_EQ(craft_y, 130 + c.dy);
        for (int b : {c.button1, c.button2})
            if (b != NONE) SDL_JoystickSetVirtualButton(j, b, SDL_RELEASED);
        if (c.axis != NONE) SDL_JoystickSetVirtualAxis(j, c.axis, 0);
        run_ms(200);
        for (uint8_t sc : {SC_LEFT, SC_RIGHT, SC_UP, SC_DOWN, SC_CTRL})
            EXPECT_FALSE(kbd_state[sc] & KBD_HELD) << int(sc);
    }
}

// The title waits for Enter; the controller's A is Enter. A thread presses it while the title
// runs on this one.
TEST_F(SdlComfortTest, APadsAStartsAGameFromTheTitle) {
    const fs::path run_dir = fs::path(getenv("PENDULIX_BINARY_DIR")) / "run";
    for (const char* f : {"pndxttl.crx", "readme.pdx"}) fs::copy_file(run_dir / f, dir_ / f);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    open();
    SDL_Joystick* j = attach_pad();
    ASSERT_NE(j, nullptr);
    std::snprintf(hisc_path, sizeof hisc_path, "%s", "pndxhis.dat");
    pc_regs r;
    r.ax = 0x13;
    pc_int86(0x10, &r);
    std::atomic<bool> done{false};
    std::thread press([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_A, SDL_PRESSED);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_A, SDL_RELEASED);
        // Should the title not end, Esc's way out is not the test's: stop it plainly.
        for (int i = 0; i < 100 && !done; i++) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!done) pc_host_request_exit(9, 0);
    });
    const uint64_t t0 = pc_clocks();
    title_show();
    done = true;
    press.join();
    EXPECT_GE(pc_clocks() - t0, uint64_t(PC_TIMER_HZ)) << "it ended before A was pressed";
}

// Away (focus lost, minimised, hidden): the PC's clock stands still and the title says paused;
// back: the clock goes on from where it stood.
TEST_F(SdlComfortTest, LeavingTheWindowStopsThePcsClock) {
    open();
    const struct {
        Uint8 away, back;
    } cases[] = {{SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_FOCUS_GAINED},
                 {SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_RESTORED},
                 {SDL_WINDOWEVENT_HIDDEN, SDL_WINDOWEVENT_SHOWN}};
    for (const auto& c : cases) {
        run_ms(100);
        window_event(c.away);
        run_ms(50);
        const uint64_t at = pc_clocks();
        EXPECT_STREQ(SDL_GetWindowTitle(win_), "Pendulix - paused");
        run_ms(400);
        EXPECT_EQ(pc_clocks(), at) << "event " << int(c.away);
        window_event(c.back);
        run_ms(300);
        EXPECT_STREQ(SDL_GetWindowTitle(win_), "Pendulix");
        const uint64_t went = pc_clocks() - at;
        EXPECT_GT(went, uint64_t(PC_TIMER_HZ / 10)) << "it goes on";
        EXPECT_LT(went, uint64_t(PC_TIMER_HZ * 2 / 3)) << "from where it stood, not by the time away";
    }
}

TEST_F(SdlComfortTest, TheSettingsCanKeepTheGameRunningWhenLeft) {
    open("[window]\npause_when_away = no\n");
    window_event(SDL_WINDOWEVENT_FOCUS_LOST);
    run_ms(50);
    const uint64_t at = pc_clocks();
    run_ms(300);
    EXPECT_GT(pc_clocks() - at, uint64_t(PC_TIMER_HZ / 10));
    EXPECT_STREQ(SDL_GetWindowTitle(win_), "Pendulix");
}

// A key moved in the settings reaches the game as the key it was moved to, and a key left
// alone as itself; F11 and F12 are the host's volume keys, never the game's, and a new volume
// shows in the title and is written to the file.
TEST_F(SdlComfortTest, MovedKeysAndTheVolumeKeys) {
    open("[keys]\nJ = Left\n[sound]\nvolume = 70\n");
    start_game();
    const struct {
        SDL_Scancode sc;
        uint8_t want;  // the scan code held in the game's table, 0: none
    } cases[] = {
        {SDL_SCANCODE_J, SC_LEFT}, {SDL_SCANCODE_K, SC_K}, {SDL_SCANCODE_F11, 0}, {SDL_SCANCODE_F12, 0}};
    for (const auto& c : cases) {
        key(true, c.sc);
        run_ms(150);
        int held = 0;
        for (int sc = 1; sc < 128; sc++)
            if (kbd_state[sc] & KBD_HELD) held = held ? -1 : sc;
        EXPECT_EQ(held, c.want) << "key " << c.sc;
        key(false, c.sc);
        run_ms(150);
    }
    EXPECT_STREQ(SDL_GetWindowTitle(win_), "Pendulix - volume 70");
    key(true, SDL_SCANCODE_F11);
    key(false, SDL_SCANCODE_F11);
    run_ms(100);
    EXPECT_STREQ(SDL_GetWindowTitle(win_), "Pendulix - volume 60");
    host_->shutdown();
    delete host_;
    host_ = nullptr;
    HostSettings s;
    std::string why;
    ASSERT_EQ(settings_read((dir_ / "settings.ini").string(), s, why), SettingsRead::ok) << why;
    EXPECT_EQ(s.volume, 60);
    EXPECT_EQ(s.keys.size(), 1u);
}

// A French keyboard, whose key in the US Q place shows 'a': in a game it is the key at that
// place; while the BIOS reads the keys (a name being typed) it types 'a'. A key moved in the
// settings stays moved for both.
TEST_F(SdlComfortTest, LettersGoByTheLayoutOnlyWhileTheBiosReadsTheKeys) {
    open("[keys]\nJ = Left\n");
    start_game();
    const uint8_t SC_Q = 0x10;
    key(true, SDL_SCANCODE_Q, SDLK_a);
    key(true, SDL_SCANCODE_J, SDLK_j);
    run_ms(150);
    EXPECT_EQ(kbd_state[SC_Q] & KBD_HELD, KBD_HELD);
    EXPECT_EQ(kbd_state[SC_LEFT] & KBD_HELD, KBD_HELD);
    EXPECT_EQ(kbd_state[SC_A], 0);
    key(false, SDL_SCANCODE_Q, SDLK_a);
    key(false, SDL_SCANCODE_J, SDLK_j);
    run_ms(150);
    EXPECT_EQ(kbd_state[SC_Q] & KBD_HELD, 0);
    kbd_remove();
    for (SDL_Scancode sc : {SDL_SCANCODE_Q, SDL_SCANCODE_J}) {
        key(true, sc, sc == SDL_SCANCODE_Q ? SDLK_a : SDLK_j);
        key(false, sc, sc == SDL_SCANCODE_Q ? SDLK_a : SDLK_j);
    }
    run_ms(150);
    std::vector<int> typed;
    while (kbd_hit()) typed.push_back(kbd_getkey());
    EXPECT_EQ(typed, (std::vector<int>{'a', KEY_LEFT}));
}

// A broken settings file: one line says so, the window opens with the defaults, and the file
// is left as the player wrote it, even when a setting then changes.
TEST_F(SdlComfortTest, ABrokenSettingsFileIsToldOnceAndKept) {
    const std::string text = "[sound]\nvolume = loud\n";
    testing::internal::CaptureStderr();
    open(text);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string path = (dir_ / "settings.ini").string();
    EXPECT_EQ(err, "pendulix: " + path +
                       ": line 2: volume \"loud\" is not a number from 0 to 100; using the "
                       "default settings and leaving the file as it is\n");
    key(true, SDL_SCANCODE_F12);
    key(false, SDL_SCANCODE_F12);
    run_ms(100);
    EXPECT_STREQ(SDL_GetWindowTitle(win_), "Pendulix - volume 80") << "the default 70, one step up";
    host_->shutdown();
    delete host_;
    host_ = nullptr;
    std::ifstream in(path);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text);
}

}  // namespace
