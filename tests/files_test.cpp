// SPDX-License-Identifier: MIT
// Where the PC's file layer puts a name: everything in a folder that holds the game's files;
// otherwise the game's files from their data folder and the player's files in the player's
// folder, made 0700 at the first write; and the faults around them.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "pc/pc.h"
#include "pc/pc_host.h"
#include "pc/pc_internal.h"
#include "support/harness.h"

namespace fs = std::filesystem;

namespace {

// The files of a program like the game: its logo marks the data folder.
const char* const kData[] = {"orva.lcr", "pndxttl.crx", "readme.pdx", nullptr};
// The printer's output is not listed here, yet it goes to the player's folder as well.
const char* const kPlayer[] = {"pndxhis.dat", "joystick.pdx", nullptr};
// The description the file layer works from. The marker is the file whose presence makes a folder
// the game's; installed_from_bin is taken relative to the program's folder, so exe leads to
// share/pendulix beside it. Both name lists end with a null.
const pc_files kFiles = {.marker = "orva.lcr",
                         .data = kData,
                         .player = kPlayer,
                         .player_folder = "pendulix",
                         .installed_from_bin = "../share/pendulix"};

// The variables that decide where files go. The fixture clears them for each test, so that the
// settings of whoever runs the tests have no influence.
const char* const kVars[] = {"PENDULIX_DATA", "PENDULIX_HOME", "XDG_DATA_HOME", "HOME", "PENDULIX_PRINTER"};

// Gives each test a root of its own with the folders here, exe, inst, data and home, starts it
// inside here, and puts environment and current folder back afterwards.
class Files : public ::testing::Test {
protected:
    void SetUp() override {
        harness_start();
        root_ = harness_dir();
        for (const char* v : kVars) {
            // A variable that was not set gets no entry, so TearDown can tell it from one that was
            // set to an empty text and unset it again.
            if (const char* s = getenv(v)) saved_[v] = s;
            unsetenv(v);
        }
        // Has to be read before the change into here, or TearDown would return to the test's own
        // folder.
        cwd_ = fs::current_path();
        for (const char* d : {"here", "exe", "inst", "data", "home"}) fs::create_directory(root_ + "/" + d);
        fs::current_path(root_ + "/here");
        // The program's own folder and its installed data folder, in the test's root.
        exe_ = root_ + "/exe";
        inst_ = root_ + "/inst";
        files_ = kFiles;
        // These pointers lead into exe_ and inst_, so the strings must not be changed or go away
        // while the description is in use. TearDown takes the description back before the fixture
        // is destroyed.
        files_.program_dir = exe_.c_str();
        files_.installed = inst_.c_str();
        pc_set_files(&files_);
    }
    void TearDown() override {
        // The printer file is closed while the folders and variables it was opened under are still
        // in place.
        pc_prn_close();
        pc_set_files(nullptr);
        pc_host_confine(false);
        fs::current_path(cwd_);
        for (const char* v : kVars) {
            auto it = saved_.find(v);
            if (it == saved_.end()) unsetenv(v);
            else setenv(v, it->second.c_str(), 1);
        }
    }
    std::string at(const std::string& rel) const { return root_ + "/" + rel; }
    static void put(const std::string& path, const std::string& text) {
        // The stream is a temporary, so the file is written out and closed by the end of the
        // statement.
        std::ofstream(path, std::ios::binary) << text;
    }
    // A file that does not exist reads as empty text here; tests that care about the difference
    // also check fs::exists.
    static std::string get(const std::string& path) {
        std::ifstream f(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
    // The host path the file layer picks for a DOS name, without opening anything.
    static std::string host(const char* dosname) {
        char out[4096];
        return pc_host_path(dosname, out, sizeof out) ? out : "(too long)";
    }
    // Reads through the file layer, up to 256 bytes. "(none)" stands for a failed open, so an
    // empty file is not mistaken for a missing one.
    static std::string read_dos(const char* dosname) {
        FILE* f = pc_fopen(dosname, "rb");
        if (!f) return "(none)";
        char b[256];
        size_t n = fread(b, 1, sizeof b, f);
        fclose(f);
        return std::string(b, n);
    }
    // Permission bits alone, without the file type; -1 when the path does not exist.
    static int mode_of(const std::string& path) {
        struct stat st;
        return stat(path.c_str(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    }
    std::string root_, exe_, inst_;
    pc_files files_{};
    fs::path cwd_;
    std::map<std::string, std::string> saved_;
};

TEST_F(Files, AFolderWithTheGamesFilesKeepsEveryNameInIt) {
    put("ORVA.LCR", "logo");  // found in any case, as DOS finds it
    // The data folder is filled as a decoy: the marker in the current folder has to win although
    // PENDULIX_DATA points here.
    put(at("data/orva.lcr"), "other logo");
    put(at("data/readme.pdx"), "other help");
    setenv("PENDULIX_DATA", at("data").c_str(), 1);
    setenv("PENDULIX_HOME", at("home/p").c_str(), 1);
    EXPECT_EQ(read_dos("orva.lcr"), "logo");
    EXPECT_EQ(read_dos("readme.pdx"), "(none)") << "never from the data folder";
    // The names come back unchanged, so they stay relative to the current folder, whether or not
    // the description lists them.
    for (const char* n : {"pndxhis.dat", "JOYSTICK.PDX", "debug.out"}) EXPECT_EQ(host(n), n);
    ASSERT_EQ(pc_replace_file("pndxhis.dat", "table", 5), 0);
    EXPECT_EQ(get("pndxhis.dat"), "table");
    pc_prn_write("x", 1);
    pc_prn_close();
    EXPECT_EQ(get("printer.out"), "x");
    EXPECT_FALSE(fs::exists(at("home/p"))) << "the player's folder is not made";
}

// The program's folder here is <root>/exe, so the data folder beside it is <root>/share/pendulix.
TEST_F(Files, TheGamesFilesComeFromTheDataVariableTheProgramsFolderOrTheInstalledFolder) {
    struct Case {
        bool env;
        // Folder names separated by spaces, looked up with strstr. This works because none of the
        // four names is part of another.
        const char* filled;  // the folders that hold the game's files
        const char* from;    // where they are read, or null for nowhere
    } cases[] = {
        {true, "data exe inst", "data"},
        {true, "exe inst", nullptr},  // the variable names the one folder, even a wrong one
        {false, "exe share/pendulix inst", "exe"},
        {false, "share/pendulix inst", "share/pendulix"},  // an install moved as a whole
        {false, "inst", "inst"},
        {false, "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("PENDULIX_DATA ") + (c.env ? "set" : "unset") + ", filled: " + c.filled);
        for (const char* d : {"data", "exe", "share/pendulix", "inst"}) {
            // The folders are emptied and made again for each row, so they all exist and differ
            // just in whether they hold the files.
            fs::remove_all(at(d));
            fs::create_directories(at(d));
            if (!strstr(c.filled, d)) continue;
            put(at(std::string(d) + "/orva.lcr"), std::string("logo of ") + d);
            // Stored in mixed case and read in lower case, so finding it takes a search that
            // ignores case.
            put(at(std::string(d) + "/PndxTtl.CRX"), std::string("title of ") + d);
        }
        if (c.env) setenv("PENDULIX_DATA", at("data").c_str(), 1);
        else unsetenv("PENDULIX_DATA");
        // The first match in the search order wins: PENDULIX_DATA alone if it is set, otherwise
        // the program's folder, the folder beside it, and the installed folder. The current folder
        // comes before them but holds no game files here.
        EXPECT_EQ(read_dos("orva.lcr"), c.from ? std::string("logo of ") + c.from : "(none)");
        EXPECT_EQ(read_dos("pndxttl.crx"), c.from ? std::string("title of ") + c.from : "(none)");
    }
    // A name the data folder lacks, and any name written, stay in the current folder.
    put(at("inst/readme.pdx"), "help");
    put("notes.txt", "mine");
    EXPECT_EQ(read_dos("notes.txt"), "mine");
    // The last row left inst without the marker, and the file is still found there: the installed
    // folder is the last resort and needs no marker.
    EXPECT_EQ(read_dos("readme.pdx"), "help");
    // Opening for writing makes a new file in the current folder, even though reading the same
    // name has just led to inst.
    FILE* f = pc_fopen("readme.pdx", "wb");
    ASSERT_NE(f, nullptr);
    fclose(f);
    EXPECT_TRUE(fs::exists("readme.pdx"));
    EXPECT_EQ(get(at("inst/readme.pdx")), "help") << "the data folder is never written";
}

TEST_F(Files, ThePlayersFilesLiveInThePlayersFolderMadeAtTheFirstWrite) {
    struct Case {
        // Values are paths under the test's root, except "relative", which is passed on as it
        // stands. A relative XDG_DATA_HOME is ignored, and the search goes on to HOME.
        std::map<std::string, std::string> env;
        const char* folder;  // under the test's root
        // Checked for mode 0700 too, since the write may have to make several levels: with just
        // HOME set, .local is the first of three.
        const char* made;    // the first folder the write makes
    } cases[] = {
        {{{"PENDULIX_HOME", "home/mine"}, {"XDG_DATA_HOME", "home/xdg"}}, "home/mine", "home/mine"},
        {{{"XDG_DATA_HOME", "home/xdg"}, {"HOME", "home"}}, "home/xdg/pendulix", "home/xdg"},
        {{{"XDG_DATA_HOME", "relative"}, {"HOME", "home"}}, "home/.local/share/pendulix", "home/.local"},
        {{{"HOME", "home"}}, "home/.local/share/pendulix", "home/.local"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        // Starting from an empty home makes each row create its folders afresh.
        fs::remove_all(at("home"));
        fs::create_directory(at("home"));
        for (const char* v : kVars) unsetenv(v);
        for (const auto& [k, v] : c.env) setenv(k.c_str(), v == "relative" ? v.c_str() : at(v).c_str(), 1);
        const std::string dir = at(c.folder);

        EXPECT_EQ(read_dos("pndxhis.dat"), "(none)");
        EXPECT_FALSE(fs::exists(dir)) << "reading makes nothing";
        ASSERT_EQ(pc_replace_file("PNDXHIS.DAT", "table", 5), 0);
        // The new file keeps the case the program wrote it in.
        EXPECT_EQ(get(dir + "/PNDXHIS.DAT"), "table");
        EXPECT_EQ(mode_of(dir), 0700);
        EXPECT_EQ(mode_of(at(c.made)), 0700);
        EXPECT_EQ(read_dos("pndxhis.dat"), "table") << "read back in any case";
        // A plain open for writing has to work for the player's files too, not just
        // pc_replace_file.
        FILE* f = pc_fopen("joystick.pdx", "wt");
        ASSERT_NE(f, nullptr);
        fclose(f);
        EXPECT_TRUE(fs::exists(dir + "/joystick.pdx"));
        pc_prn_write("x", 1);
        pc_prn_close();
        EXPECT_EQ(get(dir + "/printer.out"), "x");
        // Asked for in lower case, the path names the file that is there, in its upper case.
        EXPECT_EQ(host("pndxhis.dat"), dir + "/PNDXHIS.DAT");
        EXPECT_FALSE(fs::exists("PNDXHIS.DAT") || fs::exists("printer.out"))
            << "nothing in the current folder";
    }
}

// The file layer knows only what the program described: without a description no name is
// the player's and no folder holds data; a confined run (a replay) keeps every name in the
// current folder, whatever the description says, and a script's file made there replaces a
// link instead of writing through it.
TEST_F(Files, WithoutADescriptionOrConfinedEveryNameIsInTheCurrentFolder) {
    setenv("HOME", at("home").c_str(), 1);
    setenv("PENDULIX_DATA", at("data").c_str(), 1);
    put(at("data/orva.lcr"), "logo");
    put(at("data/pndxttl.crx"), "title");
    // Two ways to the same result: no description at all, or the full description with the run
    // confined.
    for (bool confine : {false, true}) {
        SCOPED_TRACE(confine ? "confined" : "no description");
        pc_set_files(confine ? &files_ : nullptr);
        pc_host_confine(confine);
        ASSERT_EQ(pc_replace_file("pndxhis.dat", "table", 5), 0);
        EXPECT_EQ(get("pndxhis.dat"), "table");
        // Without a description the variable still leads to the data folder. Confinement shuts
        // that off as well, so the same name is not found.
        EXPECT_EQ(read_dos("pndxttl.crx"), confine ? "(none)" : "title")
            << "no description: PENDULIX_DATA still read";
        pc_prn_write("x", 1);
        pc_prn_close();
        EXPECT_EQ(get("printer.out"), "x");
        EXPECT_FALSE(fs::exists(at("home/.local"))) << "the player's folder is never made";
        // Both files are removed so that the second pass has to write them itself.
        fs::remove("pndxhis.dat");
        fs::remove("printer.out");
    }
    put(at("data/hall"), "REAL");
    // The last pass left the run confined, so this link is in the folder a replay would write to.
    // Writing through it would overwrite REAL.
    fs::create_symlink(at("data/hall"), "pndxhis.dat");
    ASSERT_EQ(pc_host_create_file("pndxhis.dat", "new", 3), 0);
    EXPECT_EQ(get(at("data/hall")), "REAL");
    EXPECT_FALSE(fs::is_symlink("pndxhis.dat"));
    EXPECT_EQ(get("pndxhis.dat"), "new");
    // One entry means the link's replacement is there and nothing else, such as a half-written
    // copy under another name.
    EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1)
        << "no temporary file left";
    pc_host_confine(false);
}

TEST_F(Files, ADataFolderHoldingAHallOfFameIsNeitherReadNorWritten) {
    setenv("PENDULIX_DATA", at("data").c_str(), 1);
    setenv("HOME", at("home").c_str(), 1);
    put(at("data/orva.lcr"), "logo");
    // A player's file in a data folder is a leftover the game must not pick up: reading finds
    // nothing, and the write goes to the folder under HOME.
    put(at("data/pndxhis.dat"), "old");
    EXPECT_EQ(read_dos("pndxhis.dat"), "(none)");
    ASSERT_EQ(pc_replace_file("pndxhis.dat", "new", 3), 0);
    EXPECT_EQ(get(at("data/pndxhis.dat")), "old");
    EXPECT_EQ(get(at("home/.local/share/pendulix/pndxhis.dat")), "new");
}

TEST_F(Files, APlayersFolderThatCannotBeMadeFailsTheWriteAndNothingElse) {
    // The first path has a home that does not exist; the second goes through /dev/null, which is
    // not a folder, so nothing can be made below it.
    for (const char* bad : {"HOME=/nonexistent-pendulix-home", "PENDULIX_HOME=/dev/null/pendulix"}) {
        SCOPED_TRACE(bad);
        for (const char* v : kVars) unsetenv(v);
        // putenv keeps the pointer instead of copying the text. The strings are literals and live
        // as long as the program, so the entry stays valid.
        putenv(const_cast<char*>(bad));
        EXPECT_EQ(pc_replace_file("pndxhis.dat", "x", 1), -1);
        EXPECT_EQ(pc_fopen("joystick.pdx", "w"), nullptr);
        // A folder that cannot be made counts as an absent file when reading and does not raise an
        // error of its own.
        EXPECT_EQ(read_dos("pndxhis.dat"), "(none)");
        testing::internal::CaptureStderr();
        pc_prn_write("x", 1);  // dropped, with one line
        pc_prn_close();
        EXPECT_NE(testing::internal::GetCapturedStderr().find("printer"), std::string::npos);
        pcl_dos_reset();
    }
    EXPECT_FALSE(fs::exists("/nonexistent-pendulix-home")) << "a home folder is never made";
    EXPECT_TRUE(fs::is_empty(".")) << "nothing lands in the current folder instead";
}

TEST_F(Files, GameFilesFoundNowhereGiveOneLineNamingTheFoldersSearched) {
    struct Case {
        bool env;
        // Each entry is a path under the root followed by its label in the message. The current
        // folder is named in both cases because it is searched first.
        std::vector<std::string> named;
    } cases[] = {
        {true, {"here (the current folder)", "data (PENDULIX_DATA)"}},
        {false,
         {"here (the current folder)", "exe (the program's folder)",
          "share/pendulix (the data folder beside the program)", "inst (the installed data folder)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.env);
        if (c.env) setenv("PENDULIX_DATA", at("data").c_str(), 1);
        else unsetenv("PENDULIX_DATA");
        pcl_dos_reset();
        testing::internal::CaptureStderr();
        EXPECT_EQ(read_dos("orva.lcr"), "(none)");
        EXPECT_NE(pc_access("orva.lcr"), 0);
        std::string err = testing::internal::GetCapturedStderr();
        // Both failed lookups, the open and the access check, fall under this one line, so the
        // second must stay quiet.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        // rfind with start 0 tests for a prefix.
        EXPECT_EQ(err.rfind("pendulix: ", 0), 0u) << err;
        for (const std::string& n : c.named)
            EXPECT_NE(err.find(at(n)), std::string::npos) << n << " in " << err;
        if (c.env) {
            EXPECT_EQ(err.find(at("exe")), std::string::npos) << "the variable is the only data folder";
        }
    }
}

}  // namespace
