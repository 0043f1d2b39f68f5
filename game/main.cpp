// SPDX-License-Identifier: MIT
// main.cpp -- Pendulix: read the command line, boot the PC, start up once, then title / game /
// hall of fame forever.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include <string>

#include "game/game.h"
#include "game/game_files.h"
#include "hiscore/hisc.h"
#include "machine/kbd.h"
#include "pc/pc.h"
#ifndef __EMSCRIPTEN__
#include "host/games.h"
#endif

namespace {

#ifndef __EMSCRIPTEN__
// A recorded session keeps each game in the player's folder when it ends, with the name typed
// at its entry.
std::string mainl_name;
bool mainl_entry = false;
int64_t mainl_date = 0;

void mainl_entry_made(const hisc_entry* e) {
    mainl_entry = true;
    mainl_name.assign(e->name, strnlen(e->name, sizeof e->name));
    mainl_date = e->time;
}

void mainl_game_over() {
    host_games_keep(game_score, game_wave, mainl_entry ? mainl_name : "",
                    mainl_entry ? mainl_date : int64_t(pc_time()));
    mainl_entry = false;
}

void list_games(const char*) { host_games_list(); }
void submit_game(const char*) {}  // read_options takes its URL and file itself
#endif

int pendulix_main(int, char**) {
#ifndef __EMSCRIPTEN__
    hisc_entry_observer = mainl_entry_made;
    game_over_observer = mainl_game_over;
#endif
    game_lasttick = tick_now();
    game_init();
    game_main();
    return 0;
}

// ---------------------------------------------------------------------------------------------
// The command line. Each option is a row of the table: its name, the name of its value (null
// for none), one line of help, and what it does. Everything runs before the PC boots, so no
// option ever opens a window.
// ---------------------------------------------------------------------------------------------
struct Option {
    const char* name;
    const char* value;
    const char* help;
    void (*act)(const char* value);
};

void show_help(const char*);
void show_version(const char*) {
    printf("pendulix %s\n", PENDULIX_VERSION);
    exit(0);
}

// The PC's own options: pc_run takes them out of the command line before the game sees it.
void pc_option(const char*) {}

const Option kOptions[] = {
    {"--help", nullptr, "print this text and exit (also -h)", show_help},
    {"--version", nullptr, "print the version and exit", show_version},
    {"--record", "FILE", "play, and write the session to FILE as it goes", pc_option},
    {"--replay", "FILE", "play a recording again, exactly, checking the screen", pc_option},
    {"--headless", nullptr, "with --replay: no window, as fast as it goes", pc_option},
    {"--gif", "OUT.gif", "with --replay: export it as an animated GIF", pc_option},
    {"--wav", "OUT.wav", "with --replay: export its sound as a WAV", pc_option},
    {"--scale", "N", "with --gif: N times 640x400 pixels (1 to 8)", pc_option},
#ifndef __EMSCRIPTEN__
    {"--games", nullptr, "list the games kept from recorded sessions and exit", list_games},
    {"--submit", "URL [FILE]", "send a recording (the last kept game) to an online hall of fame",
     submit_game},
#endif
    {"--reset-settings", nullptr, "put the window's settings back to the defaults", pc_option},
};

// The folder the game's own files are read from in this run, as the file layer finds them
// (after a moved install, the one beside the program, not the one the build was made for).
// Asked for the title picture, which the file layer looks up as it does the logo without
// reporting where it searched.
std::string data_in_use() {
    char mark[4096];
    if (!pc_host_path("pndxttl.crx", mark, sizeof mark)) return "(a path too long)";
    if (access(mark, R_OK) != 0) return "none, the game's files are in none of the folders above";
    const char* slash = strrchr(mark, '/');
    if (slash) return std::string(mark, size_t(slash == mark ? 1 : slash - mark));
    char cwd[4096];
    return std::string(getcwd(cwd, sizeof cwd) ? cwd : ".") + " (the current folder)";
}

void show_help(const char*) {
    printf(
        "usage: pendulix [OPTION]...\n"
        "Pendulix, an arcade game: melt the icicles, dodge the balls. F1 in the game shows\n"
        "the whole help text: the rules, the keys and every setting.\n\nOptions:\n");
    for (const Option& o : kOptions) {
        char left[40];
        snprintf(left, sizeof left, "%s%s%s", o.name, o.value ? " " : "", o.value ? o.value : "");
        printf("  %-20s %s\n", left, o.help);
    }
    char hall[4096];
    if (!pc_host_path("pndxhis.dat", hall, sizeof hall)) snprintf(hall, sizeof hall, "(a path too long)");
    printf(
        "\nFiles:\n"
        "  Started in a folder that holds the game's files (orva.lcr), the game reads\n"
        "  and writes every file there. Otherwise it reads its own files (orva.lcr,\n"
        "  pndxttl.crx, readme.pdx) from $PENDULIX_DATA when set, else from the\n"
        "  program's own folder when it holds them, else from\n"
        "  %s (or the same folder beside the program, when the install was moved);\n"
        "  and it keeps the player's files (pndxhis.dat the hall of fame, joystick.pdx\n"
        "  the joystick settings, printer.out printouts) in $PENDULIX_HOME when set,\n"
        "  else in $XDG_DATA_HOME/pendulix, else in ~/.local/share/pendulix, a folder\n"
        "  made at the first write.\n"
        "  The game's files of this run: %s\n"
        "  The hall of fame of this run: %s\n"
        "  The window keeps its settings (size, place, volume, key and controller\n"
        "  maps) in $XDG_CONFIG_HOME/pendulix/settings.ini, else in\n"
        "  ~/.config/pendulix/settings.ini.\n"
        "\nEnvironment:\n"
        "  PENDULIX_DATA, PENDULIX_HOME, XDG_DATA_HOME   where the files are (above)\n"
        "  PENDULIX_HOST       sdl (a window, the default) or headless (no window)\n"
        "  PENDULIX_SCRIPT, PENDULIX_SNAPDIR, PENDULIX_SOUNDLOG\n"
        "                      headless: input script, snapshot folder, speaker log\n"
        "  PENDULIX_PRINTER    printouts: a file they are appended to, or |command\n"
        "  PENDULIX_FARHEAP    far heap size (bytes, K or M), PENDULIX_MOUSE on|off,\n"
        "  PENDULIX_EMS        4.0, 3.2 or off, PENDULIX_COM1..4 serial port files\n"
        "  ZEBSOUND            0 starts silent; ZEB operator level of the hall of fame\n"
        "  MAIL_NAME, USER, USERID, UID, NETID   the login name stored with a score\n"
        "  KBDXT, ZEBCOLOR, ZEBCURSOR, AB_CHDIR, AB_CHAIN, ZEBFONTS, _DEBUG, TMPDIR\n"
        "                      see the help text (F1), section 11\n"
        "\nSee also pendulix(6).\n",
        game_files.installed, data_in_use().c_str(), hall);
    exit(0);
}

// differences.md M45.
// Acts on the options; a word that is none of them ends the program with one line and status 2.
void read_options(int argc, char** argv) {
    for (int i = 1; i < argc; i++) {
        const Option* found = nullptr;
        for (const Option& o : kOptions)
            if (strcmp(argv[i], o.name) == 0 || (strcmp(argv[i], "-h") == 0 && o.act == show_help))
                found = &o;
        if (!found) {
            fprintf(stderr, "pendulix: %s '%s' (pendulix --help lists the options)\n",
                    argv[i][0] == '-' ? "unknown option" : "unexpected argument", argv[i]);
            exit(2);
        }
        const char* value = nullptr;
        if (found->value) {
            if (i + 1 >= argc) {
                fprintf(stderr, "pendulix: %s needs a value (%s)\n", found->name, found->value);
                exit(2);
            }
            value = argv[++i];
        }
#ifndef __EMSCRIPTEN__
        if (found->act == submit_game)
            host_games_submit(value, i + 1 < argc && argv[i + 1][0] != '-' ? argv[i + 1] : "");
#endif
        found->act(value);
    }
}

}  // namespace

int main(int argc, char** argv) {
    pc_set_files(&game_files);
    read_options(argc, argv);
    pc_run(pendulix_main, argc, argv);
}
