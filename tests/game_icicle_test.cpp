// SPDX-License-Identifier: MIT
// Icicle field: the fill patterns, growth and its limit, melting and its score.
#include "game_fixture.h"

#include <set>

namespace {

// The eight block pictures, row by row; '*' marks a cell.
const char* const kPictures[ICICLE_PATTERNS][10] = {
    {"**..........", "**..........", "************", "..........**", "..........**", "..........**",
     "..........**", "************", "**..........", "**.........."},
    {"**..........", "**..........", ".*...****...", ".**.**..**..", "..***....**.", "..***....**.",
     ".**.**..**..", ".*...****...", "**..........", "**.........."},
    {".....**.....", ".....**.....", ".**********.", "**........**", "**........**", ".**......**.",
     "..**....**..", "...**..**...", "....****....", ".....**....."},
    {"....****....", "...**..**...", "..**....**..", ".**......**.", "**........**", "**........**",
     ".**......**.", "..**....**..", "...**..**...", "....****...."},
    {"*...........", "*.***...***.", "*.*..*..*..*", "*.*..*..*..*", "*.*..*..*..*", "**....**...*",
     "...........*", ".......****.", "...****.....", "***........."},
    {"*..*..*..*..", "*..*..*..*..", "*..*..*..*..", "*..*..*..*..", "*..*..*..*..", "*..*..*..*..",
     "*..*..*..*..", "*..*..*..*..", "*..*..*..*..", "*..*..*..*.."},
    {"**........**", "..**....**.*", "....****...*", ".....**....*", ".....**....*", "**........**",
     "*.**....**..", "*...****....", "*....**.....", "*....**....."},
    {"............", ".*..*..*..*.", "**..*..*..*.", ".****..*..*.", ".*..****..*.", ".*..*..****.",
     ".*..*..*..**", ".*..*..*..*.", ".*..*..*..*.", "............"},
};

// The colour a pattern gives step j: [lo, hi] (a single value when lo == hi).
struct ColourRange {
    int lo, hi;
};
// Patterns 1 to 3 are checked only against a range; the others have one exact colour a step.
// Pattern 4 alternates 39 and 52, pattern 5 runs through 32, 36, 40 and 44 step by step, and
// pattern 6 changes once a block of 40 steps: step 90 is in block 2 and gets 48.
ColourRange expected_colour(int p, int j) {
    switch (p) {
    case 0: return {34, 34};
    case 1: return {40, 43};
    case 2: return {32, 63};
    case 3: return {44, 48};
    case 4: return j % 2 ? ColourRange{52, 52} : ColourRange{39, 39};
    case 5: return {32 + 4 * (j % 4), 32 + 4 * (j % 4)};
    case 6: return {32 + 8 * ((j / 40) % 4), 32 + 8 * ((j / 40) % 4)};
    default: return {100, 100};
    }
}

// Where step j of column i lands, from the block layout.
void step_xy(int i, int p, int j, int* x, int* y) {
    // A cell number is row * 12 + column within a block 12 wide and 10 high. Each 40 steps fill
    // one block and the next lies 10 rows lower, so step 150 falls in block 3, rows 30 to 39.
    // Columns are 20 pixels apart and the block starts 6 pixels in.
    int c = icicle_cells[p][j % 40];
    *x = 20 * i + 6 + c % 12;
    *y = 10 * (j / 40) + c / 12;
}

class IcicleTest : public GameFixture {
protected:
    // Empties every column as well as giving it the pattern. The pixels stay, so tests clear the
    // screen themselves.
    void all_patterns(int p) {
        for (auto& c : icicle) c = {0, int16_t(p)};
    }
    // Each call adds wave_growth steps to a column, so wave_growth has to be set first.
    void grow(int frames) {
        for (int n = 0; n < frames; n++) icicle_grow();
    }
};

TEST_F(IcicleTest, CellOrdersFillExactlyThePicturedCells) {
    for (int p = 0; p < ICICLE_PATTERNS; p++) {
        std::set<int> pictured, ordered(icicle_cells[p], icicle_cells[p] + 40);
        for (int r = 0; r < 10; r++)
            for (int c = 0; c < 12; c++)
                if (kPictures[p][r][c] == '*') pictured.insert(r * 12 + c);
        // A set drops duplicates, so fewer than 40 entries means a repeated cell. The comparison
        // with the picture covers which cells are filled, not the order in which they are.
        EXPECT_EQ(ordered.size(), 40u) << "pattern " << p << " repeats a cell";
        EXPECT_EQ(ordered, pictured) << "pattern " << p;
    }
}

TEST_F(IcicleTest, DrawartShowsTheFirstStoredRecordInColour44) {
    clear_screen();
    // The picture expected here is that of pattern 1, not pattern 0, and the blank cells of the 12
    // by 10 area are checked too.
    icicle_drawart(100, 50);
    for (int r = 0; r < 10; r++)
        for (int c = 0; c < 12; c++)
            EXPECT_EQ(pix(100 + c, 50 + r), kPictures[1][r][c] == '*' ? 44 : 0) << r << "," << c;
}

// Wave 1 grows one step a frame; every step lands at its cell in its pattern's colour, and
// nothing else in the column is touched.
TEST_F(IcicleTest, EachPatternDrawsItsCellsInItsColours) {
    for (int p = 0; p < ICICLE_PATTERNS; p++) {
        SCOPED_TRACE("pattern " + std::to_string(p));
        clear_screen();
        all_patterns(p);
        wave_growth = 1;
        grow(90);
        for (int i = 0; i < ICICLE_COLUMNS; i++) EXPECT_EQ(icicle[i].length, 90);
        for (int i : {0, 7, 15}) {
            for (int j = 0; j <= 90; j++) {
                int x, y;
                step_xy(i, p, j, &x, &y);
                ColourRange want = expected_colour(p, j);
                EXPECT_GE(pix(x, y), want.lo) << "column " << i << " step " << j;
                EXPECT_LE(pix(x, y), want.hi) << "column " << i << " step " << j;
            }
            int lit = 0;
            for (int y = 0; y < 200; y++)
                for (int x = 20 * i; x < 20 * i + 20; x++) lit += pix(x, y) != 0;
            // A length of 90 goes with 91 lit pixels, steps 0 to 90, because the tip is drawn one
            // step ahead of the counted length. Counting the full 20 pixel width also catches
            // strays beside the block.
            EXPECT_EQ(lit, 91) << "column " << i;
        }
    }
}

TEST_F(IcicleTest, GrowthStopsAtTheLastBlock) {
    struct Case {
        int growth, final_length;
    };
    // The length grows by whole amounts only and stops before it would pass 759: 151 * 5 = 755 and
    // 44 * 17 = 748, while 3 and 1 reach 759 exactly. 800 frames are enough even for a growth of
    // 1.
    for (Case k : {Case{5, 755}, Case{3, 759}, Case{1, 759}, Case{17, 748}}) {
        SCOPED_TRACE("growth " + std::to_string(k.growth));
        clear_screen();
        all_patterns(7);
        wave_growth = int16_t(k.growth);
        grow(800);
        EXPECT_EQ(icicle[3].length, k.final_length);
        // Every step up to 759 is on the screen, counted or not; rows 190.. stay empty.
        for (int j = 0; j <= 759; j++) {
            int x, y;
            step_xy(3, 7, j, &x, &y);
            EXPECT_EQ(pix(x, y), 100) << "step " << j;
        }
        // Step 759 is the last of block 18, which ends in row 189.
        EXPECT_EQ(count_colour_in(0, 190, 319, 199, 100), 0);
    }
}

TEST_F(IcicleTest, MeltingScoresAndErasesFromTheTip) {
    struct Case {
        int length, melt, points, after;
    };
    // Melting takes wave_melt off the length but stops at 0, so 10 with a melt of 17 gives 10
    // points and an empty column. An empty column gives no points.
    for (Case k : {Case{150, 17, 18, 133}, Case{10, 17, 10, 0}, Case{759, 85, 92, 674}, Case{0, 17, 0, 0}}) {
        SCOPED_TRACE("length " + std::to_string(k.length));
        clear_screen();
        all_patterns(0);
        wave_growth = 1;
        // With a growth of 1 the number of frames is also the length reached, so each case starts
        // from exactly the length it names.
        grow(k.length);
        ASSERT_EQ(icicle[8].length, k.length);
        wave_melt = int16_t(k.melt);
        craft_x = 155;  // middle at 165: column 8
        uint32_t before = game_score;
        icicle_melt();
        EXPECT_EQ(game_score - before, uint32_t(k.points));
        EXPECT_EQ(icicle[8].length, k.after);
        for (int j = 0; j <= k.length; j++) {
            int x, y;
            step_xy(8, 0, j, &x, &y);
            // The erased part runs from the new length through the old tip: from 150 to 133 that
            // is steps 133 to 150, 18 pixels. Unlike after growth, the step at the new length is
            // then blank.
            bool erased = j >= k.after;
            EXPECT_EQ(pix(x, y), erased ? 0 : 34) << "step " << j;
        }
        EXPECT_EQ(icicle[7].length, k.length) << "only the column under the craft melts";
    }
}

TEST_F(IcicleTest, CraftMiddlePicksTheColumn) {
    struct Case {
        int craft_x, column;
    };
    // The column is (craft_x + 10) / 20: 9 gives 19 / 20 = 0 and 10 gives 1, 289 gives 14 and 290
    // gives 15. 300 is as far right as the craft goes.
    for (Case k :
         {Case{0, 0}, Case{9, 0}, Case{10, 1}, Case{150, 8}, Case{289, 14}, Case{290, 15}, Case{300, 15}}) {
        // Every column gets its own length, so melting the wrong one, or more than one, shows up
        // in the comparison below.
        for (int i = 0; i < ICICLE_COLUMNS; i++) icicle[i] = {int16_t(100 + i), 0};
        wave_melt = 17;
        craft_x = int16_t(k.craft_x);
        icicle_melt();
        for (int i = 0; i < ICICLE_COLUMNS; i++)
            EXPECT_EQ(icicle[i].length, i == k.column ? 100 + i - 17 : 100 + i)
                << "craft_x " << k.craft_x << " column " << i;
    }
}

// Melting an empty column changes only its pattern. The fixture seeds the random numbers with a
// fixed value, so whether 200 frames bring up all eight patterns does not vary from run to run.
TEST_F(IcicleTest, EmptyColumnTakesANewPatternEachFrameUnderTheCraft) {
    std::set<int> seen;
    craft_x = 0;
    wave_melt = 17;
    for (int n = 0; n < 200; n++) {
        icicle_melt();
        EXPECT_EQ(icicle[0].length, 0);
        seen.insert(icicle[0].pattern);
    }
    EXPECT_EQ(seen.size(), 8u);
}

}  // namespace
