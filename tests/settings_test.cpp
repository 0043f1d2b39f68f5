// SPDX-License-Identifier: MIT
// The player's settings file on real files: written and read back, broken files told in one
// line and left alone, the folder made, no stray file left by a write, --reset-settings; the
// maps' names both ways; and the volume measured on the speaker's samples.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "host/hid_keys.h"
#include "host/input_map.h"
#include "host/settings.h"
#include "host/speaker.h"
#include "pc/pc.h"
#include "support/slurp.h"

namespace fs = std::filesystem;

namespace {

fs::path fresh(const char* name) {
    const fs::path d = fs::path(testing::TempDir()) / ("settings-" + std::to_string(getpid())) / name;
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
}

void spill(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

HostSettings changed_everywhere() {
    HostSettings s;
    s.win_w = 1000;
    s.win_h = 750;
    s.placed = true;
    s.win_x = -20;
    s.win_y = 35;
    s.fullscreen = true;
    s.scaler = "integer";
    s.volume = 0;
    s.pause_away = false;
    s.pad[PAD_A] = HID_SPACE;
    s.pad[PAD_STICKLEFT] = 0;
    s.keys[HID_A + ('J' - 'A')] = HID_LEFT;
    s.keys[HID_KP_4] = HID_LCTRL;
    return s;
}

TEST(Settings, WrittenAndReadBackInAFolderMadeForThem) {
    const fs::path dir = fresh("roundtrip");
    const std::string path = (dir / "a" / "b" / "settings.ini").string();
    HostSettings got;
    std::string why;
    EXPECT_EQ(settings_read(path, got, why), SettingsRead::missing);
    EXPECT_EQ(got, HostSettings{});
    for (const HostSettings& want : {changed_everywhere(), HostSettings{}}) {
        ASSERT_TRUE(settings_write(path, want, why)) << why;
        got = HostSettings{};
        got.volume = 33;
        ASSERT_EQ(settings_read(path, got, why), SettingsRead::ok) << why;
        EXPECT_EQ(got, want);
    }
    EXPECT_EQ(fs::status(dir / "a").permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // The write went through a file of its own, renamed: nothing else is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "a" / "b"), fs::directory_iterator()), 1);
}

TEST(Settings, AHandWrittenFileNeedsOnlyWhatItChanges) {
    HostSettings s;
    std::string why;
    ASSERT_TRUE(
        settings_parse("; mine\n[sound]\n  volume=45  \n\n[keys]\nj = left\nZ = z\n[pad]\nY = f1\n"
                       "[window]\nposition = centred\nfullscreen = on\n",
                       s, why))
        << why;
    HostSettings want;
    want.volume = 45;
    want.keys[HID_A + ('J' - 'A')] = HID_LEFT;
    want.pad[PAD_Y] = HID_F1;
    want.fullscreen = true;
    EXPECT_EQ(s, want);
}

TEST(Settings, ABrokenFileIsToldInOneLineAndLeftAlone) {
    const struct {
        const char* text;
        const char* why;
    } cases[] = {
        {"[sound]\nvolume = 101\n", "line 2: volume \"101\" is not a number from 0 to 100"},
        {"[sound]\nvolume = loud\n", "line 2: volume \"loud\" is not a number from 0 to 100"},
        {"volume = 5\n", "line 1: \"volume = 5\" comes before any [section]"},
        {"[colours]\n", "line 1: no section [colours]"},
        {"[window]\nsize = 640\n", "line 2: size \"640\" is not auto or WIDTHxHEIGHT"},
        {"[window]\n\nscaler = smooth\n", "line 3: scaler \"smooth\" is not sharp, nearest or integer"},
        {"[window]\nfullscreen = maybe\n", "line 2: fullscreen \"maybe\" is not yes or no"},
        {"[window]\nzoom = 2\n", "line 2: no setting zoom in [window]"},
        {"[pad]\nturbo = Enter\n", "line 2: \"turbo\" is no controller button"},
        {"[pad]\na = Launch\n", "line 2: a \"Launch\" is no key"},
        {"[keys]\nJ Left\n", "line 2: \"J Left\" is not NAME = VALUE"},
        {"[keys]\nF13 = Left\n", "line 2: \"F13\" is no key"},
        {"[window\n", "line 1: \"[window\" is not a [section]"},
    };
    const fs::path dir = fresh("broken");
    const std::string path = (dir / "settings.ini").string();
    for (const auto& c : cases) {
        spill(path, c.text);
        HostSettings s = changed_everywhere();
        std::string why;
        EXPECT_EQ(settings_read(path, s, why), SettingsRead::broken) << c.text;
        EXPECT_EQ(why, c.why);
        EXPECT_EQ(s, changed_everywhere()) << "a broken file changes nothing";
        EXPECT_EQ(slurp(path), c.text);
    }
    // Not a file one can read as settings at all.
    fs::create_directory(dir / "folder.ini");
    spill(dir / "big.ini", std::string(70 << 10, '#'));
    for (const char* name : {"folder.ini", "big.ini"}) {
        HostSettings s;
        std::string why;
        EXPECT_EQ(settings_read((dir / name).string(), s, why), SettingsRead::broken) << name;
        EXPECT_FALSE(why.empty());
        EXPECT_EQ(why.find('\n'), std::string::npos);
    }
}

// Places no one can write to, root included: under a plain file, and over a folder in use.
TEST(Settings, APlaceThatCannotBeWrittenSaysWhyAndLeavesNoFileBehind) {
    const fs::path dir = fresh("unwritable");
    spill(dir / "plain", "a file, not a folder\n");
    fs::create_directories(dir / "taken" / "settings.ini" / "inside");
    const struct {
        fs::path path;
        const char* why;
    } cases[] = {{dir / "plain" / "pendulix" / "settings.ini", "cannot make"},
                 {dir / "taken" / "settings.ini", "cannot rename"}};
    for (const auto& c : cases) {
        std::string why;
        EXPECT_FALSE(settings_write(c.path.string(), HostSettings{}, why)) << c.path;
        EXPECT_EQ(why.find(c.why), 0u) << why;
    }
    EXPECT_EQ(slurp(dir / "plain"), "a file, not a folder\n");
    EXPECT_TRUE(fs::is_directory(dir / "taken" / "settings.ini" / "inside"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "taken"), fs::directory_iterator()), 1);
}

TEST(Settings, ThePathFollowsXdgConfigHomeThenHome) {
    const char* old_xdg = getenv("XDG_CONFIG_HOME");
    const char* old_home = getenv("HOME");
    const std::string keep_xdg = old_xdg ? old_xdg : "", keep_home = old_home ? old_home : "";
    setenv("XDG_CONFIG_HOME", "/x/cfg", 1);
    setenv("HOME", "/h/me", 1);
    EXPECT_EQ(settings_path(), "/x/cfg/pendulix/settings.ini");
    setenv("XDG_CONFIG_HOME", "relative", 1);  // not absolute: the standard says ignore it
    EXPECT_EQ(settings_path(), "/h/me/.config/pendulix/settings.ini");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(settings_path(), "/h/me/.config/pendulix/settings.ini");
    if (old_xdg) setenv("XDG_CONFIG_HOME", keep_xdg.c_str(), 1);
    if (old_home) setenv("HOME", keep_home.c_str(), 1);
}

// The game itself, on the headless host so that no window is needed: --reset-settings puts the
// defaults back over a file, broken or not, and the run goes on as ever.
TEST(Settings, ResetSettingsWritesTheDefaults) {
    const fs::path dir = fresh("reset");
    const fs::path cfg = dir / "cfg", ini = cfg / "pendulix" / "settings.ini";
    const fs::path game = fs::path(getenv("PENDULIX_BINARY_DIR")) / "run" / "pendulix";
    spill(dir / "quit.txt", "at 1 quit\n");
    for (const char* before : {"", "[sound]\nvolume = 5\n", "[sound\n"}) {
        fs::remove_all(cfg);
        if (*before) {
            fs::create_directories(ini.parent_path());
            spill(ini, before);
        }
        const std::string cmd = "cd '" + dir.string() + "' && XDG_CONFIG_HOME='" + cfg.string() +
                                "' PENDULIX_DATA='" + game.parent_path().string() +
                                "' PENDULIX_HOST=headless PENDULIX_SCRIPT=quit.txt '" + game.string() +
                                "' --reset-settings 2>err.txt >/dev/null";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << before;
        HostSettings s;
        s.volume = 12;
        std::string why;
        EXPECT_EQ(settings_read(ini.string(), s, why), SettingsRead::ok) << why;
        EXPECT_EQ(s, HostSettings{});
        EXPECT_EQ(slurp(dir / "err.txt"),
                  "pendulix: the settings in " + ini.string() + " are the defaults again\n");
    }
}

TEST(InputMap, EveryKeyNameReadsBackAsItsKey) {
    int named = 0;
    for (uint16_t u = 1; u <= HID_RGUI; u++) {
        const std::string n = input_key_name(u);
        if (n.empty()) continue;
        named++;
        EXPECT_EQ(input_key_from_name(n), u) << n;
    }
    EXPECT_GE(named, 100) << "letters, digits, F keys, keypad, arrows, modifiers";
    const struct {
        const char* name;
        uint16_t usage;
    } cases[] = {{"enter", HID_RETURN},
                 {"P", HID_A + ('P' - 'A')},
                 {"f10", HID_F10},
                 {"KP0", HID_KP_0},
                 {"Ctrl", HID_LCTRL},
                 {"9", HID_1 + 8},
                 {"0", HID_0},
                 {"Left", HID_LEFT},
                 {"", 0},
                 {"Launch", 0},
                 {"F0", 0}};
    for (const auto& c : cases) EXPECT_EQ(input_key_from_name(c.name), c.usage) << c.name;
    for (int i = 0; i < PAD_INPUTS; i++) {
        PadInput p;
        ASSERT_TRUE(input_pad_from_name(input_pad_name(PadInput(i)), p));
        EXPECT_EQ(p, i);
    }
}

TEST(InputMap, PadInputsHoldKeysWhileAnyOfThemIsHeld) {
    const PadMap m = input_pad_default();
    PadKeys k;
    using C = std::vector<PadKeys::Change>;
    const uint16_t P = HID_A + ('P' - 'A');
    // Ups before downs, each in the keys' order.
    auto bit = [](PadInput p) { return 1u << p; };
    auto same = [](const C& a, const C& b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); i++)
            if (a[i].usage != b[i].usage || a[i].down != b[i].down) return false;
        return true;
    };
    EXPECT_TRUE(same(k.update(m, bit(PAD_DPLEFT)), C{{HID_LEFT, true}}));
    EXPECT_TRUE(same(k.update(m, bit(PAD_DPLEFT) | bit(PAD_STICKLEFT)), C{}));
    EXPECT_TRUE(same(k.update(m, bit(PAD_STICKLEFT) | bit(PAD_A)), C{{HID_RETURN, true}}));
    EXPECT_TRUE(
        same(k.update(m, bit(PAD_A) | bit(PAD_X) | bit(PAD_START) | bit(PAD_BACK) | bit(PAD_B)),
             C{{HID_LEFT, false}, {P, true}, {HID_ESCAPE, true}, {HID_F10, true}, {HID_LCTRL, true}}));
    EXPECT_TRUE(
        same(k.update(m, bit(PAD_Y) | bit(PAD_GUIDE)),
             C{{P, false}, {HID_RETURN, false}, {HID_ESCAPE, false}, {HID_F10, false}, {HID_LCTRL, false}}));
    k.update(m, bit(PAD_DPUP));
    EXPECT_TRUE(same(k.release_all(), C{{HID_UP, false}}));
}

