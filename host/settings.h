// SPDX-License-Identifier: MIT
// settings.h -- what a player sets around the game, kept between runs: the window's size and
// place, full screen, the scaler, the volume, pausing when the window is left, and the key and
// controller maps. An ini file ($XDG_CONFIG_HOME/pendulix/settings.ini) read at start and
// written whole, through a new file renamed over the old, when something changes. The game
// never sees any of it: headless runs read no settings.
#pragma once
#include <string>

#include "host/input_map.h"

constexpr int SETTINGS_VOLUME_DEFAULT = 70;

struct HostSettings {
    // The window: size 0 means "chosen for the desktop"; placed false means "centred".
    int win_w = 0, win_h = 0;
    bool placed = false;
    int win_x = 0, win_y = 0;
    bool fullscreen = false;
    std::string scaler = "sharp";          // sharp, nearest or integer
    int volume = SETTINGS_VOLUME_DEFAULT;  // 0..100
    bool pause_away = true;                // stop the game while the window is not the player's
    PadMap pad = input_pad_default();
    KeyMap keys;  // host key -> PC key; empty: every key is itself

    bool operator==(const HostSettings&) const = default;
};

// $XDG_CONFIG_HOME/pendulix/settings.ini, else ~/.config/pendulix/settings.ini ("" when
// neither variable says where).
std::string settings_path();

// The file's text, and back. A parse that fails leaves `out` as it was and says why in `why`
// ("line 3: volume \"loud\" is not a number from 0 to 100").
std::string settings_format(const HostSettings& s);
bool settings_parse(const std::string& text, HostSettings& out, std::string& why);

enum class SettingsRead { ok, missing, broken };
// Read `path` into `out`. Missing: `out` untouched. Broken (unreadable, not a regular file,
// too large, or a line that is not a setting): `out` untouched and `why` one line for the
// player.
SettingsRead settings_read(const std::string& path, HostSettings& out, std::string& why);
// Write atomically: the folder made (0700) when missing, a new file beside the old renamed
// over it; false with `why` when that fails (the old file stays as it was).
bool settings_write(const std::string& path, const HostSettings& s, std::string& why);
