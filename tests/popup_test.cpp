// SPDX-License-Identifier: MIT
// Popups: layout and drawing, what closing gives back, the record limits, button hit tests with
// the mouse, the dialogs' keys, the timed notice and the exit confirmation.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "dialog_fixture.h"
#include "machine/abend.h"
#include "machine/kbd.h"
#include "text/popup.h"

using namespace dialog;

namespace {

class Popup : public DialogTest {};

int help_calls = 0;
void count_help() { help_calls++; }

// The exit confirmation on a 320x200 screen: 23 cells wide ("(Use F10 to end game)" and a
// margin each side), centred; the buttons "Yes  No" centred below the lines; the pointer put on
// No, the driver's x being twice the screen column.
TEST_F(Popup, ExitConfirmationGeometryWithAndWithoutHelp) {
    struct Case {
        bool help;
        int16_t y, h;     // box
        int16_t label_y;  // baseline row of the button labels
    } cases[] = {
        {true, 68, 64, 108},   // three lines: (3 + 3 + 2) x 8
        {false, 72, 56, 104},  // two lines
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.help ? "with help" : "without help");
        start("at 3 type n\n");
        help_calls = 0;
        popup_sethelp(c.help ? count_help : nullptr);
        pc_sound(1000);
        watch();
        popup_confirmexit();  // 'n' answers no, so it returns

        const popup& p = popup_list[0];
        EXPECT_EQ(p.x, 68);
        EXPECT_EQ(p.y, c.y);
        EXPECT_EQ(p.w, 184);
        EXPECT_EQ(p.h, c.h);
        ASSERT_FALSE(shot.empty());

        const uint8_t red = POPUP_EXITCOLOR;
        rect box{68, c.y, 251, int16_t(c.y + c.h - 1)};
        EXPECT_TRUE(outline_faults(shot, box, 15, UNDER).empty());
        EXPECT_EQ(shot[(c.y + 1) * W + 69], red);
        EXPECT_EQ(shot[(c.y + c.h - 2) * W + 250], red);

        int16_t ty = int16_t(c.y + 8);
        EXPECT_TRUE(shows_text(shot, 76, ty, "Confirm exit to DOS?", 14, red));
        EXPECT_TRUE(shows_text(shot, 76, ty + 8, "(Use F10 to end game)", 14, red));
        bool helpline = shows_text(shot, 76, ty + 16, "(F1 for Help)", 14, red);
        EXPECT_EQ(helpline, c.help);

        int16_t ly = c.label_y;
        EXPECT_TRUE(shows_text(shot, 132, ly, "Yes", 14, red));
        EXPECT_TRUE(shows_text(shot, 172, ly, "No", 14, red));
        rect yes{129, int16_t(ly - 3), 158, int16_t(ly + 10)};
        rect no{169, int16_t(ly - 3), 190, int16_t(ly + 10)};
        EXPECT_TRUE(outline_faults(shot, yes, 15, red).empty());
        EXPECT_TRUE(outline_faults(shot, no, 15, red).empty());
        EXPECT_EQ(shot_mousey, (yes.y1 + yes.y2) / 2);
        EXPECT_EQ(shot_pointerx, 179) << "the pointer went to No, at (359, 111) in the driver";

        EXPECT_EQ(screen(), patterned()) << "the screen under the dialog comes back";
        EXPECT_NE(harness_file("sound.log").find(" off\n"), std::string::npos) << "the speaker is silenced";
        EXPECT_EQ(help_calls, 0);
    }
}

