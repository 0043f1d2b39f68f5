// SPDX-License-Identifier: MIT
// make_seeds.cpp -- the seed corpus of the fuzz targets, made from what the build makes: the
// art generator's pictures, a hall of fame, a joystick file, the demo's shape and font files,
// the help text and the scripts beside this file.
//
//   make_seeds SOURCEDIR OUTDIR      (writes OUTDIR/<target>/<seed>)
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#define MKART_NO_MAIN
#include "tools/mkart.cpp"

#include "fuzz_harness.h"
#include "graphics/lzss.h"
#include "hiscore/hisc.h"

namespace {

std::string src, out;

std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        fprintf(stderr, "make_seeds: cannot read %s\n", path.c_str());
        exit(1);
    }
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

void seed(const std::string& target, const std::string& name, const std::string& bytes) {
    std::string dir = out + "/" + target;
    mkdir(out.c_str(), 0755);
    mkdir(dir.c_str(), 0755);
    std::ofstream f(dir + "/" + name, std::ios::binary | std::ios::trunc);
    f << bytes;
    if (!f.flush()) {
        fprintf(stderr, "make_seeds: cannot write %s/%s\n", dir.c_str(), name.c_str());
        exit(1);
    }
}

void picture(const std::string& target, const std::string& name, pic_format fmt, const pic_image& img) {
    std::vector<uint8_t> file;
    std::string err;
    if (!pic_encode(img, fmt, &file, &err)) {
        fprintf(stderr, "make_seeds: %s\n", err.c_str());
        exit(1);
    }
    seed(target, name, std::string(file.begin(), file.end()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: make_seeds SOURCEDIR OUTDIR\n");
        return 2;
    }
    src = argv[1];
    out = argv[2];
    const std::string split = FUZZ_SPLIT;

    // Pictures: the logo, the title, and a small piece of the title as a RIX file.
    pic_image logo = mkart_logo(), title = mkart_title();
    picture("lcr", "orva.lcr", PIC_LCR, logo);
    picture("crx", "pndxttl.crx", PIC_CRX, title);
    pic_image piece;
    piece.width = 32;
    piece.height = 20;
    std::copy(title.palette, title.palette + 768, piece.palette);
    for (int y = 0; y < piece.height; y++)
        for (int x = 0; x < piece.width; x++)
            piece.pixels.push_back(title.pixels[size_t(y + 90) * 320 + size_t(x + 144)]);
    picture("rix", "piece.rix", PIC_RIX, piece);
    picture("rix", "logo.rix", PIC_RIX, logo);

    // LZSS: the help text plain and encoded.
    const std::string help = slurp(src + "/data/readme.pdx");
    std::vector<uint8_t> packed(help.size() * 2 + 16);
    int32_t n = 0;
    lzss_encode_buf(help.data(), int32_t(help.size()), packed.data(), int32_t(packed.size()), &n);
    seed("lzss", "readme.lzss", std::string(packed.begin(), packed.begin() + n));
    seed("lzss", "readme.txt", help.substr(0, 4000));

    // A hall of fame of the current format, and one of the old format cut inside a record.
    std::vector<hisc_entry> table(HISC_ENTRIES);
    for (int i = 0; i < HISC_ENTRIES; i++) {
        table[size_t(i)].score = 5000 - 37 * i;
        table[size_t(i)].time = 946684800 + i;
        table[size_t(i)].wave = uint16_t(1 + i % 9);
        snprintf(table[size_t(i)].name, sizeof table[0].name, "Player %d", i);
        snprintf(table[size_t(i)].userid, sizeof table[0].userid, "user%d", i);
    }
    std::string img(HISC_FILESIZE, '\0');
    hisc_image(table.data(), 42, reinterpret_cast<uint8_t*>(img.data()));
    seed("hiscore", "current.dat", img);
    std::string old = "ZEBHISC\x1A";
    for (int i = 0; i < 60; i++)
        old += std::string(reinterpret_cast<const char*>(&table[size_t(i)]), HISC_OLDRECSIZE);
    seed("hiscore", "old-cut.dat", old.substr(0, old.size() - 50));

    // The joystick settings as the game writes them.
    seed("joystick", "joystick.pdx",
         "; joystick calib data\r\n\r\nC1\r\nJ1 ; on/off\r\nP0201H ; portno\r\nL12\r\nT15\r\nR390\r\n"
         "B402\r\nX100\r\nY100\r\nZ201,208\r\n");

    // The demo's shapes, and its fonts: the .ktf, and the shapes as a three-file font.
    const std::string gsk = slurp(src + "/data/demo/demo.gsk"), gso = slurp(src + "/data/demo/demo.gso");
    seed("shape", "demo", gsk + split + gso);
    seed("font", "demo.ktf", std::string(1, '\0') + slurp(src + "/data/demo/demo.ktf"));
    seed("font", "demo-fnt",
         std::string(1, '\1') + "W8\nH8\nN8\nF0\n" + split + "_1 : 10\n_2 : 379\n" + gsk + split + gso);

    // The viewer: the help text; the script parser: the scripts beside this file.
    seed("filevue", "readme.pdx", help);
    for (const char* s : {"game.txt", "keys.txt", "mouse-joy.txt"})
        seed("script", s, slurp(src + "/tests/fuzz/scripts/" + s));
    return 0;
}
