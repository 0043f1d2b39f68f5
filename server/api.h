// SPDX-License-Identifier: MIT
// api.h -- the board's HTTP server: the JSON API under /api/v1, the board page at /, the
// browser edition at /play/.
#pragma once
#include <string>

#include "server/verify.h"

struct SvConfig {
    std::string host = "127.0.0.1";
    int port = 8080;
    std::string data = "pendulix-board";  // the server's data folder: the only one it writes in
    std::string db;                       // "" = SQLite in the data folder
    std::string site;                     // the browser edition's built site; "" = none
    int workers = 0;                      // replays at once; 0 = one per core
    int queue = 64;                       // submissions waiting for a worker, beyond them 503
    size_t body_cap = 4 << 20;            // largest recording taken
    int rate = 30;                        // submissions per minute from one address; 0 = no limit
    std::string port_file;                // where to write the port bound (for --port 0)
    SvLimits limits;
};

// Serves until SIGINT or SIGTERM; the exit status (1 when it cannot start, with one line).
int sv_serve(SvConfig cfg);

// The text a player's name takes in HTML.
std::string sv_html_escape(const std::string& s);
// A name given with a submission, held to the entry's rules (at most 30 letters, digits,
// punctuation and spaces, leading spaces dropped); "" when it breaks them.
std::string sv_clean_name(const std::string& s);
