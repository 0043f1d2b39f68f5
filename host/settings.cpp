// SPDX-License-Identifier: MIT
// settings.cpp -- the settings file: its path, its text and back, read and written safely.
#include "host/settings.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// settings_read refuses a larger file before it sizes its buffer, so a wrong path cannot make it
// load something huge.
constexpr off_t SETL_MAX_BYTES = 64 << 10;  // a settings file is a few hundred bytes
// Sizes run from 1 to 65536 and positions from -65536 to 65536, so a value always fits an int.
constexpr int SETL_MAX_COORD = 1 << 16;

// Dropping \r lets a file with CRLF line ends parse like any other. For "  a b " the first kept
// index is 2 and the last 4, so 3 characters remain; inner blanks stay.
std::string setl_trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

// Case does not matter. For any other word the result is false and `out` keeps its value.
bool setl_bool(const std::string& v, bool& out) {
    for (const char* t : {"yes", "on", "true", "1"})
        if (!strcasecmp(v.c_str(), t)) return out = true, true;
    for (const char* f : {"no", "off", "false", "0"})
        if (!strcasecmp(v.c_str(), f)) return out = false, true;
    return false;
}

// The whole text must be one decimal number: "12px" stops at the p and is refused. errno is
// cleared first because strtol reports overflow only there. `out` is written only on success.
bool setl_int(const std::string& v, long lo, long hi, int& out) {
    char* end;
    errno = 0;
    const long n = strtol(v.c_str(), &end, 10);
    if (v.empty() || *end || errno || n < lo || n > hi) return false;
    out = int(n);
    return true;
}

// "W x H" or "W,H" style pairs: "1280x960", "100,40".
bool setl_pair(const std::string& v, char sep, long lo, long hi, int& a, int& b) {
    // The first separator splits, so "1x2x3" fails on its second half, "2x3". `a` may already be
    // set when `b` fails; settings_parse hands in its own copy, so the caller never sees that.
    const size_t at = v.find(sep);
    return at != std::string::npos && setl_int(setl_trim(v.substr(0, at)), lo, hi, a) &&
           setl_int(setl_trim(v.substr(at + 1)), lo, hi, b);
}

const char* setl_yes(bool b) { return b ? "yes" : "no"; }

}  // namespace

std::string settings_path() {
    const char* xdg = getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, as the XDG rules ask, and HOME is tried instead. With
    // neither, the path is empty.
    if (xdg && *xdg == '/') return std::string(xdg) + "/pendulix/settings.ini";
    const char* home = getenv("HOME");
    if (home && *home) return std::string(home) + "/.config/pendulix/settings.ini";
    return "";
}

// Plain string appends: the browser's build links this too, and a string stream would bring
// the whole of the C++ library's locales with it (a quarter of that program).
std::string settings_format(const HostSettings& s) {
    // Every section, name and word written below must be one that settings_parse accepts, or the
    // next start refuses the file.
    const auto n = [](int v) { return std::to_string(v); };
    std::string o =
        "# Pendulix's settings, written by the game when they change in its window.\n"
        "# Start it with --reset-settings (or delete this file) for the defaults.\n\n"
        "[window]\n";
    // A width of 0 stands for auto. The position needs its own flag, as 0 and negative coordinates
    // are real places.
    if (s.win_w > 0) o += "size = " + n(s.win_w) + "x" + n(s.win_h) + "\n";
    else o += "size = auto\n";
    if (s.placed) o += "position = " + n(s.win_x) + "," + n(s.win_y) + "\n";
    else o += "position = centred\n";
    // The leading std::string makes the chain string appends; two bare literals cannot be added.
    o += std::string("fullscreen = ") + setl_yes(s.fullscreen) + "\n" + "scaler = " + s.scaler + "\n" +
         "pause_when_away = " + setl_yes(s.pause_away) + "\n\n" + "[sound]\n" + "volume = " + n(s.volume) +
         "\n\n" + "# A controller's buttons and left stick as PC keys (none: only the game port sees it).\n" +
         "[pad]\n";
    for (int i = 0; i < PAD_INPUTS; i++) {
        const std::string k = s.pad[i] ? input_key_name(s.pad[i]) : "none";
        o += std::string(input_pad_name(PadInput(i))) + " = " + k + "\n";
    }
    o += "\n# Keys moved: host key = the PC key it sends, one a line (J = Left).\n[keys]\n";
    for (const auto& [from, to] : s.keys) o += input_key_name(from) + " = " + input_key_name(to) + "\n";
    return o;
}

