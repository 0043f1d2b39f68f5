// SPDX-License-Identifier: MIT
// Path helpers: directory lists, normalising, joining, finding files along a list, creating
// directories.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "support/harness.h"
#include "text/path.h"
#include "text/text_reset.h"

namespace {

// Checks the path helpers by comparing the strings they return and, for file searches and
// directory creation, by working on a real directory tree. A list is handed over with path_setlist
// and then taken one directory at a time with path_nextdir until it returns null, so the position
// is kept between calls and setting must come before reading. The PathFiles tests move into the
// harness directory first, because the names they use are relative.
std::vector<std::string> dirs_of(const char* list) {
    path_setlist(list);
    std::vector<std::string> out;
    while (const char* d = path_nextdir()) out.push_back(d);
    EXPECT_EQ(path_nextdir(), nullptr);  // and it stays used up
    return out;
}

TEST(Path, ListsSplitAtSemicolonsWithoutTheirQuotes) {
    using v = std::vector<std::string>;
    EXPECT_EQ(dirs_of("C:/FONTS;D:\\MORE"), (v{"C:/FONTS", "D:\\MORE"}));
    EXPECT_EQ(dirs_of("\"C:/FONTS;D:\\MORE\""), (v{"C:/FONTS", "D:\\MORE"}));
    EXPECT_EQ(dirs_of("\"a;b"), (v{"a", "b"}));
    EXPECT_EQ(dirs_of("a;b\""), (v{"a", "b\""}));  // only a list that begins with one loses its quotes
    // Empty entries count as directories, also after a closing semicolon: two names and three
    // semicolons give four entries.
    EXPECT_EQ(dirs_of("a;;b;"), (v{"a", "", "b", ""}));
    EXPECT_EQ(dirs_of(""), (v{""}));
    // A null list behaves like an empty one and yields a single empty directory, not none.
    EXPECT_EQ(dirs_of(nullptr), (v{""}));
    // A list longer than 129 characters is cut there.
    std::string longlist = std::string(120, 'x') + ";" + std::string(100, 'y');
    // 120 x's and the semicolon use 121 of the 129 characters, which leaves 8 y's.
    EXPECT_EQ(dirs_of(longlist.c_str()), (v{std::string(120, 'x'), std::string(8, 'y')}));
}

TEST(Path, NormalizeAndJoin) {
    struct Case {
        const char* in;
        const char* out;
    };
    for (const Case& c : std::vector<Case>{{"A//B/C.KTF", "a\\b\\c.ktf"},
                                           {"x\\\\\\/y", "x\\y"},
                                           {"//", "\\"},
                                           {"C:\\Fonts\\", "c:\\fonts\\"},
                                           {"", ""}}) {
        char buf[64];
        snprintf(buf, sizeof buf, "%s", c.in);
        path_normalize(buf);
        EXPECT_STREQ(buf, c.out) << c.in;
    }
    char out[PATH_BYTES];
    path_join(out, "C:/Dir/", "Name.KTF");
    EXPECT_STREQ(out, "c:\\dir\\name.ktf");
    char small[8];
    path_join(small, "abcdef", "ghijk", sizeof small);  // cut to fit
    // Eight bytes hold seven characters and the terminator, so the cut falls right after the
    // separator.
    EXPECT_STREQ(small, "abcdef\\");
}

class PathFiles : public ::testing::Test {
protected:
    void SetUp() override {
        harness_start();
        text_reset();
        // Saved before the chdir, since TearDown needs it to leave the harness directory again.
        ASSERT_NE(getcwd(cwd_, sizeof cwd_), nullptr);
        ASSERT_EQ(chdir(harness_dir().c_str()), 0);
    }
    void TearDown() override { ASSERT_EQ(chdir(cwd_), 0); }
    static void touch(const char* name) { fclose(fopen(name, "w")); }
    char cwd_[PATH_MAX];
};

TEST_F(PathFiles, FindAlongAList) {
    mkdir("one", 0777);
    mkdir("Two", 0777);
    // Mixed case on disk, while the searches below ask for lower-case names.
    touch("Two/Pic.DAT");
    const char* name = "art\\pic.dat";
    EXPECT_STREQ(path_find(name, "One;C:TWO"), "c:two\\pic.dat");  // the base name, in each directory
    EXPECT_STREQ(path_find(name, "one;none"), "none\\pic.dat");    // none opens: the last one tried
    // Compares addresses: without a list the caller's own pointer comes back, not a normalised
    // copy.
    EXPECT_EQ(path_find(name, nullptr), name);
    touch("here.dat");
    EXPECT_EQ(path_find("HERE.DAT", "one"), std::string("HERE.DAT"));  // the name itself first
    setenv("PATH_TEST_DIRS", "\"one;two\"", 1);
    EXPECT_STREQ(path_findenv("pic.dat", "PATH_TEST_DIRS"), "two\\pic.dat");
    unsetenv("PATH_TEST_DIRS");
    EXPECT_STREQ(path_findenv("pic.dat", "PATH_TEST_DIRS"), "pic.dat");
}

TEST_F(PathFiles, MkdirsCreatesEveryLevel) {
    struct stat st;
    path_mkdirs("Out/Sub//Deep");
    // The levels are made under their normalised names, so "Out/Sub//Deep" appears in lower case
    // and the doubled slash adds no level.
    EXPECT_EQ(stat("out/sub/deep", &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    path_mkdirs("out\\sub\\other\\");  // levels that exist are passed by
    EXPECT_EQ(stat("out/sub/other", &st), 0);
    // Nothing to create: these two calls only have to return.
    path_mkdirs("");
    path_mkdirs(nullptr);
}

}  // namespace
