// SPDX-License-Identifier: MIT
// games.h -- the player's own games: a recording up to the end of each game kept in the
// player's folder (games/), listed with --games, sent to an online hall of fame with --submit.
#pragma once
#include <cstdint>
#include <string>

// At a game over, while recording: keeps the recording so far in games/ (the last 20 games and
// the best 10 stay, the others go). `name` as typed at the entry, "" for none.
void host_games_keep(uint32_t score, int wave, const std::string& name, int64_t date);
// --games: the kept games, newest first (date, score, wave, name, file); exits.
[[noreturn]] void host_games_list();
// --submit URL [FILE]: sends FILE (the last kept game by default) to the board at URL and
// prints its verdict; exits 0 when listed, 1 when refused, 2 when it could not ask.
[[noreturn]] void host_games_submit(const std::string& url, const std::string& file);
// Where a window session is recorded: games/.session-PID.pdr, the folder made, the sessions
// of programs no longer running removed; "" when there is no folder for it.
std::string host_games_session_path();
