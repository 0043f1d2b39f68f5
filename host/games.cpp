// SPDX-License-Identifier: MIT
// games.cpp -- the player's kept games and sending one to a board (see games.h).
#include "host/games.h"

#include <httplib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <nlohmann/json.hpp>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "host/boot.h"
#include "host/record.h"
#include "pc/pc.h"

namespace {

// Keeps each finished game as a .pdr file in a games folder beside pndxhis.dat: the recording's
// text, then one trailer line with score, wave, date and name. There is no index: listing, pruning
// and picking the default game to send all go through kept_games, which reads the trailers back
// and sorts the newest first. The writer in host_games_keep and the reader in read_kept must
// therefore agree on the trailer's form. The same folder also holds the session recordings, named
// by process ID.
constexpr size_t KEEP_LAST = 20, KEEP_BEST = 10;
constexpr const char* TRAILER = "# game over: score ";

// `file` has no folder, so callers put the games folder in front. `date` counts seconds since
// 1970, and `name` holds the decoded bytes, which may not be printable.
struct Kept {
    std::string file;
    uint64_t score = 0;
    int wave = 0;
    long long date = 0;
    std::string name;
};

// Asks where pndxhis.dat lives and swaps the file name for "games": /p/pndxhis.dat gives /p/games,
// and a bare file name gives ./games. "" means the path could not be had, and callers that write
// must stop there.
std::string games_dir() {
    char hall[4096];
    if (!pc_host_path("pndxhis.dat", hall, sizeof hall)) return "";
    std::string dir = hall;
    const size_t slash = dir.rfind('/');
    dir = slash == std::string::npos ? "." : dir.substr(0, slash);
    return dir + "/games";
}

// A name may hold spaces or line ends, which would break the one-line trailer and stop sscanf's %s
// early; as hex it is a single word. "AB" becomes 4142. An empty name becomes "-", since %s needs
// at least one character.
std::string hex(const std::string& s) {
    static const char* d = "0123456789abcdef";
    std::string out;
    for (unsigned char c : s) out += d[c >> 4], out += d[c & 15];
    return out.empty() ? "-" : out;
}

// Undoes hex(): "-" gives "", and an odd last digit is dropped.
std::string unhex(const std::string& s) {
    std::string out;
    for (size_t i = 0; i + 1 < s.size() && s != "-"; i += 2)
        out += char(strtol(s.substr(i, 2).c_str(), nullptr, 16));
    return out;
}

// The game a kept file holds, from its last line.
bool read_kept(const std::string& dir, const std::string& file, Kept& k) {
    FILE* f = fopen((dir + "/" + file).c_str(), "rb");
    if (!f) return false;
    char line[512] = "";
    // A file shorter than 511 bytes cannot be sought that far back, so it is read from its start.
    if (fseek(f, -long(sizeof line - 1), SEEK_END) != 0) rewind(f);
    std::string tail;
    size_t n;
    while ((n = fread(line, 1, sizeof line - 1, f)) > 0) tail.append(line, n);
    fclose(f);
    // The last match counts, so the same words earlier in the recording are passed over.
    const size_t at = tail.rfind(TRAILER);
    if (at == std::string::npos) return false;
    unsigned long long score;
    int wave;
    long long date;
    char name[128];
    // All four fields must be there, or the file does not count as a kept game. 127 characters
    // plus the end byte fill `name`, enough for 63 bytes of hex-coded name.
    if (sscanf(tail.c_str() + at + strlen(TRAILER), "%llu wave %d date %lld name %127s", &score, &wave, &date,
               name) != 4)
        return false;
    k.file = file, k.score = score, k.wave = wave, k.date = date, k.name = unhex(name);
    return true;
}

// A .pdr file without a readable trailer is left out, so it is neither listed nor pruned. A folder
// that cannot be opened gives an empty list.
std::vector<Kept> kept_games(const std::string& dir) {
    std::vector<Kept> out;
    if (DIR* d = opendir(dir.c_str())) {
        while (struct dirent* e = readdir(d)) {
            const std::string f = e->d_name;
            Kept k;
            if (f.size() > 4 && f.compare(f.size() - 4, 4, ".pdr") == 0 && read_kept(dir, f, k))
                out.push_back(k);
        }
        closedir(d);
    }
    // Games of the same second are ordered by file name, so the result does not depend on
    // readdir's order.
    std::sort(out.begin(), out.end(), [](const Kept& a, const Kept& b) {
        return a.date != b.date ? a.date > b.date : a.file > b.file;
    });
    return out;
}

std::string date_text(long long when) {
    const time_t t = time_t(when);
    struct tm tm;
    localtime_r(&t, &tm);
    char buf[32];
    strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &tm);
    return buf;
}

}  // namespace