// Reads into a fresh HostSettings, so settings the text leaves out keep their defaults and a
// repeated one takes its last value. The first bad line fails the whole text, and `out` is then
// untouched.
bool settings_parse(const std::string& text, HostSettings& out, std::string& why) {
    HostSettings s;
    std::string line, section;
    int no = 0;
    auto fail = [&](const std::string& what) {
        why = "line " + std::to_string(no) + ": " + what;
        return false;
    };
    for (size_t at = 0; at < text.size();) {  // line by line
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        line = text.substr(at, end - at);
        // After a last line without a newline this is one past the size, which ends the loop.
        at = end + 1;
        // Blank lines and comments count too, so the number in a message matches what an editor
        // shows.
        no++;
        line = setl_trim(line);
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line[0] == '[') {
            // A lone "[" fails here as well, so the substr below always has two brackets to take
            // off.
            if (line.back() != ']') return fail("\"" + line + "\" is not a [section]");
            section = setl_trim(line.substr(1, line.size() - 2));
            if (section != "window" && section != "sound" && section != "pad" && section != "keys")
                return fail("no section [" + section + "]");
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string::npos) return fail("\"" + line + "\" is not NAME = VALUE");
        if (section.empty()) return fail("\"" + line + "\" comes before any [section]");
        const std::string name = setl_trim(line.substr(0, eq)), v = setl_trim(line.substr(eq + 1));
        const std::string bad = name + " \"" + v + "\" ";
        if (section == "window") {
            if (name == "size") {
                if (!strcasecmp(v.c_str(), "auto")) s.win_w = s.win_h = 0;
                else if (!setl_pair(v, 'x', 1, SETL_MAX_COORD, s.win_w, s.win_h))
                    return fail(bad + "is not auto or WIDTHxHEIGHT");
            } else if (name == "position") {
                // Anything but "centred" has to be a pair of coordinates.
                s.placed = strcasecmp(v.c_str(), "centred") != 0;
                if (s.placed && !setl_pair(v, ',', -SETL_MAX_COORD, SETL_MAX_COORD, s.win_x, s.win_y))
                    return fail(bad + "is not centred or X,Y");
            } else if (name == "fullscreen") {
                if (!setl_bool(v, s.fullscreen)) return fail(bad + "is not yes or no");
            } else if (name == "scaler") {
                // Unlike the yes/no words, these must match in case.
                if (v != "sharp" && v != "nearest" && v != "integer")
                    return fail(bad + "is not sharp, nearest or integer");
                s.scaler = v;
            } else if (name == "pause_when_away") {
                if (!setl_bool(v, s.pause_away)) return fail(bad + "is not yes or no");
            } else {
                return fail("no setting " + name + " in [window]");
            }
        } else if (section == "sound") {
            if (name != "volume") return fail("no setting " + name + " in [sound]");
            if (!setl_int(v, 0, 100, s.volume)) return fail(bad + "is not a number from 0 to 100");
        } else if (section == "pad") {
            PadInput p;
            if (!input_pad_from_name(name, p)) return fail("\"" + name + "\" is no controller button");
            // 0 comes from both "none" and an unknown key; the next line tells them apart.
            const uint16_t k = strcasecmp(v.c_str(), "none") ? input_key_from_name(v) : 0;
            if (!k && strcasecmp(v.c_str(), "none")) return fail(bad + "is no key");
            s.pad[p] = k;
        } else {
            const uint16_t from = input_key_from_name(name), to = input_key_from_name(v);
            if (!from) return fail("\"" + name + "\" is no key");
            if (!to) return fail(bad + "is no key");
            // A key mapped to itself needs no entry, and this also undoes an earlier line: "J =
            // Left" then "J = J" leaves J unmoved.
            if (from == to) s.keys.erase(from);
            else s.keys[from] = to;
        }
    }
    out = s;
    return true;
}

// `why` must come in empty, since any text in it counts as a failure below. A missing file is a
// result of its own and leaves `why` alone.
SettingsRead settings_read(const std::string& path, HostSettings& out, std::string& why) {
    // O_NONBLOCK keeps the open from hanging on a named pipe, which the regular file check then
    // refuses.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT) return SettingsRead::missing;
        why = strerror(errno);
        return SettingsRead::broken;
    }
    struct stat st;
    std::string text;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) why = "not a regular file";
    else if (st.st_size > SETL_MAX_BYTES) why = "larger than 64 KB";
    else {
        text.resize(size_t(st.st_size));
        size_t got = 0;
        // read may return less than asked, so it repeats until the size from fstat is reached; a
        // file that shrank meanwhile ends the loop early.
        while (got < text.size()) {
            const ssize_t n = read(fd, text.data() + got, text.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += size_t(n);
        }
        if (got != text.size()) why = "cannot read it whole";
    }
    close(fd);
    if (!why.empty()) return SettingsRead::broken;
    return settings_parse(text, out, why) ? SettingsRead::ok : SettingsRead::broken;
}

// The text goes to a temporary file that is then renamed over the real one, so a failure part way
// leaves the old settings in place.
bool settings_write(const std::string& path, const HostSettings& s, std::string& why) {
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0) {
        // The folders up to the file, as mkdir -p would make them.
        const std::string dir = path.substr(0, slash);
        // The search starts at 1 to skip a leading slash. "/home/u/.config" makes "/home",
        // "/home/u", then the whole path when no slash is left; folders that exist are fine.
        for (size_t at = dir.find('/', 1);; at = dir.find('/', at + 1)) {
            const std::string part = dir.substr(0, at);
            if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
                why = "cannot make " + part + ": " + strerror(errno);
                return false;
            }
            if (at == std::string::npos) break;
        }
    }
    // It sits in the same folder because rename cannot cross file systems, and the process id
    // keeps two running copies off each other's file.
    const std::string tmp = path + ".new-" + std::to_string(getpid());
    const std::string text = settings_format(s);
    const int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        why = "cannot write " + tmp + ": " + strerror(errno);
        return false;
    }
    bool ok = write(fd, text.data(), text.size()) == ssize_t(text.size());
    if (!ok) why = std::string("cannot write ") + tmp + ": " + strerror(errno);
    // The data must reach the disk before the rename, or a crash could leave the real name on an
    // empty file. fsync and close come before `&& ok` so that they run even after a failed write.
    ok = fsync(fd) == 0 && ok;
    ok = close(fd) == 0 && ok;
    if (ok && rename(tmp.c_str(), path.c_str()) != 0) {
        why = "cannot rename " + tmp + " to " + path + ": " + strerror(errno);
        ok = false;
    }
    if (!ok) {
        if (why.empty()) why = "cannot write " + tmp + ": " + strerror(errno);
        unlink(tmp.c_str());
    }
    return ok;
}
