// SPDX-License-Identifier: MIT
// pictool.cpp -- converts pictures between PNG and the game's RIX, CRX and LCR files, and
// prints a picture file's facts. True-colour PNGs are reduced to 256 colours by median cut.
//
// Depends on the picture file readers and writers (graphics/picfile.h), the game palette
// (graphics/vga.h) and libpng.
#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/picfile.h"
#include "graphics/vga.h"
#include "pc/pc.h"

namespace {

// =============================================================================================
// Usage
// =============================================================================================

void usage(FILE* to) {
    // The whole text is fprintf's format string, so a percent sign added to it must be written
    // twice. main sends it to stdout for --help and to stderr when the arguments make no command.
    fprintf(to,
            "usage: pictool convert IN OUT [--from FMT] [--to FMT] [--reserve N]\n"
            "       pictool info FILE... [--palette]\n"
            "\n"
            "Formats (FMT, or taken from the file name's extension): png, rix, crx, lcr.\n"
            "  png  indexed or true colour; true colour is reduced to 256 colours\n"
            "  rix  uncompressed picture, any size\n"
            "  crx  LZSS-compressed picture, always 320x200 (the title picture)\n"
            "  lcr  line-compressed picture, any size (the start-up logo)\n"
            "Palettes hold 6-bit DAC values; PNG colours are divided by 4 on the way in and\n"
            "widened as (v << 2) | (v >> 4) on the way out.\n"
            "\n"
            "Options:\n"
            "  --from FMT    read IN as this format whatever its name\n"
            "  --to FMT      write OUT in this format whatever its name\n"
            "  --reserve N   true-colour input: leave palette entries 0..N-1 to the game palette\n"
            "                and draw the picture with entries N..255 only (use 16 for the title)\n"
            "  --palette     info: list all 256 palette entries\n"
            "\n"
            "Replacing the game's art: the game reads, from the folder it runs in,\n"
            "  orva.lcr     the start-up logo, 320x200:\n"
            "                 pictool convert mylogo.png orva.lcr\n"
            "  pndxttl.crx  the title picture, 320x200. The game replaces its palette entries\n"
            "               0-15 with the game palette (the text colours), so draw the title with\n"
            "               entries 16-255 only:\n"
            "                 pictool convert mytitle.png pndxttl.crx --reserve 16\n"
            "               (an indexed PNG is taken as it is: keep its entries 0-15 unused)\n"
            "Back to PNG for editing:  pictool convert pndxttl.crx title.png\n"
            "\n"
            "Pictures of at most 4096x4096 pixels (as many in any shape), files of at most 32 MB.\n"
            "OUT is replaced only once the new picture is complete.\n"
            "\n"
            "Exit status: 0 done, 1 a file could not be read, written or converted, 2 bad usage\n"
            "or a picture over the limits.\n"
            "--version prints the version. See also pictool(1).\n");
}

// Matches the name in any letter case. The cast matters because tolower is undefined for negative
// values, which a plain char can hold. PIC_UNKNOWN makes main stop with status 2.
pic_format format_named(const std::string& s) {
    std::string l;
    for (char c : s) l += char(tolower((unsigned char)c));
    if (l == "rix") return PIC_RIX;
    if (l == "crx") return PIC_CRX;
    if (l == "lcr") return PIC_LCR;
    if (l == "png") return PIC_PNG;
    return PIC_UNKNOWN;
}

// =============================================================================================
// Median cut over the 6-bit colours of a true-colour picture
// =============================================================================================

struct Colour {
    uint32_t rgb;    // 6 bits each: r << 12 | g << 6 | b
    uint32_t count;  // pixels of this colour
};
// Takes channel c out of a packed colour: shifts of 12, 6 and 0 for c = 0, 1 and 2. For r=63, g=5,
// b=1, channel 1 is (rgb >> 6) & 63 = 5, the mask dropping the red bits above it.
int channel(uint32_t rgb, int c) { return int(rgb >> (12 - 6 * c)) & 63; }

// A run of the colour list that will share one palette entry. The boxes split the list without
// gaps or overlap, so sorting inside one box never disturbs another.
struct Box {
    // hi is one past the last colour.
    size_t lo, hi;  // range in the colour list
    int widest;     // channel of the widest extent
    int extent;
};

// Measures the spread of each channel over the range and records the widest, the one median_cut
// sorts and splits by. On a tie the earlier channel stays, red before green before blue.
Box make_box(std::vector<Colour>& cols, size_t lo, size_t hi) {
    int mn[3] = {63, 63, 63}, mx[3] = {0, 0, 0};
    for (size_t i = lo; i < hi; i++)
        for (int c = 0; c < 3; c++) {
            mn[c] = std::min(mn[c], channel(cols[i].rgb, c));
            mx[c] = std::max(mx[c], channel(cols[i].rgb, c));
        }
    // An extent of -1 loses to a real spread of 0, so a box of a single colour comes out with
    // extent 0.
    Box b{lo, hi, 0, -1};
    for (int c = 0; c < 3; c++)
        if (mx[c] - mn[c] > b.extent) b.extent = mx[c] - mn[c], b.widest = c;
    return b;
}

// Up to `n` palette entries for the colours in `cols`; entries keep the pixel-weighted mean.
std::vector<uint32_t> median_cut(std::vector<Colour> cols, size_t n) {
    // Works on its own copy of the list, since the splits reorder it. The list must not be empty,
    // because the mean below divides by the pixel count; read_png turns away pictures of zero
    // width or height before it gets here.
    std::vector<Box> boxes{make_box(cols, 0, cols.size())};
    while (boxes.size() < n) {
        // The box with the widest spread is split next, whatever its number of pixels.
        auto it = std::max_element(boxes.begin(), boxes.end(),
                                   [](const Box& a, const Box& b) { return a.extent < b.extent; });
        // The colours are distinct, as quantise takes them from a histogram, so an extent of 0
        // means a single colour. A picture with fewer than n colours ends here with a palette
        // shorter than n.
        if (it->extent <= 0) break;  // every box holds one colour
        // A copy, because the slot behind the iterator is overwritten with the left half while b's
        // bounds are still needed for the right half. The push_back comes last as it may move the
        // vector and invalidate the iterator.
        Box b = *it;
        std::sort(cols.begin() + long(b.lo), cols.begin() + long(b.hi),
                  [&](const Colour& x, const Colour& y) {
                      return channel(x.rgb, b.widest) < channel(y.rgb, b.widest);
                  });
        // split where half the pixels lie on each side, leaving at least one colour per side
        uint64_t total = 0, run = 0;
        for (size_t i = b.lo; i < b.hi; i++) total += cols[i].count;
        size_t cut = b.lo + 1;
        // Stopping before the last colour keeps the right side from being empty. Pixel counts
        // 5,1,1,1 (total 8) stop at once, as 5 * 2 >= 8, and split 1 against 3 colours; counts
        // 1,1,1,5 run to the end and split 3 against 1.
        for (size_t i = b.lo; i < b.hi - 1; i++) {
            run += cols[i].count;
            cut = i + 1;
            if (run * 2 >= total) break;
        }
        *it = make_box(cols, b.lo, cut);
        boxes.push_back(make_box(cols, cut, b.hi));
    }
    std::vector<uint32_t> pal;
    for (const Box& b : boxes) {
        uint64_t sum[3] = {0, 0, 0}, w = 0;
        for (size_t i = b.lo; i < b.hi; i++) {
            for (int c = 0; c < 3; c++) sum[c] += uint64_t(channel(cols[i].rgb, c)) * cols[i].count;
            w += cols[i].count;
        }
        uint32_t rgb = 0;
        // Adding w / 2 rounds the mean to nearest. Three pixels of value 10 and one of 13 give a
        // sum of 43 and w = 4, so (43 + 2) / 4 = 11 where plain division would give 10.
        for (int c = 0; c < 3; c++) rgb = rgb << 6 | uint32_t((sum[c] + w / 2) / w);
        pal.push_back(rgb);
    }
    return pal;
}

// RGB, 8 bits a channel, into 256 colours at entries first..255; entries below `first` are
// the game palette's.
void quantise(const std::vector<uint8_t>& rgb, pic_image* img, int first) {
    // One counter for each of the 2^18 possible 6-bit colours, so a packed colour is its own index
    // and no hashing or sorting is needed.
    std::vector<uint32_t> hist(1 << 18, 0);
    size_t npix = size_t(img->width) * img->height;
    std::vector<uint32_t> six(npix);
    for (size_t i = 0; i < npix; i++) {
        // Dropping the low two bits of each channel comes first, so shades that the 6-bit palette
        // cannot tell apart are counted as one colour.
        six[i] = uint32_t(rgb[3 * i] >> 2) << 12 | uint32_t(rgb[3 * i + 1] >> 2) << 6 |
                 uint32_t(rgb[3 * i + 2] >> 2);
        hist[six[i]]++;
    }
    std::vector<Colour> cols;
    for (uint32_t c = 0; c < hist.size(); c++)
        if (hist[c]) cols.push_back({c, hist[c]});
    // main limits first to 0..255, so there is at least one entry to fill. With first = 16 the
    // picture gets at most 240 colours.
    std::vector<uint32_t> pal = median_cut(cols, size_t(256 - first));

    // Clearing first leaves entries black when the median cut returns fewer colours than it was
    // allowed.
    memset(img->palette, 0, sizeof img->palette);
    memcpy(img->palette, pal_default, size_t(first) * 3);
    // Palette entry k of the cut lands at first + k, the same offset the pixel lookup below adds.
    for (size_t k = 0; k < pal.size(); k++)
        for (int c = 0; c < 3; c++) img->palette[3 * (first + k) + c] = uint8_t(channel(pal[k], c));

    // nearest entry per distinct colour, looked up once
    std::vector<int16_t> nearest(1 << 18, -1);
    img->pixels.resize(npix);
    for (size_t i = 0; i < npix; i++) {
        // A reference into the table, so the result of the search is stored for the next pixel of
        // this colour. The element type is signed and wider than a byte because -1 marks a colour
        // not yet looked up while 0..255 are all valid entries.
        int16_t& best = nearest[six[i]];
        if (best < 0) {
            int bestd = 1 << 30;
            // Only the entries made by the cut are searched, so no pixel ever gets an index below
            // first, even where a game colour would be a closer match.
            for (size_t k = 0; k < pal.size(); k++) {
                int d = 0;
                for (int c = 0; c < 3; c++) {
                    int e = channel(six[i], c) - channel(pal[k], c);
                    d += e * e;
                }
                // The largest possible distance is 3 * 63 * 63 = 11907, far below the starting
                // value, so the first entry is always accepted. The strict comparison keeps the
                // lowest entry on a tie.
                if (d < bestd) bestd = d, best = int16_t(first + k);
            }
        }
        img->pixels[i] = uint8_t(best);
    }
}

// =============================================================================================
// PNG
// =============================================================================================

struct PngFile {
    // Owned by this object; the destructor closes it unless it has been closed and set to null, as
    // write_png does.
    FILE* f = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    // Chooses between libpng's two destroy functions, so it has to be set before a write struct is
    // created.
    bool writing = false;
    // Runs on every return of read_png and write_png, including those reached by a jump from a
    // libpng error, so neither needs cleanup code of its own.
    ~PngFile() {
        if (writing) png_destroy_write_struct(&png, &info);
        else png_destroy_read_struct(&png, &info, nullptr);
        if (f) fclose(f);
    }
};

// Carries the error text across the longjmp, from the callbacks below to the setjmp branch that
// puts it in *err.
std::string png_message;
bool refused = false;  // the input claims more than any picture the tool takes (status 2)
// libpng requires its error handler not to return. The jump lands at the setjmp in read_png or
// write_png, which then returns false.
void png_fail(png_structp png, png_const_charp msg) {
    png_message = msg;
    png_longjmp(png, 1);
}
// Warnings are dropped and the work goes on; only errors stop a conversion.
void png_warn(png_structp, png_const_charp) {}

// differences.md M70: libpng's writes go through here, so the one line that reports a
// failed write gives the system's reason (a full disk), and libpng prints nothing of its own.
void png_write_data(png_structp png, png_bytep data, png_size_t n) {
    // The stream that write_png handed to png_set_write_fn.
    FILE* f = static_cast<FILE*>(png_get_io_ptr(png));
    if (fwrite(data, 1, n, f) != n) {
        png_message = std::string("cannot write: ") + strerror(errno);
        png_longjmp(png, 1);
    }
}
void png_flush_data(png_structp png) {
    if (fflush(static_cast<FILE*>(png_get_io_ptr(png))) != 0) {
        png_message = std::string("cannot write: ") + strerror(errno);
        png_longjmp(png, 1);
    }
}

bool read_png(const std::string& path, pic_image* img, int reserve, std::string* err) {
    PngFile p;
    const char* why = nullptr;
    p.f = pc_fopen_host(path.c_str(), "rb", &why);
    if (!p.f) return *err = "cannot open " + path + ": " + why, false;
    // These eight bytes are consumed here, before libpng sees the stream, which is why
    // png_set_sig_bytes has to report them below.
    uint8_t sig[8];
    if (fread(sig, 1, 8, p.f) != 8 || png_sig_cmp(sig, 0, 8)) return *err = path + ": not a PNG file", false;
    p.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, png_fail, png_warn);
    p.info = p.png ? png_create_info_struct(p.png) : nullptr;
    if (!p.info) return *err = "out of memory", false;
    // Built before the setjmp, so a jump back from a libpng error does not leave their scope and
    // the return there still destroys them.
    std::vector<uint8_t> data;
    std::vector<png_bytep> rows;
    if (setjmp(png_jmpbuf(p.png))) return *err = path + ": " + png_message, false;
    png_init_io(p.png, p.f);
    png_set_sig_bytes(p.png, 8);
    png_read_info(p.png, p.info);
    png_uint_32 w = png_get_image_width(p.png, p.info), h = png_get_image_height(p.png, p.info);
    // Both sizes must fit the 16-bit width and height of pic_image; this check is what makes the
    // casts further down lossless.
    if (w == 0 || h == 0 || w > 65535 || h > 65535) return *err = path + ": picture size out of range", false;
    // differences.md M69: no more pixels than the readers take, nor than the file's
    // compressed data can hold (deflate makes at most 1032 bytes of one).
    struct stat st {};
    const uint64_t most = fstat(fileno(p.f), &st) == 0 ? uint64_t(st.st_size) * 1032 : 0;
    // Only the header has been read at this point, and the test comes before the pixel buffer is
    // allocated: a claimed 65535x65535 RGB picture would ask for nearly 13 GB.
    if (uint64_t(w) * h > PIC_MAX_PIXELS || uint64_t(w) * h > most) {
        refused = true;
        return *err = path + ": the picture is " + std::to_string(w) + "x" + std::to_string(h) +
                      ", more than " +
                      (uint64_t(w) * h > PIC_MAX_PIXELS
                           ? std::to_string(PIC_MAX_PIXELS) + " pixels (4096x4096)"
                           : "its " + std::to_string(st.st_size) + " bytes can hold"),
               false;
    }
    int type = png_get_color_type(p.png, p.info);
    bool indexed = type == PNG_COLOR_TYPE_PALETTE;
    if (indexed) {
        // Spreads pixels of 1, 2 or 4 bits to one byte each without changing their values, so the
        // palette entry numbers of the PNG are kept.
        png_set_packing(p.png);
    } else {
        // Together these four bring grey, RGB, 16-bit and alpha pictures to plain 8-bit RGB. Alpha
        // is discarded, not blended, so a transparent pixel takes the colour stored under it.
        png_set_expand(p.png);
        png_set_strip_16(p.png);
        png_set_strip_alpha(p.png);
        png_set_gray_to_rgb(p.png);
    }
    // Has to follow the transformations above: only after it does png_get_rowbytes describe the
    // converted rows instead of those in the file.
    png_read_update_info(p.png, p.info);
    size_t stride = png_get_rowbytes(p.png, p.info);
    // Confirms rows without padding, which quantise and the indexed path both rely on. A width of
    // 320 must give 320 bytes indexed or 960 bytes RGB.
    if (stride != size_t(w) * (indexed ? 1 : 3)) return *err = path + ": unexpected PNG layout", false;
    data.resize(stride * h);
    // The row pointers lead into data, so it must not be resized until the image has been read.
    // Having all rows at hand lets png_read_image deal with interlaced files.
    for (png_uint_32 y = 0; y < h; y++) rows.push_back(data.data() + y * stride);
    png_read_image(p.png, rows.data());
    png_read_end(p.png, nullptr);

