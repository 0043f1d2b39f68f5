// SPDX-License-Identifier: MIT
// hisc_table_test.cpp -- the high-score table and its file: the three formats, the default
// table, cleaning, the sort, the average, stored texts, and saves that survive failures and
// crashes.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "hiscore/hisc.h"
#include "hiscore/hiscore_reset.h"
#include "host/headless/headless_host.h"
#include "pc/pc.h"
#include "pc/pc_host.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

constexpr time_t kStart = 946684800;  // the headless host's clock at tick 0
constexpr size_t kOldRec = 92, kRec = 200, kTable = 20000, kFile = 20016;

// ---- raw file images, laid out by offset -----------------------------------------------------

void put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) b[at + i] = uint8_t(v >> (8 * i));
}
uint32_t get32(const Bytes& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// One record of the two older formats: score 0, time 4, wave 8, name 10, extra 41.
Bytes old_record(int32_t score, int32_t time, uint16_t wave, const std::string& name,
                 const std::string& extra = "") {
    Bytes r(kOldRec, 0);
    put32(r, 0, uint32_t(score));
    put32(r, 4, uint32_t(time));
    r[8] = uint8_t(wave);
    r[9] = uint8_t(wave >> 8);
    memcpy(&r[10], name.data(), std::min<size_t>(name.size(), 31));
    memcpy(&r[41], extra.data(), std::min<size_t>(extra.size(), 51));
    return r;
}

// A full current-format record, userid at 92, then scrambled like the file holds it.
Bytes new_record(int32_t score, uint16_t wave, const std::string& name, const std::string& userid) {
    Bytes r = old_record(score, 1234567, wave, name);
    r.resize(kRec, 0);
    memcpy(&r[92], userid.data(), std::min<size_t>(userid.size(), 31));
    hisc_scramble(r.data(), int16_t(kRec));
    return r;
}

Bytes magic(const char* m) {
    Bytes b(m, m + 7);
    b.push_back(0x1A);
    return b;
}
void append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }
void append_plays(Bytes& to, uint32_t a, uint32_t b) {
    size_t at = to.size();
    to.resize(at + 8);
    put32(to, at, a);
    put32(to, at + 4, b);
}

Bytes read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}
void write_file(const std::string& path, const Bytes& b) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}
std::string name_of(const hisc_entry& e) { return std::string(e.name, strnlen(e.name, 31)); }

// A fresh PC and a hall of fame as the game sets it up, in a directory of its own.
class Hisc : public ::testing::Test {
protected:
    fs::path old_cwd_, dir_;

    void SetUp() override {
        old_cwd_ = fs::current_path();
        char tmpl[] = "/tmp/hisc_test.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        fs::current_path(dir_);
        static PcHost* host = headless_host_create("", ".", "");  // one for all tests
        pc_host_attach(host, kStart);
        fresh_program();
    }
    // The hall of fame as a new run of the game starts it: nothing read, the usual file.
    static void fresh_program() {
        hiscore_reset();
        snprintf(hisc_path, sizeof hisc_path, "pndxhis.dat");
    }
    void TearDown() override {
        hiscore_reset();
        fs::current_path(old_cwd_);
        fs::remove_all(dir_);
    }
    // Files in the directory other than the high-score file and its lock (left-over new files).
    std::vector<std::string> strays() {
        std::vector<std::string> out;
        for (auto& e : fs::directory_iterator(dir_))
            if (e.path().filename() != "pndxhis.dat" && e.path().filename() != ".pndxhis.dat.lock")
                out.push_back(e.path().filename().string());
        return out;
    }
    // A table of distinct names and a given play count, saved as the current file.
    void save_table(int32_t plays) {
        hisc_start = 1000;
        hisc_init();
        for (int i = 0; i < 100; i++) {
            hisc_table[i].score = 5000 - 10 * i;
            hisc_putfield(hisc_table[i].name, ("Player " + std::to_string(i)).c_str(), 31);
        }
        hisc_plays = plays;
        hisc_save();
    }
};

// ---- the default table -----------------------------------------------------------------------

