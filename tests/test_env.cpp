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
    }
} test_env;
}  // namespace