// A French keyboard's key in the US Q place types 'a': the BIOS gets A, a game Q. Each step is
// one key event, in order, with whether the program reads scan codes at that moment.
TEST(InputMap, ALetterGoesByWhatItTypesOnlyWhileTheBiosReadsTheKeys) {
    const auto letter = [](char c) { return uint16_t(HID_A + (c - 'a')); };
    const uint16_t Q = letter('q'), A = letter('a');
    EXPECT_EQ(input_letter_key('a'), A);
    EXPECT_EQ(input_letter_key('Q'), Q);
    for (int ch : {0, int('1'), int('@'), int('['), 0xE9, 'a' + 0x40000000})
        EXPECT_EQ(input_letter_key(ch), 0) << ch;
    const struct {
        uint16_t place, typed;
        bool down, raw;
        uint16_t want;
    } steps[] = {
        {Q, A, true, false, A},  // a name: what the key shows
        {Q, A, false, false, A},
        {Q, A, true, true, Q},  // a game: where the key is
        {Q, A, false, true, Q},
        {HID_LEFT, 0, true, false, HID_LEFT},  // not a letter: by place either way
        {HID_LEFT, 0, false, false, HID_LEFT},
        {Q, A, true, false, A},  // pressed for the BIOS, the game's handler comes in:
        {Q, A, true, true, A},   // it repeats and goes up as it went down
        {Q, A, false, true, A},
        {A, Q, true, true, A},  // the other way round
        {A, Q, false, false, A},
        {A, Q, false, false, A},  // a release never pressed goes by place
    };
    LayoutKeys k;
    int i = 0;
    for (const auto& s : steps) EXPECT_EQ(k.pick(s.place, s.typed, s.down, s.raw), s.want) << "step " << i++;
}

double rms(const std::vector<float>& v) {
    double sum = 0;
    for (float x : v) sum += double(x) * x;
    return std::sqrt(sum / double(v.size()));
}

// A second of a 440 Hz tone, as heard at two volumes: the level falls by the gain, 0 is silence,
// and the edges (what the headless log is made of) are the same at every volume.
TEST(Volume, TheLevelOfTheSoundFollowsTheVolume) {
    std::vector<float> full;
    SpeakerSynth synth;
    synth.edge({SpeakerEdge::TONE, 0, PC_TIMER_HZ / 440});
    synth.render(PC_TIMER_HZ, full);
    ASSERT_GT(full.size(), 40000u);
    const double level = rms(full);
    ASSERT_GT(level, 0.1);
    for (const auto& [volume, want] : {std::pair{100, 1.0}, {70, 0.49}, {50, 0.25}, {0, 0.0}}) {
        std::vector<float> v = full;
        speaker_apply_volume(v, volume);
        EXPECT_NEAR(rms(v) / level, want, 1e-4) << "volume " << volume;
    }
    EXPECT_EQ(speaker_volume_gain(-5), 0.0f);
    EXPECT_EQ(speaker_volume_gain(250), 1.0f);
}

}  // namespace
