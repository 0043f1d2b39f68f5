// SPDX-License-Identifier: MIT
// test_env.cpp -- linked into every test program: tell the tests where the source and build
// folders are (ctest can hand only one variable per test through its ENVIRONMENT property
// the way the test discovery writes it). A value already set in the environment wins.
#include <cstdlib>

namespace {
struct TestEnv {
    TestEnv() {
        setenv("PENDULIX_HOST", "headless", 0);
        setenv("PENDULIX_SOURCE_DIR", PENDULIX_TEST_SOURCE_DIR, 0);
        setenv("PENDULIX_BINARY_DIR", PENDULIX_TEST_BINARY_DIR, 0);
        // Every file in the current folder, game's and player's alike, whatever folder a test
        // works in: no test reads an installed game's files or writes a player's real ones.
        setenv("PENDULIX_DATA", ".", 1);
        setenv("PENDULIX_HOME", ".", 1);
    }
} test_env;
}  // namespace
