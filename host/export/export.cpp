// SPDX-License-Identifier: MIT
// export.cpp -- GIF (through giflib) and WAV of a replay (see export.h).
#include "host/export/export.h"

#include <gif_lib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "host/boot.h"
#include "host/fail.h"
#include "host/headless/headless_host.h"
#include "host/picture.h"
#include "host/speaker.h"
#include "host/textmode.h"
#include "pc/pc.h"
#include "pc/pc_host.h"

namespace {

// Turns a running replay into an animated GIF and a WAV file. host_export_start connects an
// Exporter to the tick tap and the speaker sink; each tick gives its clock to GifOut::look, which
// holds a frame until the screen changes, and to WavOut::render, which writes the sound rendered
// so far. Both measure time in timer clocks from tick 0, so picture and sound share one end. An
// exit handler disconnects the hooks and finishes the files, because the last frame's delay and
// the WAV's sizes are known only then.
constexpr int BASE_W = TEXTMODE_W, BASE_H = TEXTMODE_H;  // 640x400: graphics pixels doubled
constexpr int GFX_ZOOM = BASE_W / PC_GFX_W;
// One factor serves both axes, so the build stops if the sizes ever need two.
static_assert(BASE_H / PC_GFX_H == GFX_ZOOM);
constexpr uint64_t CS_PER_SECOND = 100;
constexpr int PROGRESS_EVERY_MS = 250;

// The outputs' temporary files, removed when the export fails; whether it has begun ending,
// and whether it failed (the exit list then writes nothing more).
std::vector<std::string> exportl_partial;
bool exportl_ending = false, exportl_failed = false;

// After the progress line, on a line of its own. differences.md M76: the first failed write
// ends the export there, with no output left half written.
[[noreturn]] void export_fail(const std::string& what) {
    for (const std::string& tmp : exportl_partial) unlink(tmp.c_str());
    exportl_partial.clear();
    exportl_failed = true;
    if (!exportl_ending) host_fail("export: " + what, 2, true);
    // Inside the exit list, which must not run again.
    fprintf(stderr, "\npendulix: export: %s\n", what.c_str());
    fflush(stderr);
    _exit(2);
}

// An output, written to a temporary file beside `path` (its target when it is a link) and
// renamed over it once complete; or `path` itself when that is a device or a FIFO.
class OutFile {
public:
    explicit OutFile(const std::string& path) : path_(path) {
        struct stat st;
        const bool exists = stat(path.c_str(), &st) == 0;
        if (exists && !S_ISREG(st.st_mode)) {
            fd_ = open(path.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd_ < 0) fail(strerror(errno));
            return;
        }
        if (char* real = exists ? realpath(path.c_str(), nullptr) : nullptr) {
            target_ = real;
            free(real);
        } else target_ = path;
        const mode_t mask = umask(0);
        umask(mask);
        const size_t slash = target_.rfind('/');  // npos + 1: no folder
        tmp_ = target_.substr(0, slash + 1) + "." + target_.substr(slash + 1) + ".XXXXXX";
        fd_ = mkostemp(tmp_.data(), O_CLOEXEC);
        if (fd_ < 0) fail(strerror(errno));
        exportl_partial.push_back(tmp_);
        // The usual permissions, or the old file's.
        if (fchmod(fd_, exists ? st.st_mode & 07777 : 0666 & ~mask) != 0) fail(strerror(errno));
    }
    int fd() const { return fd_; }
    // After the last write and the close: the output takes the target's place.
    void commit() {
        if (tmp_.empty()) return;
        if (rename(tmp_.c_str(), target_.c_str()) != 0) fail(strerror(errno));
        exportl_partial.erase(std::find(exportl_partial.begin(), exportl_partial.end(), tmp_));
        tmp_.clear();
    }
    [[noreturn]] void fail(const std::string& why) const {
        export_fail("cannot write \"" + path_ + "\": " + why);
    }

private:
    std::string path_, target_, tmp_;
    int fd_ = -1;
};

// Hundredths of a second from tick 0 to `clock`, rounded down: the frames' delays are the
// differences, so the rounding never adds up.
uint64_t cs_at(uint64_t clock) { return uint64_t((unsigned __int128)clock * CS_PER_SECOND / PC_TIMER_HZ); }

class GifOut {
public:
    GifOut(const std::string& path, int scale)
        : out_(path), scale_(scale), w_(BASE_W * scale), h_(BASE_H * scale) {
        int err = 0;
        // Through the handle: giflib's own open makes the file private to the user.
        gif_ = EGifOpenFileHandle(out_.fd(), &err);
        if (!gif_) out_.fail(GifErrorString(err));
        EGifSetGifVersion(gif_, true);
        if (EGifPutScreenDesc(gif_, w_, h_, 8, 0, nullptr) == GIF_ERROR) fail();
        // Loop for ever.
        static const uint8_t app[] = "NETSCAPE2.0";
        static const uint8_t loop[] = {1, 0, 0};
        if (EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
            EGifPutExtensionBlock(gif_, 11, app) == GIF_ERROR ||
            EGifPutExtensionBlock(gif_, 3, loop) == GIF_ERROR || EGifPutExtensionTrailer(gif_) == GIF_ERROR)
            fail();
        shown_.assign(size_t(w_) * h_, 0);
        next_.assign(size_t(w_) * h_, 0);
    }

