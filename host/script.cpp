// SPDX-License-Identifier: MIT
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
// '#' starts a comment; `at` lines come in tick order, T at most a day of ticks, and those of
// one tick give the keyboard at most 4096 bytes. NAME of a file
// line is one of the player's files the program described. Each directive and each event is
// a row of a table with its own parser, which reads the line's words in place.
#include "host/script.h"

#include <cerrno>
#include <cmath>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "pc/pc.h"
#include "pc/pc_host.h"

namespace {

constexpr uint64_t MAX_TIME = 1ull << 40;
// Limits the names on file lines too. hl_snapshot builds its name in 96 bytes: "snap-", up to 13
// digits for a tick of 2^40, a dash and 64 characters make 83, plus the terminator.
constexpr size_t MAX_SNAP_NAME = 64;

struct KeyName {
    const char* name;
    uint8_t scan;
    bool grey;
};
constexpr KeyName kKeyNames[] = {
    {"Enter", 0x1C, false},    {"Esc", 0x01, false},       {"Space", 0x39, false},
    {"Tab", 0x0F, false},      {"Backspace", 0x0E, false}, {"Left", 0x4B, true},
    {"Right", 0x4D, true},     {"Up", 0x48, true},         {"Down", 0x50, true},
    {"Home", 0x47, true},      {"End", 0x4F, true},        {"PgUp", 0x49, true},
    {"PgDn", 0x51, true},      {"Ins", 0x52, true},        {"Del", 0x53, true},
    {"Ctrl", 0x1D, false},     {"RCtrl", 0x1D, true},      {"Alt", 0x38, false},
    {"RAlt", 0x38, true},      {"Shift", 0x2A, false},     {"RShift", 0x36, false},
    {"CapsLock", 0x3A, false}, {"NumLock", 0x45, false},   {"ScrollLock", 0x46, false},
    {"Break", 0x46, true},     {"F11", 0x57, false},       {"F12", 0x58, false},
    {"KP0", 0x52, false},      {"KP1", 0x4F, false},       {"KP2", 0x50, false},
    {"KP3", 0x51, false},      {"KP4", 0x4B, false},       {"KP5", 0x4C, false},
    {"KP6", 0x4D, false},      {"KP7", 0x47, false},       {"KP8", 0x48, false},
    {"KP9", 0x49, false},      {"KPEnter", 0x1C, true},    {"KPPlus", 0x4E, false},
    {"KPMinus", 0x4A, false},  {"KPStar", 0x37, false},    {"KPSlash", 0x35, true},
    {"KPDot", 0x53, false},    {"Minus", 0x0C, false},     {"Equals", 0x0D, false},
    {"LBracket", 0x1A, false}, {"RBracket", 0x1B, false},  {"Semicolon", 0x27, false},
    {"Quote", 0x28, false},    {"Backquote", 0x29, false}, {"Backslash", 0x2B, false},
    {"Comma", 0x33, false},    {"Period", 0x34, false},    {"Slash", 0x35, false},
};

// Tries the table, then F1 to F10, then single letters and digits; case does not matter. A false
// return means the word may still be a hex code.
bool key_by_name(const std::string& n, uint8_t& scan, bool& grey) {
    for (const KeyName& k : kKeyNames)
        if (strcasecmp(k.name, n.c_str()) == 0) {
            scan = k.scan;
            grey = k.grey;
            return true;
        }
    // These codes are consecutive, so they are computed: F10 gives 3Bh + 10 - 1 = 44h. F11 and F12
    // were already found in the table, and a lone "F" is left for the letter case.
    if ((n[0] == 'F' || n[0] == 'f') && n.size() >= 2 && n.size() <= 3) {  // F1..F10
        char* end;
        long f = strtol(n.c_str() + 1, &end, 10);
        // The digit test is needed because strtol would also take a sign, as in "F+5".
        if (*end == '\0' && isdigit((unsigned char)n[1]) && f >= 1 && f <= 10) {
            scan = uint8_t(0x3B + f - 1);
            grey = false;
            return true;
        }
    }
    if (n.size() == 1 && isalnum((unsigned char)n[0])) {  // A..Z, 0..9
        bool shift;
        grey = false;
        // The Shift answer is dropped: a key line names a physical key, and Shift is pressed by a
        // line of its own.
        return pc_host_us_key_for_char(char(tolower((unsigned char)n[0])), scan, shift);
    }
    return false;
}

}  // namespace