TEST_F(Hisc, NoFileBuildsDefaultTableAndWritesIt) {
    struct Case {
        int32_t start;
        std::vector<int32_t> first;  // the first scores
        int32_t rest;                // every later score
    } cases[] = {
        {1000, {1000, 1000}, 1000},  // the game: hisc_start 1,000, no step, no floor
        {0, {10000, 9000, 8000, 7000, 6000, 5000, 4000, 3000, 2000, 1000}, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        fs::remove("pndxhis.dat");
        fresh_program();
        hisc_start = c.start;
        hisc_init();
        EXPECT_EQ(hisc_ready, 1);
        EXPECT_EQ(hisc_showwave, 1);
        for (int i = 0; i < 100; i++) {
            int32_t want = i < int(c.first.size()) ? c.first[size_t(i)] : c.rest;
            ASSERT_EQ(hisc_table[i].score, want) << "entry " << i;
            EXPECT_EQ(hisc_table[i].wave, 1);
            EXPECT_EQ(hisc_table[i].time, int32_t(kStart));
            EXPECT_EQ(hisc_table[i].name[0], 0);
            EXPECT_EQ(hisc_table[i].userid[0], 0);
        }
        Bytes f = read_file("pndxhis.dat");
        ASSERT_EQ(f.size(), kFile);
        EXPECT_EQ(Bytes(f.begin(), f.begin() + 8), magic("ENCHISC"));
        // The file holds the table: unscramble entry 0 by hand.
        Bytes r(f.begin() + 8, f.begin() + 8 + kRec);
        hisc_scramble(r.data(), int16_t(kRec));
        EXPECT_EQ(int32_t(get32(r, 0)), c.first[0]);
        EXPECT_EQ(int32_t(get32(r, 4)), int32_t(kStart));
    }
}

TEST_F(Hisc, EmptyPathBecomesDefaultName) {
    hisc_path[0] = '\0';
    hisc_init();
    EXPECT_STREQ(hisc_path, "pndxhis.dat");
    EXPECT_TRUE(fs::exists("pndxhis.dat"));
}

TEST_F(Hisc, TableThatCannotBeAllocatedEndsTheProgram) {
    EXPECT_EXIT(
        {
            pc_set_farheap_limit(1000);
            hisc_init();
        },
        ::testing::ExitedWithCode(10), "");
}

// ---- reading the three formats ---------------------------------------------------------------

TEST_F(Hisc, ScrambleIsItsOwnInverseAndHidesTheText) {
    Bytes plain(kRec);
    for (size_t i = 0; i < kRec; i++) plain[i] = uint8_t(i < 100 ? 'A' : 0);
    Bytes s = plain;
    hisc_scramble(s.data(), int16_t(kRec));
    EXPECT_NE(s, plain);
    // A run of equal bytes must not come out as a run: the key moves after every byte.
    EXPECT_NE(s[0], s[1]);
    EXPECT_NE(s[1], s[2]);
    hisc_scramble(s.data(), int16_t(kRec));
    EXPECT_EQ(s, plain);
}

struct LoadCase {
    const char* what;
    Bytes file;
    int records;  // entries that come from the file
    int32_t plays;
    std::string first_name;  // name of entry 0
};

std::vector<LoadCase> load_cases() {
    std::vector<LoadCase> cases;
    auto old_table = [](Bytes start, int n) {
        for (int i = 0; i < n; i++)
            append(start, old_record(9000 - i, 777, uint16_t(i + 1), "Old " + std::to_string(i)));
        return start;
    };
    auto new_table = [](int n) {
        Bytes b = magic("ENCHISC");
        for (int i = 0; i < n; i++) append(b, new_record(8000 - i, 3, "New " + std::to_string(i), "uid"));
        return b;
    };
    Bytes f2 = old_table(magic("ZEBHISC"), 100);
    append_plays(f2, 7, 7);
    cases.push_back({"format 2, full, plays 7/7", f2, 100, 7, "Old 0"});

    Bytes f1 = old_table(Bytes(), 100);
    append_plays(f1, 12, 12);
    cases.push_back({"no magic: 92-byte records from byte 0", f1, 100, 12, "Old 0"});

    Bytes f3 = new_table(100);
    append_plays(f3, 7, 8);
    cases.push_back({"current, plays 7/8", f3, 100, 0, "New 0"});

    Bytes one = new_table(100);
    append_plays(one, 7, 7);
    one.resize(one.size() - 4);
    cases.push_back({"current, one play count", one, 100, 0, "New 0"});

    Bytes cut = new_table(60);
    cut.resize(8 + 59 * kRec + 123);  // ends inside the 60th record
    cases.push_back({"current, ends inside record 60", cut, 59, 0, "New 0"});

    Bytes huge = new_table(100);
    append_plays(huge, 5, 5);
    huge.resize(3u << 20, 0xFF);  // megabytes of rubbish behind a good file
    cases.push_back({"current, absurd size", huge, 100, 5, "New 0"});

    cases.push_back({"empty file", Bytes(), 0, 0, ""});
    cases.push_back({"shorter than the magic", Bytes{'E', 'N', 'C'}, 0, 0, ""});
    cases.push_back({"magic only", magic("ENCHISC"), 0, 0, ""});
    return cases;
}

TEST_F(Hisc, LoadsEveryFormatAsFarAsItGoes) {
    hisc_init();
    for (const LoadCase& c : load_cases()) {
        SCOPED_TRACE(c.what);
        write_file("pndxhis.dat", c.file);
        hisc_plays = 99;
        hisc_load();
        EXPECT_EQ(hisc_plays, c.plays);
        EXPECT_EQ(name_of(hisc_table[0]), c.first_name);
        for (int i = 0; i < 100; i++) {
            const hisc_entry& e = hisc_table[i];
            if (i < c.records) {
                ASSERT_NE(e.score, 0) << "entry " << i;
                EXPECT_NE(name_of(e), "") << "entry " << i;
                // Old formats have no login name; the current one keeps it.
                EXPECT_STREQ(e.userid, c.first_name.rfind("New", 0) == 0 ? "uid" : "");
            } else {
                ASSERT_EQ(e.score, 0) << "entry " << i;
                EXPECT_EQ(e.wave, 1);
                EXPECT_EQ(e.time, int32_t(kStart));
                EXPECT_EQ(name_of(e), "");
            }
        }
        // The file itself is only read.
        EXPECT_EQ(read_file("pndxhis.dat"), c.file);
    }
}

TEST_F(Hisc, OldFormatIsRewrittenInTheCurrentFormat) {
    Bytes f = magic("ZEBHISC");
    for (int i = 0; i < 100; i++)
        append(f, old_record(100 * (100 - i), 5555, 4, "N" + std::to_string(i), "x"));
    append_plays(f, 3, 3);
    write_file("pndxhis.dat", f);
    hisc_init();
    hisc_save();
    Bytes saved = read_file("pndxhis.dat");
    ASSERT_EQ(saved.size(), kFile);
    EXPECT_EQ(Bytes(saved.begin(), saved.begin() + 8), magic("ENCHISC"));
    EXPECT_EQ(get32(saved, 20008), 3u);
    EXPECT_EQ(get32(saved, 20012), 3u);
    hisc_load();
    EXPECT_EQ(hisc_plays, 3);
    for (int i = 0; i < 100; i++) {
        EXPECT_EQ(hisc_table[i].score, 100 * (100 - i));
        EXPECT_EQ(name_of(hisc_table[i]), "N" + std::to_string(i));
        EXPECT_STREQ(hisc_table[i].extra, "x");
        EXPECT_EQ(hisc_table[i].time, 5555);
    }
}

TEST_F(Hisc, TextsThatCannotBeShownAreReplaced) {
    Bytes rec = old_record(50, 1, 1,
                           std::string("A\tB\xE9"
                                       "C"),
                           std::string("\x01\x7F\x80"));
    Bytes full = old_record(40, 1, 1, "");
    memset(&full[10], 'n', 31);  // a name without a terminator
    memset(&full[41], 'e', 51);  // and an extra without one, running into nothing
    Bytes f = magic("ZEBHISC");
    append(f, rec);
    append(f, full);
    write_file("pndxhis.dat", f);
    hisc_init();
    EXPECT_STREQ(hisc_table[0].name,
                 "A B\x7F"
                 "C");
    EXPECT_STREQ(hisc_table[0].extra, " \x7F\x7F");
    EXPECT_EQ(name_of(hisc_table[1]), std::string(30, 'n'));
    EXPECT_EQ(std::string(hisc_table[1].extra), std::string(50, 'e'));
}

// ---- the sort and the average ----------------------------------------------------------------

TEST_F(Hisc, LoadKeepsFileOrderAndSaveSortsStablyAsSigned) {
    // Scores in file order; the names record where each entry came from.
    const int32_t scores[] = {5, 700, 5, int32_t(0x80000000u), 700, -1, 900, 5};
    Bytes f = magic("ZEBHISC");
    for (size_t i = 0; i < std::size(scores); i++)
        append(f, old_record(scores[i], 1, 1, "e" + std::to_string(i)));
    write_file("pndxhis.dat", f);
    hisc_init();
    for (size_t i = 0; i < std::size(scores); i++) EXPECT_EQ(name_of(hisc_table[i]), "e" + std::to_string(i));

    // Descending, equal scores in file order, the empty entries (0) after all positive
    // scores and before the negative ones; 80000000h is the lowest of all.
    std::vector<std::string> want = {"e6", "e1", "e4", "e0", "e2", "e7"};
    for (int rep = 0; rep < 3; rep++) {
        hisc_save();
        for (size_t i = 0; i < want.size(); i++)
            EXPECT_EQ(name_of(hisc_table[i]), want[i]) << "rank " << i + 1;
        EXPECT_EQ(hisc_table[6].score, 0);
        EXPECT_EQ(name_of(hisc_table[98]), "e5");
        EXPECT_EQ(name_of(hisc_table[99]), "e3");
        hisc_load();  // the file is in the same order
        EXPECT_EQ(name_of(hisc_table[0]), "e6");
        EXPECT_EQ(name_of(hisc_table[99]), "e3");
    }

    // A new entry in slot 99 rises to just below the entries of its own score.
    hisc_table[99].score = 5;
    hisc_putfield(hisc_table[99].name, "new", 31);
    hisc_save();
    EXPECT_EQ(name_of(hisc_table[5]), "e7");
    EXPECT_EQ(name_of(hisc_table[6]), "new");
}

TEST_F(Hisc, AverageIsOverAllSlotsTruncatedAndWrapping) {
    hisc_init();
    struct Case {
        std::vector<int32_t> scores;  // the first entries; the rest are 0
        int32_t avg;
    } cases[] = {
        {{1000, 1099}, 20},                           // 2099 / 100
        {{-150}, -1},                                 // toward zero, not -2
        {std::vector<int32_t>(100, 0x7FFFFFFF), -1},  // 100 * (2^31 - 1) wraps to -100
    };
    for (const Case& c : cases) {
        for (int i = 0; i < 100; i++)
            hisc_table[i].score = i < int(c.scores.size()) ? c.scores[size_t(i)] : 0;
        EXPECT_EQ(hisc_average(), c.avg);
        EXPECT_EQ(hisc_avg, c.avg);
    }
}

// ---- texts stored in fields ------------------------------------------------------------------

TEST_F(Hisc, PutfieldCutsLongTextsAndFillsBehindShortOnes) {
    char field[8];
    memset(field, '#', sizeof field);
    hisc_putfield(field, "Longer than eight", 8);
    EXPECT_EQ(std::string(field, 8), std::string("Longer \0", 8));

    // Behind the NUL: the low bytes of the next rand() values.
    pc_srand(4242);
    uint32_t next = 4242;
    std::string want("Hi\0", 3);
    for (int i = 0; i < 5; i++) {
        next = next * 1103515245u + 12345u;
        want += char(((next / 65536) % 32768) & 0xFF);
    }
    hisc_putfield(field, "Hi", 8);
    EXPECT_EQ(std::string(field, 8), want);
}

TEST_F(Hisc, SavingTheSameTableTwiceGivesTheSameFile) {
    save_table(9);
    Bytes first = read_file("pndxhis.dat");
    hisc_save();
    EXPECT_EQ(read_file("pndxhis.dat"), first);
    hisc_load();
    hisc_save();
    EXPECT_EQ(read_file("pndxhis.dat"), first);
}

TEST(HiscUserid, FirstVariableThatIsSet) {
    const char* vars[] = {"MAIL_NAME", "USER", "USERID", "UID", "NETID"};
    std::vector<std::pair<std::string, bool>> saved;
    for (const char* v : vars) {
        const char* s = getenv(v);
        saved.push_back({s ? s : "", s != nullptr});
    }
    struct Case {
        std::vector<const char*> values;  // per variable; null = unset
        const char* want;
    } cases[] = {
        {{nullptr, nullptr, nullptr, nullptr, nullptr}, "<No ID>"},
        {{"mail", "user", "userid", "uid", "netid"}, "mail"},
        {{nullptr, nullptr, nullptr, "uid", "netid"}, "uid"},
        {{nullptr, "", "userid", nullptr, nullptr}, ""},  // set but empty still counts
        {{nullptr, nullptr, nullptr, nullptr, "netid"}, "netid"},
    };
    for (const Case& c : cases) {
        for (size_t i = 0; i < 5; i++) c.values[i] ? setenv(vars[i], c.values[i], 1) : unsetenv(vars[i]);
        EXPECT_STREQ(hisc_userid(), c.want);
    }
    for (size_t i = 0; i < 5; i++)
        saved[i].second ? setenv(vars[i], saved[i].first.c_str(), 1) : unsetenv(vars[i]);
}

// ---- saves that fail or are cut short --------------------------------------------------------

TEST_F(Hisc, SaveThatCannotWriteKeepsTheOldFile) {
    save_table(4);
    Bytes before = read_file("pndxhis.dat");
    hisc_table[99].score = 999999;  // a change that must not reach the file

    // A directory that does not exist: nothing written, one line says so, table sorted.
    snprintf(hisc_path, sizeof hisc_path, "nodir/pndxhis.dat");
    testing::internal::CaptureStderr();
    hisc_save();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "pendulix: the folder \"nodir\" cannot be written: No such file or directory; nothing is saved "
              "there\n");
    EXPECT_EQ(hisc_table[0].score, 999999);
    snprintf(hisc_path, sizeof hisc_path, "pndxhis.dat");

    // A write that fails half-way (the disk is full, here a file size limit).
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit lim = {10000, 10000};
        setrlimit(RLIMIT_FSIZE, &lim);
        hisc_save();
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(read_file("pndxhis.dat"), before);
    EXPECT_EQ(strays(), std::vector<std::string>{});

    // A high-score "file" that is a directory, or a link to a device, cannot be replaced
    // either, and a load keeps it and plays on with the default table.
    fs::remove("pndxhis.dat");
    fs::create_directory("pndxhis.dat");
    testing::internal::CaptureStderr();
    hisc_save();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("not a regular file"), std::string::npos);
    EXPECT_TRUE(fs::is_directory("pndxhis.dat"));
    fs::remove("pndxhis.dat");
    fs::create_symlink("/dev/zero", "pndxhis.dat");
    testing::internal::CaptureStderr();
    hisc_load();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "pendulix: \"pndxhis.dat\" cannot be read: not a regular file; it is kept as it is and no "
              "game is saved in it\n");
    EXPECT_EQ(hisc_table[0].score, 1000);  // the default table
    EXPECT_TRUE(fs::is_symlink("pndxhis.dat"));
    fs::remove("pndxhis.dat");
    EXPECT_EQ(strays(), std::vector<std::string>{});
}

