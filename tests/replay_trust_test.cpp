// SPDX-License-Identifier: MIT
// Recordings and scripts from strangers, run as a player runs them: a replay touches nothing
// outside its own folder however the game is laid out, a script writes only the player's files
// and never through a link, no input runs for ever or eats memory out of proportion to its
// size, and nothing in one reaches the terminal raw.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>
#include "support/slurp.h"

namespace fs = std::filesystem;

namespace {

fs::path build_dir() {
    if (const char* bin = std::getenv("PENDULIX_BINARY_DIR"); bin && *bin) return bin;
    return fs::read_symlink("/proc/self/exe").parent_path().parent_path();
}
fs::path game() { return build_dir() / "run" / "pendulix"; }

void put(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

struct Outcome {
    int status;
    std::string err;
};

// AddressSanitizer reserves terabytes of address space, so its builds run without the limit
// (the refusals are still checked; the bound itself in every other build).
#ifdef __SANITIZE_ADDRESS__
constexpr bool kAddressLimit = false;
#else
constexpr bool kAddressLimit = true;
#endif

// The program in `dir` with `env` before it, at most 60 s, its address space limited to `kb`
// (0: no limit). Status 124 is the timeout's.
Outcome run(const fs::path& dir, const std::string& env, const fs::path& prog, const std::string& args,
            long kb = 0) {
    const fs::path err = fs::path(testing::TempDir()) / ("replay_trust_err_" + std::to_string(getpid()));
    const std::string limit = kb && kAddressLimit ? "ulimit -v " + std::to_string(kb) + " && " : "";
    const std::string cmd = "cd '" + dir.string() + "' && " + limit +
                            "env -u PENDULIX_DATA -u PENDULIX_HOME " + "-u XDG_DATA_HOME " + env +
                            " timeout 60 '" + prog.string() + "' " + args + " >/dev/null 2>'" + err.string() +
                            "'";
    const int st = std::system(cmd.c_str());
    Outcome r{WIFEXITED(st) ? WEXITSTATUS(st) : -1, slurp(err)};
    fs::remove(err);
    return r;
}

// Every entry under `dir` with its contents (a long one by its hash, a link as its target).
std::string listing(const fs::path& dir) {
    std::vector<std::string> out;
    if (!fs::exists(dir)) return "(none)";
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        std::string line = e.path().lexically_relative(dir).string();
        const std::string body = e.is_regular_file() ? slurp(e.path()) : "";
        if (e.is_symlink()) line += " -> " + fs::read_symlink(e.path()).string();
        else if (e.is_regular_file())
            line += " = " + (body.size() < 64 ? body : std::to_string(std::hash<std::string>()(body)));
        out.push_back(line);
    }
    std::sort(out.begin(), out.end());
    std::string s;
    for (const auto& l : out) s += l + "\n";
    return s;
}

const char* const kDataFiles[] = {"orva.lcr", "pndxttl.crx", "readme.pdx"};

class Trust : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::path(testing::TempDir()) / ("replay_trust_" + std::to_string(getpid()));
        fs::remove_all(root_);
        for (const char* d : {"here", "data", "player", "real", "home", "tmp", "bin"})
            fs::create_directories(root_ / d);
        for (const char* f : kDataFiles) fs::copy_file(build_dir() / "run" / f, root_ / "data" / f);
    }
    void TearDown() override { fs::remove_all(root_); }
    fs::path at(const std::string& rel) const { return root_ / rel; }
    std::string env() const {
        return "HOME='" + at("home").string() + "' TMPDIR='" + at("tmp").string() + "' ";
    }
    fs::path root_;
};

// A recording's header, and file lines for both of the game's player's files ("EVIL").
const std::string kRecorded = "# Pendulix " PENDULIX_VERSION
                              " recording; replay it with: pendulix --replay FILE\n"
                              "time 946684800\nfile pndxhis.dat RVZJTA==\nfile joystick.pdx RVZJTA==\n";

