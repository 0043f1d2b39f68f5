// SPDX-License-Identifier: MIT
// script_play.cpp -- a script played tick by tick (see script_play.h).
#include "host/script_play.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/pc.h"
#include "pc/pc_host.h"

// differences.md M62: a script's file is made anew, never written through a link.
void HlPlayer::write_files() const {
    // With a login line, all five variables are cleared first, so none inherited from the
    // environment can supply another name. A bare `login` leaves them all unset, while `login -`
    // sets the first to an empty string.
    if (script_.has_login) {
        for (const char* v : HL_LOGIN_VARS) unsetenv(v);
        if (script_.login_set) setenv(HL_LOGIN_VARS[0], script_.login.c_str(), 1);
    }
    for (const HlFile& f : script_.files) {
        if (pc_host_create_file(f.name.c_str(), f.data.data(), f.data.size()) != 0) {
            fprintf(stderr, "pendulix: cannot create the script's file \"%s\": %s\n", f.name.c_str(),
                    strerror(errno));
            exit(2);
        }
    }
}

bool HlPlayer::run_tick(uint64_t tick, const std::function<void(const HlAction&)>& snap) {
    // next_ moves past every action due by this tick before either loop runs, so both loops walk
    // the same range, first up to next_, and a later call does not play it again.
    const size_t first = next_;
    while (next_ < script_.actions.size() && script_.actions[next_].tick <= tick) next_++;
    for (size_t i = first; i < next_; i++) {
        const HlAction& a = script_.actions[i];
        if (a.kind == HlAction::snap && snap) snap(a);
        if (a.kind != HlAction::expect) continue;
        const HostSha256 got = host_screen_sha256();
        // The pool holds the hash as raw bytes, not hex digits, so the digest is compared as bytes
        // too.
        if (script_.data(a) != std::string_view(reinterpret_cast<const char*>(got.data()), got.size())) {
            fflush(stdout);
            fprintf(stderr, "pendulix: replay diverged at tick %llu (%zu checks matched before)\n",
                    (unsigned long long)a.tick, checks_);
            exit(4);
        }
        checks_++;
    }
    bool events = false;
    for (size_t i = first; i < next_; i++) {
        const HlAction& a = script_.actions[i];
        switch (a.kind) {
        case HlAction::keys:
            // char may be signed; the cast keeps a prefix such as E0h at 224 instead of -32.
            for (char b : script_.data(a)) pc_host_key(uint8_t(b));
            break;
        case HlAction::type:
            for (char c : script_.data(a)) {
                uint8_t scan;
                bool shift;
                if (!pc_host_us_key_for_char(c, scan, shift)) continue;  // the parser let none through
                // Shift wraps the make and break codes: "A" gives 2Ah, 1Eh, 9Eh, AAh, the four
                // bytes keyboard_bytes counts for it.
                if (shift) pc_host_key(0x2A);
                pc_host_key(scan);
                pc_host_key(uint8_t(scan | 0x80));
                if (shift) pc_host_key(0xAA);
            }
            break;
        case HlAction::brk: pc_host_break(); break;
        case HlAction::mouse:
            // Queued, so that a recorder sees the move where the PC takes it.
            pc_host_mouse_pos_queued(a.x, a.y);
            pc_host_mouse_buttons(a.buttons);
            break;
        case HlAction::joy: pc_host_joy(a.fx, a.fy, a.buttons); break;
        // Events after quit in this range are not played, but its snapshots and checks have
        // already run, even those on later lines.
        case HlAction::quit: exit(0);
        case HlAction::snap:
        // This continues the for loop, skipping the assignment below, so a tick with only
        // snapshots and checks returns false.
        case HlAction::expect: continue;
        }
        events = true;
    }
    return events;
}