// Another program saves while this one's player is still typing a name: the save puts this
// game into the table as the file holds it then, and the rank is the one in that table.
TEST_F(Hisc, ASaveMergesWithWhatAnotherProgramSavedMeanwhile) {
    save_table(4);  // 5000, 4990, ... 4010, "Player 0" to "Player 99"
    hisc_load();
    hisc_entry other = hisc_table[0];
    // The other program's game: a new top score, and its play.
    std::vector<hisc_entry> t(hisc_table, hisc_table + 100);
    t.insert(t.begin(), other);
    t[0].score = 9000;
    hisc_putfield(t[0].name, "Other", 31);
    t.pop_back();
    Bytes theirs(HISC_FILESIZE);
    hisc_image(t.data(), 5, theirs.data());
    write_file("pndxhis.dat", theirs);

    hisc_addplay();
    hisc_entry mine = hisc_table[0];
    mine.score = 4995;
    hisc_putfield(mine.name, "Mine", 31);
    hisc_addentry(mine);
    hisc_merge();
    Bytes saved = read_file("pndxhis.dat");
    std::vector<hisc_entry> back(100);
    hisc_fileinfo info = hisc_parse(saved.data(), saved.size(), back.data(), 0);
    EXPECT_EQ(info.plays, 6);
    EXPECT_EQ(hisc_plays, 6);
    const std::vector<std::pair<int, std::string>> want = {
        {9000, "Other"}, {5000, "Player 0"}, {4995, "Mine"}, {4990, "Player 1"}};
    for (size_t i = 0; i < want.size(); i++) {
        EXPECT_EQ(back[i].score, want[i].first) << "rank " << i + 1;
        EXPECT_EQ(name_of(back[i]), want[i].second) << "rank " << i + 1;
        EXPECT_EQ(name_of(hisc_table[i]), want[i].second) << "the table shown, rank " << i + 1;
    }
    EXPECT_EQ(back[99].score, 4030) << "the two new entries pushed two out";
    EXPECT_EQ(hisc_unsaved[0], '\0');
    // Nothing of this program is left to save: saving again changes nothing.
    hisc_merge();
    EXPECT_EQ(read_file("pndxhis.dat"), saved);
}

