// SPDX-License-Identifier: MIT
// The real-time hosts' input hold: a press reaches the PC at least one tick before its release.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/input_hold.h"

namespace {

// Records what is handed on: "k1E" for a key byte, "b1" for a button state, "|" at a tick.
struct Log : InputHold::Sink {
    std::string s;
    // Runs once per byte, so an extended key logs two entries, such as "kE0 k4B ". Each entry ends
    // in a space, which the expected strings must include.
    void key(uint8_t b) override {
        char t[8];
        snprintf(t, sizeof t, "k%02X ", b);
        s += t;
    }
    void buttons(uint16_t st) override { s += "b" + std::to_string(st) + " "; }
};

// A break code is the make code with bit 7 set: 0x1E becomes 0x9E. For the extended key only the
// second byte changes, 0x4B to 0xCB.
const uint8_t A_MAKE[] = {0x1E}, A_BREAK[] = {0x9E}, B_MAKE[] = {0x30}, B_BREAK[] = {0xB0};
const uint8_t LEFT_MAKE[] = {0xE0, 0x4B}, LEFT_BREAK[] = {0xE0, 0xCB};
constexpr uint16_t A = 4, B = 5, LEFT = 80;

TEST(InputHold, ReleaseInThePressTickWaitsForTheBoundary) {
    struct Step {
        char what;
        // For 'm' this is the whole button mask after the change, not one button: going from 3 to
        // 1 releases bit 1 and keeps bit 0. A tick ignores it.
        uint16_t id = 0;
        bool down = false;
    };  // k key, m mouse state, t tick
    struct Case {
        const char* name;
        std::vector<Step> steps;
        const char* want;
    };
    // In the two-tap case the first release waits, and the second press queues behind it. The
    // first tick passes both on, which makes that press fresh again, so its own release waits for
    // the second tick: "k1E | k9E k1E | k9E | ".
    const Case cases[] = {
        {"key tap in one tick", {{'k', A, true}, {'k', A, false}, {'t'}, {'t'}}, "k1E | k9E | "},
        {"key held over a tick passes at once",
         {{'k', A, true}, {'t'}, {'k', A, false}, {'t'}},
         "k1E | k9E | "},
        {"extended key keeps its prefix",
         {{'k', LEFT, true}, {'k', LEFT, false}, {'t'}},
         "kE0 k4B | kE0 kCB "},
        {"what follows a held release keeps its place",
         {{'k', A, true}, {'k', A, false}, {'k', B, true}, {'t'}},
         "k1E | k9E k30 "},
        {"a release of a key pressed last tick is not held",
         {{'k', B, true}, {'t'}, {'k', A, true}, {'k', B, false}, {'k', A, false}, {'t'}},
         "k30 | k1E kB0 | k9E "},
        {"repeats in one tick", {{'k', A, true}, {'k', A, true}, {'k', A, false}, {'t'}}, "k1E k1E | k9E "},
        {"two taps: each lasts a tick",
         {{'k', A, true}, {'k', A, false}, {'k', A, true}, {'k', A, false}, {'t'}, {'t'}, {'t'}},
         "k1E | k9E k1E | k9E | "},
        {"click in one tick", {{'m', 1}, {'m', 0}, {'t'}, {'t'}}, "b1 | b0 | "},
        {"right held, left clicked",
         {{'m', 2}, {'t'}, {'m', 3}, {'m', 2}, {'m', 0}, {'t'}},
         "b2 | b3 | b2 b0 "},
        {"release of an old button while another is fresh",
         {{'m', 2}, {'t'}, {'m', 3}, {'m', 1}, {'t'}},
         "b2 | b3 b1 | "},
        {"mouse and keys keep their order",
         {{'m', 1}, {'k', A, true}, {'m', 0}, {'k', A, false}, {'t'}},
         "b1 k1E | b0 k9E "},
    };
    for (const Case& c : cases) {
        Log log;
        InputHold hold(log);
        for (const Step& st : c.steps) {
            if (st.what == 't') {
                // The bar is logged before the tick runs, so whatever the tick lets go appears
                // after it.
                log.s += "| ";
                hold.tick();
            } else if (st.what == 'm') {
                hold.buttons(st.id);
            } else {
                // Any id other than A or B falls through to the LEFT bytes, so a new key needs its
                // own branch here and the right length below.
                const uint8_t* bytes = st.id == A   ? (st.down ? A_MAKE : A_BREAK)
                                       : st.id == B ? (st.down ? B_MAKE : B_BREAK)
                                                    : (st.down ? LEFT_MAKE : LEFT_BREAK);
                hold.key(st.id, st.down, bytes, st.id == LEFT ? 2 : 1);
            }
        }
        EXPECT_EQ(log.s, c.want) << c.name;
    }
}

}  // namespace
