// SPDX-License-Identifier: MIT
// main.cpp -- pendulix-server: the online hall of fame, where every score is proven by
// replaying its recording. The same program is the replay's child (sv_child_main).
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "server/api.h"
#include "server/verify.h"

namespace {

bool svl_is_dir(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
// Asks for read permission too, so a file that is there but unreadable counts as missing.
bool svl_exists(const std::string& p) { return access(p.c_str(), R_OK) == 0; }

[[noreturn]] void svl_usage(int status) {
    fprintf(status ? stderr : stdout,
            "usage: pendulix-server [OPTION]...\n"
            "The online hall of fame: every recording sent is replayed, and listed only when the replay\n"
            "proves its score.\n\n"
            "  --host ADDR      address to listen on (127.0.0.1)\n"
            "  --port N         port (8080; 0 picks a free one)\n"
            "  --data DIR       the server's data folder, the only one it writes in (./pendulix-board)\n"
            "  --db URL         postgresql://... for PostgreSQL; else a SQLite file (DIR/board.sqlite)\n"
            "  --site DIR       the browser edition's site, served at /play/\n"
            "  --game-data DIR  the game's own files (orva.lcr ...)\n"
            "  --workers N      replays at once (one per core)\n"
            "  --queue N        submissions that may wait for a replay (64); beyond them 503\n"
            "  --rate N         submissions a minute from one address (30; 0 = no limit)\n"
            "  --port-file F    write the port listened on to F\n"
            "  --version        print the version\n");
    exit(status);
}

}  // namespace

int main(int argc, char** argv) {
    // Must come before the option loop, which would refuse the child's positional arguments.
    // sv_child_main ends the process itself, so a child never reaches the server's setup below.
    if (argc > 1 && (strcmp(argv[1], "--verify-child") == 0 || strcmp(argv[1], "--preview-child") == 0))
        sv_child_main(argc, argv);
    SvConfig cfg;
    char self[PATH_MAX];
    // The kernel's own link gives the program's path however it was started. It becomes
    // limits.self, which svl_spawn executes for each replay. readlink adds no terminating zero,
    // hence the byte kept free.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        fprintf(stderr, "pendulix-server: cannot tell where this program is\n");
        return 1;
    }
    self[n] = '\0';
    cfg.limits.self = self;
    const std::string dir = std::string(self).substr(0, std::string(self).rfind('/'));
    // The game's files are looked for beside the program, then in PENDULIX_DATA if it is set and
    // not empty, then in the built-in folder. --game-data, read later, overrides all three.
    if (svl_exists(dir + "/orva.lcr")) cfg.limits.data = dir;
    else if (const char* d = getenv("PENDULIX_DATA"); d && *d) cfg.limits.data = d;
    else cfg.limits.data = PENDULIX_DATADIR;
    if (svl_is_dir(dir + "/site")) cfg.site = dir + "/site";
    // Runs after the defaults are set, so an option replaces them, and a repeated option's last
    // value wins. Apart from --help and --version, each option takes the next argument as its
    // value.
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        if (a == "--help") svl_usage(0);
        if (a == "--version") {
            printf("pendulix-server %s\n", PENDULIX_VERSION);
            return 0;
        }
        if (i + 1 >= argc) {
            fprintf(stderr, "pendulix-server: %s needs a value, or is no option (--help lists them)\n",
                    a.c_str());
            return 2;
        }
        const std::string v = argv[++i];
        auto number = [&](int lo, int hi) {
            char* end;
            const long x = strtol(v.c_str(), &end, 10);
            // "80x" stops strtol at the x and is refused. An empty value leaves end on the
            // terminating zero, so it needs its own test. A number too large for long comes back
            // as LONG_MAX and fails the range.
            if (*end || v.empty() || x < lo || x > hi) {
                fprintf(stderr, "pendulix-server: %s \"%s\" is not a number from %d to %d\n", a.c_str(),
                        v.c_str(), lo, hi);
                exit(2);
            }
            return int(x);
        };
        if (a == "--host") cfg.host = v;
        else if (a == "--port") cfg.port = number(0, 65535);
        else if (a == "--data") cfg.data = v;
        else if (a == "--db") cfg.db = v;
        else if (a == "--site") cfg.site = v;
        else if (a == "--game-data") cfg.limits.data = v;
        else if (a == "--workers") cfg.workers = number(1, 1024);
        else if (a == "--queue") cfg.queue = number(0, 100000);
        else if (a == "--rate") cfg.rate = number(0, 1000000);
        else if (a == "--port-file") cfg.port_file = v;
        else {
            fprintf(stderr, "pendulix-server: unknown option '%s' (--help lists them)\n", a.c_str());
            return 2;
        }
    }
    // Checked after the options, so it tests the folder finally chosen, and a wrong one stops the
    // start instead of failing each replay.
    if (!svl_exists(cfg.limits.data + "/orva.lcr")) {
        fprintf(stderr, "pendulix-server: the game's files are not in %s (give --game-data DIR)\n",
                cfg.limits.data.c_str());
        return 1;
    }
    // The child changes to its own folder before it uses this path, so a relative one would no
    // longer point at the game's files. If realpath fails, the path stays as given.
    if (char real[PATH_MAX]; realpath(cfg.limits.data.c_str(), real)) cfg.limits.data = real;
    // A folder already there makes mkdir fail but is fine. Only the last level is made; a missing
    // parent is an error.
    if (mkdir(cfg.data.c_str(), 0755) != 0 && !svl_is_dir(cfg.data)) {
        fprintf(stderr, "pendulix-server: cannot make the data folder %s\n", cfg.data.c_str());
        return 1;
    }
    // realpath needs an existing folder, so this follows the mkdir.
    if (char real[PATH_MAX]; realpath(cfg.data.c_str(), real)) cfg.data = real;
    return sv_serve(cfg);
}