    img->width = uint16_t(w);
    img->height = uint16_t(h);
    if (!indexed) {
        // The reserve applies here only; an indexed PNG keeps its own entries.
        quantise(data, img, reserve);
        return true;
    }
    png_colorp plte = nullptr;
    int n = 0;
    png_get_PLTE(p.png, p.info, &plte, &n);
    // A PNG palette may hold fewer than 256 colours; the entries past its end stay black.
    memset(img->palette, 0, sizeof img->palette);
    for (int i = 0; i < n && i < 256; i++) {
        img->palette[3 * i] = uint8_t(plte[i].red >> 2);
        img->palette[3 * i + 1] = uint8_t(plte[i].green >> 2);
        img->palette[3 * i + 2] = uint8_t(plte[i].blue >> 2);
    }
    // One byte a pixel with no padding is already the layout pic_image uses, so the buffer is
    // handed over without a copy.
    img->pixels = std::move(data);
    return true;
}

bool write_png(const std::string& path, const pic_image& img, std::string* err) {
    PngFile p;
    p.writing = true;
    p.f = fopen(path.c_str(), "wb");
    if (!p.f) return *err = "cannot create " + path + ": " + strerror(errno), false;
    p.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_fail, png_warn);
    p.info = p.png ? png_create_info_struct(p.png) : nullptr;
    if (!p.info) return *err = "out of memory", false;
    if (setjmp(png_jmpbuf(p.png))) return *err = path + ": " + png_message, false;
    png_set_write_fn(p.png, p.f, png_write_data, png_flush_data);
    png_set_IHDR(p.png, p.info, img.width, img.height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color plte[256];
    // Copying the top two bits into the bottom stretches 0..63 over the full 0..255: 63 becomes
    // 252 | 3 = 255 and 32 becomes 128 | 2 = 130. Reading back with >> 2 returns 63 and 32, so a
    // trip through PNG does not alter the palette.
    for (int i = 0; i < 256; i++) {
        auto widen = [&](int c) {
            return png_byte(img.palette[3 * i + c] << 2 | img.palette[3 * i + c] >> 4);
        };
        plte[i] = {widen(0), widen(1), widen(2)};
    }
    // All 256 entries are written, used or not, so each keeps its number when the PNG is converted
    // back.
    png_set_PLTE(p.png, p.info, plte, 256);
    png_write_info(p.png, p.info);
    for (uint16_t y = 0; y < img.height; y++)
        png_write_row(p.png, const_cast<png_bytep>(&img.pixels[size_t(y) * img.width]));
    png_write_end(p.png, p.info);
    const bool flushed = fflush(p.f) == 0;
    // Saved at once because fclose may overwrite errno. If the flush failed its reason is the one
    // reported; the reason from fclose counts only when the flush succeeded.
    int e = errno;
    const int closed = fclose(p.f);  // a full disk may only show here
    if (closed != 0 && flushed) e = errno;
    // Keeps the destructor from closing the stream a second time.
    p.f = nullptr;
    if (!flushed || closed != 0) return *err = "cannot write " + path + ": " + strerror(e), false;
    return true;
}

