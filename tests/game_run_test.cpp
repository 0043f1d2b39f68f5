// SPDX-License-Identifier: MIT
// The real program on the headless host: a scripted game with moves, Ctrl and a crash gives
// the same snapshots and speaker log on every run.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <sys/stat.h>
#include <vector>

#include "hiscore/hisc.h"
#include "support/slurp.h"

namespace fs = std::filesystem;

namespace {

// Title, a game steered to the far left and up under an icicle it does not melt, the crash,
// the game end and the title again.
const char* const kScript =
    "at 5 key down Enter\nat 6 key up Enter\n"
    "at 10 key down Ctrl\nat 10 key down Left\nat 20 key up Left\nat 20 key up Ctrl\n"
    "at 22 key down Up\nat 40 key up Up\n"
    "at 45 key down Right\nat 46 key up Right\nat 48 key down Right\nat 49 key up Right\n"
    "at 60 snap start\nat 200 snap early\nat 380 snap mid\nat 700 snap late\n"
    "at 900 snap end\nat 901 quit\n";

// The start-up logo stays up to 100 ticks and swallows keys: the script starts after it.
constexpr int kLogoTicks = 110;
std::string after_logo(const std::string& script) {
    std::istringstream in(script);
    std::string line, out;
    while (std::getline(in, line)) {
        int t = 0;
        char rest[200] = "";
        if (std::sscanf(line.c_str(), "at %d %199[^\n]", &t, rest) == 2)
            line = "at " + std::to_string(t + kLogoTicks) + " " + rest;
        out += line + "\n";
    }
    return out;
}

// The program: <build>/run/pendulix, the build folder from PENDULIX_BINARY_DIR or else the
// one this test program sits in (<build>/tests).
fs::path pendulix_path() {
    if (const char* bin = std::getenv("PENDULIX_BINARY_DIR"); bin && *bin)
        return fs::path(bin) / "run" / "pendulix";
    return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "run" / "pendulix";
}

// A fresh folder with the script and the art the program needs.
void prepare(const fs::path& dir, const std::string& script = after_logo(kScript)) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "script.txt") << script;
    // the start-up logo and the title picture, as the build puts them beside the program
    for (const char* art : {"orva.lcr", "pndxttl.crx"})
        fs::copy_file(pendulix_path().parent_path() / art, dir / art, fs::copy_options::overwrite_existing);
}

