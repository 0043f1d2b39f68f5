// SPDX-License-Identifier: MIT
// The hall of fame kept by the real program through everything players do to it: many games
// ending at once in one folder, files that cannot be read or are read-only, a folder that
// cannot be written, saves killed half-way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include "support/nobody.h"

#include "hiscore/hisc.h"
#include "support/slurp.h"

namespace fs = std::filesystem;

namespace {

constexpr uid_t kNobody = 65534;    // the player the program runs as when the tests run as root
constexpr int kListingTick = 800;   // the listing after the name entry
constexpr int kNoticeRow = 23 * 8;  // first pixel row of the listing's notice line (text row 24)

fs::path build_dir() { return PENDULIX_TEST_BINARY_DIR; }
bool as_player();
// As root the program runs as nobody, from a copy nobody can reach.
fs::path pendulix() {
    const fs::path run = build_dir() / "run";
    return (as_player() ? run_folder_for_nobody(run) : run) / "pendulix";
}

// A player's first game (title, a game, the name entry, the listing, the title again) with
// the name given and a snapshot of the listing.
std::string game_script(const std::string& name) {
    std::ifstream in(fs::path(PENDULIX_TEST_SOURCE_DIR) / "tests" / "scripts" / "first_game.txt");
    std::string out;
    for (std::string line; std::getline(in, line);) {
        if (line.find(" snap ") != std::string::npos) continue;
        if (line.find(" type Tester") != std::string::npos)
            line = line.substr(0, line.find(" type ")) + " type " + name;
        if (line.rfind("at 820 ", 0) == 0 && out.find("snap hof") == std::string::npos)
            out += "at " + std::to_string(kListingTick) + " snap hof\n";
        out += line + "\n";
    }
    return out;
}

// Root is not stopped by file modes: then the program runs as nobody, in folders of its own.
bool as_player() { return getuid() == 0; }
void give_to_player(const fs::path& p) {
    if (!as_player()) return;
    if (lchown(p.c_str(), kNobody, kNobody) != 0) ADD_FAILURE() << "cannot give " << p << " away";
    if (fs::is_directory(fs::symlink_status(p)))
        for (const auto& e : fs::recursive_directory_iterator(p))
            (void)lchown(e.path().c_str(), kNobody, kNobody);
}

struct Run {
    fs::path dir;                            // the current folder
    std::map<std::string, std::string> env;  // added to the environment
    std::string tag = "";                    // names its script and outputs: script<tag>.txt ...
};

// Starts the program on the headless host; returns its process id.
pid_t start(const Run& r) {
    const std::string script = (r.dir / ("script" + r.tag + ".txt")).string();
    const std::string out = (r.dir / ("out" + r.tag + ".txt")).string();
    const std::string err = (r.dir / ("err" + r.tag + ".txt")).string();
    const std::string program = pendulix().string();  // made before the child gives up root
    pid_t pid = fork();
    if (pid != 0) return pid;
    int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0 || chdir(r.dir.c_str()) != 0) _exit(120);
    unsetenv("ZEBSOUND");
    setenv("PENDULIX_HOST", "headless", 1);
    setenv("PENDULIX_SCRIPT", script.c_str(), 1);
    setenv("PENDULIX_SNAPDIR", r.dir.c_str(), 1);
    for (const auto& [k, v] : r.env) setenv(k.c_str(), v.c_str(), 1);
    if (as_player() && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0))
        _exit(121);
    execl(program.c_str(), "pendulix", static_cast<char*>(nullptr));
    _exit(122);
}