    // The screen now, at `clock`: kept as the next frame when it differs from the last.
    void look(uint64_t clock) {
        const PcHostView v = pc_host_view();
        if (picture_.update(v, clock).empty() && have_) return;
        if (have_) put(clock);
        render(v);
        pending_clock_ = have_ ? clock : 0;  // the first frame shows from the start
        have_ = true;
    }

    void finish(uint64_t end_clock) {
        if (have_) put(std::max(end_clock, pending_clock_));
        int err = 0;
        const int closed = EGifCloseFile(gif_, &err);
        gif_ = nullptr;
        if (closed == GIF_ERROR) out_.fail(GifErrorString(err));
        out_.commit();
    }

    size_t frames() const { return frames_; }

private:
    [[noreturn]] void fail() { out_.fail(GifErrorString(gif_->Error)); }

    // The picture (colour indices) into the next frame at its size, with its colour table.
    void render(const PcHostView& v) {
        const int zoom = (picture_.graphics() ? GFX_ZOOM : 1) * scale_;
        if (picture_.graphics()) {
            colors_ = 256;
            for (int i = 0; i < 256; i++)
                pal_[i] = {host_dac8(v.dac[i][0]), host_dac8(v.dac[i][1]), host_dac8(v.dac[i][2])};
        } else {
            colors_ = 16;
            for (int i = 0; i < 16; i++) {
                const uint32_t c = host_text_colors[i];
                pal_[i] = {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)};
            }
        }
        const uint32_t* src = picture_.pixels();
        const int src_w = picture_.width();
        for (int y = 0; y < h_; y++)
            for (int x = 0; x < w_; x++)
                next_[size_t(y) * w_ + x] = uint8_t(src[(y / zoom) * src_w + x / zoom]);
    }