void host_games_keep(uint32_t score, int wave, const std::string& name, int64_t date) {
    const std::string text = host_record_so_far();
    const std::string dir = games_dir();
    if (text.empty() || dir.empty()) return;
    // The parent's result is not checked: if it is still missing, the next mkdir fails and ends
    // the attempt.
    mkdir(dir.substr(0, dir.rfind('/')).c_str(), 0755);
    if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) return;
    const time_t t = time_t(date);
    struct tm tm;
    // UTC, so the file name does not depend on the time zone; the list shows local time.
    gmtime_r(&t, &tm);
    char stamp[64];
    strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    std::string file;
    FILE* f = nullptr;
    // "x" makes fopen fail on an existing file, so no kept game is overwritten. Score 500 at date
    // 946684800 gives 20000101-000000-500.pdr, then 20000101-000000-500-1.pdr if that is taken, up
    // to -99.
    for (int i = 0; i < 100 && !f; i++) {
        file = std::string(stamp) + "-" + std::to_string(score) + (i ? "-" + std::to_string(i) : "") + ".pdr";
        f = fopen((dir + "/" + file).c_str(), "wx");
    }
    if (!f) return;
    const std::string trailer = std::string(TRAILER) + std::to_string(score) + " wave " +
                                std::to_string(wave) + " date " + std::to_string(date) + " name " +
                                hex(name) + "\n";
    const bool ok = fwrite(text.data(), 1, text.size(), f) == text.size() && fputs(trailer.c_str(), f) >= 0;
    // fclose comes first in the test so that the file is closed in either case; it can also report
    // a write that failed only when the buffer was flushed. An incomplete file is removed.
    if (fclose(f) != 0 || !ok) {
        fprintf(stderr, "pendulix: cannot keep the game in %s: %s\n", dir.c_str(), strerror(errno));
        remove((dir + "/" + file).c_str());
        return;
    }
    // The last 20 and the best 10 stay.
    std::vector<Kept> all = kept_games(dir);
    // A game stays if either rule picks it, so between 20 and 30 remain once there are more than
    // 20. The new game is already in `all` and competes like the others.
    std::vector<bool> keep(all.size(), false);
    for (size_t i = 0; i < all.size() && i < KEEP_LAST; i++) keep[i] = true;
    std::vector<size_t> by_score(all.size());
    for (size_t i = 0; i < all.size(); i++) by_score[i] = i;
    // Sorts indexes, as `keep` follows the date order of `all`. Being stable, it puts the newer of
    // two equal scores first, so the older one loses the tenth place.
    std::stable_sort(by_score.begin(), by_score.end(),
                     [&](size_t a, size_t b) { return all[a].score > all[b].score; });
    for (size_t i = 0; i < by_score.size() && i < KEEP_BEST; i++) keep[by_score[i]] = true;
    for (size_t i = 0; i < all.size(); i++)
        if (!keep[i]) remove((dir + "/" + all[i].file).c_str());
}

std::string host_games_session_path() {
    const std::string dir = games_dir();
    if (dir.empty()) return "";
    mkdir(dir.substr(0, dir.rfind('/')).c_str(), 0755);
    if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) return "";
    if (DIR* d = opendir(dir.c_str())) {
        while (struct dirent* e = readdir(d)) {
            long pid = 0;
            // Signal 0 sends nothing and only tests whether the process exists. Only ESRCH proves
            // it gone; EPERM means it runs under another user, so its file stays.
            if (sscanf(e->d_name, ".session-%ld.pdr", &pid) == 1 && pid > 0 && kill(pid_t(pid), 0) != 0 &&
                errno == ESRCH)
                remove((dir + "/" + e->d_name).c_str());
        }
        closedir(d);
    }
    return dir + "/.session-" + std::to_string(getpid()) + ".pdr";
}

