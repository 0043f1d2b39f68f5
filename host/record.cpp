// SPDX-License-Identifier: MIT
// record.cpp -- the recorder (see record.h). The file is written through a buffer and flushed
// with every check, about once a second, so a crash or a kill leaves a recording that replays
// up to there.
#include "host/record.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/digest.h"
#include "host/script.h"
#include "pc/pc.h"
#include "pc/pc_host.h"

#ifndef PENDULIX_VERSION
#define PENDULIX_VERSION "unknown"
#endif

namespace {

constexpr uint64_t CHECK_TICKS = 18;  // about a second

class Recorder final : public PcHostTap {
public:
    explicit Recorder(FILE* f) : f_(f) {
        setvbuf(f_, nullptr, _IOFBF, 1 << 16);
        keep_screen();
    }

    void tick(uint64_t t) override {
        flush_prefix();
        tick_ = t;
        keep_screen();
        if (t % CHECK_TICKS == 0) {
            fprintf(f_, "at %llu expect %s\n", ull(t),
                    host_hex(host_sha256(screen_.data(), screen_.size())).c_str());
            checked_ = t;
            fflush(f_);
        }
    }

    void input(uint64_t t, const PcInput& e) override {
        tick_ = t;
        switch (e.kind) {
        case PcInput::key: key(e.byte); return;
        case PcInput::brk:
            flush_prefix();
            fprintf(f_, "at %llu break\n", ull(t));
            return;
        case PcInput::mouse_pos: mouse(e.x, e.y, mb_); return;
        case PcInput::mouse_buttons: {
            // differences.md M75: the pointer where the driver has it, the program's own moves too.
            int16_t x, y;
            pc_host_mouse_at(x, y);
            mouse(x, y, e.buttons);
            return;
        }
        case PcInput::joy: joy(e.jx, e.jy, e.buttons); return;
        }
    }

    void joy(float x, float y, uint16_t b) {
        if (joy_known_ && x == jx_ && y == jy_ && b == jb_) return;
        joy_known_ = true;
        jx_ = x, jy_ = y, jb_ = b;
        // %.9g gives back the same float.
        fprintf(f_, "at %llu joy %.9g %.9g %u\n", ull(tick_), double(x), double(y), unsigned(b));
    }

    // What is written so far, ended as a recording ends (see host_record_so_far).
    std::string so_far(const std::string& path) {
        flush_prefix();
        fflush(f_);
        std::string text;
        if (FILE* in = fopen(path.c_str(), "rb")) {
            char buf[65536];
            size_t n;
            while ((n = fread(buf, 1, sizeof buf, in)) > 0) text.append(buf, n);
            fclose(in);
        }
        if (text.empty() || text.back() != '\n') return "";
        if (checked_ != tick_)
            text += "at " + std::to_string(tick_) + " expect " +
                    host_hex(host_sha256(screen_.data(), screen_.size())) + "\n";
        text += "at " + std::to_string(tick_ + 1) + " quit  # the end of a game\n";
        return text;
    }

    // The end: a last check of the screen at the last tick boundary, and where a replay quits.
    void finish(int status) {
        flush_prefix();
        if (checked_ != tick_)
            fprintf(f_, "at %llu expect %s\n", ull(tick_),
                    host_hex(host_sha256(screen_.data(), screen_.size())).c_str());
        if (status > 128 && status < 128 + 65)
            fprintf(f_, "at %llu quit  # ended by signal %d (status %d)\n", ull(tick_ + 1), status - 128,
                    status);
        else fprintf(f_, "at %llu quit  # the program ended with status %d\n", ull(tick_ + 1), status);
        if (fclose(f_) != 0)
            fprintf(stderr, "pendulix: the recording could not be written in full: %s\n", strerror(errno));
        f_ = nullptr;
    }

private:
    static unsigned long long ull(uint64_t v) { return (unsigned long long)v; }

    void keep_screen() { screen_ = host_screen_bytes(); }

    // Plain bytes as make and break codes, E0h-prefixed ones by their names, the rest raw.
    void key(uint8_t b) {
        if (prefix_) {
            prefix_ = false;
            std::string name;
            if (hl_key_name(uint8_t(b & 0x7F), true, name)) {
                fprintf(f_, "at %llu key %s %s\n", ull(tick_), b & 0x80 ? "up" : "down", name.c_str());
                return;
            }
            fprintf(f_, "at %llu bytes e0 %02x\n", ull(tick_), b);
            return;
        }
        if (b == 0xE0) {
            prefix_ = true;
            return;
        }
        if (b == 0xE1 || b == 0x00 || b == 0x80 || b == 0xFF)
            fprintf(f_, "at %llu bytes %02x\n", ull(tick_), b);
        else fprintf(f_, "at %llu key %s %02x\n", ull(tick_), b & 0x80 ? "up" : "down", b & 0x7F);
    }
    void flush_prefix() {
        if (!prefix_) return;
        prefix_ = false;
        fprintf(f_, "at %llu bytes e0\n", ull(tick_));
    }

