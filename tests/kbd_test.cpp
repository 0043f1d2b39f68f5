// SPDX-License-Identifier: MIT
// Keyboard handler, key table, console keys, poll hooks and the clock tick on the headless PC.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "machine/kbd.h"
#include "machine/machine_reset.h"
#include "pc/pc.h"
#include "pc/pc_host.h"
#include "support/harness.h"

namespace {

class Kbd : public ::testing::Test {
protected:
    void SetUp() override {
        harness_start();
        machine_reset();
    }
    void TearDown() override { kbd_remove(); }

    // Set-1 bytes through vector 9, one tick later.
    static void keys(std::initializer_list<uint8_t> bytes) {
        harness_bytes(bytes);
        harness_ticks(1);
    }
};

std::vector<int> state_of(std::initializer_list<uint8_t> codes) {
    std::vector<int> v;
    for (uint8_t c : codes) v.push_back(kbd_state[c]);
    return v;
}

TEST_F(Kbd, TableMarksHeldAndLatchesPresses) {
    kbd_install();
    ASSERT_EQ(kbd_installed, 1);
    ASSERT_EQ(pc_getvect(9), &kbd_isr);

    keys({SC_LEFT, SC_UP});  // both held
    EXPECT_EQ(state_of({SC_LEFT, SC_UP}), (std::vector<int>{3, 3}));

    keys({SC_LEFT | 0x80});  // Left let go: only the latch stays
    EXPECT_EQ(state_of({SC_LEFT, SC_UP}), (std::vector<int>{2, 3}));

    kbd_state[SC_LEFT] = 0;     // a consumer clears it
    keys({SC_P, SC_P | 0x80});  // tapped between two frames
    EXPECT_EQ(state_of({SC_LEFT, SC_UP, SC_P}), (std::vector<int>{0, 3, 2}));

    // grey keys: the E0h prefix is a break of 60h, the key itself drives the keypad entry
    kbd_state[SC_UP] = 0;
    keys({0xE0, SC_DOWN, 0xE1, 0xE0, SC_UP | 0x80});
    EXPECT_EQ(state_of({0x60, 0x61, SC_DOWN, SC_UP}), (std::vector<int>{0, 0, 3, 0}));

    // while the handler is in the console sees nothing
    EXPECT_EQ(pc_kbhit(), 0);
}

TEST_F(Kbd, ScrollLockTakesTheHandlerOutAndFreezesTheTable) {
    kbd_install();
    keys({SC_RIGHT, SC_SCROLL});
    EXPECT_EQ(kbd_installed, 0);
    EXPECT_EQ(pc_getvect(9), &pc_bios_kbd_isr);
    EXPECT_EQ(kbd_state[SC_SCROLL], 3);

    keys({SC_RIGHT | 0x80, SC_SCROLL | 0x80, SC_A, SC_A | 0x80});
    EXPECT_EQ(state_of({SC_RIGHT, SC_SCROLL, SC_A}), (std::vector<int>{3, 3, 0}));
    EXPECT_NE(pc_kbhit(), 0);  // the BIOS handler has the keys again: "a" waits

    kbd_install();  // the flush reads the waiting "a" and takes the handler out again
    EXPECT_EQ(kbd_installed, 0);
    for (int i = 0; i < 128; i++) ASSERT_EQ(kbd_state[i], 0) << i;
    kbd_install();
    EXPECT_EQ(kbd_installed, 1);
    EXPECT_EQ(pc_getvect(9), &kbd_isr);
}

TEST_F(Kbd, RemovePutsBackTheHandlerThatWasThere) {
    pc_setvect(9, &pc_iret);
    kbd_install();
    kbd_remove();
    EXPECT_EQ(pc_getvect(9), &pc_iret);
    EXPECT_EQ(kbd_installed, 0);
    kbd_remove();  // twice is harmless
    EXPECT_EQ(pc_getvect(9), &pc_iret);
}

// The host types letters by the player's layout only while the BIOS's own handler is in.
TEST_F(Kbd, TheHostSeesWhoReadsTheKeyboard) {
    EXPECT_FALSE(pc_host_keyboard_raw());
    kbd_install();
    EXPECT_TRUE(pc_host_keyboard_raw());
    kbd_remove();
    EXPECT_FALSE(pc_host_keyboard_raw());
    kbd_install();
    keys({SC_SCROLL});  // the handler gives the keyboard back by itself
    EXPECT_FALSE(pc_host_keyboard_raw());
    pc_setvect(9, &pc_iret);
    EXPECT_TRUE(pc_host_keyboard_raw());
    harness_start();  // a reset puts the BIOS back
    EXPECT_FALSE(pc_host_keyboard_raw());
}

TEST_F(Kbd, PushedKeyComesFirstWithoutTheConsole) {
    kbd_install();
    kbd_push(65);
    kbd_push(999);  // overwrites
    EXPECT_EQ(kbd_hit(), 1);
    EXPECT_EQ(kbd_getkey(), 999);
    EXPECT_EQ(kbd_installed, 1);  // the handler stays in
    EXPECT_EQ(kbd_pending, -1);
    EXPECT_EQ(kbd_hit(), 0);
}

struct KeyCase {
    const char* name;
    std::vector<uint8_t> bytes;
    int16_t code;
};

TEST_F(Kbd, GetkeyCodes) {
    const KeyCase cases[] = {
        {"F10", {0x44, 0xC4}, KEY_F10},
        {"p", {0x19, 0x99}, 112},
        {"P", {0x2A, 0x19, 0x99, 0xAA}, 80},
        {"F1", {0x3B, 0xBB}, KEY_F1},
        {"Alt-X", {0x38, 0x2D, 0xAD, 0xB8}, KEY_ALTX},
        {"grey Up", {0xE0, 0x48, 0xE0, 0xC8}, KEY_UP},
        {"keypad PgDn", {0x51, 0xD1}, KEY_PGDN},
        {"Enter", {0x1C, 0x9C}, KEY_ENTER},
        {"Esc", {0x01, 0x81}, KEY_ESC},
    };
    for (const KeyCase& c : cases) {
        kbd_install();
        harness_bytes(c.bytes);
        EXPECT_EQ(kbd_getkey(), c.code) << c.name;
        EXPECT_EQ(kbd_installed, 0) << c.name;
        EXPECT_EQ(kbd_hit(), 0) << c.name;  // nothing left behind the key
    }
}

TEST_F(Kbd, FlushDiscardsEveryKey) {
    keys({0x1E, 0x9E, 0x3B, 0xBB, 0x30, 0xB0});  // a, F1, b
    kbd_push(7);
    kbd_flush();
    EXPECT_EQ(kbd_hit(), 0);
    EXPECT_EQ(kbd_pending, -1);
}

std::string hook_log;
void hook_a() { hook_log += 'a'; }
void hook_b() { hook_log += 'b'; }
void hook_c() { hook_log += 'c'; }
void hook_d() { hook_log += 'd'; }

TEST_F(Kbd, PollHooksRunInSlotOrder) {
    hook_log.clear();
    kbd_addhook(hook_b);
    kbd_addhook(hook_a);
    kbd_addhook(hook_b);
    kbd_addhook(hook_d);  // all three slots taken: ignored
    kbd_spin(1);          // two polls
    EXPECT_EQ(hook_log, "babbab");

    hook_log.clear();
    kbd_delhook(hook_b);  // empties both of its slots
    kbd_addhook(hook_c);  // into the first empty slot
    kbd_hit();
    EXPECT_EQ(hook_log, "ca");
}

int push_countdown;
void push_on_third_poll() {
    if (--push_countdown == 0) kbd_push(999);
}

TEST_F(Kbd, GetkeyReturnsAKeyAHookPushesWhileItWaits) {
    push_countdown = 3;
    kbd_addhook(push_on_third_poll);
    EXPECT_EQ(kbd_getkey(), 999);
    EXPECT_EQ(kbd_pending, -1);
    kbd_delhook(push_on_third_poll);
}

TEST_F(Kbd, KeyQueriesOrBothKeysOfAPair) {
    struct Pair {
        int16_t (*query)();
        uint8_t a, b;
    };
    const Pair pairs[] = {{kbd_up, SC_UP, SC_A},          {kbd_down, SC_DOWN, SC_Z},
                          {kbd_left, SC_LEFT, SC_K},      {kbd_right, SC_RIGHT, SC_L},
                          {kbd_fire1, SC_SPACE, SC_CTRL}, {kbd_fire2, SC_ENTER, SC_ALT}};
    for (const Pair& p : pairs) {
        for (auto& b : kbd_state) b = 0;
        EXPECT_EQ(p.query(), 0);
        kbd_state[p.a] = KBD_LATCHED;
        EXPECT_EQ(p.query(), 2);
        kbd_state[p.b] = KBD_HELD;
        EXPECT_EQ(p.query(), 3);
        kbd_state[p.a] = 0;
        EXPECT_EQ(p.query(), 1);
    }
}

int hook_calls;
void count_hook() { hook_calls++; }

TEST_F(Kbd, TickWaitCatchesUpThenPacesOneTick) {
    tick_idlehook = count_hook;
    uint16_t first = tick_wait();
    EXPECT_EQ(first, tick_now());

    // a long pause: the next wait returns at once, on the tick it finds
    harness_ticks(5);
    uint16_t now = tick_now();
    ASSERT_NE(now, first);
    hook_calls = 0;
    EXPECT_EQ(tick_wait(), now);
    EXPECT_EQ(hook_calls, 1);

    uint16_t a = tick_wait();
    EXPECT_GE(hook_calls, 3);  // called on every turn of the wait
    uint16_t b = tick_wait();
    EXPECT_EQ(a, uint16_t(now + 1));
    EXPECT_EQ(b, uint16_t(now + 2));
    EXPECT_EQ(tick_last, b);
    EXPECT_EQ(uint16_t(tick_long()), tick_now());

    uint32_t before = tick_long();
    tick_delay(3);
    EXPECT_EQ(tick_long(), before + 3);
}

}  // namespace
