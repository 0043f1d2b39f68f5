// SPDX-License-Identifier: MIT
// pc.h -- the emulated IBM PC that every program module runs on.
//
// This is the seam between the game's DOS-era code and the host. Each declaration says which
// piece of the PC it replaces. Program modules include this header and nothing from
// host/. One thread: pending hardware events (keyboard bytes, mouse buttons, stick
// changes) are delivered only when the program enters the PC (any call below) with interrupts
// enabled; a keyboard byte runs whatever handler vector 9 holds at that moment.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>

// ---------------------------------------------------------------------------------------------
// Memories
// ---------------------------------------------------------------------------------------------
constexpr uint32_t PC_VGA_BYTES = 65536;       // segment A000h; mode 13h shows the first 64,000
constexpr uint32_t PC_TEXT_BYTES = 4000;       // 80 x 25 cells, character then attribute
constexpr int PC_GFX_W = 320, PC_GFX_H = 200;  // mode 13h, one byte a pixel
constexpr uint32_t PC_GFX_PIXELS = uint32_t(PC_GFX_W) * PC_GFX_H;
constexpr int PC_TEXT_COLS = 80, PC_TEXT_ROWS = 25;  // mode 3
constexpr uint32_t PC_DAC_BYTES = 768;               // 256 entries of red, green, blue
constexpr uint16_t PC_SEG_VGA = 0xA000;
constexpr uint16_t PC_SEG_COLOR = 0xB800;
constexpr uint16_t PC_SEG_MONO = 0xB000;
constexpr uint16_t PC_SEG_BIOS = 0x0040;
constexpr uint16_t PC_SEG_EMS = 0xE000;  // the expanded-memory page frame, when a manager is present

extern uint8_t pc_vga_mem[PC_VGA_BYTES];      // replacement for A000:0000
extern uint8_t pc_color_text[PC_TEXT_BYTES];  // replacement for B800:0000
extern uint8_t pc_mono_text[PC_TEXT_BYTES];   // replacement for B000:0000
extern uint8_t pc_bios_data[256];             // replacement for 0040:0000 (words 0-3: COM1-4 bases)

// MK_FP for the segments above; any other segment gives nullptr.
void* pc_mk_fp(uint16_t seg, uint16_t off);
uint16_t pc_bios_word(uint16_t off);  // little-endian word of the BIOS data area

// ---------------------------------------------------------------------------------------------
// I/O ports (20h PIC, 42h/43h timer 2, 60h/61h keyboard and speaker, 201h game port,
// 3C7h-3C9h DAC, 3DAh input status, UART registers)
// ---------------------------------------------------------------------------------------------
uint8_t pc_inportb(uint16_t port);               // replacement for inportb(): IN AL, DX
void pc_outportb(uint16_t port, uint8_t value);  // replacement for outportb(): OUT DX, AL

// ---------------------------------------------------------------------------------------------
// Interrupt vectors and software interrupts
// ---------------------------------------------------------------------------------------------
using pc_isr = void (*)();                   // an interrupt handler
pc_isr pc_getvect(uint8_t n);                // replacement for getvect(): the handler vector n holds
void pc_setvect(uint8_t n, pc_isr handler);  // replacement for setvect()
void pc_disable();                           // CLI
void pc_enable();                            // STI
bool pc_interrupts_enabled();                // the interrupt flag (IF) is set
bool pc_vector_is_iret(uint8_t n);           // the vector points at an IRET (first byte CFh)
// The 8-byte device name in the header of the driver a vector points at ("EMMXXXX0"), or
// nullptr when the vector holds no driver.
const char* pc_vector_device_name(uint8_t n);

void pc_bios_kbd_isr();  // the BIOS's own keyboard handler (vector 9 at start)
void pc_iret();          // a bare IRET, for vectors that lead nowhere