// Runs the program in a prepared folder, `env` added to its environment and `shell` (such as
// a ulimit) run before it; returns its exit status.
int run_in(const fs::path& dir, const std::string& env = "PENDULIX_SOUNDLOG=sound.log",
           const std::string& shell = "") {
    std::string cmd = "cd '" + dir.string() + "' && " + shell + " timeout 20 env -u ZEBSOUND " +
                      "PENDULIX_HOST=headless PENDULIX_SCRIPT=script.txt PENDULIX_SNAPDIR=. " + env + " '" +
                      pendulix_path().string() + "' >stdout.txt 2>stderr.txt";
    int st = std::system(cmd.c_str());
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// Runs the program in a fresh folder; returns its exit status.
int run_pendulix(const fs::path& dir) {
    prepare(dir);
    return run_in(dir);
}

TEST(GameRun, ScriptedGameIsTheSameOnEveryRun) {
    ASSERT_TRUE(fs::exists(pendulix_path())) << pendulix_path();
    // Folders of this process's own: two test runs on one machine must not share them.
    const std::string own = "." + std::to_string(getpid());
    fs::path a = fs::path(testing::TempDir()) / ("game_run_a" + own);
    fs::path b = fs::path(testing::TempDir()) / ("game_run_b" + own);
    ASSERT_EQ(run_pendulix(a), 0) << slurp(a / "stderr.txt");
    ASSERT_EQ(run_pendulix(b), 0) << slurp(b / "stderr.txt");

    int snaps = 0;
    for (const auto& e : fs::directory_iterator(a)) {
        std::string name = e.path().filename().string();
        if (name.rfind("snap-", 0) != 0) continue;
        snaps++;
        EXPECT_EQ(slurp(e.path()), slurp(b / name)) << name;
    }
    EXPECT_EQ(snaps, 10) << "five snapshots, each as PNG and raw";

    std::string log = slurp(a / "sound.log");
    EXPECT_EQ(log, slurp(b / "sound.log"));
    EXPECT_NE(log.find(" tone 380\n"), std::string::npos) << "the first wave's sweep";
    EXPECT_NE(log.find(" click\n"), std::string::npos) << "the crash crackle";

    // The game ended and the title came back: the last snapshot is the title screen, whose
    // prompt is the only text, on a black screen in the game palette.
    char end_name[32];
    std::snprintf(end_name, sizeof end_name, "snap-%06d-end.bin", 900 + kLogoTicks);
    std::string end = slurp(a / end_name);
    ASSERT_EQ(end.size(), 64000u + 768u);
    int lit = 0;
    for (int i = 0; i < 64000; i++) lit += end[i] != 0;
    EXPECT_GT(lit, 0);
    if (!testing::Test::HasFailure()) {  // kept to look at when something failed
        fs::remove_all(a);
        fs::remove_all(b);
    }
}

// ---- the player's files ----------------------------------------------------------------------

// A hall of fame of 100 entries at 1,000 (the game's own default table) and `plays` games.
std::string hall_of_fame(int32_t plays) {
    std::vector<hisc_entry> t(HISC_ENTRIES);
    for (hisc_entry& e : t) {
        e.score = 1000;
        e.wave = 1;
    }
    std::string img(HISC_FILESIZE, '\0');
    hisc_image(t.data(), plays, reinterpret_cast<uint8_t*>(img.data()));
    return img;
}

int32_t plays_in(const std::string& file) {
    std::vector<hisc_entry> t(HISC_ENTRIES);
    hisc_fileinfo info = hisc_parse(reinterpret_cast<const uint8_t*>(file.data()), file.size(), t.data(), 0);
    return info.plays_ok ? info.plays : -1;
}

fs::perms perms_of(const fs::path& p) { return fs::status(p).permissions() & fs::perms::mask; }

// The lines of the program's standard error that hold `what`.
int lines_with(const std::string& err, const std::string& what) {
    std::istringstream in(err);
    int n = 0;
    for (std::string line; std::getline(in, line);) n += line.find(what) != std::string::npos;
    return n;
}

// The game's script without its snapshots (for runs that must write little).
std::string without_snaps() {
    std::istringstream in(after_logo(kScript));
    std::string out;
    for (std::string line; std::getline(in, line);)
        if (line.find(" snap ") == std::string::npos) out += line + "\n";
    return out;
}

TEST(GameRunFiles, LinkedPlayerFilesGainTheGameAndStayLinks) {
    fs::path dir = fs::path(testing::TempDir()) / "game_run_links";
    prepare(dir, without_snaps());
    fs::create_directories(dir / "shared");
    std::ofstream(dir / "shared" / "hof.dat", std::ios::binary) << hall_of_fame(5);
    std::ofstream(dir / "shared" / "joy.pdx", std::ios::binary) << "C0\r\nJ0\r\n";
    fs::permissions(dir / "shared" / "hof.dat", fs::perms(0640));
    fs::permissions(dir / "shared" / "joy.pdx", fs::perms(0604));
    fs::create_symlink("shared/hof.dat", dir / "pndxhis.dat");
    fs::create_symlink(dir / "shared" / "joy.pdx", dir / "joystick.pdx");  // an absolute link

    ASSERT_EQ(run_in(dir, ""), 0) << slurp(dir / "stderr.txt");
    EXPECT_EQ(slurp(dir / "stderr.txt"), "");
    ASSERT_TRUE(fs::is_symlink(dir / "pndxhis.dat"));
    EXPECT_EQ(fs::read_symlink(dir / "pndxhis.dat"), "shared/hof.dat");
    EXPECT_EQ(plays_in(slurp(dir / "shared" / "hof.dat")), 6) << "the game was counted";
    EXPECT_EQ(perms_of(dir / "shared" / "hof.dat"), fs::perms(0640));
    ASSERT_TRUE(fs::is_symlink(dir / "joystick.pdx"));
    EXPECT_EQ(slurp(dir / "shared" / "joy.pdx").rfind("; joystick calib data", 0), 0u);
    EXPECT_EQ(perms_of(dir / "shared" / "joy.pdx"), fs::perms(0604));
    // nothing left behind in either folder but the files' locks
    int files = 0;
    for (const auto& e : fs::directory_iterator(dir / "shared")) files += e.path().extension() != ".lock";
    EXPECT_EQ(files, 2);
}

TEST(GameRunFiles, FailedSavesSayWhichFileAndWhyAndKeepTheOldFile) {
    fs::path dir = fs::path(testing::TempDir()) / "game_run_failed_saves";
    prepare(dir, without_snaps());
    const std::string before = hall_of_fame(5);
    std::ofstream(dir / "pndxhis.dat", std::ios::binary) << before;
    fs::create_symlink("/dev/null", dir / "joystick.pdx");
    // Files of at most 10 blocks: the hall of fame (20,016 bytes) cannot be written.
    ASSERT_EQ(run_in(dir, "", "trap '' XFSZ; ulimit -f 10;"), 0) << slurp(dir / "stderr.txt");
    const std::string err = slurp(dir / "stderr.txt");
    EXPECT_EQ(lines_with(err, "\"pndxhis.dat\" was not saved: File too large; the old file is kept"), 1)
        << err;
    EXPECT_EQ(lines_with(err, "\"joystick.pdx\" cannot be read: not a regular file; it is kept as it is"), 1)
        << err;
    EXPECT_EQ(slurp(dir / "pndxhis.dat"), before);
    EXPECT_EQ(fs::read_symlink(dir / "joystick.pdx"), "/dev/null");
    int files = 0;
    for (const auto& e : fs::directory_iterator(dir))
        files +=
            e.path().filename().string().rfind(".pndxhis.dat.", 0) == 0 && e.path().extension() != ".lock";
    EXPECT_EQ(files, 0);
}

TEST(GameRunFiles, AFifoAsAPlayerFileIsKeptAndAsAPictureAnError) {
    fs::path dir = fs::path(testing::TempDir()) / "game_run_fifo";
    prepare(dir, without_snaps());
    ASSERT_EQ(mkfifo((dir / "pndxhis.dat").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((dir / "joystick.pdx").c_str(), 0600), 0);
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(run_in(dir, ""), 0) << slurp(dir / "stderr.txt");
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
    const std::string err = slurp(dir / "stderr.txt");
    EXPECT_EQ(lines_with(err, "\"pndxhis.dat\" cannot be read: not a regular file"), 1) << err;
    EXPECT_EQ(lines_with(err, "\"joystick.pdx\" cannot be read: not a regular file"), 1) << err;
    EXPECT_EQ(lines_with(err, "pendulix:"), 2) << err;
    EXPECT_TRUE(fs::is_fifo(dir / "pndxhis.dat"));

    // A picture that is a FIFO is a picture that cannot be opened: the program says so.
    prepare(dir, without_snaps());
    fs::remove(dir / "pndxttl.crx");
    ASSERT_EQ(mkfifo((dir / "pndxttl.crx").c_str(), 0600), 0);
    EXPECT_EQ(run_in(dir, ""), 105);
    EXPECT_NE(slurp(dir / "stdout.txt").find("rix_services: can't open file pndxttl.crx"), std::string::npos)
        << slurp(dir / "stdout.txt");
}

TEST(GameRunFiles, LostSpeakerLogOrSnapshotIsStatus2) {
    fs::path dir = fs::path(testing::TempDir()) / "game_run_lost_output";
    prepare(dir);
    EXPECT_EQ(run_in(dir, "PENDULIX_SOUNDLOG=/dev/full"), 2);
    EXPECT_EQ(slurp(dir / "stderr.txt"),
              "pendulix: cannot write the speaker log \"/dev/full\": No space left on device\n");

    prepare(dir);
    char first[40];
    std::snprintf(first, sizeof first, "snap-%06d-start.bin", 60 + kLogoTicks);
    fs::create_symlink("/dev/full", dir / first);
    EXPECT_EQ(run_in(dir, ""), 2);
    EXPECT_EQ(slurp(dir / "stderr.txt"), std::string("pendulix: cannot write the snapshot \"./") + first +
                                             "\": No space left on device\n");
}

}  // namespace
