// SPDX-License-Identifier: MIT
// fuzz_harness.cpp -- the PC the fuzz targets run on and their way back from abend (see
// fuzz_harness.h).
#include "fuzz_harness.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "machine/abend.h"
#include "pc/pc.h"
#include "pc/pc_host.h"

namespace {

// A host that gives every wait what it waits for: time moves to the next edge at each idle,
// and a key (Esc) arrives, so a message that waits for a key goes on at once.
class FuzzHost : public PcHost {
public:
    void idle() override {
        pc_host_key(0x01);
        pc_host_key(0x81);
        pc_host_set_clock(pc_host_next_edge(pc_clocks()));
    }
    void speaker_tone(uint64_t, uint32_t, uint32_t) override {}
    void speaker_off(uint64_t) override {}
    void speaker_level(uint64_t, int) override {}
    void stdout_write(const char*, size_t) override {}
};

// The end of the program, thrown by the exit hook to the fuzz_run that runs the reader.
struct FuzzEnd {
    int status;
};
[[noreturn]] void fuzz_exit_hook(int status) { throw FuzzEnd{status}; }

// What the reader holds: files it opened by name, far-heap blocks. A file is known by its
// descriptor and the file it was opened on: one that still has both at the end is still open.
struct OpenFile {
    FILE* f;
    dev_t dev;
    ino_t ino;
};
std::map<int, OpenFile>& open_files() {
    static std::map<int, OpenFile> s;
    return s;
}
bool still_open(int fd, const OpenFile& o) {
    struct stat st;
    return fstat(fd, &st) == 0 && st.st_dev == o.dev && st.st_ino == o.ino;
}
std::set<void*>& live_blocks() {
    static std::set<void*> s;
    return s;
}
bool tracking = false;

std::string folder;
int folder_fd = -1, home_fd = -1;  // the inputs' folder, and the directory the fuzzer runs in

// The readers open their files by plain names in the inputs' folder; the fuzzer itself reads
// and writes by names relative to where it was started.
void enter() {
    if (fchdir(folder_fd) != 0) abort();
}
void leave() {
    if (fchdir(home_fd) != 0) abort();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The PC's files and far heap, seen on their way to the reader (-Wl,--wrap=...)
// ---------------------------------------------------------------------------------------------

// The C++ names of the PC's routines, as the linker sees them.
#define PCF_FOPEN _Z8pc_fopenPKcS0_
#define PCF_MALLOC _Z12pc_farmallocj
#define PCF_CALLOC _Z12pc_farcallocjj
#define PCF_REALLOC _Z13pc_farreallocPvj
#define PCF_FREE _Z10pc_farfreePv
#define WRAP2(a, b) a##b
#define WRAP(p, n) WRAP2(p, n)

extern "C" {
FILE* WRAP(__real_, PCF_FOPEN)(const char* dosname, const char* mode);
void* WRAP(__real_, PCF_MALLOC)(uint32_t n);
void* WRAP(__real_, PCF_CALLOC)(uint32_t n, uint32_t size);
void* WRAP(__real_, PCF_REALLOC)(void* p, uint32_t n);
void WRAP(__real_, PCF_FREE)(void* p);

FILE* WRAP(__wrap_, PCF_FOPEN)(const char* dosname, const char* mode) {
    FILE* f = WRAP(__real_, PCF_FOPEN)(dosname, mode);
    struct stat st;
    if (f && tracking && fstat(fileno(f), &st) == 0) open_files()[fileno(f)] = {f, st.st_dev, st.st_ino};
    return f;
}
void* WRAP(__wrap_, PCF_MALLOC)(uint32_t n) {
    void* p = WRAP(__real_, PCF_MALLOC)(n);
    if (p && tracking) live_blocks().insert(p);
    return p;
}
void* WRAP(__wrap_, PCF_CALLOC)(uint32_t n, uint32_t size) {
    void* p = WRAP(__real_, PCF_CALLOC)(n, size);
    if (p && tracking) live_blocks().insert(p);
    return p;
}
void* WRAP(__wrap_, PCF_REALLOC)(void* p, uint32_t n) {
    void* q = WRAP(__real_, PCF_REALLOC)(p, n);
    if (q || n == 0) live_blocks().erase(p);
    if (q && tracking) live_blocks().insert(q);
    return q;
}
void WRAP(__wrap_, PCF_FREE)(void* p) {
    live_blocks().erase(p);
    WRAP(__real_, PCF_FREE)(p);
}
}

// ---------------------------------------------------------------------------------------------
// The harness
// ---------------------------------------------------------------------------------------------
void fuzz_init() {
    if (!folder.empty()) return;
    static FuzzHost host;
    pc_host_attach(&host, 946684800);
    pc_set_farheap_limit(64u << 20);
    ab_exit_hook = fuzz_exit_hook;
    const char* tmp = getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/pendulix-fuzz-XXXXXX";
    if (!mkdtemp(templ.data()) || (folder_fd = open(templ.c_str(), O_RDONLY | O_DIRECTORY)) < 0 ||
        (home_fd = open(".", O_RDONLY | O_DIRECTORY)) < 0) {
        perror("fuzz_init: a folder for the inputs");
        abort();
    }
    folder = templ;
    // The folder goes when the fuzzer ends.
    atexit([] {
        std::string cmd = "rm -rf '" + folder + "'";
        if (system(cmd.c_str()) != 0) {}
    });
}

void fuzz_file(const char* name, const uint8_t* data, size_t n) {
    FILE* f = fopen((folder + "/" + name).c_str(), "wb");
    if (!f || fwrite(data, 1, n, f) != n || fclose(f) != 0) {
        perror("fuzz_file");
        abort();
    }
}

void fuzz_split(const uint8_t* data, size_t n, FuzzPart* first, FuzzPart* rest) {
    const size_t m = sizeof FUZZ_SPLIT - 1;
    const void* at = memmem(data, n, FUZZ_SPLIT, m);
    size_t cut = at ? size_t(static_cast<const uint8_t*>(at) - data) : n;
    *first = {data, cut};
    *rest = at ? FuzzPart{data + cut + m, n - cut - m} : FuzzPart{data + n, 0};
}

void fuzz_setup(fuzz_fn fn) {
    enter();
    fn();
    leave();
}

int fuzz_run(fuzz_fn body, fuzz_fn release) {
    enter();
    open_files().clear();
    live_blocks().clear();
    tracking = true;
    int ended = 0;
    try {
        body();
    } catch (const FuzzEnd&) {
        ended = 1;
        if (release) release();
        // The clue abend printed was copied to the heap: it goes too.
        ab_setclue(nullptr);
        ab_reset();
    }
    tracking = false;
    size_t files = 0;
    for (auto& [fd, o] : open_files()) files += still_open(fd, o);
    if (!ended && (files || !live_blocks().empty())) {
        fprintf(stderr, "fuzz_run: the reader returned holding %zu open files and %zu far-heap blocks\n",
                files, live_blocks().size());
        abort();
    }
    for (auto& [fd, o] : open_files())
        if (still_open(fd, o)) fclose(o.f);
    for (void* p : std::set<void*>(live_blocks())) WRAP(__real_, PCF_FREE)(p);
    open_files().clear();
    live_blocks().clear();
    leave();
    return ended;
}
