// script.h -- the headless script language: parsed once, then played by tick. The headless
// host plays it, and so does the window when it replays a recording.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "host/digest.h"

struct HlAction {
    enum Kind { keys, brk, mouse, joy, snap, expect, quit } kind = keys;
    uint64_t tick = 0;
    std::vector<uint8_t> bytes;   // keys: set-1 bytes in order
    int x = 0, y = 0;             // mouse
    double fx = 0, fy = 0;        // joy
    uint16_t buttons = 0;
    std::string name;             // snap
    HostSha256 hash{};            // expect: the screen as a snapshot's .bin holds it
};

// A player's file the run starts with (`file NAME BASE64`).
struct HlFile {
    std::string name;             // a plain name: no folder
    std::vector<uint8_t> data;
};
constexpr size_t HL_FILE_MAX = 1u << 20;

struct HlScript {
    time_t start = 946684800;
    std::vector<HlAction> actions;  // in tick order
    bool has_joy = false;
    std::vector<HlFile> files;
    bool has_quit = false;
    // `login [BASE64|-]`: the login name the hall of fame stores with an entry (the first of
    // MAIL_NAME, USER, USERID, UID, NETID that was set; - for an empty one), none without a
    // value. Its length draws random filler, so a replay under another login would differ.
    bool has_login = false;
    bool login_set = false;
    std::string login;
};
// The variables the login name is read from, in order.
extern const char* const HL_LOGIN_VARS[5];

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