// =============================================================================================
// Commands
// =============================================================================================

pic_format format_of(const std::string& path, pic_format forced, bool reading) {
    // An explicit --from or --to wins over the file name, and the name wins over the content.
    if (forced != PIC_UNKNOWN) return forced;
    pic_format f = pic_format_of_name(path);
    // Looking at the content makes sense only for input, as an output file may not exist yet or
    // may hold an old picture in another format.
    if (f == PIC_UNKNOWN && reading) f = pic_sniff(path);
    return f;
}

// The size a RIX or LCR file claims, and the file's own, against the readers' limits: false
// (refused, status 2) before anything is read whole.
bool within_limits(const std::string& path, pic_format fmt, std::string* err) {
    struct stat st;
    // Only a regular file has a meaningful size here. A failed stat is passed over, leaving the
    // open that follows to report the trouble.
    if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && uint64_t(st.st_size) > PIC_MAX_FILE_BYTES) {
        refused = true;
        return *err = path + ": larger than " + std::to_string(PIC_MAX_FILE_BYTES >> 20) +
                      " MB, more than any picture of at most 4096x4096 takes",
               false;
    }
    if (fmt != PIC_RIX && fmt != PIC_LCR) return true;
    FILE* f = pc_fopen_host(path.c_str(), "rb");
    uint8_t head[8];
    const bool got = f && fread(head, 1, sizeof head, f) == sizeof head;
    if (f) fclose(f);
    // Width and height are little-endian 16-bit values at bytes 4 and 6: the bytes 40 01 in hex
    // give 0x140 = 320. A file that cannot be opened or is shorter than 8 bytes counts as 0x0,
    // passes the test and is left to pic_read.
    const uint64_t w = got ? uint64_t(head[4] | head[5] << 8) : 0,
                   h = got ? uint64_t(head[6] | head[7] << 8) : 0;
    if (w * h <= PIC_MAX_PIXELS) return true;  // the reader says what else is wrong
    refused = true;
    return *err = path + ": the picture is " + std::to_string(w) + "x" + std::to_string(h) + ", more than " +
                  std::to_string(PIC_MAX_PIXELS) + " pixels (4096x4096)",
           false;
}