TEST_F(Hisc, AFileThatCannotBeReadIsNeverWrittenOver) {
    save_table(4);
    const Bytes before = read_file("pndxhis.dat");
    // Every file this process may open is open: the table cannot be read (EMFILE). The game
    // plays on with the default table, a game's save is refused, one line says why.
    fflush(stderr);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        int err = open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(err, 2);
        fresh_program();
        hisc_start = 1000;
        struct rlimit lim = {0, 0};
        getrlimit(RLIMIT_NOFILE, &lim);
        std::vector<int> fds;
        for (int fd; (fd = open("/dev/null", O_RDONLY)) >= 0;) fds.push_back(fd);
        hisc_init();
        bool defaults = hisc_table[0].score == 1000 && hisc_table[99].score == 1000;
        hisc_addplay();
        hisc_merge();
        hisc_merge();
        bool notice = strcmp(hisc_unsaved, "the file cannot be read") == 0;
        for (int fd : fds) close(fd);
        _exit(defaults && notice ? 0 : 3);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the default table shown, and the notice";
    EXPECT_EQ(read_file("pndxhis.dat"), before);
    Bytes err = read_file("err.txt");
    EXPECT_EQ(std::string(err.begin(), err.end()),
              "pendulix: \"pndxhis.dat\" cannot be read: Too many open files; it is kept as it is and no "
              "game is saved in it\n");
    fs::remove("err.txt");
}

