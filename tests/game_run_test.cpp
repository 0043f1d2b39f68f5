// The real program on the headless host: a scripted game with moves, Ctrl and a crash gives
// the same snapshots and speaker log on every run.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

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
        if (std::sscanf(line.c_str(), "at %d %199[^\n]", &t, rest) == 2) line = "at " + std::to_string(t + kLogoTicks) + " " + rest;
        out += line + "\n";
    }
    return out;
}

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The program: <build>/run/pendulix, the build folder from PENDULIX_BINARY_DIR or else the
// one this test program sits in (<build>/tests).
fs::path pendulix_path() {
    if (const char* bin = std::getenv("PENDULIX_BINARY_DIR"); bin && *bin)
        return fs::path(bin) / "run" / "pendulix";
    return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "run" / "pendulix";
}

// Runs the program in a fresh folder; returns its exit status.
int run_pendulix(const fs::path& dir) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "script.txt") << after_logo(kScript);
    // the start-up logo and the title picture, as the build puts them beside the program
    for (const char* art : {"orva.lcr", "pndxttl.crx"})
        fs::copy_file(pendulix_path().parent_path() / art, dir / art, fs::copy_options::overwrite_existing);
    std::string cmd = "cd '" + dir.string() + "' && env -u ZEBSOUND PENDULIX_HOST=headless " +
                      "PENDULIX_SCRIPT=script.txt PENDULIX_SNAPDIR=. PENDULIX_SOUNDLOG=sound.log '" +
                      pendulix_path().string() + "' >stdout.txt 2>stderr.txt";
    int st = std::system(cmd.c_str());
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

TEST(GameRun, ScriptedGameIsTheSameOnEveryRun) {
    ASSERT_TRUE(fs::exists(pendulix_path())) << pendulix_path();
    fs::path a = fs::path(testing::TempDir()) / "game_run_a";
    fs::path b = fs::path(testing::TempDir()) / "game_run_b";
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
}

}  // namespace