    // The pending frame, shown until `until`; only the rectangle that changed when the colours
    // stayed.
    void put(uint64_t until) {
        // Starts at 5.5, 11.0 and 16.5 hundredths round down to 5, 11 and 16, giving delays of 6
        // and 5 that still sum to the difference of the ends.
        const uint64_t delay = cs_at(until) - cs_at(pending_clock_);
        int x0 = 0, y0 = 0, x1 = w_, y1 = h_;
        // Indexes can be compared only under equal palettes. With other colours, or for the first
        // frame, the whole picture is written.
        const bool same_colors = frames_ > 0 && colors_ == shown_colors_ &&
                                 !std::memcmp(pal_, shown_pal_, sizeof(GifColorType) * size_t(colors_));
        if (same_colors) {
            // Begins as an inside-out rectangle, so the first differing row sets all four sides,
            // and one still inside out afterwards means that no row differed.
            x0 = w_, y0 = h_, x1 = 0, y1 = 0;
            for (int y = 0; y < h_; y++) {
                const uint8_t* a = &next_[size_t(y) * w_];
                const uint8_t* b = &shown_[size_t(y) * w_];
                if (!std::memcmp(a, b, size_t(w_))) continue;
                // Both scans end without a bounds check because the row is known to differ. A
                // change in columns 10 to 19 gives l = 10 and r = 20, one past the last.
                int l = 0, r = w_;
                while (a[l] == b[l]) l++;
                while (a[r - 1] == b[r - 1]) r--;
                x0 = std::min(x0, l), x1 = std::max(x1, r), y0 = std::min(y0, y), y1 = y + 1;
            }
            // A frame still has to go out, since it carries the delay; one pixel is enough.
            if (x1 <= x0) x0 = y0 = 0, x1 = y1 = 1;  // the same picture (a blink between looks)
        }
        GraphicsControlBlock gcb{};
        // Each frame stays in place when the next is drawn, which a frame covering only part of
        // the picture depends on.
        gcb.DisposalMode = DISPOSE_DO_NOT;
        // The delay field has 16 bits; without the cap a longer value would wrap to a short one.
        gcb.DelayTime = int(std::min<uint64_t>(delay, 65535));
        gcb.TransparentColor = NO_TRANSPARENT_COLOR;
        uint8_t ext[4];
        EGifGCBToExtension(&gcb, ext);
        // giflib makes a map only for a power of two of colours, which 16 and 256 both are.
        ColorMapObject* map = GifMakeMapObject(colors_, pal_);
        if (!map || EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, 4, ext) == GIF_ERROR ||
            EGifPutImageDesc(gif_, x0, y0, x1 - x0, y1 - y0, false, map) == GIF_ERROR) {
            GifFreeMapObject(map);
            fail();
        }
        GifFreeMapObject(map);
        for (int y = y0; y < y1; y++)
            if (EGifPutLine(gif_, &next_[size_t(y) * w_ + x0], x1 - x0) == GIF_ERROR) fail();
        // Copying the whole picture is right even after a partial frame, as everything outside the
        // rectangle was already equal.
        shown_ = next_;
        std::copy(pal_, pal_ + colors_, shown_pal_);
        shown_colors_ = colors_;
        frames_++;
    }

    OutFile out_;
    int scale_, w_, h_;
    GifFileType* gif_ = nullptr;
    // The screen as colour indices: the GIF's pixels.
    HostPicture picture_{HostScreen::MAIN,
                         [](uint8_t, uint8_t, uint8_t, int index) { return uint32_t(index); }};
    bool have_ = false;
    uint64_t pending_clock_ = 0;
    std::vector<uint8_t> next_, shown_;  // the pending frame, the picture the GIF shows so far
    GifColorType pal_[256] = {}, shown_pal_[256] = {};
    int colors_ = 256, shown_colors_ = 0;
    size_t frames_ = 0;
};

class WavOut {
public:
    explicit WavOut(const std::string& path) : out_(path) {
        f_ = fdopen(out_.fd(), "wb");
        if (!f_) fail();
        header(0);
    }
    void edge(const SpeakerEdge& e) {
        synth_.edge(e);
        pending_ = true;
    }
    void render(uint64_t clock) {
        buf_.clear();
        synth_.render(clock, buf_);
        write(buf_.size());
    }
    // Exactly as many samples as the replay lasts: the tail rendered past the end and cut.
    void finish(uint64_t end_clock) {
        const uint64_t want = uint64_t((unsigned __int128)end_clock * SPEAKER_RATE / PC_TIMER_HZ);
        buf_.clear();
        synth_.render(end_clock + PC_CLOCKS_PER_TICK, buf_);
        size_t n = 0;
        if (written_ < want) n = size_t(std::min<uint64_t>(want - written_, buf_.size()));
        write(n);
        if (written_ < want) {  // never short, even if the synthesiser held samples back
            buf_.assign(size_t(want - written_), 0.0f);
            write(buf_.size());
        }
        if (fflush(f_) != 0 || fseek(f_, 0, SEEK_SET) != 0) fail();
        header(written_);
        const int closed = fclose(f_);
        f_ = nullptr;
        if (closed != 0) fail();
        out_.commit();
    }

private:
    [[noreturn]] void fail() const { out_.fail(strerror(errno)); }
    void write(size_t n) {
        std::vector<uint8_t> out(n * 2);
        for (size_t i = 0; i < n; i++) {
            const float v = std::clamp(buf_[i], -1.0f, 1.0f);
            const int16_t s = int16_t(std::lround(v * 32767.0f));
            out[2 * i] = uint8_t(s);
            out[2 * i + 1] = uint8_t(uint16_t(s) >> 8);
        }
        if (n && fwrite(out.data(), 1, out.size(), f_) != out.size()) fail();
        written_ += n;
    }
    void header(uint64_t samples) {
        const uint32_t data = uint32_t(samples * 2);
        uint8_t h[44];
        auto put32 = [&](int at, uint32_t v) {
            for (int i = 0; i < 4; i++) h[at + i] = uint8_t(v >> (8 * i));
        };
        auto put16 = [&](int at, uint16_t v) { h[at] = uint8_t(v), h[at + 1] = uint8_t(v >> 8); };
        memcpy(h, "RIFF", 4);
        put32(4, 36 + data);
        memcpy(h + 8, "WAVEfmt ", 8);
        put32(16, 16);
        put16(20, 1);  // PCM
        put16(22, 1);  // mono
        put32(24, SPEAKER_RATE);
        put32(28, SPEAKER_RATE * 2);
        put16(32, 2);
        put16(34, 16);
        memcpy(h + 36, "data", 4);
        put32(40, data);
        if (fwrite(h, 1, sizeof h, f_) != sizeof h) fail();
    }