TEST_F(Hisc, SquattedTemporaryNamesCannotStopASave) {
    save_table(2);
    // Every name a save of this process could once have picked beside the file.
    for (unsigned count = 0; count < 256; count++) {
        char name[32];
        snprintf(name, sizeof name, "pdx%05x%02x.tmp", unsigned(getpid()) & 0xFFFFFu, count);
        write_file(name, Bytes{1});
    }
    hisc_plays = 77;
    hisc_save();
    Bytes f = read_file("pndxhis.dat");
    std::vector<hisc_entry> t(100);
    EXPECT_EQ(hisc_parse(f.data(), f.size(), t.data(), 0).plays, 77);
    EXPECT_EQ(strays().size(), 256u);  // only the squatters' own files
}

TEST_F(Hisc, SaveKilledAtAnyMomentLeavesAWholeFile) {
    save_table(1);
    std::mt19937 rng(12345);
    for (int round = 0; round < 40; round++) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Save new tables without end; every one of them is whole and consistent.
            for (int32_t k = 2;; k++) {
                for (int i = 0; i < 100; i++) {
                    hisc_table[i].score = k * 1000 - i;
                    hisc_table[i].wave = uint16_t(k);
                }
                hisc_plays = k;
                hisc_save();
            }
        }
        usleep(useconds_t(std::uniform_int_distribution<int>(0, 4000)(rng)));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);

        Bytes f = read_file("pndxhis.dat");
        ASSERT_EQ(f.size(), kFile) << "round " << round;
        std::vector<hisc_entry> t(100);
        hisc_fileinfo info = hisc_parse(f.data(), f.size(), t.data(), 0);
        ASSERT_EQ(info.format, 3);
        ASSERT_EQ(info.records, 100);
        ASSERT_TRUE(info.plays_ok);
        int32_t k = info.plays;
        for (int i = 0; i < 100; i++) {
            ASSERT_EQ(t[size_t(i)].score, k == 1 ? 5000 - 10 * i : k * 1000 - i);
            ASSERT_EQ(name_of(t[size_t(i)]), "Player " + std::to_string(i));
        }
    }
    // A load after all that still has every entry.
    hisc_load();
    EXPECT_EQ(name_of(hisc_table[99]), "Player 99");
}

