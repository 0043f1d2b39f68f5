// SPDX-License-Identifier: MIT
// pic_fixture.h -- shared by the picture tests: small pictures with known pixels, files in the
// harness folder, and what a fatal path left behind.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "graphics/picfile.h"
#include "graphics/graphics_reset.h"
#include "pc/pc.h"
#include "support/harness.h"

// A picture whose pixel (x, y) is (x * 7 + y * 13 + seed) & 255, so every row and column
// differs and colours above 127 occur; palette entry i is (i & 63, (i >> 2) & 63, 63 - (i & 63)).
inline pic_image pic_sample(uint16_t w, uint16_t h, int seed = 0) {
    pic_image img;
    img.width = w;
    img.height = h;
    img.pixels.resize(size_t(w) * h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) img.pixels[size_t(y) * w + x] = uint8_t(x * 7 + y * 13 + seed);
    for (int i = 0; i < 256; i++) {
        img.palette[3 * i] = uint8_t((i + seed) & 63);
        img.palette[3 * i + 1] = uint8_t((i >> 2) & 63);
        img.palette[3 * i + 2] = uint8_t(63 - (i & 63));
    }
    return img;
}

inline std::vector<uint8_t> pic_bytes(const pic_image& img, pic_format fmt) {
    std::vector<uint8_t> out;
    std::string err;
    EXPECT_TRUE(pic_encode(img, fmt, &out, &err)) << err;
    return out;
}

inline void pic_put(const std::string& name, const std::vector<uint8_t>& bytes) {
    FILE* f = fopen((harness_dir() + "/" + name).c_str(), "wb");
    ASSERT_TRUE(f) << name;
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

inline std::string pic_regex_quote(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) out += '\\';
        out += c;
    }
    return out;
}

// In a death-test child: at exit, the video mode and what the program wrote to standard
// output go to standard error, where EXPECT_EXIT looks.
inline void pic_dump_at_exit() {
    if (!freopen("/dev/null", "w", stdout)) return;  // the host's copy of the output: not wanted here
    atexit([] { fprintf(stderr, "[mode %02x]\n%s\n", pc_video_mode(), harness_stdout().c_str()); });
}

// A fresh headless PC and program working in its own folder; `script` as for harness_start.
class PicTest : public ::testing::Test {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "fast");
        harness_start(script());
        graphics_reset();
        ASSERT_EQ(chdir(harness_dir().c_str()), 0);
    }
    virtual std::string script() { return ""; }
};