// The exact pair of code and prefix must match. On false `name` is untouched, and the recorder
// writes raw bytes instead.
bool hl_key_name(uint8_t scan, bool grey, std::string& name) {
    for (const KeyName& k : kKeyNames)
        if (k.scan == scan && k.grey == grey) {
            name = k.name;
            return true;
        }
    return false;
}

namespace {

constexpr size_t SHOWN_LINE = 120;  // how much of a bad line an error shows

bool parse_u64(std::string_view s, uint64_t& v) {
    if (s.empty() || s.size() > 20) return false;
    uint64_t n = 0;
    for (char c : s) {
        if (!isdigit((unsigned char)c)) return false;
        const uint64_t d = uint64_t(c - '0');
        if (n > (UINT64_MAX - d) / 10) return false;
        n = n * 10 + d;
    }
    v = n;
    return true;
}

bool parse_int(std::string_view s, long lo, long hi, long& v) {
    if (s.empty() || s.size() > 20) return false;
    const std::string t(s);
    errno = 0;
    char* end;
    long n = strtol(t.c_str(), &end, 10);
    if (*end || errno || n < lo || n > hi) return false;
    v = n;
    return true;
}

bool parse_stick(std::string_view s, float& v) {
    if (s.empty() || s.size() > 40) return false;
    const std::string t(s);
    char* end;
    errno = 0;
    double d = strtod(t.c_str(), &end);
    if (*end || errno || !std::isfinite(d) || d < -1.0 || d > 1.0) return false;
    v = float(d);
    return true;
}

bool hex_byte(std::string_view b, uint8_t& v) {
    if (b.size() != 2 || !isxdigit((unsigned char)b[0]) || !isxdigit((unsigned char)b[1])) return false;
    auto nib = [](char c) {
        return uint8_t(isdigit((unsigned char)c) ? c - '0' : (tolower((unsigned char)c) - 'a' + 10));
    };
    v = uint8_t(nib(b[0]) << 4 | nib(b[1]));
    return true;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

// The words of a line, taken one at a time, without copies.
class Words {
public:
    explicit Words(std::string_view line) : rest_(line) {}
    bool next(std::string_view& w) {
        size_t i = 0;
        while (i < rest_.size() && is_space(rest_[i])) i++;
        size_t j = i;
        while (j < rest_.size() && !is_space(rest_[j])) j++;
        w = rest_.substr(i, j - i);
        rest_.remove_prefix(j);
        return !w.empty();
    }
    // The word, or "" when there is none.
    std::string_view next() {
        std::string_view w;
        next(w);
        return w;
    }
    bool done() {
        std::string_view peek = rest_, w;
        const bool more = next(w);
        rest_ = peek;
        return !more;
    }
    std::string_view rest() const { return rest_; }

private:
    std::string_view rest_;
};

bool plain_name(std::string_view n) {
    if (n.empty() || n.size() > MAX_SNAP_NAME || n[0] == '.') return false;
    for (char c : n)
        if (!isalnum((unsigned char)c) && c != '_' && c != '-' && c != '.') return false;
    return true;
}

// What a directive's parser works on: the words after its own, the script so far, and the
// action it fills (`at` lines).
struct Line {
    Words& words;
    HlScript& s;
    HlAction& a;
};
using Parser = std::string (*)(Line&);

uint32_t pool_at(const HlScript& s) { return uint32_t(s.pool.size()); }
void pool_end(HlScript& s, HlAction& a) { a.len = uint32_t(s.pool.size() - a.at); }

void add_key(std::string& out, uint8_t scan, bool grey, bool up) {
    if (grey) out.push_back(char(0xE0));
    out.push_back(char(up ? scan | 0x80 : scan));
}

std::string ev_key(Line& l) {
    const std::string_view dir = l.words.next(), k = l.words.next();
    if (k.empty() || !l.words.done() || (dir != "down" && dir != "up")) return "key takes down|up and a key";
    uint8_t scan;
    bool grey;
    if (!key_by_name(std::string(k), scan, grey)) {
        if (!hex_byte(k, scan)) return "unknown key \"" + hl_printable(k, SHOWN_LINE) + "\"";
        grey = false;
        if (scan >= 0x80) return "a scan code is a make code, 00..7f";
    }
    l.a.at = pool_at(l.s);
    add_key(l.s.pool, scan, grey, dir == "up");
    pool_end(l.s, l.a);
    return "";
}

std::string ev_type(Line& l) {
    std::string_view text = l.words.rest();
    if (!text.empty() && (text[0] == ' ' || text[0] == '\t')) text.remove_prefix(1);
    if (text.empty()) return "type needs some text";
    for (char c : text) {
        uint8_t scan;
        bool shift;
        if (!pc_host_us_key_for_char(c, scan, shift))
            return std::string("cannot type the character ") +
                   (isprint((unsigned char)c) ? std::string(1, c)
                                              : "code " + std::to_string((unsigned char)c));
    }
    l.a.kind = HlAction::type;
    l.a.at = pool_at(l.s);
    l.s.pool.append(text);
    pool_end(l.s, l.a);
    return "";
}

std::string ev_bytes(Line& l) {
    l.a.at = pool_at(l.s);
    for (std::string_view b; l.words.next(b);) {
        uint8_t v;
        if (!hex_byte(b, v)) return "bytes takes bytes as two hex digits each";
        l.s.pool.push_back(char(v));
    }
    pool_end(l.s, l.a);
    if (l.a.len == 0) return "bytes takes one or more bytes in hex";
    return "";
}

std::string ev_break(Line& l) {
    if (!l.words.done()) return "break takes nothing";
    l.a.kind = HlAction::brk;
    return "";
}

std::string ev_mouse(Line& l) {
    long x, y, b;
    if (!parse_int(l.words.next(), -32768, 32767, x) || !parse_int(l.words.next(), -32768, 32767, y) ||
        !parse_int(l.words.next(), 0, 0xFFFF, b) || !l.words.done())
        return "mouse takes x y buttons";
    l.a.kind = HlAction::mouse;
    l.a.x = int16_t(x);
    l.a.y = int16_t(y);
    l.a.buttons = uint16_t(b);
    return "";
}

std::string ev_joy(Line& l) {
    long b;
    if (!parse_stick(l.words.next(), l.a.fx) || !parse_stick(l.words.next(), l.a.fy) ||
        !parse_int(l.words.next(), 0, 3, b) || !l.words.done())
        return "joy takes x y (-1..1) and buttons (0..3)";
    l.a.kind = HlAction::joy;
    l.a.buttons = uint16_t(b);
    l.s.has_joy = true;
    return "";
}

std::string ev_snap(Line& l) {
    const std::string_view name = l.words.next();
    if (!l.words.done()) return "snap takes at most a name";
    l.a.kind = HlAction::snap;
    if (!name.empty()) {
        // differences.md S22.
        if (name.size() > MAX_SNAP_NAME) return "snapshot name too long";
        for (char c : name)
            if (!isalnum((unsigned char)c) && c != '_' && c != '-' && c != '.')
                return "a snapshot name has letters, digits, '_', '-' and '.' only";
        if (name[0] == '.') return "a snapshot name cannot start with '.'";
    }
    l.a.at = pool_at(l.s);
    l.s.pool.append(name);
    pool_end(l.s, l.a);
    return "";
}

std::string ev_expect(Line& l) {
    HostSha256 hash;
    const std::string_view hex = l.words.next();
    if (hex.size() != 64 || !l.words.done() || !host_parse_hex(std::string(hex), hash))
        return "expect takes a SHA-256 in 64 hex digits";
    l.a.kind = HlAction::expect;
    l.a.at = pool_at(l.s);
    l.s.pool.append(reinterpret_cast<const char*>(hash.data()), hash.size());
    pool_end(l.s, l.a);
    return "";
}

std::string ev_quit(Line& l) {
    if (!l.words.done()) return "quit takes nothing";
    l.a.kind = HlAction::quit;
    l.s.has_quit = true;
    return "";
}

struct Directive {
    const char* name;
    Parser parse;
};
// The events of `at` lines.
constexpr Directive kEvents[] = {
    {"key", ev_key}, {"type", ev_type}, {"bytes", ev_bytes},   {"break", ev_break}, {"mouse", ev_mouse},
    {"joy", ev_joy}, {"snap", ev_snap}, {"expect", ev_expect}, {"quit", ev_quit},
};

std::string dir_time(Line& l) {
    uint64_t t;
    const std::string_view w = l.words.next();
    if (w.empty() || !l.words.done()) return "time takes one number";
    // differences.md S41.
    // The clock's date arithmetic must hold for a whole run: 0 .. 2^40 seconds.
    if (!parse_u64(w, t) || t > MAX_TIME) return "time takes a number of seconds, 0 to 2^40";
    l.s.start = time_t(t);
    return "";
}

// differences.md M62: a file line names one of the player's files.
std::string dir_file(Line& l) {
    if (!l.s.actions.empty()) return "file lines come before the first at line";
    const std::string_view name = l.words.next(), body = l.words.next();
    if (name.empty() || !l.words.done()) return "file takes a name and its contents in base64";
    HlFile f;
    if (!plain_name(name)) return "a file name is a plain name, no folder";
    f.name = name;
    if (body.size() > (HL_FILE_MAX + 2) / 3 * 4) return "a file holds at most 1 MB";
    if (!body.empty() && !host_unbase64(std::string(body), f.data))
        return "the contents are not valid base64";
    if (f.data.size() > HL_FILE_MAX) return "a file holds at most 1 MB";
    if (!pc_host_is_player_file(f.name.c_str()))
        return "the file " + f.name + " is not one of the player's files";
    for (const HlFile& o : l.s.files)
        if (strcasecmp(o.name.c_str(), f.name.c_str()) == 0) return "the file " + f.name + " comes twice";
    l.s.files.push_back(std::move(f));
    return "";
}

// differences.md M72: a recording carries the login name.
std::string dir_login(Line& l) {
    const std::string_view w = l.words.next();
    std::vector<uint8_t> name;
    if (!l.words.done() || (!w.empty() && w != "-" && !host_unbase64(std::string(w), name)) ||
        name.size() > 255 || std::find(name.begin(), name.end(), 0) != name.end())
        return "login takes at most one name in base64";
    l.s.has_login = true;
    l.s.login_set = !w.empty();
    l.s.login.assign(name.begin(), name.end());
    return "";
}

std::string dir_at(Line& l) {
    uint64_t tick;
    const std::string_view t = l.words.next(), what = l.words.next();
    // differences.md M63: no line lies beyond a day of ticks.
    if (what.empty() || !parse_u64(t, tick) || tick > HL_MAX_TICK)
        return "at needs a tick number (at most " + std::to_string(HL_MAX_TICK) + ", a day) and an event";
    const uint64_t last = l.s.actions.empty() ? 0 : l.s.actions.back().tick;
    if (tick < last)
        return "goes back in time (tick " + std::to_string(tick) + " after " + std::to_string(last) + ")";
    l.a.tick = tick;
    for (const Directive& d : kEvents)
        if (what == d.name) return d.parse(l);
    return "unknown event \"" + hl_printable(what, SHOWN_LINE) + "\"";
}

constexpr Directive kDirectives[] = {
    {"time", dir_time}, {"login", dir_login}, {"file", dir_file}, {"at", dir_at}};

// One line (comment and blanks already cut). Returns "" or the reason it is wrong.
std::string parse_line(std::string_view line, HlScript& s) {
    Words words(line);
    const std::string_view first = words.next();
    HlAction a;
    Line l{words, s, a};
    for (const Directive& d : kDirectives) {
        if (first != d.name) continue;
        std::string why = d.parse(l);
        if (why.empty() && first == "at") s.actions.push_back(a);
        return why;
    }
    return "unknown directive";
}

// The set-1 bytes an action gives the keyboard: Shift around a capital costs two more.
size_t keyboard_bytes(const HlScript& s, const HlAction& a) {
    switch (a.kind) {
    case HlAction::keys: return a.len;
    case HlAction::brk: return 1;
    case HlAction::type: {
        size_t n = 0;
        for (char c : s.data(a)) {
            uint8_t scan;
            bool shift = false;
            pc_host_us_key_for_char(c, scan, shift);
            n += shift ? 4 : 2;
        }
        return n;
    }
    default: return 0;
    }
}

}  // namespace

const char* const HL_LOGIN_VARS[5] = {"MAIL_NAME", "USER", "USERID", "UID", "NETID"};

std::string hl_printable(std::string_view text, size_t max) {
    std::string out;
    const size_t n = std::min(text.size(), max);
    for (size_t i = 0; i < n; i++) {
        const unsigned char c = (unsigned char)text[i];
        char hex[8];
        if (c == '\\') {
            out += "\\\\";
        } else if (c < 0x20 || c >= 0x7F) {
            snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += char(c);
        }
    }
    if (text.size() > max) out += "...";
    return out;
}

bool hl_is_recording(std::string_view text) {
    const std::string_view head = HL_RECORDING_HEAD;
    if (text.substr(0, head.size()) != head) return false;
    const std::string_view first = text.substr(0, text.find('\n'));
    return first.find(" recording") != std::string_view::npos;
}

bool hl_parse_script(const std::string& text, HlScript& out, std::string& err) {
    out = HlScript{};
    const std::string_view all = text;
    size_t pos = 0;
    uint64_t tick = 0;  // the tick of the keyboard bytes counted so far
    size_t keyboard = 0;
    for (int lineno = 1; pos <= all.size(); lineno++) {
        size_t nl = all.find('\n', pos);
        if (nl == std::string_view::npos) nl = all.size();
        std::string_view raw = all.substr(pos, nl - pos);
        pos = nl + 1;
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        std::string_view line = raw.substr(0, raw.find('#'));
        while (!line.empty() && isspace((unsigned char)line.back())) line.remove_suffix(1);
        while (!line.empty() && isspace((unsigned char)line.front())) line.remove_prefix(1);
        if (!line.empty()) {
            // differences.md M66: a bad line is shown with its control bytes escaped.
            const size_t actions = out.actions.size();
            std::string why = parse_line(line, out);
            // differences.md M65: a tick takes at most what a keyboard could send in it.
            if (why.empty() && out.actions.size() > actions) {
                const HlAction& a = out.actions.back();
                if (a.tick != tick) keyboard = 0;
                tick = a.tick;
                keyboard += keyboard_bytes(out, a);
                if (keyboard > HL_MAX_TICK_KEYBOARD)
                    why = "more than " + std::to_string(HL_MAX_TICK_KEYBOARD) + " keyboard bytes at one tick";
            }
            if (!why.empty()) {
                err = "script line " + std::to_string(lineno) + ": \"" + hl_printable(raw, SHOWN_LINE) +
                      "\": " + why;
                out = HlScript{};
                return false;
            }
        }
        if (nl == all.size()) break;
    }
    out.actions.shrink_to_fit();
    out.pool.shrink_to_fit();
    return true;
}

// differences.md S43: at most 64 MB, a regular file, read errors reported.
HlRead hl_read_script(const char* path, std::string& text, std::string& why) {
    // Use `text` only when the result is ok. too_large leaves the part read so far in it and does
    // not set `why`.
    text.clear();
    const char* reason = nullptr;
    FILE* f = pc_fopen_host(path, "rb", &reason);
    if (!f) {
        // `reason` is for a refusal that errno does not describe; otherwise errno tells why.
        why = reason ? reason : strerror(errno);
        return HlRead::cannot_read;
    }
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0 && text.size() <= HL_SCRIPT_MAX_BYTES) text.append(buf, n);
    // Both are saved before fclose, which ends the stream and may change errno.
    const bool bad = ferror(f);
    const int err = errno;
    fclose(f);
    if (bad) {
        why = strerror(err);
        return HlRead::cannot_read;
    }
    // Reading stops at the first block that passes the limit, so being over it is the sign of a
    // larger file.
    return text.size() > HL_SCRIPT_MAX_BYTES ? HlRead::too_large : HlRead::ok;
}