int wait_for(pid_t pid) {
    int st = 0;
    while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {}
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// One game to its end: the exit status.
int play(const Run& r, const std::string& name = "Tester") {
    std::ofstream(r.dir / ("script" + r.tag + ".txt")) << game_script(name);
    give_to_player(r.dir / ("script" + r.tag + ".txt"));
    return wait_for(start(r));
}

// The folders the tests made, removed at the end when every test passed (kept to look at
// otherwise).
std::set<fs::path> made;
class Cleanup : public testing::Environment {
    void TearDown() override {
        if (!testing::UnitTest::GetInstance()->Passed()) return;
        for (const fs::path& dir : made) {
            std::error_code ec;
            for (const auto& e : fs::recursive_directory_iterator(dir, ec))
                if (e.is_directory(ec))
                    fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
            fs::remove_all(dir, ec);
        }
    }
};
[[maybe_unused]] testing::Environment* const cleanup = testing::AddGlobalTestEnvironment(new Cleanup);

// A fresh folder: with the game's art (the folder the game runs in), or empty.
fs::path folder(const std::string& name, bool art) {
    fs::path dir = fs::path(testing::TempDir()) / ("hisc_share_" + name + "." + std::to_string(getpid()));
    made.insert(dir);
    fs::remove_all(dir);
    fs::create_directories(dir);
    if (art)
        for (const char* f : {"orva.lcr", "pndxttl.crx"})
            fs::copy_file(pendulix().parent_path() / f, dir / f);
    give_to_player(dir);
    return dir;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

struct Table {
    hisc_fileinfo info;
    std::vector<hisc_entry> entries = std::vector<hisc_entry>(HISC_ENTRIES);
};
Table table_of(const std::string& file) {
    Table t;
    t.info = hisc_parse(reinterpret_cast<const uint8_t*>(file.data()), file.size(), t.entries.data(), 0);
    return t;
}

// The listing's pixels (mode 13h) from a snapshot.
std::string listing(const fs::path& dir) {
    char name[48];
    snprintf(name, sizeof name, "snap-%06d-hof.bin", kListingTick);
    std::string bin = slurp(dir / name);
    EXPECT_EQ(bin.size(), 64000u + 768u) << dir / name;
    return bin.substr(0, std::min<size_t>(bin.size(), 64000));
}

// The listing of a save that failed is the listing of one that went well (the player's entry
// among them) but for its notice line, in white on red.
void expect_listing_with_notice(const std::string& failed, const std::string& saved) {
    ASSERT_EQ(failed.size(), 64000u);
    ASSERT_EQ(saved.size(), 64000u);
    EXPECT_EQ(failed.substr(0, 320 * kNoticeRow), saved.substr(0, 320 * kNoticeRow))
        << "the rows above the notice";
    const std::string row = failed.substr(320 * kNoticeRow, 320 * 8);
    EXPECT_NE(row, saved.substr(320 * kNoticeRow, 320 * 8));
    EXPECT_NE(row.find('\x04'), std::string::npos) << "the notice's red";
    EXPECT_NE(row.find('\x0f'), std::string::npos) << "the notice's white";
    EXPECT_EQ(failed.substr(320 * (kNoticeRow + 8)), saved.substr(320 * (kNoticeRow + 8)));
}

// The listing of a game saved as usual, to compare with.
std::string reference_listing() {
    static std::string ref;
    if (ref.empty()) {
        fs::path dir = folder("reference", true);
        EXPECT_EQ(play({dir, {}}), 0) << slurp(dir / "err.txt");
        EXPECT_EQ(slurp(dir / "err.txt"), "");
        ref = listing(dir);
    }
    return ref;
}

// The names in a folder that are not the game's art, its script and outputs or snapshots.
std::set<std::string> leftovers(const fs::path& dir) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string n = e.path().filename().string();
        if (n == "orva.lcr" || n == "pndxttl.crx" || n.rfind("snap-", 0) == 0 || n.rfind("script", 0) == 0 ||
            n.rfind("out", 0) == 0 || n.rfind("err", 0) == 0)
            continue;
        out.insert(n);
    }
    return out;
}

}  // namespace

