// SPDX-License-Identifier: MIT
// The programs as a player starts them: the options every one of them answers, and the game
// started from an empty folder, which finds its files beside itself and keeps the player's in
// the per-user folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include "support/nobody.h"
#include "support/slurp.h"

namespace fs = std::filesystem;

namespace {

// Runs the built programs through the shell, each run in a folder made for the test, and compares
// exit status, output and the files left behind. The build and source folders come from the
// environment or are worked out from the running test binary and from this source's path. Most
// tests make a folder with fresh(), start a program there with run() and check the Outcome; the
// last one builds its own command, because its working folder must stay read-only. The folders are
// removed beforehand, so files of an earlier run cannot satisfy a check.
fs::path build_dir() {
    if (const char* bin = std::getenv("PENDULIX_BINARY_DIR"); bin && *bin) return bin;
    return fs::read_symlink("/proc/self/exe").parent_path().parent_path();
}

// Without the variable this is the folder above the one holding this source. The script path built
// from it is used after a cd, so it has to be absolute to still be found.
fs::path source_dir() {
    if (const char* src = std::getenv("PENDULIX_SOURCE_DIR"); src && *src) return src;
    return fs::path(__FILE__).parent_path().parent_path();
}

// What one run left: the exit code, or -1 when the shell did not exit normally, and both captured
// streams in full.
struct Outcome {
    int status;
    std::string out, err;
};

// `env` is put before the program on the shell's command line (the program runs in `dir`).
Outcome run(const fs::path& dir, const std::string& env, const fs::path& prog, const std::string& args) {
    // The folder and program are put in single quotes, so neither path may contain one. `env` and
    // `args` go in unquoted, which lets a caller pass several words but leaves the quoting of
    // paths in them to the caller. The captures land in `dir`, so it must be writable.
    std::string cmd = "cd '" + dir.string() + "' && env " + env + " '" + prog.string() + "' " + args +
                      " >stdout.txt 2>stderr.txt";
    int st = std::system(cmd.c_str());
    // system() returns a wait status, not the exit code: an exit with 2 has to be unpacked by
    // WEXITSTATUS before it compares equal to 2.
    Outcome r{WIFEXITED(st) ? WEXITSTATUS(st) : -1, slurp(dir / "stdout.txt"), slurp(dir / "stderr.txt")};
    // The captures are removed so that a test listing the folder afterwards finds just what the
    // program wrote.
    fs::remove(dir / "stdout.txt");
    fs::remove(dir / "stderr.txt");
    return r;
}

// Empties and recreates a folder under the test temp directory. Two tests using the same name
// would delete each other's files when run at the same time, so names are kept distinct.
fs::path fresh(const char* name) {
    fs::path d = fs::path(testing::TempDir()) / name;
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
}

TEST(CommandLine, EveryProgramAnswersHelpAndVersionAndRefusesAnUnknownOption) {
    const fs::path b = build_dir();
    const fs::path dir = fresh("cli_options");
    // With no display and the window host asked for, anything that boots the PC fails: the
    // options are read before.
    const std::string env = "-u DISPLAY -u WAYLAND_DISPLAY PENDULIX_HOST=sdl";
    for (const fs::path& prog :
         {b / "run" / "pendulix", b / "pictool", b / "hiscore", b / "libdemo", b / "mkart"}) {
        const std::string name = prog.filename().string();
        SCOPED_TRACE(name);
        // A missing program stops the test here; otherwise the shell's own error would show up as
        // a confusing status and text.
        ASSERT_TRUE(fs::exists(prog)) << prog;
        Outcome help = run(dir, env, prog, "--help");
        EXPECT_EQ(help.status, 0) << help.err;
        // rfind with start position 0 can match only at the beginning, so this is a "starts with"
        // test.
        EXPECT_EQ(help.out.rfind("usage: " + name, 0), 0u) << help.out;
        EXPECT_EQ(help.err, "");
        Outcome h = run(dir, env, prog, "-h");
        EXPECT_EQ(h.status, 0) << h.err;
        EXPECT_EQ(h.out, help.out) << "-h is --help";
        Outcome version = run(dir, env, prog, "--version");
        EXPECT_EQ(version.status, 0);
        // The version is joined by literal concatenation, so PENDULIX_VERSION must be a string
        // literal. The whole output is compared, newline included.
        EXPECT_EQ(version.out, name + " " PENDULIX_VERSION "\n");
        Outcome bad = run(dir, env, prog, "--no-such-option");
        EXPECT_EQ(bad.status, 2);
        EXPECT_EQ(bad.out, "");
        // One newline means one line of complaint: a usage text printed along with the error would
        // fail here.
        EXPECT_EQ(std::count(bad.err.begin(), bad.err.end(), '\n'), 1) << bad.err;
        EXPECT_NE(bad.err.find("--no-such-option"), std::string::npos) << bad.err;
    }
    Outcome help = run(dir, env, b / "run" / "pendulix", "--help");
    for (const char* s : {"PENDULIX_DATA", "PENDULIX_HOME", "XDG_DATA_HOME", "~/.local/share/pendulix",
                          "pndxhis.dat", "joystick.pdx", "printer.out", "ZEBSOUND"})
        EXPECT_NE(help.out.find(s), std::string::npos) << s;
    // The game takes no plain arguments; a stray word is refused with the same status 2 as an
    // unknown option.
    EXPECT_EQ(run(dir, env, b / "run" / "pendulix", "stray").status, 2);
}

// --help names the folder the game's files come from in this run: wherever they are found,
// also in an install moved since it was built (its data folder is then found beside the
// program, not where the build put it).
TEST(CommandLine, HelpNamesTheDataFolderInUse) {
    // `moved` is laid out as an install, `here` holds data files but no program, and `away` stays
    // empty, so a run from there cannot find data in the current folder.
    const fs::path b = build_dir(), moved = fresh("cli_moved"), here = fresh("cli_here"),
                   away = fresh("cli_away");
    fs::create_directories(moved / "bin");
    fs::create_directories(moved / "share" / "pendulix");
    fs::copy_file(b / "run" / "pendulix", moved / "bin" / "pendulix");
    for (const char* f : {"orva.lcr", "pndxttl.crx", "readme.pdx"}) {
        fs::copy_file(b / "run" / f, moved / "share" / "pendulix" / f);
        fs::copy_file(b / "run" / f, here / f);
    }
    // env applies its -u options before its assignments, so the PENDULIX_DATA appended in the
    // third case still takes effect.
    const std::string env = "-u PENDULIX_DATA -u DISPLAY -u WAYLAND_DISPLAY PENDULIX_HOST=sdl";
    // The cases also fix which place wins. The third runs the moved program, which has data in its
    // share folder, yet PENDULIX_DATA is expected. The fourth runs the program that has data
    // beside it, yet the current folder is expected.
    const struct {
        const char* what;
        fs::path dir, prog;
        std::string env, shown;
    } cases[] = {
        {"the program's own folder", away, b / "run" / "pendulix", env, (b / "run").string()},
        {"a moved install", away, moved / "bin" / "pendulix", env, (moved / "share" / "pendulix").string()},
        {"PENDULIX_DATA", away, moved / "bin" / "pendulix", env + " PENDULIX_DATA='" + here.string() + "'",
         here.string()},
        {"the current folder", here, b / "run" / "pendulix", env, here.string() + " (the current folder)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Outcome r = run(c.dir, c.env, c.prog, "--help");
        EXPECT_EQ(r.status, 0) << r.err;
        // The newline in the searched text ties the match to the end of the line, so an extra
        // remark after the folder's name would fail the case.
        EXPECT_NE(r.out.find("The game's files of this run: " + c.shown + "\n"), std::string::npos) << r.out;
    }
    for (const fs::path& d : {moved, here, away}) fs::remove_all(d);
}

// Does a snapshot's picture (320x200 bytes, then the DAC) show anything?
bool lit(const fs::path& bin) {
    std::string s = slurp(bin);
    // The size must be exactly 64768 bytes. This also keeps the loop below inside the string when
    // the file is short.
    if (s.size() != 64000 + 768) return false;
    int n = 0;
    for (int i = 0; i < 64000; i++) n += s[size_t(i)] != 0;
    // More than 1000 of the 64000 pixels must have a nonzero colour index, so a few stray dots do
    // not pass for a picture.
    return n > 1000;
}

TEST(Installed, TheGameStartedFromAnEmptyFolderKeepsTheScoreInThePlayersFolder) {
    const fs::path dir = fresh("installed_here"), home = fresh("installed_home");
    // With PENDULIX_HOME and XDG_DATA_HOME removed, the player's folder has to come from HOME,
    // which points at the test's own folder and not at the real user's.
    const std::string env = "-u PENDULIX_DATA -u PENDULIX_HOME -u XDG_DATA_HOME -u ZEBSOUND HOME='" +
                            home.string() + "' PENDULIX_HOST=headless PENDULIX_SNAPDIR=. PENDULIX_SCRIPT='" +
                            (source_dir() / "tests" / "scripts" / "first_game.txt").string() + "'";
    Outcome r = run(dir, env, build_dir() / "run" / "pendulix", "");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(lit(dir / "snap-000040-logo.bin")) << "the logo, from the program's own folder";
    EXPECT_TRUE(lit(dir / "snap-000900-title.bin")) << "the title picture";
    const fs::path mine = home / ".local" / "share" / "pendulix";
    // The score table is read back with the separate hiscore program, so the file has to be
    // readable outside the game as well.
    Outcome table = run(home, "", build_dir() / "hiscore", "'" + (mine / "pndxhis.dat").string() + "'");
    EXPECT_NE(table.out.find("Tester"), std::string::npos) << "the game's score, under the name typed\n"
                                                           << table.out;
    EXPECT_TRUE(fs::exists(mine / "joystick.pdx"));
    struct stat st;
    ASSERT_EQ(stat(mine.c_str(), &st), 0);
    // The mask drops the file type bits. 0700 means the player's folder is open to its owner
    // alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // This catches score, joystick or printer files written to the current folder instead of the
    // player's.
    for (const auto& e : fs::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().rfind("snap-", 0), 0u) << "only snapshots here: " << e.path();
    fs::remove_all(dir);
    fs::remove_all(home);
}

// The faults around the files: the game plays on without a player's folder, and without its
// own files shows the hint and names in one line where it looked.
TEST(Installed, FaultsAroundTheFilesAreReportedAndTheGamePlaysOn) {
    const fs::path dir = fresh("installed_faults"), empty = fresh("installed_nodata");
    const std::string base =
        "-u PENDULIX_DATA -u PENDULIX_HOME -u XDG_DATA_HOME -u ZEBSOUND PENDULIX_HOST=headless "
        "PENDULIX_SNAPDIR=. ";
    const std::string game =
        "PENDULIX_SCRIPT='" + (source_dir() / "tests" / "scripts" / "first_game.txt").string() + "'";
    // Two ways to have no player's folder: a home that does not exist, and a path below /dev/null,
    // which cannot be created by anyone since /dev/null is not a directory.
    for (const char* home :
         {"HOME=/nonexistent-pendulix-home", "HOME=/tmp PENDULIX_HOME=/dev/null/pendulix"}) {
        SCOPED_TRACE(home);
        // Without this the second round could pass on the title picture left by the first.
        fs::remove(dir / "snap-000900-title.bin");
        Outcome r = run(dir, base + home + " " + game, build_dir() / "run" / "pendulix", "");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(lit(dir / "snap-000900-title.bin")) << "a whole game and the title again";
    }
    EXPECT_FALSE(fs::exists("/nonexistent-pendulix-home"));

    // The script has one key press and no quit line, so the program must end by itself, with
    // status 1.
    std::ofstream(dir / "key.txt") << "at 5 key down Enter\nat 6 key up Enter\n";
    Outcome r = run(dir, base + "PENDULIX_DATA='" + empty.string() + "' PENDULIX_SCRIPT=key.txt",
                    build_dir() / "run" / "pendulix", "");
    EXPECT_EQ(r.status, 1);
    // The hint is looked for in the standard output and the single line naming the folder in the
    // error output; the two must not be swapped.
    EXPECT_NE(r.out.find("Unable to access file 'orva.lcr'"), std::string::npos) << r.out;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find(empty.string() + " (PENDULIX_DATA)"), std::string::npos) << r.err;
    fs::remove_all(dir);
    fs::remove_all(empty);
}

// Only a headless run that takes snapshots needs their folder (PENDULIX_SNAPDIR, else the
// current folder) to be there and writable; one that only checks the screen starts anywhere.
// Root may write anywhere, so as root the read-only cases run as nobody.
TEST(Headless, OnlyARunThatTakesSnapshotsNeedsAWritableFolder) {
    const fs::path out = fresh("headless_ro_out"), ro = fresh("headless_ro");
    std::ofstream(out / "check.txt")
        << "at 40 expect 0000000000000000000000000000000000000000000000000000000000000000\n";
    std::ofstream(out / "quiet.txt") << "at 30 key down Esc\nat 31 key up Esc\nat 200 quit\n";
    std::ofstream(out / "snap.txt") << "at 40 snap logo\nat 50 quit\n";
    // Read and search permission for everybody, write for nobody: the shell can still cd into the
    // folder, but an ordinary user cannot create files there.
    fs::permissions(ro, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                            fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    const std::string as = geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    // This local name hides the run() helper in this test. The helper would not do anyway, since
    // it writes its captures into the working folder.
    const fs::path run = geteuid() == 0 ? run_folder_for_nobody(build_dir() / "run") : build_dir() / "run";
    const struct {
        const char* script;
        std::string snapdir;
        int status;
        const char* err;
    } cases[] = {
        {"quiet.txt", "", 0, ""},
        {"check.txt", "", 4, "diverged"},
        {"snap.txt", "", 2, "is missing or not writable"},
        {"quiet.txt", "/nonexistent-pendulix-snaps", 0, ""},
        {"snap.txt", "/nonexistent-pendulix-snaps", 2, "is missing or not writable"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.script) + " " + c.snapdir);
        // The shell opens the stderr file itself, before setpriv changes the user. An empty
        // snapdir leaves PENDULIX_SNAPDIR unset, so the read-only current folder is the one that
        // counts.
        const std::string cmd =
            "cd '" + ro.string() + "' && " + as +
            "env -u PENDULIX_DATA -u PENDULIX_SNAPDIR -u PENDULIX_SOUNDLOG HOME=/nonexistent-pendulix-home "
            "PENDULIX_HOST=headless PENDULIX_SCRIPT='" +
            (out / c.script).string() + "' " +
            (c.snapdir.empty() ? "" : "PENDULIX_SNAPDIR=" + c.snapdir + " ") + "'" +
            (run / "pendulix").string() + "' >/dev/null 2>'" + (out / "stderr.txt").string() + "'";
        // The program may be running as nobody and still has to reach the scripts in this folder.
        fs::permissions(out, fs::perms::all);
        const int st = std::system(cmd.c_str());
        const std::string err = slurp(out / "stderr.txt");
        EXPECT_EQ(WIFEXITED(st) ? WEXITSTATUS(st) : -1, c.status) << err;
        EXPECT_NE(err.find(c.err), std::string::npos) << err;
    }
    EXPECT_TRUE(fs::is_empty(ro)) << "nothing is written in the read-only folder";
    // Deleting an empty folder needs write permission on its parent, not on the folder itself, so
    // the read-only one can go.
    fs::remove_all(ro);
    fs::remove_all(out);
}

}  // namespace
