// SPDX-License-Identifier: MIT
// verify.h -- a submitted recording proven by replaying it in a child process of its own.
//
// The child is this program again (sv_child_main): a fresh empty folder, resource limits, no
// network and no new processes, the game replayed headless with every check of the screen.
// The game tells the child its figures at each game over (game_over_observer) and the name
// typed at an entry (hisc_entry_observer); the child hands them to the parent on a pipe.
#pragma once
#include <cstdint>
#include <string>

struct SvLimits {
    std::string self;  // this program, for the child
    std::string data;  // the game's own files (orva.lcr ...)
    std::string work;  // where the children's folders go (in the server's data folder)
    int cpu_seconds = 10;
    int wall_seconds = 30;
    uint64_t memory = 768ull << 20;      // address space of a child
    uint64_t max_ticks = 18 * 3600 * 4;  // about four hours of play
    uint64_t preview_ticks = 18 * 12;    // the GIF: the first twelve seconds of the game
};

struct SvGame {
    int64_t score = 0;
    int wave = 0;
    int64_t date = 0;  // the PC's clock at game over (seconds since 1970)
    uint64_t tick = 0;
    uint64_t start = 0;  // the tick of the game's first wave
    std::string name;    // typed at the entry; "" when the game made none
};

struct SvVerdict {
    bool ok = false;
    std::string reason;  // when not ok: "diverged at tick T", "no finished game" ...
    SvGame game;         // when ok: the last finished game
};

// Replays `recording` and says what it proves.
SvVerdict sv_verify(const SvLimits& lim, const std::string& recording);
// A short GIF of the start of the recording's last game (replayed once more to find it),
// through the export host; "" when it cannot be made.
std::string sv_preview(const SvLimits& lim, const std::string& recording);
// The child's side: argv[1] is "--verify-child" or "--preview-child", argv[2] the folder.
[[noreturn]] void sv_child_main(int argc, char** argv);
// The recording's own checks, without replaying it: "" or the reason it is refused.
std::string sv_precheck(const std::string& recording, uint64_t max_ticks);
