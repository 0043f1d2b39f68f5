// script.cpp -- parser of the headless script language.
//
//   time SECONDS            wall-clock time at tick 0
//   file NAME BASE64        a player's file to create before the program starts (before any at)
//   at T key down|up K      K: two hex digits (a make code) or a key name
//   at T type TEXT          each character as make/break pairs, with Shift where needed
//   at T bytes HH...        set-1 bytes for port 60h as they are (E0h and E1h prefixes too)
//   at T break              Ctrl-Break
//   at T mouse X Y B        driver coordinates and buttons
//   at T joy X Y B          stick -1..1 and buttons
//   at T snap [NAME]        snapshot
//   at T expect HEX         SHA-256 of what the snapshot's .bin would hold
//   at T quit               end through exit, status 0
// '#' starts a comment; `at` lines come in tick order.
#include "host/script.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <strings.h>

#include "pc/pc.h"
#include "pc/pc_host.h"

namespace {

constexpr uint64_t MAX_TICK = 1ull << 40;
constexpr uint64_t MAX_TIME = 1ull << 40;
constexpr size_t MAX_SNAP_NAME = 64;

struct KeyName {
    const char* name;
    uint8_t scan;
    bool grey;
};
constexpr KeyName kKeyNames[] = {
    {"Enter", 0x1C, false},     {"Esc", 0x01, false},       {"Space", 0x39, false},
    {"Tab", 0x0F, false},       {"Backspace", 0x0E, false}, {"Left", 0x4B, true},
    {"Right", 0x4D, true},      {"Up", 0x48, true},         {"Down", 0x50, true},
    {"Home", 0x47, true},       {"End", 0x4F, true},        {"PgUp", 0x49, true},
    {"PgDn", 0x51, true},       {"Ins", 0x52, true},        {"Del", 0x53, true},
    {"Ctrl", 0x1D, false},      {"RCtrl", 0x1D, true},      {"Alt", 0x38, false},
    {"RAlt", 0x38, true},       {"Shift", 0x2A, false},     {"RShift", 0x36, false},
    {"CapsLock", 0x3A, false},  {"NumLock", 0x45, false},   {"ScrollLock", 0x46, false},
    {"Break", 0x46, true},      {"F11", 0x57, false},       {"F12", 0x58, false},
    {"KP0", 0x52, false},       {"KP1", 0x4F, false},       {"KP2", 0x50, false},
    {"KP3", 0x51, false},       {"KP4", 0x4B, false},       {"KP5", 0x4C, false},
    {"KP6", 0x4D, false},       {"KP7", 0x47, false},       {"KP8", 0x48, false},
    {"KP9", 0x49, false},       {"KPEnter", 0x1C, true},    {"KPPlus", 0x4E, false},
    {"KPMinus", 0x4A, false},   {"KPStar", 0x37, false},    {"KPSlash", 0x35, true},
    {"KPDot", 0x53, false},     {"Minus", 0x0C, false},     {"Equals", 0x0D, false},
    {"LBracket", 0x1A, false},  {"RBracket", 0x1B, false},  {"Semicolon", 0x27, false},
    {"Quote", 0x28, false},     {"Backquote", 0x29, false}, {"Backslash", 0x2B, false},
    {"Comma", 0x33, false},     {"Period", 0x34, false},    {"Slash", 0x35, false},
};

bool key_by_name(const std::string& n, uint8_t& scan, bool& grey) {
    for (const KeyName& k : kKeyNames)
        if (strcasecmp(k.name, n.c_str()) == 0) {
            scan = k.scan;
            grey = k.grey;
            return true;
        }
    if ((n[0] == 'F' || n[0] == 'f') && n.size() >= 2 && n.size() <= 3) {  // F1..F10
        char* end;
        long f = strtol(n.c_str() + 1, &end, 10);
        if (*end == '\0' && isdigit((unsigned char)n[1]) && f >= 1 && f <= 10) {
            scan = uint8_t(0x3B + f - 1);
            grey = false;
            return true;
        }
    }
    if (n.size() == 1 && isalnum((unsigned char)n[0])) {  // A..Z, 0..9
        bool shift;
        grey = false;
        return pc_host_us_key_for_char(char(tolower((unsigned char)n[0])), scan, shift);
    }
    return false;
}

}  // namespace

bool hl_key_name(uint8_t scan, bool grey, std::string& name) {
    for (const KeyName& k : kKeyNames)
        if (k.scan == scan && k.grey == grey) {
            name = k.name;
            return true;
        }
    return false;
}