// ---- the hiscore tool ------------------------------------------------------------------------

// Runs the tool with `args`; returns its exit status and standard output.
std::pair<int, std::string> run_tool(const std::string& tool, const std::string& args) {
    std::string out;
    FILE* p = popen((tool + " " + args + " 2>/dev/null").c_str(), "r");
    if (!p) return {-1, out};
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int st = pclose(p);
    return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, out};
}

TEST_F(Hisc, ToolReadsEveryFileAsTheGameDoes) {
    // The tool is built at the top of the build tree, one above this test program.
    const char* bin = getenv("PENDULIX_BINARY_DIR");
    fs::path tool = bin ? fs::path(bin) / "hiscore"
                        : fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "hiscore";
    if (!fs::exists(tool)) GTEST_SKIP() << "the hiscore tool is not built";

    Bytes f2 = magic("ZEBHISC");
    for (int i = 0; i < 100; i++) append(f2, old_record(700 - i, 1, 2, i == 0 ? "Quote\"d" : "x"));
    append_plays(f2, 7, 7);
    write_file("old.dat", f2);
    save_table(3);
    write_file("junk.txt", Bytes(500, 'j'));
    // An old file cut inside record 60: the game shows 59 entries and 41 empty ones.
    Bytes cut;
    for (int i = 0; i < 60; i++) append(cut, old_record(900 - i, 1, 2, "Cut " + std::to_string(i)));
    cut.resize(59 * kOldRec + 40);
    write_file("cut.dat", cut);
    ASSERT_EQ(mkfifo("fifo.dat", 0600), 0);

    struct Case {
        std::string args;
        int status;
        std::vector<std::string> want;  // pieces the output must hold
    } cases[] = {
        {"old.dat", 0, {"Games played: 7", "Quote\"d", "   700"}},
        {"--json old.dat", 0, {"\"plays\": 7", "\"format\": 2", "\"name\": \"Quote\\\"d\""}},
        {"", 0, {"current format", "Games played: 3", "Player 99"}},  // pndxhis.dat
        {"--json pndxhis.dat", 0, {"\"rank\": 100", "\"score\": 4010", "\"userid\": \"\""}},
        // Anything the game would load, the tool shows as the game shows it.
        {"junk.txt",
         0,
         {"oldest (92-byte records, no magic) format, 5 of 100 entries from the file, 95 empty"}},
        {"cut.dat", 0, {"59 of 100 entries from the file, 41 empty", "Cut 58", "Games played: 0"}},
        {"--json cut.dat",
         0,
         {"\"from_file\": 59,", "\"empty\": 41,", "\"plays\": 0,",
          "\"rank\": 59,\n      \"in_file\": true,\n      \"score\": 842,",
          "\"rank\": 60,\n      \"in_file\": false,\n      \"score\": 0,"}},
        {"missing.dat", 1, {}},
        {"fifo.dat", 1, {}},  // no writer: refused at once, not waited on
        {". ", 1, {}},        // a folder
        {"--bogus", 2, {}},
        {"--help", 0, {"usage: hiscore"}},
    };
    // The game's view of the cut file, which the tool must match.
    snprintf(hisc_path, sizeof hisc_path, "cut.dat");
    hisc_ready = 0;
    hisc_init();
    EXPECT_EQ(name_of(hisc_table[58]), "Cut 58");
    EXPECT_EQ(hisc_table[59].score, 0);
    EXPECT_EQ(hisc_table[59].wave, 1);
    EXPECT_EQ(hisc_plays, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        auto [status, out] = run_tool("timeout 5 " + tool.string(), c.args);
        EXPECT_EQ(status, c.status);
        for (const std::string& w : c.want)
            EXPECT_NE(out.find(w), std::string::npos) << "missing: " << w << "\n" << out.substr(0, 600);
    }
}

}  // namespace
