// SPDX-License-Identifier: MIT
// Expanded memory: the driver behind int 67h, the emm routines with their refusals and the
// clean-up at exit, and the break guard.
//
// The emm routines keep state for the whole run and act at exit, so each scenario with them
// runs in a child process (EXPECT_EXIT) that reports on stderr.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "machine/abend.h"
#include "machine/emm.h"
#include "host/headless/headless_host.h"
#include "machine/machine_reset.h"
#include "pc/pc.h"
#include "pc/pc_devices.h"
#include "pc/pc_host.h"
#include "support/need.h"

namespace {

// Puts the machine in its starting state with the given driver setting; null removes the variable,
// so the driver falls back to its default. The environment has to be set first, because the driver
// picks its version from it while the machine comes up, which is how VersionFromTheEnvironment
// gets four different drivers in one process.
void start_pc(const char* ems) {
    if (ems) setenv("PENDULIX_EMS", ems, 1);
    else unsetenv("PENDULIX_EMS");
    // mkdtemp writes the finished name over the X's, so this is a writable array rather than a
    // literal. It is static because the name must still hold for later calls.
    static char dir[] = "/tmp/emm_test.XXXXXX";
    // The static initialiser runs once per process. A second mkdtemp on the same array would fail,
    // as the X's are gone by then.
    static bool made = mkdtemp(dir) != nullptr;
    (void)made;
    pc_host_attach(headless_host_create("", dir, ""), 946684800);
    machine_reset();
}

// Idles until n BIOS ticks have gone by. pc_idle inside the loop is what lets the machine move on
// while the test waits.
void ticks(int n) {
    uint32_t end = pc_bios_ticks() + uint32_t(n);
    while (pc_bios_ticks() < end) pc_idle();
}

// Issues int 67h with the function number in AH and, for calls such as 44h, the physical page in
// AL. The status comes back in AH, where 0 is success; pass out to see the other registers, for
// instance the handle in DX or a page count in BX.
uint8_t call(uint16_t ax, uint16_t bx = 0, uint16_t dx = 0, pc_regs* out = nullptr) {
    pc_regs r;
    r.ax = ax;
    r.bx = bx;
    r.dx = dx;
    pc_int86(0x67, &r);
    if (out) *out = r;
    return r.ah();
}

// Allocates straight from the driver, behind the back of the emm routines, so they do not count
// the handle as theirs. The ownership tests depend on that. The check is an EXPECT because gtest's
// ASSERT macros cannot be used in a function that returns a value.
uint16_t alloc_direct(uint16_t pages) {
    pc_regs r;
    EXPECT_EQ(call(0x4300, pages, 0, &r), 0);
    return r.dx;
}

// Host address of one of the four 16 KB windows of the page frame. Physical page 3 starts at
// offset 49152, so the whole range 0 to 3 fits a 16-bit offset.
uint8_t* frame(int physical) {
    return static_cast<uint8_t*>(pc_mk_fp(PC_SEG_EMS, uint16_t(physical * 16384)));
}

// The clue and the handles the driver still has, printed when the child ends. Registered
// before the routines under test put theirs on the exit list, so it runs after them.
std::vector<uint16_t> watched;
void report_at_exit() {
    // ab_clue is still null when the program left without an abend. Empty brackets are printed
    // then, and the clean-exit scenario matches exactly that.
    fprintf(stderr, "clue=[%s]", ab_clue ? ab_clue : "");
    for (uint16_t h : watched) {
        pc_regs r;
        // Function 4Ch gives the pages of a handle in BX, so a handle 2 with two pages prints as
        // 2:2; a handle the driver no longer knows prints as gone.
        if (call(0x4C00, 0, h, &r) == 0) fprintf(stderr, " %u:%u", h, r.bx);
        else fprintf(stderr, " %u:gone", h);
    }
    fprintf(stderr, "\n");
}

// First step of a scenario. Called any later, the report could run ahead of the routines' own exit
// handler and would show handles that are about to be freed.
void child(const char* ems) {
    start_pc(ems);
    atexit(report_at_exit);
}

// =============================================================================================
// The driver
// =============================================================================================

TEST(EmsDriver, FrameShowsTheMappedPageAndKeepsWhatIsWritten) {
    start_pc(nullptr);
    // The frame seen through its segment and the frame seen as a host pointer have to be the same
    // memory, since the tests use both.
    ASSERT_EQ(pc_mk_fp(PC_SEG_EMS, 0), pc_ems_frame());
    uint16_t h = alloc_direct(3);
    ASSERT_EQ(call(0x4400, 0, h), 0);  // logical 0 -> physical 0
    memset(frame(0), 'A', 16384);
    // Mapping over an occupied window has to put the A's away first. Logical page 1 is fresh, so
    // the window must then read as zeros from end to end.
    ASSERT_EQ(call(0x4400, 1, h), 0);  // logical 1 -> physical 0
    EXPECT_EQ(frame(0)[0], 0);
    EXPECT_EQ(frame(0)[16383], 0);
    memset(frame(0), 'B', 16384);
    ASSERT_EQ(call(0x4403, 0, h), 0);  // logical 0 -> physical 3: still the A's
    EXPECT_EQ(frame(3)[0], 'A');
    EXPECT_EQ(frame(3)[16383], 'A');
    ASSERT_EQ(call(0x4401, 1, h), 0);  // logical 1 -> physical 1
    EXPECT_EQ(frame(1)[100], 'B');
    // Unmapping (4.0) writes the page back too.
    frame(1)[5] = 'C';
    // FFFFh as the logical page empties the window. The changed byte then has to turn up when
    // logical page 1 is mapped at physical page 2.
    ASSERT_EQ(call(0x4401, 0xFFFF, h), 0);
    ASSERT_EQ(call(0x4402, 1, h), 0);
    EXPECT_EQ(frame(2)[5], 'C');
    EXPECT_EQ(frame(2)[4], 'B');
}

// Walks the status codes in one fixed sequence. The rows from the failed restore on build on each
// other: the saved map makes the second save and the free fail, and the restore clears the way for
// the free, so they cannot be reordered.
TEST(EmsDriver, StatusCodes) {
    start_pc(nullptr);
    pc_regs r;
    ASSERT_EQ(call(0x4200, 0, 0, &r), 0);
    const uint16_t total = r.dx;
    // At least 2 MB, which is 128 pages of 16384 bytes.
    EXPECT_GE(uint32_t(total) * 16384, 2u * 1024 * 1024);
    EXPECT_EQ(r.bx, total);
    // With two pages allocated, logical page 2 is the first one past the end, and asking for all
    // pages fails with 88h (not enough free) rather than 87h (more than exist).
    const uint16_t h = alloc_direct(2);
    struct Case {
        const char* what;
        uint16_t ax, bx, dx;
        uint8_t ah;
    } cases[] = {
        {"status", 0x4000, 0, 0, 0x00},
        {"map, no such handle", 0x4400, 0, 77, 0x83},
        {"map, logical page past the end", 0x4400, 2, h, 0x8A},
        {"map, physical page 4", 0x4404, 0, h, 0x8B},
        {"allocate nothing", 0x4300, 0, 0, 0x89},
        {"allocate more than there is", 0x4300, uint16_t(total + 1), 0, 0x87},
        {"allocate more than is free", 0x4300, total, 0, 0x88},
        {"pages of no handle", 0x4C00, 0, 200, 0x83},
        {"restore without a save", 0x4800, 0, h, 0x8E},
        {"save", 0x4700, 0, h, 0x00},
        {"save again", 0x4700, 0, h, 0x8D},
        {"free while a map is saved", 0x4500, 0, h, 0x86},
        {"restore", 0x4800, 0, h, 0x00},
        {"page map, no such subfunction", 0x4E07, 0, 0, 0x8F},
        {"no such function", 0x6000, 0, 0, 0x84},
        {"free", 0x4500, 0, h, 0x00},
        {"free again", 0x4500, 0, h, 0x83},
    };
    for (const Case& c : cases) EXPECT_EQ(call(c.ax, c.bx, c.dx), c.ah) << c.what;
    ASSERT_EQ(call(0x4200, 0, 0, &r), 0);
    EXPECT_EQ(r.bx, total);  // the pages came back
}

TEST(EmsDriver, VersionFromTheEnvironment) {
    struct Case {
        const char* value;
        bool present;
        // One decimal digit per nibble: 0x32 is version 3.2.
        uint8_t version;
        // Expected from functions 51h and 54h alike. A 3.2 driver does not know them and answers
        // 84h, the code for an unknown function.
        uint8_t realloc_status;
    } cases[] = {
        {nullptr, true, 0x40, 0x00},
        {"4.0", true, 0x40, 0x00},
        {"3.2", true, 0x32, 0x84},
        {"off", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        start_pc(c.value);
        ASSERT_EQ(pc_ems_present(), c.present);
        if (!c.present) {
            // Without a driver the interrupt vector must not lead to a device name either, since
            // programs look for the driver by that name.
            EXPECT_EQ(pc_vector_device_name(0x67), nullptr);
            continue;
        }
        EXPECT_STREQ(pc_vector_device_name(0x67), "EMMXXXX0");
        pc_regs r;
        ASSERT_EQ(call(0x4600, 0, 0, &r), 0);
        EXPECT_EQ(r.al(), c.version);
        uint16_t h = alloc_direct(1);
        EXPECT_EQ(call(0x5100, 4, h), c.realloc_status);
        EXPECT_EQ(call(0x5402), c.realloc_status);
    }
    testing::internal::CaptureStderr();
    // A value the driver does not know costs one line on stderr that names the variable, and the
    // machine carries on with version 4.0.
    start_pc("lots");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("PENDULIX_EMS"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    pc_regs r;
    call(0x4600, 0, 0, &r);
    EXPECT_EQ(r.al(), 0x40);
}

TEST(EmsDriver, ReallocKeepsDataAndDropsMappingsOfLostPages) {
    start_pc(nullptr);
    uint16_t h = alloc_direct(2);
    ASSERT_EQ(call(0x4400, 0, h), 0);
    ASSERT_EQ(call(0x4401, 1, h), 0);
    frame(0)[0] = 'x';
    frame(1)[0] = 'y';
    // The handle shrinks while its logical page 1 is still mapped at physical page 1.
    ASSERT_EQ(call(0x5100, 1, h), 0);  // logical page 1 goes away
    pc_regs r;
    ASSERT_EQ(call(0x4C00, 0, h, &r), 0);
    EXPECT_EQ(r.bx, 1);
    EXPECT_EQ(call(0x4401, 1, h), 0x8A);
    // Growing back to three pages must not revive the lost page. Logical page 0 keeps its 'x'
    // through both changes of size.
    ASSERT_EQ(call(0x5100, 3, h), 0);
    ASSERT_EQ(call(0x4402, 0, h), 0);
    EXPECT_EQ(frame(2)[0], 'x');
    ASSERT_EQ(call(0x4403, 2, h), 0);
    EXPECT_EQ(frame(3)[0], 0);  // a new page is blank
}

// =============================================================================================
// The emm routines
// =============================================================================================

TEST(Emm, PagesRoundUp) {
    struct Case {
        // The last row guards the rounding: adding 16383 to FFFFFFFFh in 32 bits wraps round to
        // 16382 and would give 0 pages instead of 262144.
        uint32_t bytes, pages;
    } cases[] = {{0, 0}, {1, 1}, {16384, 1}, {16385, 2}, {0xFFFFFFFFu, 262144}};
    for (const Case& c : cases) EXPECT_EQ(emm_pages(c.bytes), c.pages) << c.bytes;
}

using Scenario = void (*)();
// One row of the refusal tests. The scenarios are plain function pointers, so their lambdas cannot
// capture anything and share data through watched.
struct Refusal {
    // Also becomes the test's name, so it has to stay unique once everything but letters and
    // digits is taken out.
    const char* name;
    Scenario run;
    // Searched for in what the child writes to stderr; it need not match the whole text, but
    // literal brackets and parentheses must be escaped.
    const char* clue;  // regular expression
};

// Each ends the program through abend(130) with its clue.
const Refusal refusals[] = {
    {"alloc before initialize",
     [] {
         child(nullptr);
         emm_alloc(1);
     },
     "clue=\\[emm_initialize\\(\\) not called\\]"},
    {"alloc without a driver",
     [] {
         child("off");
         // Initialising without a driver is allowed and leaves both queries at 0; the program ends
         // at the first allocation.
         emm_initialize();
         NEED(emm_available() == 0);
         NEED(emm_version() == 0);
         emm_alloc(1);
     },
     "clue=\\[no EMM driver\\]"},
    {"realloc on a 3.2 driver",
     [] {
         child("3.2");
         emm_initialize();
         NEED(emm_available() == 1);
         // Allocation works on 3.2, so the refusal below is due to the reallocation alone. The
         // clue prints both versions in hex, 32 and 40.
         int16_t h = emm_alloc(1);
         NEED(h > 0);
         NEED(emm_getmap(nullptr) != 0);  // 3.2 has page maps: refused by the driver, not by us
         emm_realloc(uint16_t(h), 2);
     },
     "clue=\\[EMM version: 32, need 40\\]"},
    {"map of a handle allocated elsewhere",
     [] {
         child(nullptr);
         emm_initialize();
         // The driver knows this handle and would map it; the refusal comes from the routines' own
         // record of what they allocated.
         watched.push_back(alloc_direct(1));
         emm_map(watched[0], 0, 0);
     },
     "clue=\\[hdl not ours: 1\\]"},
    {"handle past the table",
     [] {
         child(nullptr);
         emm_initialize();
         // The driver answers 83h for such a handle, as StatusCodes shows, but the routine ends
         // the program before any status is returned.
         emm_handlepages(200);
     },
     "clue=\\[hdl not ours: 200\\]"},
    {"free of a permanent handle",
     [] {
         child(nullptr);
         emm_initialize();
         int16_t h = emm_alloc(2);
         watched.push_back(uint16_t(h));
         // Makes the handle permanent. Freeing it is then an error that ends the program, and the
         // clean-up leaves it alone too, so the report still shows its two pages.
         emm_keep(uint16_t(h));
         emm_free(uint16_t(h));
     },
     // the handle outlives the program
     "clue=\\[EMM hdl 1 is permanent\\] 1:2"},
};

class EmmRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(EmmRefusal, EndsWithTheClue) {
    // The scenario has to end the process itself: a run that simply returns fails the test, as
    // does any exit code other than AB_EMS.
    EXPECT_EXIT(GetParam().run(), testing::ExitedWithCode(AB_EMS), GetParam().clue);
}

INSTANTIATE_TEST_SUITE_P(Emm, EmmRefusal, testing::ValuesIn(refusals),
                         [](const testing::TestParamInfo<Refusal>& i) {
                             // gtest accepts only letters, digits and underscores in these names,
                             // so "alloc before initialize" becomes "allocbeforeinitialize".
                             std::string n;
                             for (const char* c = i.param.name; *c; c++)
                                 if (isalnum(uint8_t(*c))) n += *c;
                             return n;
                         });

TEST(Emm, ExitReleasesOwnedHandlesAndKeepsTheRest) {
    // The extra parentheses round the lambda keep the preprocessor from taking the commas in its
    // body as separators of macro arguments.
    EXPECT_EXIT(([] {
                    child(nullptr);
                    emm_initialize();
                    uint16_t forgotten = uint16_t(emm_alloc(1));
                    uint16_t kept = uint16_t(emm_alloc(2));
                    uint16_t freed = uint16_t(emm_alloc(1));
                    uint16_t unkept = uint16_t(emm_alloc(1));
                    emm_keep(kept);
                    // Kept and then released again, so it has to end up freed like a handle that
                    // was never kept.
                    emm_keep(unkept);
                    emm_unkeep(unkept);
                    // Has to come before alloc_direct, so that the driver gives number 3 out
                    // again. That is why the report shows 3:3 twice, once for freed and once for
                    // adopted.
                    NEED(emm_free(freed) == 0);
                    // The driver refuses with 86h to free a handle whose map is saved, so the
                    // clean-up has to deal with the save before handle 1 can go.
                    NEED(emm_savemap(forgotten) == 0);  // must not stop it being freed
                    uint16_t adopted = alloc_direct(3);
                    uint16_t foreign = alloc_direct(1);
                    // An adopted handle is not released at exit: its three pages are still there
                    // in the report, just like the page of the foreign handle, which the routines
                    // were never told about.
                    emm_adopt(adopted);
                    watched = {forgotten, kept, freed, unkept, adopted, foreign};
                    fprintf(stderr, "roles %u %u %u %u %u %u\n", forgotten, kept, freed, unkept, adopted,
                            foreign);
                    exit(0);
                })(),
                testing::ExitedWithCode(0),
                // forgotten, kept, freed, unkept, adopted, foreign (freed's number is reused by adopted)
                "roles 1 2 3 4 3 5\nclue=\\[\\] 1:gone 2:2 3:3 4:gone 3:3 5:1\n");
}

TEST(Emm, RoutinesOnADriver) {
    EXPECT_EXIT(([] {
                    child(nullptr);
                    emm_initialize();
                    NEED(emm_available() == 1);
                    NEED(emm_ver == 0x40 && emm_initstatus == 0);
                    NEED(emm_pageframe == PC_SEG_EMS);
                    NEED(emm_totalpages >= 128 && emm_freepages == emm_totalpages);
                    NEED(emm_nhandles == 1);  // the system's handle
                    NEED(emm_totalhandles() == 255);
                    int16_t h = emm_alloc(4);
                    NEED(h > 0 && emm_handlepages(uint16_t(h)) == 4);
                    // emm_pagecounts refreshes emm_freepages, so it has to stand first in the
                    // condition.
                    NEED(emm_pagecounts() == 0 && emm_freepages == emm_totalpages - 4);
                    NEED(emm_handlecount() == 2);
                    emm_handleinfo dir[256];
                    // The system's handle comes first and h second, which is why the next check
                    // looks at dir[1].
                    NEED(emm_handledir(dir) == 2);
                    NEED(dir[1].handle == uint16_t(h) && dir[1].pages == 4);

                    NEED(emm_pageptr(2) == pc_ems_frame() + 2 * 16384);
                    // The arguments are handle, physical page, logical page: logical page 3
                    // appears in window 2.
                    NEED(emm_map(uint16_t(h), 2, 3) == 0);
                    strcpy(reinterpret_cast<char*>(emm_pageptr(2)), "page three");
                    // The size of a page map is the driver's choice, so both buffers are sized
                    // from the answer.
                    NEED(emm_mapsize() > 0);
                    std::vector<uint8_t> map3(static_cast<size_t>(emm_mapsize()));
                    std::vector<uint8_t> map0(map3.size());
                    NEED(emm_getmap(map3.data()) == 0);
                    NEED(emm_map(uint16_t(h), 2, 0) == 0);
                    NEED(emm_pageptr(2)[0] == 0);
                    // Puts map3 in force and stores the map it replaces in map0. Logical page 3 is
                    // back in window 2, and map0 can later bring the blank logical page 0 back.
                    NEED(emm_swapmap(map3.data(), map0.data()) == 0);
                    NEED(strcmp(reinterpret_cast<char*>(emm_pageptr(2)), "page three") == 0);
                    NEED(emm_setmap(map0.data()) == 0);
                    NEED(emm_pageptr(2)[0] == 0);
                    map0[0] ^= 0xFF;  // not a map the driver gave out
                    NEED(emm_setmap(map0.data()) == 0xA3 && emm_laststatus == 0xA3);

                    // Logical page 9 of a four-page handle. Wrong handles end the program, but a
                    // status from the driver is returned and also left in emm_laststatus.
                    NEED(emm_map(uint16_t(h), 0, 9) == 0x8A);  // driver errors are statuses
                    NEED(emm_laststatus == 0x8A);
                    NEED(emm_realloc(uint16_t(h), 6) == 0 && emm_handlepages(uint16_t(h)) == 6);
                    // A successful free clears the handle's entry in the table as well, so the
                    // clean-up at exit has nothing left to do for it.
                    NEED(emm_free(uint16_t(h)) == 0 && emm_handles[h] == 0);
                    fprintf(stderr, "all well\n");
                    exit(0);
                })(),
                testing::ExitedWithCode(0), "all well");
}

// =============================================================================================
// The break guard
// =============================================================================================

int earlier_23, earlier_1b;

TEST(Brk, CountsBreaksOnlyWhileInstalled) {
    EXPECT_EXIT(([] {
                    start_pc(nullptr);
                    // Put in place before brk_install, so these are the handlers the guard
                    // displaces and must bring back.
                    pc_setvect(0x23, [] { earlier_23++; });
                    pc_setvect(0x1B, [] { earlier_1b++; });
                    pc_regs r;
                    r.ax = 0x3301;
                    r.dx = 1;  // break checking on before the guard
                    pc_int86(0x21, &r);

                    brk_install();
                    r = pc_regs{};
                    r.ax = 0x3300;
                    pc_int86(0x21, &r);
                    // DOS reports the flag in DL, so the upper half of DX is left out of the
                    // comparison.
                    NEED(uint8_t(r.dx) == 0);  // off while the guard is in
                    pc_host_break();
                    // The tick gives the machine time to deliver the first break before the second
                    // one is raised.
                    ticks(1);
                    pc_host_break();
                    ticks(1);
                    NEED(brk_count() == 2);
                    // The guard takes the breaks for itself and does not pass them on to the
                    // handlers it displaced.
                    NEED(earlier_23 == 0 && earlier_1b == 0);
                    brk_reset();
                    NEED(brk_count() == 0);

                    brk_install();  // nested: the second remove only unwinds
                    brk_remove();
                    pc_host_break();
                    ticks(1);
                    NEED(brk_count() == 1);
                    // The remove that matches the first install brings back both the vectors and
                    // the break checking that was on before.
                    brk_remove();
                    r = pc_regs{};
                    r.ax = 0x3300;
                    pc_int86(0x21, &r);
                    NEED(uint8_t(r.dx) == 1);
                    pc_host_break();
                    ticks(1);
                    // The count survives the removal. The last break goes to the earlier 1Bh
                    // handler instead of adding to it.
                    NEED(brk_count() == 1);
                    NEED(earlier_1b == 1);
                    fprintf(stderr, "all well\n");
                    exit(0);
                })(),
                testing::ExitedWithCode(0), "all well");
}

}  // namespace