namespace {

bool parse_u64(const std::string& s, uint64_t& v) {
    if (s.empty() || !isdigit((unsigned char)s[0])) return false;
    errno = 0;
    char* end;
    unsigned long long n = strtoull(s.c_str(), &end, 10);
    if (*end || errno) return false;
    v = n;
    return true;
}

bool parse_int(const std::string& s, long lo, long hi, long& v) {
    if (s.empty()) return false;
    errno = 0;
    char* end;
    long n = strtol(s.c_str(), &end, 10);
    if (*end || errno || n < lo || n > hi) return false;
    v = n;
    return true;
}

bool parse_stick(const std::string& s, double& v) {
    if (s.empty()) return false;
    char* end;
    errno = 0;
    double d = strtod(s.c_str(), &end);
    if (*end || errno || !std::isfinite(d) || d < -1.0 || d > 1.0) return false;
    v = d;
    return true;
}

void add_key(std::vector<uint8_t>& out, uint8_t scan, bool grey, bool up) {
    if (grey) out.push_back(0xE0);
    out.push_back(uint8_t(up ? scan | 0x80 : scan));
}

// One line (comment and blanks already cut). Returns "" or the reason it is wrong.
std::string parse_line(const std::string& line, HlScript& s, uint64_t& last_tick) {
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string t; in >> t;) w.push_back(t);
    if (w[0] == "time") {
        uint64_t t;
        if (w.size() != 2) return "time takes one number";
        // differences.md S41.
        // The clock's date arithmetic must hold for a whole run: 0 .. 2^40 seconds.
        if (!parse_u64(w[1], t) || t > MAX_TIME) return "time takes a number of seconds, 0 to 2^40";
        s.start = time_t(t);
        return "";
    }
    if (w[0] == "login") {
        // differences.md MX-h24-1: a recording carries the login name.
        std::vector<uint8_t> name;
        if (w.size() > 2 || (w.size() == 2 && w[1] != "-" && !host_unbase64(w[1], name)) || name.size() > 255)
            return "login takes at most one name in base64";
        s.has_login = true;
        s.login_set = w.size() == 2;
        s.login.assign(name.begin(), name.end());
        if (s.login.find('\0') != std::string::npos) return "login takes at most one name in base64";
        return "";
    }
    if (w[0] == "file") {
        if (!s.actions.empty()) return "file lines come before the first at line";
        if (w.size() < 2 || w.size() > 3) return "file takes a name and its contents in base64";
        HlFile f;
        f.name = w[1];
        if (f.name.size() > MAX_SNAP_NAME || f.name[0] == '.') return "a file name is a plain name, no folder";
        for (char c : f.name)
            if (!isalnum((unsigned char)c) && c != '_' && c != '-' && c != '.')
                return "a file name is a plain name, no folder";
        if (w.size() == 3 && w[2].size() > (HL_FILE_MAX + 2) / 3 * 4) return "a file holds at most 1 MB";
        if (w.size() == 3 && !host_unbase64(w[2], f.data)) return "the contents are not valid base64";
        if (f.data.size() > HL_FILE_MAX) return "a file holds at most 1 MB";
        for (const HlFile& o : s.files)
            if (strcasecmp(o.name.c_str(), f.name.c_str()) == 0) return "the file " + f.name + " comes twice";
        s.files.push_back(std::move(f));
        return "";
    }
    if (w[0] != "at") return "unknown directive";
    uint64_t tick;
    if (w.size() < 3 || !parse_u64(w[1], tick) || tick > MAX_TICK) return "at needs a tick number and an event";
    if (tick < last_tick) return "goes back in time (tick " + std::to_string(tick) + " after " + std::to_string(last_tick) + ")";
    last_tick = tick;
    HlAction a;
    a.tick = tick;
    const std::string& what = w[2];
    if (what == "key") {
        if (w.size() != 5 || (w[3] != "down" && w[3] != "up")) return "key takes down|up and a key";
        uint8_t scan;
        bool grey;
        const std::string& k = w[4];
        if (!key_by_name(k, scan, grey)) {
            if (k.size() != 2 || !isxdigit((unsigned char)k[0]) || !isxdigit((unsigned char)k[1]))
                return "unknown key \"" + k + "\"";
            scan = uint8_t(strtoul(k.c_str(), nullptr, 16));
            grey = false;
            if (scan >= 0x80) return "a scan code is a make code, 00..7f";
        }
        add_key(a.bytes, scan, grey, w[3] == "up");
    } else if (what == "type") {
        size_t p = line.find("type");
        std::string text = line.substr(p + 4);
        if (!text.empty() && (text[0] == ' ' || text[0] == '\t')) text.erase(0, 1);
        if (text.empty()) return "type needs some text";
        for (char c : text) {
            uint8_t scan;
            bool shift;
            if (!pc_host_us_key_for_char(c, scan, shift))
                return std::string("cannot type the character ") + (isprint((unsigned char)c) ? std::string(1, c) : "code " + std::to_string((unsigned char)c));
            if (shift) a.bytes.push_back(0x2A);
            add_key(a.bytes, scan, false, false);
            add_key(a.bytes, scan, false, true);
            if (shift) a.bytes.push_back(0xAA);
        }
    } else if (what == "bytes") {
        if (w.size() < 4) return "bytes takes one or more bytes in hex";
        for (size_t i = 3; i < w.size(); i++) {
            const std::string& b = w[i];
            if (b.size() != 2 || !isxdigit((unsigned char)b[0]) || !isxdigit((unsigned char)b[1]))
                return "bytes takes bytes as two hex digits each";
            a.bytes.push_back(uint8_t(strtoul(b.c_str(), nullptr, 16)));
        }
    } else if (what == "break") {
        if (w.size() != 3) return "break takes nothing";
        a.kind = HlAction::brk;
    } else if (what == "mouse") {
        long x, y, b;
        if (w.size() != 6 || !parse_int(w[3], -32768, 32767, x) || !parse_int(w[4], -32768, 32767, y) ||
            !parse_int(w[5], 0, 0xFFFF, b))
            return "mouse takes x y buttons";
        a.kind = HlAction::mouse;
        a.x = int(x);
        a.y = int(y);
        a.buttons = uint16_t(b);
    } else if (what == "joy") {
        long b;
        if (w.size() != 6 || !parse_stick(w[3], a.fx) || !parse_stick(w[4], a.fy) || !parse_int(w[5], 0, 3, b))
            return "joy takes x y (-1..1) and buttons (0..3)";
        a.kind = HlAction::joy;
        a.buttons = uint16_t(b);
        s.has_joy = true;
    } else if (what == "snap") {
        if (w.size() > 4) return "snap takes at most a name";
        a.kind = HlAction::snap;
        if (w.size() == 4) {
            a.name = w[3];
            // differences.md S22.
            if (a.name.size() > MAX_SNAP_NAME) return "snapshot name too long";
            for (char c : a.name)
                if (!isalnum((unsigned char)c) && c != '_' && c != '-' && c != '.')
                    return "a snapshot name has letters, digits, '_', '-' and '.' only";
            if (a.name[0] == '.') return "a snapshot name cannot start with '.'";
        }
    } else if (what == "expect") {
        if (w.size() != 4 || !host_parse_hex(w[3], a.hash)) return "expect takes a SHA-256 in 64 hex digits";
        a.kind = HlAction::expect;
    } else if (what == "quit") {
        if (w.size() != 3) return "quit takes nothing";
        a.kind = HlAction::quit;
        s.has_quit = true;
    } else {
        return "unknown event \"" + what + "\"";
    }
    s.actions.push_back(std::move(a));
    return "";
}

}  // namespace