TEST(HiscShare, TwentyFourGamesEndingAtOnceKeepEveryScoreAndPlay) {
    fs::path dir = folder("24", true);
    std::vector<pid_t> games;
    for (int i = 1; i <= 24; i++) {
        char name[8];
        snprintf(name, sizeof name, "P%02d", i);
        std::ofstream(dir / ("script" + std::string(name) + ".txt")) << game_script(name);
        give_to_player(dir / ("script" + std::string(name) + ".txt"));
    }
    for (int i = 1; i <= 24; i++) {
        char name[8];
        snprintf(name, sizeof name, "P%02d", i);
        games.push_back(start({dir, {}, name}));
    }
    for (size_t i = 0; i < games.size(); i++) {
        char name[8];
        snprintf(name, sizeof name, "P%02d", int(i + 1));
        EXPECT_EQ(wait_for(games[i]), 0) << name;
        EXPECT_EQ(slurp(dir / ("err" + std::string(name) + ".txt")), "") << name;
    }
    Table t = table_of(slurp(dir / "pndxhis.dat"));
    ASSERT_EQ(t.info.format, 3);
    EXPECT_TRUE(t.info.plays_ok);
    EXPECT_EQ(t.info.plays, 24) << "every game counted";
    std::multiset<std::string> names;
    for (const hisc_entry& e : t.entries) names.insert(std::string(e.name, strnlen(e.name, sizeof e.name)));
    for (int i = 1; i <= 24; i++) {
        char name[8];
        snprintf(name, sizeof name, "P%02d", i);
        EXPECT_EQ(names.count(name), 1u) << name << " is in the hall of fame once";
    }
    for (int i = 1; i < HISC_ENTRIES; i++) EXPECT_GE(t.entries[i - 1].score, t.entries[i].score) << "sorted";
    EXPECT_EQ(leftovers(dir), (std::set<std::string>{"pndxhis.dat", "joystick.pdx", ".pndxhis.dat.lock",
                                                     ".joystick.pdx.lock"}));
}

