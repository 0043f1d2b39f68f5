// SPDX-License-Identifier: MIT
// The window host's rule for its monochrome screen window: shown while the memory is in use,
// hidden when it is all zeros, and a window the player closed stays away until the memory
// changes.
#include <gtest/gtest.h>

#include <vector>

#include "host/sdl/sdl_mono.h"

namespace {

using A = SdlMonoAction;

TEST(SdlMono, WindowFollowsTheMemoryAndThePlayersClose) {
    struct Step {
        char what;
        bool in_use, changed;
        A want;
        bool shown;
    };  // what: 'l'ook, 'c'lose
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"unused memory costs no window",
         {{'l', false, false, A::NONE, false}, {'l', false, false, A::NONE, false}}},
        {"first use opens, steady use keeps, all zeros closes",
         {{'l', true, true, A::SHOW, true},
          {'l', true, false, A::NONE, true},
          {'l', true, true, A::NONE, true},
          {'l', false, true, A::HIDE, false},
          {'l', false, false, A::NONE, false},
          {'l', true, true, A::SHOW, true}}},
        {"closed by hand: away while nothing changes, back on the next change",
         {{'l', true, true, A::SHOW, true},
          {'c', true, false, A::NONE, false},
          {'l', true, false, A::NONE, false},
          {'l', true, false, A::NONE, false},
          {'l', true, true, A::SHOW, true}}},
        {"closed by hand, then cleared and used again: opens",
         {{'l', true, true, A::SHOW, true},
          {'c', true, false, A::NONE, false},
          {'l', false, true, A::NONE, false},
          {'l', true, true, A::SHOW, true}}},
    };
    for (const Case& c : cases) {
        SdlMonoWindow w;
        int i = 0;
        for (const Step& s : c.steps) {
            if (s.what == 'c') {
                sdl_mono_dismiss(w);
            } else {
                EXPECT_EQ(sdl_mono_decide(w, s.in_use, s.changed), s.want) << c.name << " step " << i;
            }
            EXPECT_EQ(w.shown, s.shown) << c.name << " step " << i;
            i++;
        }
    }
}

}  // namespace