// Register block for pc_int86. `ptr` carries the far-pointer argument of the call
// (ES:DX, ES:DI or DS:SI, as the function takes it).
struct pc_regs {
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, es = 0;  // registers in and out
    uint16_t cflag = 0;                                               // carry flag on return
    void* ptr = nullptr;
    // The second far pointer of a call that takes two (int 67h AX=4E02h: ptr is the
    // destination ES:DI, ptr_src the source DS:SI).
    const void* ptr_src = nullptr;
    uint8_t ah() const { return uint8_t(ax >> 8); }                      // high byte of AX
    uint8_t al() const { return uint8_t(ax); }                           // low byte of AX
    void set_ah(uint8_t v) { ax = uint16_t((ax & 0x00FF) | (v << 8)); }  // AH = v
    void set_al(uint8_t v) { ax = uint16_t((ax & 0xFF00) | v); }         // AL = v
};
// Software interrupt: 10h video BIOS (00h mode, 01h cursor shape, 02h/03h cursor position,
// 0Fh read mode, 1012h/1017h DAC blocks), 1Ah clock (00h), 21h DOS (25h/35h vectors, 33h break
// flag), 33h mouse driver, 67h expanded-memory manager. Unknown functions leave AX alone.
void pc_int86(uint8_t n, pc_regs* r);

// ---------------------------------------------------------------------------------------------
// Clock. The BIOS tick is 65,536 timer clocks (1,193,182 Hz) and counts from local midnight,
// wrapping at 1800B0h ticks. Time moves in the idle primitive (headless) or with the real
// clock (the window); read it through int 1Ah or these.
// ---------------------------------------------------------------------------------------------
constexpr uint32_t PC_TIMER_HZ = 1193182;        // timer clocks a second
constexpr uint32_t PC_CLOCKS_PER_TICK = 65536;   // timer clocks a BIOS tick
constexpr uint32_t PC_TICKS_PER_DAY = 0x1800B0;  // BIOS ticks from midnight to midnight
constexpr uint32_t PC_DIVISOR_MAX = 65536;       // what a timer divisor of 0 counts
// The VGA's frame rate, 70.086 Hz, as frames per 1000 seconds: for a host's blink and frame
// counters. The retrace bit itself follows the exact dot clock.
constexpr uint64_t PC_VGA_MILLIHZ = 70086;
uint32_t pc_bios_ticks();                  // int 1Ah AH=00h, CX:DX
uint64_t pc_clocks();                      // timer clocks since the program started
time_t pc_time();                          // replacement for time(): the host's wall clock
struct tm* pc_localtime(const time_t* t);  // replacement for localtime()

// The idle primitive: every busy-wait loop calls it once per turn. It returns after the next
// tick boundary, retrace edge or host event, whichever comes first.
void pc_idle();

// The program's one random generator, replacement for rand()/srand(): the C standard's
// portable example, next = next * 1103515245 + 12345, result (next / 65536) % 32768.
int pc_rand();
void pc_srand(uint32_t seed);  // replacement for srand(): next = seed

// ---------------------------------------------------------------------------------------------
// Video state (kept by the video BIOS and the VGA)
// ---------------------------------------------------------------------------------------------
uint8_t pc_video_mode();        // 03h or 13h
extern uint8_t pc_dac[256][3];  // DAC registers, 6-bit values
bool pc_in_retrace();           // 3DAh bit 3 at this instant (70.086 Hz frames)

// ---------------------------------------------------------------------------------------------
// Console (conio and DOS stdout). Keys come from the BIOS key buffer that the BIOS keyboard
// handler fills; while the program's own vector-9 handler is in, the buffer gets nothing.
// ---------------------------------------------------------------------------------------------
int pc_kbhit();                    // nonzero when a character waits
int pc_getch();                    // read one without echo (waits in idle); extended keys
                                   // come as 0 or E0h, then the scan code on the next call