TEST(HiscShare, TablesThatCannotBeReadOrAreReadOnlyAreKeptByteForByte) {
    const std::string ref = reference_listing();
    struct Case {
        const char* what;
        fs::perms mode;
        const char* line;  // the one line on standard error
    };
    const Case cases[] = {
        {"unreadable", fs::perms(0),
         "pendulix: \"pndxhis.dat\" cannot be read: Permission denied; it is kept as it is and no game is "
         "saved in it"},
        {"read-only", fs::perms(0444),
         "was not saved: the file is read-only (Permission denied); the old file is kept"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::path dir = folder(c.what, true);
        // A table of someone's years of games: the program's own format, 100 entries, 9 plays.
        std::vector<hisc_entry> t(HISC_ENTRIES);
        for (int i = 0; i < HISC_ENTRIES; i++) {
            t[size_t(i)].score = 5000 - 50 * i;  // the game's 2,309 ranks 54th
            t[size_t(i)].wave = uint16_t(1 + i % 7);
            snprintf(t[size_t(i)].name, sizeof t[0].name, "Old %d", i);
        }
        std::string image(HISC_FILESIZE, '\0');
        hisc_image(t.data(), 9, reinterpret_cast<uint8_t*>(image.data()));
        std::ofstream(dir / "pndxhis.dat", std::ios::binary) << image;
        give_to_player(dir / "pndxhis.dat");
        fs::permissions(dir / "pndxhis.dat", c.mode);

        ASSERT_EQ(play({dir, {}}), 0) << slurp(dir / "err.txt");
        const std::vector<std::string> err = lines(slurp(dir / "err.txt"));
        ASSERT_EQ(err.size(), 1u) << slurp(dir / "err.txt");
        EXPECT_NE(err[0].find(c.line), std::string::npos) << err[0];
        fs::permissions(dir / "pndxhis.dat", fs::perms(0600));
        EXPECT_EQ(slurp(dir / "pndxhis.dat"), image) << "kept byte for byte";
        fs::permissions(dir / "pndxhis.dat", c.mode);
        EXPECT_EQ(fs::status(dir / "pndxhis.dat").permissions() & fs::perms::mask, c.mode);
        // The listing is not the reference's (other entries), but it carries the notice.
        const std::string shown = listing(dir);
        ASSERT_EQ(shown.size(), 64000u);
        const std::string row = shown.substr(320 * kNoticeRow, 320 * 8);
        EXPECT_NE(row.find('\x04'), std::string::npos) << "the notice's red";
        EXPECT_EQ(ref.substr(320 * kNoticeRow, 320 * 8).find('\x04'), std::string::npos);
        fs::permissions(dir / "pndxhis.dat", fs::perms(0600));
    }
}

TEST(HiscShare, AReadOnlyFolderShowsTheEntryAndTheNoticeAndSaysItOnce) {
    const std::string ref = reference_listing();
    // The player's folder of an installed game, made read-only; the game's art elsewhere.
    fs::path data = folder("ro_data", true);
    fs::path cwd = folder("ro_cwd", false);
    fs::path home = folder("ro_home", false);
    fs::permissions(home, fs::perms(0555));
    ASSERT_EQ(play({cwd, {{"PENDULIX_DATA", data.string()}, {"PENDULIX_HOME", home.string()}}}), 0)
        << slurp(cwd / "err.txt");
    const std::string err = slurp(cwd / "err.txt");
    EXPECT_EQ(err, "pendulix: the folder \"" + fs::canonical(home).string() +
                       "\" cannot be written: Permission denied; nothing is saved there\n");
    EXPECT_TRUE(fs::is_empty(home));
    expect_listing_with_notice(listing(cwd), ref);
    fs::permissions(home, fs::perms(0755));
}

TEST(HiscShare, APlayerFolderThatCannotBeMadeIsSaidOnceWithTheTrueReason) {
    struct Case {
        const char* what;
        bool needs_player;  // file modes must bite
        const char* reason;
    };
    const Case cases[] = {
        {"a file on the way", false, "Not a directory"},
        {"a read-only parent", true, "Permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::path data = folder("mk_data", true);
        fs::path cwd = folder("mk_cwd", false);
        fs::path parent = cwd / "parent";
        if (c.needs_player) {
            fs::create_directory(parent);
            give_to_player(parent);
            fs::permissions(parent, fs::perms(0555));
        } else {
            std::ofstream(parent) << "x";
        }
        const fs::path home = parent / "pendulix";
        ASSERT_EQ(play({cwd, {{"PENDULIX_DATA", data.string()}, {"PENDULIX_HOME", home.string()}}}), 0)
            << slurp(cwd / "err.txt");
        EXPECT_EQ(slurp(cwd / "err.txt"), "pendulix: the player's folder \"" + home.string() +
                                              "\" cannot be made: " + c.reason +
                                              "; nothing is saved this session\n");
        expect_listing_with_notice(listing(cwd), reference_listing());
        if (c.needs_player) fs::permissions(parent, fs::perms(0755));
    }
}

TEST(HiscShare, SavesKilledHalfWayLeaveNoTemporaryFileAfterTheNextGame) {
    fs::path dir = folder("kills", true);
    std::ofstream(dir / "script.txt") << game_script("Killed");
    give_to_player(dir / "script.txt");
    // What a save killed long ago left, and what does not belong to the saves.
    for (const char* f : {".pndxhis.dat.a1B2c3", ".joystick.pdx.ZZZZZZ", "notes.txt", ".pndxhis.dat.keep"})
        std::ofstream(dir / f) << "x";
    give_to_player(dir);
    std::mt19937 rng(20270102);
    std::uniform_int_distribution<int> delay(0, 25000);
    int killed = 0, caught = 0;  // runs killed; temporary files they left (saves cut short)
    for (int i = 0; i < 300; i++) {
        pid_t pid = start({dir, {}});
        usleep(useconds_t(delay(rng)));
        kill(pid, SIGKILL);
        killed += wait_for(pid) == -1;
        for (const auto& e : fs::directory_iterator(dir)) {
            const std::string n = e.path().filename().string();
            for (const std::string prefix : {".pndxhis.dat.", ".joystick.pdx."})
                caught += n.rfind(prefix, 0) == 0 && n.size() == prefix.size() + 6 &&
                          n != ".pndxhis.dat.a1B2c3" && n != ".joystick.pdx.ZZZZZZ";
        }
    }
    EXPECT_GT(killed, 150) << "most runs were killed before they ended";
    RecordProperty("saves_cut_short_seen", caught);  // as many as the disk makes saves slow
    ASSERT_EQ(play({dir, {}}, "Last"), 0) << slurp(dir / "err.txt");
    EXPECT_EQ(slurp(dir / "err.txt"), "");
    EXPECT_EQ(leftovers(dir),
              (std::set<std::string>{"pndxhis.dat", "joystick.pdx", ".pndxhis.dat.lock", ".joystick.pdx.lock",
                                     "notes.txt", ".pndxhis.dat.keep"}));
    Table t = table_of(slurp(dir / "pndxhis.dat"));
    EXPECT_EQ(t.info.format, 3);
    EXPECT_TRUE(t.info.plays_ok);
}