    OutFile out_;
    FILE* f_ = nullptr;
    SpeakerSynth synth_;
    std::vector<float> buf_;
    uint64_t written_ = 0;
    bool pending_ = false;
};

class Exporter final : public PcHostTap {
public:
    Exporter(const std::string& gif, const std::string& wav, int scale, uint64_t total) : total_(total) {
        if (!gif.empty()) gif_ = new GifOut(gif, scale);
        if (!wav.empty()) wav_ = new WavOut(wav);
        started_ = clock_ms();
    }
    void tick(uint64_t t) override {
        const uint64_t clock = t * PC_CLOCKS_PER_TICK;
        if (gif_) gif_->look(clock);
        if (wav_) wav_->render(clock);
        ticks_ = t;
        const long ms = clock_ms();
        if (ms - shown_ms_ >= PROGRESS_EVERY_MS) {
            shown_ms_ = ms;
            progress();
        }
    }
    void input(uint64_t, const PcInput&) override {}
    void edge(const SpeakerEdge& e) {
        if (wav_) wav_->edge(e);
    }
    // The replay lasts to the end of the tick it ended in: where its recording quits.
    void finish() {
        const uint64_t end_tick = pc_clocks() / PC_CLOCKS_PER_TICK + 1;
        const uint64_t end = end_tick * PC_CLOCKS_PER_TICK;
        ticks_ = end_tick;
        progress();
        if (gif_) gif_->finish(end);
        if (wav_) wav_->finish(end);
        const long ms = std::max(1L, clock_ms() - started_);
        fprintf(stderr, "\npendulix: exported %llu ticks (%.2f s)", (unsigned long long)end_tick,
                double(end) / PC_TIMER_HZ);
        if (gif_) fprintf(stderr, ", %zu frames", gif_->frames());
        fprintf(stderr, " in %.2f s: %.0f ticks a second\n", ms / 1000.0, double(end_tick) * 1000.0 / ms);
        delete gif_;
        delete wav_;
        gif_ = nullptr;
        wav_ = nullptr;
    }

private:
    static long clock_ms() {
        timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return long(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
    }
    void progress() const {
        fprintf(stderr, "\rpendulix: export: tick %llu of %llu", (unsigned long long)ticks_,
                (unsigned long long)total_);
    }

    uint64_t total_;
    GifOut* gif_ = nullptr;
    WavOut* wav_ = nullptr;
    uint64_t ticks_ = 0;
    long started_ = 0, shown_ms_ = 0;
};

Exporter* exporter = nullptr;

void export_on_exit(int, void*) {
    if (!exporter || exportl_failed) return;
    exportl_ending = true;
    pc_host_set_tap(nullptr);
    headless_host_set_speaker_sink(nullptr);
    exporter->finish();
    delete exporter;
    exporter = nullptr;
}

}  // namespace

void host_export_start(const std::string& gif, const std::string& wav, int scale, uint64_t total) {
    // differences.md M63: an export is at most an hour long, refused before writing.
    if (total > HOST_EXPORT_MAX_TICKS)
        export_fail("the replay runs " + std::to_string(total) + " ticks; an export takes at most " +
                    std::to_string(HOST_EXPORT_MAX_TICKS) + " (an hour), so nothing was written");
    exporter = new Exporter(gif, wav, scale, total);
    pc_host_set_tap(exporter);
    headless_host_set_speaker_sink([](const SpeakerEdge& e) {
        if (exporter) exporter->edge(e);
    });
    on_exit(export_on_exit, nullptr);
}

namespace {
// Linked into a program (pendulix links this library as objects), the export offers itself to
// the start-up.
const bool exportl_registered = (host_boot_set_exporter(host_export_start), true);
}  // namespace
