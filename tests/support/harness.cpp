// SPDX-License-Identifier: MIT
// harness.cpp -- the headless PC for unit tests (see harness.h).
#include "harness.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ftw.h>
#include <unistd.h>

#include "host/headless/headless_host.h"
#include "pc/pc.h"
#include "pc/pc_host.h"

namespace {

std::string h_dir;
pid_t h_owner = 0;  // death tests fork: only the process that made the folder removes it

// Called for each entry of the walk. FTW_DEPTH hands over the contents before their folder, which
// remove needs because it fails on a folder that is not empty.
int remove_entry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

void remove_dir() {
    if (!h_dir.empty() && getpid() == h_owner) nftw(h_dir.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
    h_dir.clear();
}

}  // namespace

void harness_start(const std::string& script, time_t start) {
    // The folder changes with each start, but one exit handler is enough: it looks at h_dir when
    // it runs.
    static bool registered = false;
    if (!registered) {
        registered = true;
        atexit(remove_dir);
    }
    remove_dir();
    const char* tmp = getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/pendulix-test-XXXXXX";
    // mkdtemp writes the final name over the X's, so it needs a writable buffer with its own
    // ending zero.
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) {
        perror("harness_start: mkdtemp");
        abort();
    }
    h_dir = buf.data();
    // A child that calls harness_start itself becomes the owner of its new folder, while its
    // parent's folder stays.
    h_owner = getpid();
    pc_host_attach(headless_host_create(script, h_dir, h_dir + "/sound.log"), start);
}

std::string harness_dir() { return h_dir; }

// A file that cannot be opened gives the same empty string as an empty one.
std::string harness_file(const std::string& name) {
    std::string out;
    FILE* f = fopen((h_dir + "/" + name).c_str(), "rb");
    if (!f) return out;
    char b[4096];
    size_t n;
    while ((n = fread(b, 1, sizeof b, f)) > 0) out.append(b, n);
    fclose(f);
    return out;
}

// A press has bit 7 clear and a release has it set: 0x1C goes down as 1C and up as 9C. Grey keys
// send E0 before either.
void harness_keydown(uint8_t scancode, bool grey) {
    if (grey) pc_host_key(0xE0);
    pc_host_key(scancode & 0x7F);
}

void harness_keyup(uint8_t scancode, bool grey) {
    if (grey) pc_host_key(0xE0);
    pc_host_key(uint8_t(scancode | 0x80));
}

void harness_key(uint8_t scancode, bool grey) {
    harness_keydown(scancode, grey);
    harness_keyup(scancode, grey);
}

void harness_bytes(const std::vector<uint8_t>& bytes) {
    for (uint8_t b : bytes) pc_host_key(b);
}

void harness_type(const std::string& text) {
    for (char c : text) {
        uint8_t scan;
        bool shift;
        // Characters without a key are skipped silently.
        if (!pc_host_us_key_for_char(c, scan, shift)) continue;
        if (shift) harness_keydown(0x2A);
        harness_key(scan);
        if (shift) harness_keyup(0x2A);
    }
}

uint64_t harness_elapsed_ticks() { return pc_clocks() / PC_CLOCKS_PER_TICK; }

// Idles until n more whole ticks have passed; a negative n counts as 0.
void harness_ticks(int n) {
    uint64_t target = harness_elapsed_ticks() + uint64_t(n > 0 ? n : 0);
    while (harness_elapsed_ticks() < target) pc_idle();
    (void)pc_bios_ticks();
}

std::string harness_text_row(int row) {
    if (row < 0 || row >= 25) return "";
    std::string s(80, ' ');
    // Each cell is two bytes, character then attribute, so row 1 starts at byte 160.
    for (int c = 0; c < 80; c++) s[c] = char(pc_color_text[2 * (row * 80 + c)]);
    return s;
}

uint8_t harness_text_attr(int col, int row) {
    if (col < 0 || col >= 80 || row < 0 || row >= 25) return 0;
    return pc_color_text[2 * (row * 80 + col) + 1];
}

std::string harness_stdout() { return headless_host_stdout(pc_host()); }