bool load(const std::string& path, pic_format fmt, pic_image* img, int reserve, std::string* err) {
    // read_png makes its own checks on size, so PNG does not go through within_limits.
    if (fmt == PIC_PNG) return read_png(path, img, reserve, err);
    if (fmt == PIC_UNKNOWN)
        return *err = path + ": cannot tell its format (name it .png, .rix, .crx or .lcr, or use --from)",
               false;
    // The order matters: && keeps pic_read from starting on a file that failed the limits.
    return within_limits(path, fmt, err) && pic_read(path, fmt, img, err);
}

// Where the new picture is written: a temporary file beside the one it replaces (the end of
// the chain of links OUT starts), renamed over it once complete; or OUT itself when that is a
// device or a FIFO, which no rename could replace.
struct Output {
    // An empty tmp means the output is written straight to its target, with nothing to rename or
    // remove; output_commit and cmd_convert both test for it.
    std::string target, tmp;
    // Permissions that output_commit gives the finished file.
    mode_t mode = 0;
};

// differences.md M68: the old output is kept until the new one is complete.
bool output_begin(const std::string& out, Output* o, std::string* err) {
    std::string path = out;
    struct stat st;
    for (int hop = 0;; hop++) {
        // lstat looks at the link itself where stat would follow it. A path that does not exist
        // also ends the loop, so a link to a missing file has that file created.
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        char buf[4096];
        const ssize_t k = readlink(path.c_str(), buf, sizeof buf);
        // readlink cuts a long target short without an error, so a full buffer is treated as
        // failure. The limit of 40 hops ends a chain of links that runs in a circle.
        if (k <= 0 || size_t(k) >= sizeof buf || hop >= 40)
            return *err = "cannot create " + out + ": " + strerror(k < 0 ? errno : ELOOP), false;
        std::string dest(buf, size_t(k));
        const size_t slash = path.rfind('/');
        // A relative link counts from the folder holding the link: art/title.png pointing to
        // ../new.png becomes art/../new.png.
        path = dest[0] == '/' || slash == std::string::npos ? dest : path.substr(0, slash + 1) + dest;
    }
    o->target = path;
    const bool exists = lstat(path.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) return *err = "cannot create " + out + ": " + strerror(EISDIR), false;
    if (exists && !S_ISREG(st.st_mode)) return true;  // a device: written straight
    // umask can only be read by setting it, so it is put back straight away.
    const mode_t mask = umask(0);
    umask(mask);
    // An old file's permissions carry over to its replacement. A new file gets the usual default:
    // with a umask of 022, 0666 becomes 0644.
    o->mode = exists ? st.st_mode & 07777 : 0666 & ~mask;
    const size_t slash = path.rfind('/');
    // The temporary file sits in the target's folder because rename cannot cross file systems. For
    // art/title.png the pattern is art/.title.png.XXXXXX.
    o->tmp = (slash == std::string::npos ? "" : path.substr(0, slash + 1)) + "." +
             (slash == std::string::npos ? path : path.substr(slash + 1)) + ".XXXXXX";
    // mkostemp writes the chosen name over the Xs in o->tmp and creates the file. The descriptor
    // is closed again because the picture writers open their output by name.
    const int fd = mkostemp(o->tmp.data(), O_CLOEXEC);
    if (fd < 0) return *err = "cannot create " + out + ": " + strerror(errno), false;
    close(fd);
    return true;
}