TEST_F(Trust, AReplayTouchesNothingButItsOwnFolderHoweverTheGameIsLaidOut) {
    put(at("r.pdr"), kRecorded + "at 5 quit\n");
    struct Case {
        const char* what;
        std::string env;
        fs::path prog;
        bool plays;  // the game finds its files and ends at the quit
    };
    const Case cases[] = {
        {"PENDULIX_DATA elsewhere",
         "PENDULIX_DATA='" + at("data").string() + "' PENDULIX_HOME='" + at("player").string() + "'", game(),
         true},
        {"data files with the exec bit, the player's folder the default", "", game(), true},
        {"the program copied away from its data", "PENDULIX_HOME='" + at("player").string() + "'",
         at("bin/pendulix"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(at("here"));
        fs::create_directories(at("here"));
        put(at("real/hall"), "REAL HALL");
        if (c.prog == game() && c.env.empty()) {  // all in the current folder, the game's files 0755
            for (const char* f : kDataFiles) {
                fs::copy_file(at("data") / f, at("here") / f);
                fs::permissions(at("here") / f, fs::perms(0755));
            }
            fs::create_symlink(at("real/hall"), at("here/pndxhis.dat"));
        }
        fs::copy_file(game(), at("bin/pendulix"), fs::copy_options::overwrite_existing);
        // The player's hall of fame is a link to a file elsewhere, the stick settings a file.
        fs::remove(at("player/pndxhis.dat"));
        fs::create_symlink(at("real/hall"), at("player/pndxhis.dat"));
        put(at("player/joystick.pdx"), "REAL STICK");
        const std::string before = listing(root_);
        Outcome r = run(at("here"), env() + c.env + " PENDULIX_HOST=headless", c.prog, "--replay ../r.pdr");
        if (c.plays) {
            EXPECT_EQ(r.status, 0) << r.err;
        }
        EXPECT_NE(r.status, 124) << "the replay ended";
        EXPECT_EQ(listing(root_), before) << r.err;
        EXPECT_EQ(slurp(at("real/hall")), "REAL HALL");
    }
}

TEST_F(Trust, AScriptWritesOnlyThePlayersFilesAndNeverThroughALink) {
    for (const char* f : kDataFiles) fs::copy_file(at("data") / f, at("here") / f);  // a game's folder
    put(at("here/build.sh"), "#!/bin/sh\necho built\n");
    fs::permissions(at("here/build.sh"), fs::perms(0755));
    put(at("real/hall"), "REAL HALL");
    fs::create_symlink(at("real/hall"), at("here/pndxhis.dat"));

    put(at("s1.txt"), "file build.sh RVZJTA==\nat 5 quit\n");
    Outcome r = run(at("here"), env() + "PENDULIX_HOST=headless PENDULIX_SCRIPT=../s1.txt", game(), "");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("build.sh is not one of the player's files"), std::string::npos) << r.err;
    EXPECT_EQ(slurp(at("here/build.sh")), "#!/bin/sh\necho built\n");
    EXPECT_EQ(fs::status(at("here/build.sh")).permissions(), fs::perms(0755));

    // A recording given as a script plays in a folder of its own: the link stays as it was.
    put(at("s2.txt"), kRecorded + "at 5 quit\n");
    r = run(at("here"), env() + "PENDULIX_HOST=headless PENDULIX_SCRIPT=../s2.txt", game(), "");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(at("here/pndxhis.dat")));
    EXPECT_FALSE(fs::exists(at("here/joystick.pdx")));

    // A plain script's file takes the name's place: the link is replaced, its target kept.
    put(at("s3.txt"), "file pndxhis.dat RVZJTA==\nat 5 quit\n");
    r = run(at("here"), env() + "PENDULIX_HOST=headless PENDULIX_SCRIPT=../s3.txt", game(), "");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(slurp(at("real/hall")), "REAL HALL");
    EXPECT_FALSE(fs::is_symlink(at("here/pndxhis.dat")));
    EXPECT_TRUE(fs::is_empty(at("tmp")));
}