void pc_textattr(uint8_t attr);    // attribute for pc_cputs/pc_putch/pc_clrscr
void pc_gotoxy(int col, int row);  // 1-based, moves the hardware cursor
void pc_clrscr();                  // whole text screen in the current attribute, cursor home
void pc_putch(char c);             // write with the attribute at the cursor, advance
void pc_cputs(const char* s);      // pc_putch for each character
// Standard output. In text mode it is also written to the text screen at the cursor (LF
// becomes CR LF, cells keep their attributes); it always goes to the host's standard output.
void pc_stdout_write(const char* s, size_t n);
// Replacement for printf(): formatted, through pc_stdout_write.
int pc_printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void pc_fflush_stdout();  // replacement for fflush(stdout)

// ---------------------------------------------------------------------------------------------
// PC speaker helpers: they program timer channel 2 and port 61h like sound()/nosound().
// ---------------------------------------------------------------------------------------------
void pc_sound(unsigned hz);  // replacement for sound(): a tone of hz until pc_nosound
void pc_nosound();           // replacement for nosound(): the speaker off

// ---------------------------------------------------------------------------------------------
// Far heap (farmalloc and friends) with a limit: PENDULIX_FARHEAP bytes, generous by default.
// ---------------------------------------------------------------------------------------------
void* pc_farmalloc(uint32_t n);                 // replacement for farmalloc(): null past the limit
void* pc_farcalloc(uint32_t n, uint32_t size);  // replacement for farcalloc(): zeroed
void* pc_farrealloc(void* p, uint32_t n);       // replacement for farrealloc()
void pc_farfree(void* p);                       // replacement for farfree(); null does nothing
uint32_t pc_farcoreleft();                      // replacement for farcoreleft(): bytes left under the limit
void pc_set_farheap_limit(uint32_t bytes);      // for tests

// ---------------------------------------------------------------------------------------------
// The program's files, as the program tells the PC before it starts (pc_set_files, from its
// main() before pc_run). The PC knows no program: without a description no folder is a data
// folder, no name is a player's file, and every relative name is in the current folder.
// Lists are DOS names, null-terminated; any pointer may be null (none); give the fields by name. The
// printer's file (printer.out, see the printer stream) goes with the player's files.
// ---------------------------------------------------------------------------------------------
// What a program says of its files.
struct pc_files {
    const char* marker = nullptr;              // the data file that marks a data folder
    const char* const* data = nullptr;         // the read-only files (a replay copies them)
    const char* const* player = nullptr;       // the player's own files
    const char* player_folder = nullptr;       // their folder's name under the user's data folder
    const char* installed = nullptr;           // the data folder of an installed program
    const char* installed_from_bin = nullptr;  // that folder seen from the program's folder
    const char* carried = nullptr;             // what the player's files hold, in plain words
    const char* program_dir = nullptr;         // the program's folder (null: the running one's)
};
// Keeps the pointer (the description must outlive the run); null takes it back.
void pc_set_files(const pc_files* files);