// To be called after every successful output_begin, with written false if the picture failed,
// since this is also what removes the temporary file.
bool output_commit(const Output& o, bool written, std::string* err) {
    if (o.tmp.empty()) return written;
    // mkostemp creates files readable by their owner only, so the intended permissions have to be
    // set before the rename.
    bool ok = written && chmod(o.tmp.c_str(), o.mode) == 0;
    if (ok) {
        const int fd = open(o.tmp.c_str(), O_RDONLY | O_CLOEXEC);
        // The data is forced to disk before the rename, so that a crash soon after does not leave
        // OUT's name on an incomplete file in place of the old picture.
        ok = fd >= 0 && fsync(fd) == 0;
        if (fd >= 0) close(fd);
        if (!ok) *err = "cannot write " + o.target + ": " + strerror(errno);
    }
    // rename swaps the file in a single step, so another program sees either the old picture or
    // the new one.
    if (ok && rename(o.tmp.c_str(), o.target.c_str()) != 0) {
        ok = false;
        *err = "cannot replace " + o.target + ": " + strerror(errno);
    }
    if (!ok) unlink(o.tmp.c_str());
    return ok;
}

int cmd_convert(const std::string& in, const std::string& out, pic_format from, pic_format to, int reserve) {
    from = format_of(in, from, true);
    to = format_of(out, to, false);
    if (to == PIC_UNKNOWN) {
        fprintf(
            stderr,
            "pictool: %s: cannot tell the format to write (name it .png, .rix, .crx or .lcr, or use --to)\n",
            out.c_str());
        return 1;
    }
    pic_image img;
    std::string err;
    // IN is read completely before the output is touched. A bad input therefore leaves OUT alone,
    // and IN and OUT may be the same file.
    if (!load(in, from, &img, reserve, &err)) {
        fprintf(stderr, "pictool: %s\n", err.c_str());
        return refused ? 2 : 1;
    }
    Output o;
    if (!output_begin(out, &o, &err)) {
        fprintf(stderr, "pictool: %s\n", err.c_str());
        return 1;
    }
    // The picture is made under the temporary name; what a failure says names OUT.
    const std::string& dest = o.tmp.empty() ? out : o.tmp;
    bool ok = to == PIC_PNG ? write_png(dest, img, &err) : pic_write(dest, to, img, &err);
    if (!ok && !o.tmp.empty()) {
        // The writer's message holds the temporary name, which means nothing to the user, so each
        // occurrence is replaced by OUT as it was typed.
        for (size_t at; (at = err.find(o.tmp)) != std::string::npos;) err.replace(at, o.tmp.size(), out);
    }
    // Called even when writing failed, to delete the temporary file; err then still holds the
    // writer's message.
    if (!output_commit(o, ok, &err)) {
        fprintf(stderr, "pictool: %s\n", err.c_str());
        return 1;
    }
    return 0;
}

