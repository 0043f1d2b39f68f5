// SPDX-License-Identifier: MIT
// server_load.cpp -- pendulix-server under load on loopback, and the time one replay takes.
//
//   server_load PENDULIX PENDULIX-SERVER [DB-URL]
//
// 1. A 30-minute session (a game of half an hour, then its entry), recorded by the real game
//    headless, verified ten times by the server's own child: the median and the worst.
// 2. 1,000 genuine games (each recorded on its own, under its own name) sent by 32 clients at
//    once: every one must be listed once; latency p50/p99 and submissions a second.
// 3. The same again on a fresh board, the server killed with SIGKILL in the middle and
//    started again: every submission answered 201 must be listed, and sending the rest again
//    completes the board with no game twice.
// DB-URL: a postgresql:// URL (a fresh database) or nothing for SQLite in a temporary folder.
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int GAMES = 1000, CLIENTS = 32;
// Set once in main, except db: fresh_db points it at a new database before each board, and
// Server::start passes it on when it is not empty.
std::string pendulix, server, db, work;

std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}
// The temporary stream closes at the end of the statement, so the text is in the file before a
// later command reads it.
void spit(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
// Any non-zero status ends the whole program, which leaves the temporary folder in place.
void run(const std::string& cmd) {
    if (std::system(cmd.c_str()) != 0) {
        fprintf(stderr, "server_load: failed: %s\n", cmd.c_str());
        exit(1);
    }
}
double ms_since(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// A game that sweeps the craft under the icicles up to tick `ticks`, then F10, the name at
// the entry, the listing left with Space.
std::string game_script(const std::string& name, int ticks, int sweep) {
    // With ticks 610 and sweep 25, nine sweeps of 50 ticks start at 130, 180 and so on to 530.
    // Each holds Left for 12 ticks and, 25 ticks after its start, Right for 12.
    std::string s = "at 115 key down Enter\nat 116 key up Enter\n";
    int t = 130;
    for (; t + sweep * 2 <= ticks; t += sweep * 2)
        s += "at " + std::to_string(t) + " key down Left\nat " + std::to_string(t + 12) +
             " key up Left\nat " + std::to_string(t + sweep) + " key down Right\nat " +
             std::to_string(t + sweep + 12) + " key up Right\n";
    // The last sweep may end early (580 in the example), so F10 is put off to tick 610; the name
    // then follows at 720 and the quit at 910.
    t = std::max(t, ticks);
    auto at = [&](int d, const std::string& what) { s += "at " + std::to_string(t + d) + " " + what + "\n"; };
    at(0, "key down F10"), at(1, "key up F10"), at(110, "type " + name), at(130, "key down Enter");
    at(131, "key up Enter"), at(210, "key down Space"), at(211, "key up Space"), at(300, "quit");
    return s;
}

std::string record(const std::string& script, const std::string& dir) {
    spit(dir + ".txt", script);
    run("mkdir -p '" + dir + "' && cd '" + dir + "' && PENDULIX_HOME='" + dir +
        "' PENDULIX_HOST=headless PENDULIX_SCRIPT='" + dir + ".txt' '" + pendulix + "' --record '" + dir +
        ".pdr' >/dev/null 2>&1");
    return slurp(dir + ".pdr");
}

// One server process on the folder data, which must exist before start. The folder outlives the
// process, so start after kill_now brings the same board back, on a newly read port.
struct Server {
    std::string data;
    pid_t pid = -1;
    int port = 0;
    void start() {
        const std::string pf = data + "/port";
        // A port file left from an earlier run would be read below as the new server's port.
        unlink(pf.c_str());
        pid = fork();
        if (pid == 0) {
            // Opened for appending, so a restart keeps the log of the run before it.
            freopen((data + "/log").c_str(), "a", stderr);
            std::vector<std::string> a = {server, "--port", "0", "--port-file", pf,   "--data",
                                          data,   "--rate", "0", "--queue",     "256"};
            if (!db.empty()) a.push_back("--db"), a.push_back(db);
            // Holds pointers into the strings of a, so a must be complete by now: a later push
            // could move them.
            std::vector<char*> argv;
            for (auto& s : a) argv.push_back(s.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            // Reached when execv fails. _exit skips the exit handlers and the stdio buffers copied
            // from the parent, which would otherwise be flushed twice.
            _exit(127);
        }
        port = 0;
        // Polls for up to 400 * 25 ms = 10 seconds. A file that is absent or still empty fails the
        // read and sets port back to 0, which means try again.
        for (int i = 0; i < 400 && !port; i++) {
            std::ifstream f(pf);
            if (!(f >> port)) port = 0, usleep(25000);
        }
        if (!port) {
            fprintf(stderr, "server_load: the server did not start\n");
            exit(1);
        }
    }
    // Waits for the process to be gone, so that a restart does not overlap with it.
    void kill_now(int sig) {
        kill(pid, sig);
        waitpid(pid, nullptr, 0);
    }
    // Reads the board page by page until a page has fewer than 500 games; exactly 1,000 games take
    // three requests, the last one empty. rows counts entries and the set counts distinct names,
    // so a game listed twice shows as rows above the set's size.
    std::set<std::string> listed_names(size_t& rows) {
        std::set<std::string> names;
        rows = 0;
        httplib::Client c("127.0.0.1", port);
        for (int off = 0;; off += 500) {
            auto r = c.Get(("/api/v1/games?limit=500&offset=" + std::to_string(off)).c_str());
            if (!r) exit(1);
            auto j = nlohmann::json::parse(r->body)["games"];
            for (auto& g : j) names.insert(g["name"].get<std::string>()), rows++;
            if (j.size() < 500) break;
        }
        return names;
    }
};

// Sends games[i] for every i from `next` on, from CLIENTS threads; a 503 waits and sends again.
struct Load {
    // By game number, not by position in which: 0 means not sent, -1 no answer, otherwise the HTTP
    // status. Each game belongs to one thread, so the elements need no lock.
    std::vector<int> status = std::vector<int>(GAMES, 0);
    std::vector<double> latency;
    std::mutex mu;
    // next deals out positions in which and is not reset, so every call of go needs a new Load.
    // answered also counts games given up without an answer.
    std::atomic<int> next{0}, answered{0}, busy{0}, resent{0};
    bool quiet = false;
    void go(const std::vector<std::string>& games, int port, const std::vector<int>& which) {
        std::vector<std::thread> t;
        for (int c = 0; c < CLIENTS; c++)
            t.emplace_back([&] {
                httplib::Client cl("127.0.0.1", port);
                cl.set_read_timeout(60, 0);
                // The atomic step gives each position to one thread; the threads stop once it
                // passes the end.
                for (int k; (k = next++) < int(which.size());) {
                    const int i = which[size_t(k)];
                    for (int tries = 0;; tries++) {
                        // Restarted for each attempt, so the latency is that of the request that
                        // succeeded, without the waits before it.
                        const auto t0 = Clock::now();
                        auto r = cl.Post("/api/v1/games", games[size_t(i)], "text/plain");
                        const double ms = ms_since(t0);
                        // The server is busy: this repeats without a limit, so such a game is put
                        // off and not dropped.
                        if (r && r->status == 503) {
                            busy++;
                            usleep(100000);
                            continue;
                        }
                        // No answer (a connection the server closed, or the server gone): a
                        // client sends again, and hears "already listed" if it was stored.
                        if (!r && tries < 3) {
                            resent++;
                            usleep(200000);
                            continue;
                        }
                        // Written before answered goes up, so a counted game has its final status.
                        status[size_t(i)] = r ? r->status : -1;
                        answered++;
                        if (r && r->status != 201 && !quiet)
                            fprintf(stderr, "server_load: game %d: %d %s", i, r->status, r->body.c_str());
                        if (r && r->status == 201) {
                            // The vector is shared by all the client threads, unlike the status
                            // elements.
                            std::lock_guard l(mu);
                            latency.push_back(ms);
                        }
                        break;
                    }
                }
            });
        for (auto& x : t) x.join();
    }
};

// Sorts its own copy and takes one element without interpolating. Of ten values, 0.5 picks index
// 5, the sixth smallest; 1.0 would give index 10 and is held to 9, the worst.
double pct(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: server_load PENDULIX PENDULIX-SERVER [DB-URL]\n");
        return 2;
    }
    pendulix = argv[1], server = argv[2], db = argc > 3 ? argv[3] : "";
    char templ[] = "/tmp/pendulix-server-load-XXXXXX";
    work = mkdtemp(templ);
    const std::string data_dir = server.substr(0, server.rfind('/'));

    // 1. One long session, replayed by the server's child.
    const std::string long_rec = record(game_script("Marathon", 18 * 60 * 30, 25), work + "/long");
    std::vector<double> times;
    for (int i = 0; i < 10; i++) {
        // Each run gets a fresh folder with its own copy of the recording, so no run meets what an
        // earlier one left.
        const std::string dir = work + "/child" + std::to_string(i);
        run("mkdir -p '" + dir + "'");
        spit(dir + "/recording.pdr", long_rec);
        const auto t0 = Clock::now();
        // The child's answer is collected from descriptor 3. The time includes starting the shell
        // and the process.
        run("'" + server + "' --verify-child '" + dir + "' '" + data_dir + "' 10 805306368 259200 0 3>'" +
            dir + ".out' 2>/dev/null");
        times.push_back(ms_since(t0));
    }
    printf(
        "a 30-minute session (%zu lines, %zu KB) verified: median %.0f ms, worst %.0f ms; the child said: %s",
        size_t(std::count(long_rec.begin(), long_rec.end(), '\n')), long_rec.size() / 1024, pct(times, 0.5),
        pct(times, 1.0), slurp(work + "/child0.out").c_str());

    // 2. 1,000 games, each its own.
    std::vector<std::string> games(GAMES);
    std::vector<std::thread> makers;
    // Shared by the six makers: each number goes to one of them, which fills that element of
    // games, so no lock is needed.
    std::atomic<int> next{0};
    for (int m = 0; m < 6; m++)
        makers.emplace_back([&] {
            for (int i; (i = next++) < GAMES;) {
                char name[16];
                // Names run from P0000 to P0999, all different, so distinct names on the board
                // stand for distinct games. Part 3 builds them again with the same format.
                snprintf(name, sizeof name, "P%04d", i);
                // The game of the tests' first_game script: it lasts, and it enters the hall of fame.
                games[size_t(i)] = record(game_script(name, 610, 25), work + "/g" + std::to_string(i));
            }
        });
    for (auto& t : makers) t.join();
    std::vector<int> all(GAMES);
    for (int i = 0; i < GAMES; i++) all[size_t(i)] = i;

    // Gives a part its own empty database and points db at it. SQLite needs nothing here, since
    // each part has a new data folder.
    auto fresh_db = [&](const char* name) {
        if (db.empty()) return;
        // Uses the URL from the command line, because db may already name the database of the part
        // before. The two commands are separate -c options, since neither may run inside a
        // transaction block.
        run("psql -q '" + std::string(argv[3]) + "' -c 'DROP DATABASE IF EXISTS " + name +
            "' -c 'CREATE DATABASE " + name + "' >/dev/null");
        const std::string base = argv[3];
        // Looks for the slash after the host, past the two of the scheme. A URL ending in
        // /main?opt=1 then ends in /pendulix_load_a?opt=1, with its options kept.
        const size_t slash = base.find('/', base.find("://") + 3), q = base.find('?', slash);
        db = base.substr(0, slash) + "/" + name + (q == std::string::npos ? "" : base.substr(q));
    };
    {
        fresh_db("pendulix_load_a");
        Server s{work + "/board-a"};
        run("mkdir -p '" + s.data + "'");
        s.start();
        Load load;
        const auto t0 = Clock::now();
        load.go(games, s.port, all);
        const double secs = ms_since(t0) / 1000.0;
        size_t rows;
        const auto names = s.listed_names(rows);
        const int created = int(std::count(load.status.begin(), load.status.end(), 201));
        // 422 is taken as "already listed": the game was stored, but the first answer was lost and
        // the client sent it again.
        const int again = int(std::count(load.status.begin(), load.status.end(), 422));
        printf(
            "%d games from %d clients: %d answered 201 (%d sent again after no answer, %d of them already "
            "listed; "
            "%d answered 503 and sent again), %zu listed (%zu distinct names), in %.2f s: %.0f "
            "submissions/s, "
            "latency of a 201 p50 %.0f ms, p99 %.0f ms\n",
            GAMES, CLIENTS, created, load.resent.load(), again, load.busy.load(), rows, names.size(), secs,
            GAMES / secs, pct(load.latency, 0.5), pct(load.latency, 0.99));
        // Before the checks, so that a failed run leaves no server behind.
        s.kill_now(SIGTERM);
        // Every game must have ended in 201 or 422. Too few rows or names mean a lost game, and
        // more rows than names a doubled one.
        if (created + again != GAMES || rows != size_t(GAMES) || names.size() != size_t(GAMES)) {
            fprintf(stderr, "server_load: games lost or doubled\n");
            return 1;
        }
    }
    // 3. Killed in the middle.
    {
        fresh_db("pendulix_load_b");
        Server s{work + "/board-b"};
        run("mkdir -p '" + s.data + "'");
        s.start();
        Load load;
        // Failures are expected once the server is killed, so they are not printed.
        load.quiet = true;
        // Strikes once 333 games are done, while the clients are still sending. From then on
        // requests get no answer, and a game out of retries ends with status -1.
        std::thread killer([&] {
            while (load.answered < GAMES / 3) usleep(1000);
            s.kill_now(SIGKILL);
        });
        load.go(games, s.port, all);
        // The killer must have finished before s.start() below, since both use the server's pid.
        killer.join();
        // Games the server confirmed, which the restart has to show. Everything else goes to rest,
        // whether or not it was stored.
        std::set<std::string> acked;
        std::vector<int> rest;
        for (int i = 0; i < GAMES; i++) {
            char name[16];
            snprintf(name, sizeof name, "P%04d", i);
            if (load.status[size_t(i)] == 201) acked.insert(name);
            else rest.push_back(i);
        }
        // Same folder and database as before the kill; the port is read anew, so later requests
        // must use s.port again.
        s.start();
        size_t rows;
        auto names = s.listed_names(rows);
        size_t kept = 0;
        for (const auto& n : acked) kept += names.count(n);
        printf(
            "killed with SIGKILL after %zu answers 201: after the restart %zu of them listed, %zu games in "
            "all\n",
            acked.size(), kept, rows);
        // A fresh Load, as the first one's counter is used up. It prints unexpected statuses,
        // since no kill is due now.
        Load again;
        again.go(games, s.port, rest);
        int dup = 0;
        for (int i : rest) {
            // A 422 here is a game stored before the kill whose 201 never arrived.
            dup += again.status[size_t(i)] == 422;
            if (again.status[size_t(i)] != 201 && again.status[size_t(i)] != 422)
                fprintf(stderr, "server_load: game %d sent again: status %d\n", i, again.status[size_t(i)]);
        }
        // Read again, because the first listing was made before the rest were sent.
        names = s.listed_names(rows);
        printf(
            "the other %zu sent again: %d already listed (stored, answer lost in the kill); the board holds "
            "%zu games, "
            "%zu names\n",
            rest.size(), dup, rows, names.size());
        s.kill_now(SIGTERM);
        // kept falls below acked.size() when a confirmed game did not survive the kill.
        if (kept != acked.size() || rows != size_t(GAMES) || names.size() != size_t(GAMES)) {
            fprintf(stderr, "server_load: games lost or doubled across the kill\n");
            return 1;
        }
    }
    // Reached on success; the failing returns above leave the folder with its logs and recordings.
    run("rm -rf '" + work + "'");
    return 0;
}