// Drawing puts the driver on the centre of the default button, once: the exit dialog's box with
// its help line has No at (169,105)-(190,118), so the driver goes to (169 + 190, 111).
TEST_F(Popup, DrawPointsAtTheDefaultButtonOnce) {
    struct Case {
        int16_t button;
        int16_t x, y;  // driver position after the draw; (5, 7) = untouched
    } cases[] = {{1, 359, 111}, {0, 287, 111}, {-1, 5, 7}, {2, 5, 7}};
    for (const Case& c : cases) {
        start();
        mouse_drv_setpos(5, 7);
        int16_t n = popup_open();
        const char* lines[] = {"Confirm exit to DOS?", "(Use F10 to end game)", "(F1 for Help)"};
        const char* labels[] = {"Yes", "No"};
        popup_setlines(n, 3, lines);
        popup_setbuttons(n, 2, labels);
        popup_setdefault(n, c.button);
        popup_draw(n);
        EXPECT_EQ(mouse_drv_x, c.x) << "default " << c.button;
        EXPECT_EQ(mouse_drv_y, c.y) << "default " << c.button;
        mouse_drv_setpos(5, 7);
        popup_draw(n);
        EXPECT_EQ(mouse_drv_x, 5) << "only the first drawing points";
        popup_close(n);
    }
}

// Sizes in 8x8 cells: the widest of the title, the lines and the button row (labels and two
// cells between each two), plus a cell each side, never under 12 cells; rows for the lines, two
// for a title, three for buttons, plus two.
TEST_F(Popup, LayoutFromTheTexts) {
    struct Case {
        const char* title;
        std::vector<const char*> lines, buttons;
        int16_t w, h;
    } cases[] = {
        {nullptr, {"x"}, {}, 12 * 8, 3 * 8},
        {nullptr, {}, {}, 12 * 8, 2 * 8},
        {"A rather long title", {"short"}, {}, 21 * 8, 5 * 8},
        {nullptr, {"one", "two"}, {"Continue", "Cancel", "Retry"}, 25 * 8, 7 * 8},
        {"T", {"ten chars!", nullptr}, {"Ok"}, 12 * 8, 9 * 8},
        {nullptr, {"\001\017colour"}, {}, 12 * 8, 3 * 8},  // control bytes take no cell
    };
    for (const Case& c : cases) {
        start();
        int16_t n = popup_open();
        popup_settitle(n, c.title);
        popup_setlines(n, int16_t(c.lines.size()), c.lines.data());
        popup_setbuttons(n, int16_t(c.buttons.size()), c.buttons.data());
        popup_layout(&popup_list[n]);
        const popup& p = popup_list[n];
        EXPECT_EQ(p.w, c.w) << (c.title ? c.title : "") << " / " << c.lines.size();
        EXPECT_EQ(p.h, c.h) << (c.title ? c.title : "") << " / " << c.lines.size();
        EXPECT_EQ(p.x, (320 - c.w) / 2);
        EXPECT_EQ(p.y, (200 - c.h) / 2);
        popup_close(n);
    }
}

// A popup placed and sized by hand keeps what it was given.
TEST_F(Popup, RequestedPlaceAndSize) {
    start();
    int16_t n = popup_open();
    popup_addline(n, "hello");
    popup& p = popup_list[n];
    p.reqx = 10;
    p.reqy = 20;
    p.reqw = 50;
    p.reqh = 30;
    popup_draw(n);
    EXPECT_EQ(p.x, 10);
    EXPECT_EQ(p.y, 20);
    EXPECT_EQ(p.w, 50);
    EXPECT_EQ(p.h, 30);
    EXPECT_TRUE(outline_faults(screen(), rect{10, 20, 59, 49}, 15, UNDER).empty());
    EXPECT_EQ(pixel(11, 21), POPUP_BGCOLOR);
    popup_close(n);
}

// Closing gives back the pixels, the palette, the text state, the drawing target and the
// keyboard handler as they were, for nested popups closed in reverse order too.
TEST_F(Popup, CloseRestoresScreenTextStateTargetAndKeyboard) {
    start();
    set_caller_state();
    Screen before = screen();

    int16_t a = popup_open();
    EXPECT_EQ(vga_ptr, vga_screen);
    EXPECT_EQ(kbd_installed, 0);
    EXPECT_EQ(popup_cellw, 8) << "cells of the 8x8 font the text is drawn with";
    popup_settitle(a, "First");
    popup_addline(a, "a line of text");
    popup_draw(a);
    Screen first = screen();
    EXPECT_NE(first, before);

    int16_t b = popup_open();
    EXPECT_EQ(b, 1);
    popup_addline(b, "the second popup is wider");
    popup_setbgcolor(b, 6);
    popup_draw(b);
    popup_draw(b);  // drawn once: a second call changes nothing
    EXPECT_NE(screen(), first);
    popup_close(b);
    EXPECT_EQ(screen(), first);
    EXPECT_EQ(vga_ptr, vga_screen) << "the outer popup is still open";
    popup_close(a);

    EXPECT_EQ(screen(), before);
    expect_caller_state();
}