    // The driver keeps only the latest position and buttons, so one line per change does.
    void mouse(int16_t x, int16_t y, uint16_t b) {
        if (mouse_known_ && x == mx_ && y == my_ && b == mb_) return;
        mouse_known_ = true;
        mx_ = x, my_ = y, mb_ = b;
        fprintf(f_, "at %llu mouse %d %d %u\n", ull(tick_), x, y, unsigned(b));
    }

    FILE* f_;
    uint64_t tick_ = 0, checked_ = 0;
    std::vector<uint8_t> screen_;  // as it was at the last tick boundary
    bool prefix_ = false;          // an E0h waits for its key
    bool mouse_known_ = false;
    int16_t mx_ = 0, my_ = 0;
    uint16_t mb_ = 0;
    bool joy_known_ = false;
    float jx_ = 0, jy_ = 0;
    uint16_t jb_ = 0;
};

Recorder* recorder = nullptr;
std::string recorder_path;

void record_on_exit(int status, void*) {
    if (!recorder) return;
    pc_host_set_tap(nullptr);
    recorder->finish(status);
    delete recorder;
    recorder = nullptr;
}

// A player's file as it is now, for the recording to carry; false when there is none.
bool read_player_file(const char* dosname, std::string& name, std::vector<uint8_t>& data) {
    char path[4096];
    if (!pc_host_path(dosname, path, sizeof path)) return false;
    FILE* f = pc_fopen_host(path, "rb");  // a FIFO or a device is no file to carry
    if (!f) return false;
    data.clear();
    uint8_t buf[8192];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0 && data.size() <= HL_FILE_MAX)
        data.insert(data.end(), buf, buf + n);
    fclose(f);
    if (data.size() > HL_FILE_MAX) {
        fprintf(stderr, "pendulix: %s is over 1 MB; the recording does not carry it\n", path);
        return false;
    }
    const char* slash = strrchr(path, '/');
    name = slash ? slash + 1 : path;
    return true;
}

}  // namespace

bool host_recording() { return recorder != nullptr; }

std::string host_record_so_far() { return recorder ? recorder->so_far(recorder_path) : ""; }

bool host_record_start(const std::string& path, time_t start, std::string& err) {
    FILE* f = fopen(path.c_str(), "w");
    if (!f) {
        err = "cannot write the recording \"" + path + "\": " + strerror(errno);
        return false;
    }
    fprintf(f, "# Pendulix %s recording; replay it with: pendulix --replay FILE\n", PENDULIX_VERSION);
    fprintf(f, "time %lld\n", (long long)start);
    // differences.md M72: the login name, which the hall of fame stores with an entry.
    fprintf(f, "login");
    for (const char* v : HL_LOGIN_VARS)
        if (const char* name = getenv(v)) {
            const std::string n(name, strnlen(name, 255));
            fprintf(f, " %s", n.empty() ? "-" : host_base64(n.data(), n.size()).c_str());
            break;
        }
    fprintf(f, "\n");
    const pc_files* files = pc_host_files();
    for (const char* const* p = files ? files->player : nullptr; p && *p; p++) {
        std::string name;
        std::vector<uint8_t> data;
        if (read_player_file(*p, name, data))
            fprintf(f, "file %s %s\n", name.c_str(), host_base64(data.data(), data.size()).c_str());
    }
    if (fflush(f) != 0) {
        err = "cannot write the recording \"" + path + "\": " + strerror(errno);
        fclose(f);
        return false;
    }
    // differences.md M67: the player hears once what a recording gives away.
    if (files && files->player && files->player[0]) {
        std::string names;
        for (const char* const* p = files->player; *p; p++)
            names += std::string(names.empty() ? "" : ", ") + *p;
        fprintf(stderr,
                "pendulix: the recording carries the player's files as they are now (%s)%s%s; "
                "whoever replays it can read them\n",
                names.c_str(), files->carried ? ": " : "", files->carried ? files->carried : "");
    }
    recorder = new Recorder(f);
    recorder_path = path;
    // A plugged-in stick makes a replay plug one in too, standing where this one stands.
    float x, y;
    uint16_t b;
    if (pc_host_joy_state(x, y, b)) recorder->joy(x, y, b);
    pc_host_set_tap(recorder);
#ifdef __EMSCRIPTEN__
    // The browser's C library has no on_exit (and the page never records): the status is unknown.
    atexit([] { record_on_exit(0, nullptr); });
#else
    on_exit(record_on_exit, nullptr);
#endif
    return true;
}
