// SPDX-License-Identifier: MIT
// sdl_comfort.cpp -- settings, pause when away, volume keys and the maps for the window.
#include "host/sdl/sdl_comfort.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr uint64_t COMFL_WRITE_DELAY_MS = 1000;  // a drag of the window is written once
constexpr uint64_t COMFL_TITLE_MS = 2000;        // how long the title shows a new volume
constexpr int COMFL_VOLUME_STEP = 10;
constexpr uint64_t COMFL_SETTLE_MS = 1000;  // the window manager's own placing is not kept
constexpr SDL_Scancode COMFL_QUIETER = SDL_SCANCODE_F11, COMFL_LOUDER = SDL_SCANCODE_F12;
const char COMFL_TITLE[] = "Pendulix";

static_assert(int(PAD_A) == SDL_CONTROLLER_BUTTON_A && int(PAD_START) == SDL_CONTROLLER_BUTTON_START &&
              int(PAD_DPRIGHT) == SDL_CONTROLLER_BUTTON_DPAD_RIGHT);

}  // namespace

void SdlComfort::load(const std::string& path) {
    path_ = path;
    if (path.empty()) return;
    std::string why;
    switch (settings_read(path, set_, why)) {
    case SettingsRead::ok:
    case SettingsRead::missing: keep_ = true; break;
    case SettingsRead::broken:
        fprintf(stderr, "pendulix: %s: %s; using the default settings and leaving the file as it is\n",
                path.c_str(), why.c_str());
        break;
    }
}

void SdlComfort::window_geometry(const SDL_Rect& usable, int& x, int& y, int& w, int& h) const {
    if (set_.win_w > 0 && set_.win_h > 0 && set_.win_w <= usable.w && set_.win_h <= usable.h) {
        w = set_.win_w;
        h = set_.win_h;
    }
    // A place whose top left corner is on the desktop (a display unplugged since: centred).
    if (set_.placed && set_.win_x >= usable.x && set_.win_y >= usable.y && set_.win_x < usable.x + usable.w &&
        set_.win_y < usable.y + usable.h) {
        x = set_.win_x;
        y = set_.win_y;
    }
}

void SdlComfort::attach(SDL_Window* win) {
    win_ = win;
    win_id_ = SDL_GetWindowID(win);
    settled_at_ = SDL_GetTicks64() + COMFL_SETTLE_MS;
}

// A move or resize by the player, in windowed mode (not the window manager placing a new
// window, not full screen).
bool SdlComfort::placed_by_player(const SDL_WindowEvent& e) const {
    return e.windowID == win_id_ && !set_.fullscreen && !(SDL_GetWindowFlags(win_) & SDL_WINDOW_FULLSCREEN) &&
           SDL_GetTicks64() >= settled_at_;
}

void SdlComfort::changed() {
    dirty_ = true;
    write_at_ = SDL_GetTicks64() + COMFL_WRITE_DELAY_MS;
}

void SdlComfort::set_fullscreen(bool on) {
    if (on == set_.fullscreen) return;
    set_.fullscreen = on;
    changed();
}