TEST_F(Popup, AFourthOpenEndsTheProgram) {
    start();
    EXPECT_EXIT(
        {
            for (int i = 0; i < 3; i++) popup_open();
            popup_open();
            std::exit(0);
        },
        ::testing::ExitedWithCode(105), "");
}

TEST_F(Popup, ClosingAPopupThatIsNotOpenEndsTheProgram) {
    struct Case {
        int16_t open, close;
    } cases[] = {{0, 0}, {1, 1}, {1, -1}, {1, 3}};
    for (const Case& c : cases) {
        start();
        EXPECT_EXIT(
            {
                for (int16_t i = 0; i < c.open; i++) popup_close(popup_open());
                popup_close(c.close);
                std::exit(0);
            },
            ::testing::ExitedWithCode(105), "")
            << "close " << c.close;
    }
}

// popup_yesno with the exit dialog's two lines: the same box as the exit confirmation without
// help (y 72), so the buttons are Yes (129,101)-(158,114) and No (169,101)-(190,114). Clicks
// are driver coordinates: twice the screen column.
TEST_F(Popup, YesNoAnswersFromKeysAndClicks) {
    struct Case {
        const char* script;
        int16_t answer;
        const char* what;
    } cases[] = {
        {"at 2 type y\n", 1, "y"},
        {"at 2 type Y\n", 1, "Y"},
        {"at 2 type n\n", 0, "n"},
        {"at 2 type N\n", 0, "N"},
        {"at 2 key down Esc\nat 2 key up Esc\n", 0, "Esc"},
        {"at 2 key down Enter\nat 2 key up Enter\nat 3 type y\n", 1, "Enter selects nothing"},
        {"at 2 type q\nat 3 type n\n", 0, "other keys are ignored"},
        {"at 2 mouse 258 101 1\n", 1, "top-left corner of Yes"},
        {"at 2 mouse 316 114 1\n", 1, "bottom-right corner of Yes"},
        {"at 2 mouse 380 114 1\n", 0, "bottom-right corner of No"},
        {"at 2 mouse 338 108 1\n", 0, "left edge of No"},
        {"at 2 mouse 328 108 1\nat 3 mouse 328 108 0\nat 4 type y\n", 1, "between the buttons"},
        {"at 2 mouse 256 108 1\nat 3 mouse 256 108 0\nat 4 type n\n", 0, "just left of Yes"},
        {"at 2 mouse 300 100 1\nat 3 mouse 300 100 0\nat 4 type n\n", 0, "just above Yes"},
        {"at 2 mouse 300 108 2\n", 0, "a right click is Esc"},
    };
    for (const Case& c : cases) {
        start(c.script);
        watch();
        EXPECT_EQ(popup_yesno(nullptr, "Confirm exit to DOS?", "(Use F10 to end game)"), c.answer) << c.what;
        EXPECT_EQ(shot_pointerx, 143) << "the pointer starts on Yes";
        EXPECT_EQ(popup_list[0].inuse, 0);
        EXPECT_EQ(kbd_pending, -1) << c.what;
    }
}

TEST_F(Popup, OkEndsOnEnterEscSpaceOrAnyClick) {
    struct Case {
        const char* end;
        const char* what;
    } cases[] = {
        {"at 4 key down Enter\nat 4 key up Enter\n", "Enter"},
        {"at 4 key down Esc\nat 4 key up Esc\n", "Esc"},
        {"at 4 key down Space\nat 4 key up Space\n", "space"},
        {"at 4 mouse 10 10 1\n", "left click far from the button"},
    };
    for (const Case& c : cases) {
        start(std::string("at 2 type xY\n") + c.end);
        popup_ok(3, "Note", "Saved.", nullptr);
        EXPECT_EQ(harness_elapsed_ticks(), 4u) << c.what << ": other keys left it open";
        EXPECT_EQ(screen(), patterned()) << c.what;
    }
}

