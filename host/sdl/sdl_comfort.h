// SPDX-License-Identifier: MIT
// sdl_comfort.h -- the window's comforts around the game: the player's settings (read at
// start, written when they change), the game paused while the window is left, the volume and
// its keys, the key map and a game controller's buttons as keys. The window's host calls in at
// a few places; none of this reaches the PC but as the keys it sends and the time it stops.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/input_map.h"
#include "host/settings.h"

class SdlComfort {
public:
    // The settings from `path`; "" keeps none (the defaults, nothing written). A broken file is
    // said in one line on standard error and left as it is; the defaults are used.
    void load(const std::string& path);
    const HostSettings& settings() const { return set_; }
    // The window's size and place as the settings have them, when they are on the desktop
    // `usable`; x, y, w and h are left as they are otherwise.
    void window_geometry(const SDL_Rect& usable, int& x, int& y, int& w, int& h) const;
    void attach(SDL_Window* win);
    // One event. True when it was the host's own (the volume keys) and goes no further; window
    // events are looked at (focus, size, place) and go on.
    bool handle(const SDL_Event& e);
    // The PC key for a key going down or up: the player's map, and a letter key the map leaves
    // as it is by the letter the layout types when the program does not read scan codes (`raw`:
    // pc_host_keyboard_raw), so a name is typed as the keys show it (LayoutKeys).
    uint16_t pc_key(const SDL_Keysym& k, bool down, bool raw);
    // The controller's buttons and stick as PC keys held, since the last look.
    std::vector<PadKeys::Change> pad_keys(SDL_GameController* pad);
    // The performance counter as the PC's clock is to see it: it stands still while the game
    // is paused for the window being left, and goes on from there.
    uint64_t counter(uint64_t raw) const { return (away_ ? away_since_ : raw) - away_total_; }
    bool paused() const { return away_; }
    // The window was closed while recording, which ends at the next tick: no pause from now on.
    void closing() {
        closing_ = true;
        update_away();
    }
    int volume() const { return set_.volume; }
    void set_fullscreen(bool on);
    // Now and then: the title back after a volume change, changed settings written a moment
    // after the last change.
    void service();
    void close();  // what changed and is not written yet is written now

private:
    bool placed_by_player(const SDL_WindowEvent& e) const;
    void update_away();
    void set_title();
    void changed();

    HostSettings set_;
    std::string path_;
    bool keep_ = false;  // settings are kept in path_ (it was not broken)
    bool dirty_ = false;
    uint64_t write_at_ = 0;  // SDL ms ticks
    SDL_Window* win_ = nullptr;
    uint32_t win_id_ = 0;
    uint64_t settled_at_ = 0;  // SDL ms ticks: moves and resizes from then on are the player's
    bool focused_ = true, others_focused_ = false, minimized_ = false, hidden_ = false;
    bool away_ = false, closing_ = false;
    uint64_t away_since_ = 0, away_total_ = 0;  // performance counter
    uint64_t title_until_ = 0;                  // SDL ms ticks: the volume is shown until then
    PadKeys pad_keys_;
    LayoutKeys layout_;
};