bool SdlComfort::handle(const SDL_Event& e) {
    if (e.type == SDL_KEYDOWN &&
        (e.key.keysym.scancode == COMFL_QUIETER || e.key.keysym.scancode == COMFL_LOUDER)) {
        const int step = e.key.keysym.scancode == COMFL_LOUDER ? COMFL_VOLUME_STEP : -COMFL_VOLUME_STEP;
        const int v = std::clamp(set_.volume + step, 0, 100);
        if (v != set_.volume) {
            set_.volume = v;
            changed();
        }
        title_until_ = SDL_GetTicks64() + COMFL_TITLE_MS;
        set_title();
        return true;
    }
    if (e.type == SDL_KEYUP &&
        (e.key.keysym.scancode == COMFL_QUIETER || e.key.keysym.scancode == COMFL_LOUDER))
        return true;
    if (e.type != SDL_WINDOWEVENT) return false;
    const bool main = e.window.windowID == win_id_;
    switch (e.window.event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED: (main ? focused_ : others_focused_) = true; break;
    case SDL_WINDOWEVENT_FOCUS_LOST: (main ? focused_ : others_focused_) = false; break;
    case SDL_WINDOWEVENT_MINIMIZED:
        if (main) minimized_ = true;
        break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
        if (main) minimized_ = false;
        break;
    case SDL_WINDOWEVENT_HIDDEN:
        if (main) hidden_ = true;
        break;
    case SDL_WINDOWEVENT_SHOWN:
        if (main) hidden_ = false;
        break;
    case SDL_WINDOWEVENT_MOVED:
        if (placed_by_player(e.window)) {
            // The event has the picture's corner; a window made at a place has its frame's
            // corner there, so the frame's is kept (else it would creep by a title bar a run).
            int top = 0, left = 0, bottom = 0, right = 0;
            if (SDL_GetWindowBordersSize(win_, &top, &left, &bottom, &right) != 0) top = left = 0;
            set_.placed = true;
            set_.win_x = e.window.data1 - left;
            set_.win_y = e.window.data2 - top;
            changed();
        }
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        if (placed_by_player(e.window)) {
            set_.win_w = e.window.data1;
            set_.win_h = e.window.data2;
            changed();
        }
        break;
    default: break;
    }
    update_away();
    return false;
}

// differences.md M73: the window left, the PC's clock stops.
void SdlComfort::update_away() {
    const bool away =
        set_.pause_away && !closing_ && ((!focused_ && !others_focused_) || minimized_ || hidden_);
    if (away == away_) return;
    const uint64_t now = SDL_GetPerformanceCounter();
    if (away) away_since_ = now;
    else away_total_ += now - away_since_;
    away_ = away;
    set_title();
}

void SdlComfort::set_title() {
    if (!win_) return;
    char t[96];
    if (away_) snprintf(t, sizeof t, "%s - paused", COMFL_TITLE);
    else if (title_until_) snprintf(t, sizeof t, "%s - volume %d", COMFL_TITLE, set_.volume);
    else snprintf(t, sizeof t, "%s", COMFL_TITLE);
    SDL_SetWindowTitle(win_, t);
}

uint16_t SdlComfort::pc_key(const SDL_Keysym& k, bool down, bool raw) {
    const uint16_t place = input_map_key(set_.keys, uint16_t(k.scancode));
    const bool letter = place == k.scancode && !(k.mod & (KMOD_CTRL | KMOD_ALT));
    return layout_.pick(place, letter ? input_letter_key(k.sym) : 0, down, raw);
}

// differences.md M74: a controller's buttons and stick as keys.
std::vector<PadKeys::Change> SdlComfort::pad_keys(SDL_GameController* pad) {
    uint32_t held = 0;
    if (pad) {
        for (int b = 0; b <= SDL_CONTROLLER_BUTTON_DPAD_RIGHT; b++)
            if (SDL_GameControllerGetButton(pad, SDL_GameControllerButton(b))) held |= 1u << b;
        const int x = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX);
        const int y = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY);
        if (y <= -INPUT_STICK_PUSHED) held |= 1u << PAD_STICKUP;
        if (y >= INPUT_STICK_PUSHED) held |= 1u << PAD_STICKDOWN;
        if (x <= -INPUT_STICK_PUSHED) held |= 1u << PAD_STICKLEFT;
        if (x >= INPUT_STICK_PUSHED) held |= 1u << PAD_STICKRIGHT;
    }
    return pad_keys_.update(set_.pad, held);
}

void SdlComfort::service() {
    const uint64_t now = SDL_GetTicks64();
    if (title_until_ && now >= title_until_) {
        title_until_ = 0;
        set_title();
    }
    if (dirty_ && now >= write_at_) close();
}

void SdlComfort::close() {
    if (!dirty_) return;
    dirty_ = false;
    if (!keep_) return;
    std::string why;
    if (!settings_write(path_, set_, why)) {
        fprintf(stderr, "pendulix: the settings are not kept: %s\n", why.c_str());
        keep_ = false;  // said once
    }
}