// In the exit dialog F1 runs the help routine and the dialog stays; without a routine F1 does
// nothing; F10 answers no.
TEST_F(Popup, ExitConfirmationHelpAndF10) {
    struct Case {
        bool help;
        const char* script;
        int calls;
        uint64_t returns_at;
    } cases[] = {
        {true, "at 2 key down F1\nat 2 key up F1\nat 5 type n\n", 1, 5},
        {false, "at 2 key down F1\nat 2 key up F1\nat 5 type n\n", 0, 5},
        {true, "at 2 key down F10\nat 2 key up F10\n", 0, 2},
        {false, "at 3 mouse 380 114 1\n", 0, 3},  // No's corner, the box without the help line
    };
    for (const Case& c : cases) {
        start(c.script);
        help_calls = 0;
        popup_sethelp(c.help ? count_help : nullptr);
        popup_confirmexit();
        EXPECT_EQ(help_calls, c.calls) << c.script;
        EXPECT_GE(harness_elapsed_ticks(), c.returns_at) << c.script;
        EXPECT_LE(harness_elapsed_ticks(), c.returns_at + 1) << c.script;
    }
}

// Yes in the exit confirmation is the normal end of the program: status 0, not a return.
TEST_F(Popup, ExitConfirmationYesEndsTheProgram) {
    const char* scripts[] = {"at 2 type y\n", "at 2 type Y\n", "at 2 mouse 258 105 1\n"};
    for (const char* script : scripts) {
        start(std::string(script) + "at 10 type x\nat 20 type x\n");  // past the farewell
        popup_sethelp(count_help);
        EXPECT_EXIT(
            {
                popup_confirmexit();
                std::exit(7);
            },
            ::testing::ExitedWithCode(0), "")
            << script;
    }
}

// popup_flash keeps the notice for the given ticks and only looks at keys: a key typed while it
// shows is still there for the caller afterwards.
TEST_F(Popup, FlashLastsItsTicksAndLeavesKeys) {
    start("at 5 type k\n");
    watch();
    uint64_t t0 = harness_elapsed_ticks();
    popup_flash(-1, "Notice", "Saving...", nullptr, 20);
    uint64_t took = harness_elapsed_ticks() - t0;
    EXPECT_GE(took, 19u);
    EXPECT_LE(took, 20u);
    ASSERT_FALSE(shot.empty());
    EXPECT_EQ(shot[(popup_list[0].y + 1) * W + popup_list[0].x + 1], POPUP_BGCOLOR);
    EXPECT_EQ(popup_list[0].inuse, 0);
    EXPECT_EQ(pixel(popup_list[0].x + 1, popup_list[0].y + 1),
              background(popup_list[0].x + 1, popup_list[0].y + 1));
    ASSERT_TRUE(kbd_hit());
    EXPECT_EQ(kbd_getkey(), 'k');
}

// popup_show leaves the message open and drawn; it is the caller's to close.
TEST_F(Popup, ShowDrawsAndReturnsAtOnce) {
    start();
    int16_t n = popup_show(-1, "Title", "line one", "line two");
    EXPECT_EQ(harness_elapsed_ticks(), 0u);
    const popup& p = popup_list[n];
    ASSERT_EQ(p.inuse, 1);
    Screen s = screen();
    // "line one" is 8 cells, so the box is the minimum 12; the title is centred between the
    // one-cell margins
    EXPECT_EQ(p.w, 96);
    EXPECT_TRUE(shows_text(s, p.x + 8 + (96 - 16 - 5 * 8) / 2, p.y + 8, "Title", 12, 1));
    EXPECT_TRUE(shows_text(s, p.x + 8, p.y + 24, "line one", 14, 1));
    EXPECT_TRUE(shows_text(s, p.x + 8, p.y + 32, "line two", 14, 1));
    EXPECT_EQ(p.textx, p.x + 8);
    EXPECT_EQ(p.texty, p.y + 24);
    popup_close(n);
}

}  // namespace