// ---------------------------------------------------------------------------------------------
// DOS: files by DOS names (backslashes, drive letter, any case: the matching host file, looked
// up case-insensitively when the exact name does not exist), directory, program start.
// Where a relative name lives: when the current folder holds the program's files (its marker),
// there. Otherwise the player's files are in the player's folder (PENDULIX_HOME, else
// $XDG_DATA_HOME/NAME, else ~/.local/share/NAME with the NAME the program gives, made 0700 at
// the first write; the current folder when it gives none), and a name read that the program's
// data folder holds (PENDULIX_DATA, else the program's folder when it holds the marker, else
// the data folder beside it, else the installed one) comes from there; anything else is in the
// current folder.
// ---------------------------------------------------------------------------------------------
// A name opened for reading ("r" modes) opens only when it is a regular file; a FIFO, a device
// or a folder is not opened (and never waited on): nullptr, as for a missing file.
FILE* pc_fopen(const char* dosname, const char* mode);  // replacement for fopen()
int pc_remove(const char* dosname);                     // replacement for remove(): 0 on success
int pc_rename(const char* from, const char* to);        // replacement for rename(): 0 on success
// Replace the file by `n` bytes, so that it is never lost: they go to a new file with a random
// name (mode 0600 until complete), which is flushed to the disk, given the old file's mode and
// renamed over the old one. A symbolic link stays: the file it leads to is replaced, in that
// file's folder. A name that is (or leads to) anything but a regular file is not replaced. On
// any failure the new file is removed, the old one stays as it was, one line on standard error
// (once a run) names the file and says why, `why` (when given) gets the reason, and the result
// is -1; 0 when done. A file without write permission is not replaced. The new file's name is
// ".NAME.XXXXXX" beside the file.
int pc_replace_file(const char* dosname, const void* data, size_t n, const char** why = nullptr);
// DOS file locking (int 21h function 5Ch) over the whole of a file: pc_lock_file waits until
// this program alone holds the lock of `dosname` (a lock file ".NAME.lock" beside it), so that
// saves take turns: read the file as it is now, change it, replace it, unlock. Under the lock
// the temporary files that killed saves of the file left are removed. 0 when held; -1 when it
// cannot be had, `why` (when given) says why. In the browser the page's lock is held instead
// and the stored files are read afresh; unlocking keeps them. Locks of one name do not nest.
int pc_lock_file(const char* dosname, const char** why = nullptr);
void pc_unlock_file(const char* dosname);  // lets go of the lock pc_lock_file took
int pc_access(const char* dosname);        // 0 when the file exists
int pc_chdir(const char* dosname);         // 0 on success
int pc_mkdir(const char* dosname);         // DOS make-directory; 0 on success
// Replace the program by the one named, found along PATH, started without arguments and
// without a shell (execlp). Returns only on failure.
int pc_execlp(const char* name);
// The host path a DOS name opens for reading (after the case-insensitive lookup); for a
// player's file, where it is read and written.
bool pc_host_path(const char* dosname, char* out, size_t outsize);
// fopen of a host path, for the hosts and the tools, with pc_fopen's rule: a read opens only a
// regular file, found so without any blocking open. On failure `why` (when given) says why.
FILE* pc_fopen_host(const char* path, const char* mode, const char** why = nullptr);

// The standard printer stream (DOS handle 4): bytes pass unchanged.
size_t pc_prn_write(const void* data, size_t n);
// Formatted text to the printer stream (fprintf(stdprn, ...)).
int pc_prn_printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void pc_prn_flush();  // what the printer stream holds goes out
void pc_prn_close();  // flush and close (also done at exit); the next write opens it again

// ---------------------------------------------------------------------------------------------
// Closing the program's window. A close normally ends the program at the next entry into the
// PC, through exit(0) and the exit list. A part of the program that would lose the player's
// work by that (the name entry of a new high score) holds the close meanwhile: a close that
// comes while held only makes pc_close_pending() true, and the program finishes the work as it
// sees fit (the entry ends as Enter would). Letting go ends the program at the next entry into
// the PC when a close is pending. Holds nest. The headless host never closes.
// ---------------------------------------------------------------------------------------------
void pc_hold_close(bool hold);  // true holds a close off, false lets go of one hold
bool pc_close_pending();        // an entry into the PC: a close arriving now is seen

// ---------------------------------------------------------------------------------------------
// Start-up, done by the host library the program is linked with (not by the PC itself).
// pc_boot: pick the host from PENDULIX_HOST (sdl by default), reset the PC, and put the host's
// shutdown on the exit list first, so it runs after every routine the program adds there.
// ---------------------------------------------------------------------------------------------
// Picks and attaches the host as above; once (later calls do nothing). pc_run calls it.
void pc_boot();
// The program's main routine: argc and argv as main() got them.
using pc_program = int (*)(int argc, char** argv);
// The entry point of every program on the PC (the game's, the library demo's, one's own, from
// its main()): boots it (pc_boot), runs `program`, and ends through exit() with the status it
// returns, so the exit list runs as after any DOS program's main.
[[noreturn]] void pc_run(pc_program program, int argc, char** argv);