TEST_F(Trust, NoRecordingOrScriptRunsForEverOrWritesAnEndlessExport) {
    for (const char* f : kDataFiles) fs::copy_file(at("data") / f, at("here") / f);
    struct Case {
        const char* text;
        const char* args;  // "" runs it as PENDULIX_SCRIPT
        int status;
        const char* why;
    };
    const Case cases[] = {
        {"at 1099511627776 quit\n", "--replay ../in.pdr --headless", 2, "at most 1573040"},
        {"at 1099511627776 quit\n", "", 2, "at most 1573040"},
        {"at 1573041 snap\n", "", 2, "at most 1573040"},
        {"at 1573040 quit\n", "--replay ../in.pdr --headless", 0, ""},  // a day: over in seconds
        {"at 1000000 quit\n", "--replay ../in.pdr --gif out.gif", 2,
         "the replay runs 1000000 ticks; an export takes at most 65543 (an hour), so nothing was written"},
        {"at 70000 key down Enter\nat 70001 quit\n", "--replay ../in.pdr --gif out.gif --wav out.wav", 2,
         "the replay runs 70001 ticks; an export takes at most 65543"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + c.args);
        put(at("in.pdr"), c.text);
        Outcome r =
            run(at("here"), env() + "PENDULIX_HOST=headless PENDULIX_SCRIPT=../in.pdr", game(), c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.why), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(at("here/out.gif")) || fs::exists(at("here/out.wav")));
        EXPECT_TRUE(fs::is_empty(at("tmp"))) << "the replay's folder is gone";
    }
}

// The address space of a run stays within a few times its script's size: 64 MB for the program
// itself, and four times the file. A tick that would hand the keyboard more than a keyboard could
// send is refused; the same input spread over ticks is played to the end.
TEST_F(Trust, HugeLinesAndMillionsOfLinesTakeMemoryInProportion) {
    struct Case {
        const char* what;
        std::string body;
        int status;
    };
    std::string keys;
    for (int i = 0; i < 3000000; i++) keys += "at " + std::to_string(2 + i / 1000) + " key down 1e\n";
    std::string bytes = "at 2 bytes";
    for (int i = 0; i < (20 << 20); i++) bytes += " 1e";
    std::string typed, spread_bytes;
    for (int t = 2; t < 4002; t++)
        typed += "at " + std::to_string(t) + " type " + std::string(1000, 'A') + "\n";
    std::string line;
    for (int i = 0; i < 1365; i++) line += " 1e 9e 2a";
    for (int t = 2; t < 5002; t++) spread_bytes += "at " + std::to_string(t) + " bytes" + line + "\n";
    const Case cases[] = {
        {"a 20 MB type line", "at 2 type " + std::string(20 << 20, 'a') + "\nat 3 quit\n", 2},
        {"a 60 MB bytes line", bytes + "\nat 3 quit\n", 2},
        {"3 million key lines", "at 1 quit\n" + keys, 0},
        {"4 MB of capitals typed, a line a tick", typed + "at 4002 quit\n", 0},
        {"60 MB of bytes, a line a tick", spread_bytes + "at 5002 quit\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put(at("big.txt"), c.body);
        const long kb = (64 << 10) + long(4 * fs::file_size(at("big.txt")) / 1024);
        Outcome r =
            run(at("here"), env() + "PENDULIX_HOST=headless PENDULIX_SCRIPT=../big.txt", game(), "", kb);
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.status == 2) {
            EXPECT_NE(r.err.find("keyboard bytes at one tick"), std::string::npos) << r.err;
        }
    }
}