void host_games_list() {
    const std::string dir = games_dir();
    const std::vector<Kept> all = kept_games(dir);
    if (all.empty()) {
        printf("No games kept yet in %s (a game played with --record is kept there when it ends).\n",
               dir.c_str());
        exit(0);
    }
    printf("%-16s %10s %5s  %-30s %s\n", "Date", "Score", "Wave", "Name", "Recording");
    for (const Kept& k : all) {
        std::string name;
        // Each byte outside printable ASCII becomes one '?', whether char is signed or not, which
        // keeps control codes from the terminal.
        for (char c : k.name) name += (c < 0x20 || c > 0x7E) ? '?' : c;
        printf("%-16s %10llu %5d  %-30s %s/%s\n", date_text(k.date).c_str(), (unsigned long long)k.score,
               k.wave, name.c_str(), dir.c_str(), k.file.c_str());
    }
    exit(0);
}

void host_games_submit(const std::string& url, const std::string& given) {
    std::string file = given;
    if (file.empty()) {
        const std::string dir = games_dir();
        const std::vector<Kept> all = kept_games(dir);
        if (all.empty()) {
            fprintf(stderr, "pendulix: no game kept in %s to send; give a recording\n", dir.c_str());
            exit(2);
        }
        file = dir + "/" + all.front().file;
    }
    std::string body;
    FILE* f = fopen(file.c_str(), "rb");
    if (!f) {
        fprintf(stderr, "pendulix: cannot read \"%s\": %s\n", file.c_str(), strerror(errno));
        exit(2);
    }
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0 && body.size() < (64u << 20)) body.append(buf, n);
    fclose(f);
    // http://host[:port][/prefix]
    std::string base = url;
    while (!base.empty() && base.back() == '/') base.pop_back();
    // The client takes only scheme, host and port, so a path is split off and put before the API
    // path. The search starts after "://" so that its slashes do not count. HOST:80/hall/ loses
    // its last slash and gives origin HOST:80 and prefix /hall.
    const size_t scheme = base.find("://");
    const size_t path_at = base.find('/', scheme == std::string::npos ? 0 : scheme + 3);
    const std::string origin = path_at == std::string::npos ? base : base.substr(0, path_at);
    const std::string prefix = path_at == std::string::npos ? "" : base.substr(path_at);
    httplib::Client cl(origin);
    if (!cl.is_valid()) {
        fprintf(stderr, "pendulix: \"%s\" is not a board's address (http://HOST:PORT)\n", url.c_str());
        exit(2);
    }
    cl.set_read_timeout(120, 0);
    printf(
        "Sending %s to %s.\nThe board publishes the game's name, score, wave and date, and the recording, "
        "which carries your local hall of fame (names and login names) and joystick settings.\n",
        file.c_str(), url.c_str());
    auto r = cl.Post((prefix + "/api/v1/games").c_str(), body, "text/plain");
    if (!r) {
        fprintf(stderr, "pendulix: no answer from %s: %s\n", url.c_str(),
                httplib::to_string(r.error()).c_str());
        exit(2);
    }
    // With `false`, text that is not JSON gives a discarded value instead of an exception;
    // is_object() is then false and the reply is reported as refused.
    nlohmann::json j = nlohmann::json::parse(r->body, nullptr, false);
    if (r->status == 201 && j.is_object()) {
        printf("Listed: rank %lld, score %lld, wave %lld, %s (%s%s/api/v1/games/%lld)\n",
               j.value("rank", 0LL), j.value("score", 0LL), j.value("wave", 0LL),
               j.value("name", std::string()).c_str(), origin.c_str(), prefix.c_str(), j.value("id", 0LL));
        exit(0);
    }
    std::string why = j.is_object() ? j.value("error", std::string()) : "";
    if (why.empty()) why = "status " + std::to_string(r->status);
    std::string shown;
    // The text comes from the board, so control characters are replaced before they reach the
    // terminal.
    for (char c : why) shown += (c < 0x20 || c == 0x7F) ? '?' : c;
    printf("Refused: %s\n", shown.c_str());
    exit(1);
}

namespace {
// Linked into a program (the game calls into this file, so it is always linked whole), the
// kept games offer the session's recording to the start-up.
const bool gamesl_registered = (host_boot_set_session_path(host_games_session_path), true);
}  // namespace