int cmd_info(const std::string& path, pic_format from, bool all) {
    pic_format fmt = format_of(path, from, true);
    pic_image img;
    std::string err;
    // With a reserve of 0, a true-colour PNG is reduced to up to 256 colours here too, so the
    // counts printed are those of the reduced picture.
    if (!load(path, fmt, &img, 0, &err)) {
        fprintf(stderr, "pictool: %s\n", err.c_str());
        return refused ? 2 : 1;
    }
    bool used[256] = {};
    // lo and hi start at opposite ends so that the first pixel sets both. Pixels 16, 16, 40 give 2
    // colours used, entries 16..40.
    int lo = 255, hi = 0, n = 0;
    for (uint8_t c : img.pixels) {
        if (!used[c]) n++;
        used[c] = true;
        lo = std::min(lo, int(c));
        hi = std::max(hi, int(c));
    }
    printf("%s: %s picture, %ux%u, %d colours used (entries %d..%d)\n", path.c_str(), pic_format_name(fmt),
           img.width, img.height, n, lo, hi);
    printf("palette: 256 entries of 6-bit red, green, blue\n");
    for (int i = 0; i < 256; i++) {
        if (!all && !used[i]) continue;
        printf("  %3d: %2u %2u %2u%s\n", i, img.palette[3 * i], img.palette[3 * i + 1],
               img.palette[3 * i + 2], used[i] ? "" : "  (unused)");
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args;
    pic_format from = PIC_UNKNOWN, to = PIC_UNKNOWN;
    int reserve = 0;
    bool all = false;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        // Moves i on to the option's value, so the loop does not take it for an argument of its
        // own. A missing value ends the program with status 2.
        auto value = [&](const char* opt) -> std::string {
            if (i + 1 >= argc) {
                fprintf(stderr, "pictool: %s needs a value\n", opt);
                exit(2);
            }
            return argv[++i];
        };
        if (a == "--help" || a == "-h") {
            usage(stdout);
            return 0;
        } else if (a == "--version") {
            printf("pictool %s\n", PENDULIX_VERSION);
            return 0;
        } else if (a == "--from" || a == "--to") {
            pic_format f = format_named(value(a.c_str()));
            if (f == PIC_UNKNOWN) {
                // argv[i] is the value by now, not the option, because value() has advanced i.
                fprintf(stderr, "pictool: unknown format %s (png, rix, crx or lcr)\n", argv[i]);
                return 2;
            }
            (a == "--from" ? from : to) = f;
        } else if (a == "--reserve") {
            std::string v = value("--reserve");
            char* end = nullptr;
            long n = strtol(v.c_str(), &end, 10);
            // strtol reports no error for an empty string, hence the separate test. *end catches
            // trailing text as in 12x, and a number too large for long is clamped and so exceeds
            // 255.
            if (v.empty() || *end || n < 0 || n > 255) {
                fprintf(stderr, "pictool: --reserve takes a number of entries from 0 to 255\n");
                return 2;
            }
            reserve = int(n);
        } else if (a == "--palette") {
            all = true;
        } else if (a.size() > 1 && a[0] == '-') {
            // A single dash is not an option and goes to the plain arguments.
            fprintf(stderr, "pictool: unknown option %s (pictool --help lists the options)\n", a.c_str());
            return 2;
        } else {
            // Options are taken out wherever they stand, so they may come before, between or after
            // the command and its file names.
            args.push_back(a);
        }
    }
    if (args.size() == 3 && args[0] == "convert") return cmd_convert(args[1], args[2], from, to, reserve);
    if (args.size() >= 2 && args[0] == "info") {
        int status = 0;
        // A file that fails does not stop the others from being listed, and its status is kept for
        // the exit.
        for (size_t k = 1; k < args.size(); k++) status |= cmd_info(args[k], from, all);
        return status;
    }
    usage(stderr);
    return 2;
}
