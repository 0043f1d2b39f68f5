// SPDX-License-Identifier: MIT
// script.h -- the headless script language: parsed once, then played by tick. The headless
// host plays it, and so does the window when it replays a recording.
#pragma once
#include <cstdint>
#include <ctime>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "host/digest.h"
#include "pc/pc.h"

// One line of the script, compact: what it carries beyond its kind and numbers lies in the
// script's pool (`at`, `len`): keys the set-1 bytes, type its text (turned into keys as it is
// played), snap its name, expect the 32 bytes of the hash.
struct HlAction {
    enum Kind : uint8_t { keys, type, brk, mouse, joy, snap, expect, quit } kind = keys;
    uint16_t buttons = 0;
    int16_t x = 0, y = 0;      // mouse
    float fx = 0, fy = 0;      // joy
    uint32_t at = 0, len = 0;  // its bytes in the pool
    uint64_t tick = 0;
};
// differences.md M64: a line costs a few dozen bytes, whatever it holds.
static_assert(sizeof(HlAction) == 32);

// A player's file the run starts with (`file NAME BASE64`).
struct HlFile {
    std::string name;  // a plain name: no folder
    std::vector<uint8_t> data;
};
constexpr size_t HL_FILE_MAX = 1u << 20;

struct HlScript {
    time_t start = 946684800;
    std::deque<HlAction> actions;  // in tick order (in blocks: no copy of them all as they grow)
    std::string pool;              // the actions' bytes
    bool has_joy = false;
    std::vector<HlFile> files;
    bool has_quit = false;
    // `login [BASE64|-]`: the login name the hall of fame stores with an entry (the first of
    // MAIL_NAME, USER, USERID, UID, NETID that was set; - for an empty one), none without a
    // value. Its length draws random filler, so a replay under another login would differ.
    bool has_login = false;
    bool login_set = false;
    std::string login;
    // An action's bytes in the pool.
    std::string_view data(const HlAction& a) const { return std::string_view(pool).substr(a.at, a.len); }
};

// The variables the login name is read from, in order.
extern const char* const HL_LOGIN_VARS[5];

// The furthest tick a line may name: a day of the BIOS clock, so that no script or replay runs
// longer (headless, a day of a quiet screen passes in about a second).
constexpr uint64_t HL_MAX_TICK = PC_TICKS_PER_DAY;
// The most keyboard bytes (keys, typed text with its Shifts, bytes, breaks) the lines of one
// tick may give: far more than a keyboard sends in a tick, and few enough that what a tick
// queues stays small however many characters a line types.
constexpr size_t HL_MAX_TICK_KEYBOARD = 4096;

// Text from a script or a recording as a terminal may show it: control bytes and bytes from
// 80h up as \xHH (backslash as \\), cut after `max` bytes with "...".
std::string hl_printable(std::string_view text, size_t max = 120);

// The first line of every recording; a script that begins so is one (it gets a replay's folder).
constexpr const char* HL_RECORDING_HEAD = "# Pendulix ";
bool hl_is_recording(std::string_view text);

// The name of a key the script knows with the E0h prefix (grey = true) or without; false when
// it has none.
bool hl_key_name(uint8_t scan, bool grey, std::string& name);

// Parse a whole script. On an error: false, and `err` names the line number and its text.
bool hl_parse_script(const std::string& text, HlScript& out, std::string& err);

// A script file read whole (a script for PENDULIX_SCRIPT, a recording for --replay): a regular
// file, never waited on, of at most HL_SCRIPT_MAX_BYTES. too_large, or cannot_read with the
// reason in `why`.
constexpr size_t HL_SCRIPT_MAX_BYTES = size_t(64) << 20;
enum class HlRead { ok, cannot_read, too_large };
HlRead hl_read_script(const char* path, std::string& text, std::string& why);