const char* const HL_LOGIN_VARS[5] = {"MAIL_NAME", "USER", "USERID", "UID", "NETID"};

bool hl_parse_script(const std::string& text, HlScript& out, std::string& err) {
    out = HlScript{};
    uint64_t last_tick = 0;
    size_t pos = 0;
    for (int lineno = 1; pos <= text.size(); lineno++) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) nl = text.size();
        std::string raw = text.substr(pos, nl - pos);
        pos = nl + 1;
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        std::string line = raw.substr(0, raw.find('#'));
        while (!line.empty() && isspace((unsigned char)line.back())) line.pop_back();
        size_t lead = 0;
        while (lead < line.size() && isspace((unsigned char)line[lead])) lead++;
        line.erase(0, lead);
        if (line.empty()) {
            if (nl == text.size()) break;
            continue;
        }
        std::string why = parse_line(line, out, last_tick);
        if (!why.empty()) {
            err = "script line " + std::to_string(lineno) + ": \"" + raw + "\": " + why;
            return false;
        }
        if (nl == text.size()) break;
    }
    return true;
}

// differences.md S43: at most 64 MB, a regular file, read errors reported.
HlRead hl_read_script(const char* path, std::string& text, std::string& why) {
    text.clear();
    const char* reason = nullptr;
    FILE* f = pc_fopen_host(path, "rb", &reason);
    if (!f) {
        why = reason ? reason : strerror(errno);
        return HlRead::cannot_read;
    }
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0 && text.size() <= HL_SCRIPT_MAX_BYTES) text.append(buf, n);
    const bool bad = ferror(f);
    const int err = errno;
    fclose(f);
    if (bad) {
        why = strerror(err);
        return HlRead::cannot_read;
    }
    return text.size() > HL_SCRIPT_MAX_BYTES ? HlRead::too_large : HlRead::ok;
}