TEST_F(Trust, ControlBytesReachTheTerminalEscaped) {
    for (const char* f : kDataFiles) fs::copy_file(at("data") / f, at("here") / f);
    put(at("e.pdr"), "# Pendulix \x1b]0;owned\x07 recording\nat 1 key down \x1b[2J\n");
    Outcome r = run(at("here"), env() + "PENDULIX_HOST=headless", game(), "--replay ../e.pdr");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.find_first_of("\x1b\x07"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("version \\x1b]0;owned\\x07,"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("\"at 1 key down \\x1b[2J\""), std::string::npos) << r.err;
}

TEST_F(Trust, RecordingSaysOnceWhatTheRecordingCarries) {
    for (const char* f : kDataFiles) fs::copy_file(at("data") / f, at("here") / f);
    put(at("q.txt"), "at 5 quit\n");
    Outcome r = run(at("here"), env() + "PENDULIX_HOST=headless PENDULIX_SCRIPT=../q.txt", game(),
                    "--record ../r.pdr");
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string line =
        "the recording carries the player's files as they are now (pndxhis.dat, joystick.pdx)";
    ASSERT_NE(r.err.find(line), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(line, r.err.find(line) + 1), std::string::npos) << "once";
    EXPECT_NE(r.err.find("login name"), std::string::npos) << r.err;
}

// A headless game recorded with the pointer replays with every check holding: the moves and
// the clicks on the exit dialog's No, from a fresh spot and from where the last one left it.
TEST_F(Trust, AHeadlessRecordingWithThePointerReplaysEveryCheck) {
    for (const char* f : kDataFiles) fs::copy_file(at("data") / f, at("here") / f);
    put(at("s.txt"),
        "at 150 key down Esc\nat 151 key up Esc\nat 190 mouse 300 100 0\nat 191 mouse 359 111 1\n"
        "at 192 mouse 359 111 0\nat 240 key down Esc\nat 241 key up Esc\nat 270 mouse 359 111 1\n"
        "at 271 mouse 359 111 0\nat 300 key down Esc\nat 301 key up Esc\nat 340 key down Y\n"
        "at 341 key up Y\nat 380 key down Space\nat 381 key up Space\n");
    Outcome r = run(at("here"), env() + "PENDULIX_HOST=headless PENDULIX_SCRIPT=../s.txt", game(),
                    "--record ../r.pdr");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string rec = slurp(at("r.pdr"));
    ASSERT_NE(rec.find("mouse 359 111 1"), std::string::npos) << rec;
    r = run(at("here"), env(), game(), "--replay ../r.pdr --headless");
    EXPECT_EQ(r.status, 0) << r.err << rec;
    EXPECT_EQ(r.err.find("diverged"), std::string::npos) << r.err;
}

// A write that fails ends the export at once, with one line and status 2, and leaves no part
// of an output behind: an older file of that name stays as it was.
TEST_F(Trust, AFailedExportWriteEndsItAtOnceLeavingNoPartialFile) {
    put(at("in.pdr"), "at 5 key down Enter\nat 6 key up Enter\nat 2000 quit\n");
    const char* const cases[] = {"--gif /dev/full", "--wav /dev/full", "--gif /dev/full --wav /dev/full",
                                 "--gif out.gif --wav /dev/full", "--wav out.wav --gif /dev/full"};
    for (const char* args : cases) {
        SCOPED_TRACE(args);
        put(at("here/out.gif"), "old");
        fs::remove(at("here/out.wav"));
        Outcome r = run(at("here"), env(), game(), std::string("--replay ../in.pdr ") + args);
        EXPECT_EQ(r.status, 2) << r.err;
        const std::string line = "export: cannot write \"/dev/full\": ";
        const size_t at_line = r.err.find(line);
        ASSERT_NE(at_line, std::string::npos) << r.err;
        EXPECT_EQ(r.err.find(line, at_line + 1), std::string::npos) << "once: " << r.err;
        EXPECT_EQ(r.err.find("exported"), std::string::npos) << r.err;
        EXPECT_EQ(listing(at("here")), "out.gif = old\n");
    }
    // And one that can be written is whole, in place of the old file.
    Outcome r = run(at("here"), env(), game(), "--replay ../in.pdr --gif out.gif");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(slurp(at("here/out.gif")).substr(0, 6), "GIF89a");
    EXPECT_EQ(std::distance(fs::directory_iterator(at("here")), fs::directory_iterator()), 1)
        << "no temporary file";
}

}  // namespace
