// SPDX-License-Identifier: MIT
// board.h -- the board page and the dates it shows.
#pragma once
#include <string>
#include <vector>

#include "server/store.h"

// A date in ISO 8601, UTC.
std::string sv_date(int64_t when);
// The page of the board: `games` ranked, page `page` (from 1) of `per_page`.
std::string sv_board_page(const std::vector<SvEntry>& games, int64_t total, int64_t page, int64_t per_page,
                          bool has_site);
