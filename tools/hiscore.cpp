// SPDX-License-Identifier: MIT
// hiscore.cpp -- prints the hall of fame kept in a high-score file, in any of its three formats.
//
//   hiscore [--json] [FILE]      (FILE defaults to the game's pndxhis.dat)
//
// Reads the file the way the game does, through the game's own loader (hisc_read in
// hiscore/hisc_file.cpp), without starting the PC: whatever the file holds, the table printed
// is the one the game would show, and the output says how many entries came from the file.
// Exit status: 0 printed, 1 the file cannot be opened (missing, not a regular file) or read,
// 2 bad usage.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/game_files.h"
#include "hiscore/hisc.h"
#include "pc/pc.h"

namespace {

const char* const kFormatNames[] = {"", "oldest (92-byte records, no magic)", "old (92-byte records)",
                                    "current"};

void usage(FILE* to) {
    fprintf(to,
            "usage: hiscore [--json] [FILE]\n"
            "Prints the table of a high-score file, in the current or either older format:\n"
            "rank, score, wave, name, date and time, login name, extra information, and the\n"
            "number of games played. Without FILE, the hall of fame the game started here\n"
            "would use: pndxhis.dat here when this folder holds the game's files, else the\n"
            "player's (in $PENDULIX_HOME, else $XDG_DATA_HOME/pendulix, else\n"
            "~/.local/share/pendulix).\n"
            "  --json      print every field as JSON instead of a table\n"
            "  --help      print this text\n"
            "  --version   print the version\n");
}

// A text field: up to its first NUL or the end of the field.
std::string field(const char* f, size_t size) { return std::string(f, strnlen(f, size)); }

// The same for a terminal: the 7Fh that stands for an unshowable byte becomes '?'.
std::string shown(const char* f, size_t size) {
    std::string s = field(f, size);
    for (char& c : s)
        if (uint8_t(c) < 0x20 || uint8_t(c) >= 0x7F) c = '?';
    return s;
}

// A text for JSON: the file's bytes as Latin-1, so that every byte of a field shows.
std::string latin1(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if (c < 0x80) {
            out += char(c);
        } else {
            out += char(0xC0 | c >> 6);
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string when(int32_t t, const char* fmt) {
    time_t tt = time_t(t);
    struct tm tmv;
    char buf[64];
    if (!localtime_r(&tt, &tmv) || !strftime(buf, sizeof buf, fmt, &tmv)) return "?";
    return buf;
}

void print_text(const char* path, const hisc_fileinfo& info, const hisc_entry* t) {
    printf("%s: %s format, %d of %d entries from the file, %d empty\n", path, kFormatNames[info.format],
           info.records, HISC_ENTRIES, HISC_ENTRIES - info.records);
    if (info.plays_ok) printf("Games played: %ld\n", long(info.plays));
    else printf("Games played: 0 (the two stored play counts are missing or differ)\n");
    printf("Average score: %ld\n\n", long(hisc_mean(t)));
    printf("Rank      Score  Wave  %-30s  %-19s  %-30s  %s\n", "Name", "Date and time", "Login", "Extra");
    for (int i = 0; i < HISC_ENTRIES; i++) {
        const hisc_entry& e = t[i];
        printf("%4d %10lu %5u  %-30s  %-19s  %-30s  %s\n", i + 1,
               static_cast<unsigned long>(uint32_t(e.score)), unsigned(e.wave),
               shown(e.name, sizeof e.name).c_str(), when(e.time, "%Y-%m-%d %H:%M:%S").c_str(),
               shown(e.userid, sizeof e.userid).c_str(), shown(e.extra, sizeof e.extra).c_str());
    }
}

void print_json(const char* path, const hisc_fileinfo& info, const hisc_entry* t) {
    nlohmann::ordered_json doc = {
        {"file", latin1(path)},
        {"format", info.format},
        {"format_name", kFormatNames[info.format]},
        {"records", info.records},
        {"from_file", info.records},
        {"empty", HISC_ENTRIES - info.records},
        {"plays", info.plays},
        {"plays_consistent", bool(info.plays_ok)},
        {"average", hisc_mean(t)},
    };
    nlohmann::ordered_json entries = nlohmann::ordered_json::array();
    for (int i = 0; i < HISC_ENTRIES; i++) {
        const hisc_entry& e = t[i];
        entries.push_back({
            {"rank", i + 1},
            {"in_file", i < info.records},
            {"score", uint32_t(e.score)},
            {"score_signed", e.score},
            {"time", e.time},
            {"date", when(e.time, "%Y-%m-%dT%H:%M:%S")},
            {"wave", e.wave},
            {"name", latin1(field(e.name, sizeof e.name))},
            {"extra", latin1(field(e.extra, sizeof e.extra))},
            {"userid", latin1(field(e.userid, sizeof e.userid))},
            {"reserved", latin1(field(e.reserved, sizeof e.reserved))},
        });
    }
    doc["entries"] = std::move(entries);
    // Bytes above 7Fh are written \u00XX, as their Latin-1 characters.
    printf("%s\n", doc.dump(2, ' ', true).c_str());
}

}  // namespace

int main(int argc, char** argv) {
    bool json = false;
    const char* path = nullptr;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            usage(stdout);
            return 0;
        } else if (a == "--version") {
            printf("hiscore %s\n", PENDULIX_VERSION);
            return 0;
        } else if (a == "--json") {
            json = true;
        } else if (a.size() > 1 && a[0] == '-') {
            fprintf(stderr, "hiscore: unknown option %s (hiscore --help lists the options)\n", argv[i]);
            return 2;
        } else if (path) {
            fprintf(stderr, "hiscore: only one file, please\n");
            usage(stderr);
            return 2;
        } else {
            path = argv[i];
        }
    }
    // The game's own: the one the emulated PC's file layer finds for the game started here.
    static char where[4096];
    pc_set_files(&game_files);
    if (!path) path = pc_host_path("pndxhis.dat", where, sizeof where) ? where : "pndxhis.dat";

    // Opened as the game opens it: a FIFO or a device is refused before anything waits on it.
    const char* why = nullptr;
    FILE* f = pc_fopen_host(path, "rb", &why);
    if (!f) {
        fprintf(stderr, "hiscore: cannot open %s: %s\n", path, why);
        return 1;
    }
    // differences.md M49: read exactly as the game reads it.
    std::vector<hisc_entry> table(HISC_ENTRIES);
    bool bad = false;
    hisc_fileinfo info = hisc_read(f, table.data(), int32_t(time(nullptr)), &bad);
    fclose(f);
    if (bad) {
        fprintf(stderr, "hiscore: cannot read %s\n", path);
        return 1;
    }
    if (info.records < HISC_ENTRIES)
        fprintf(stderr, "hiscore: %s ends after %d complete records; the rest are empty\n", path,
                info.records);
    if (json) print_json(path, info, table.data());
    else print_text(path, info, table.data());
    return 0;
}
