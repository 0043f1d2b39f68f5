// SPDX-License-Identifier: MIT
// pc_host.h -- what a host (the window, the headless runner) sees of the emulated PC.
//
// The host gives the PC time, input and output. Program modules never include this header.
#pragma once
#include <cstdint>
#include <ctime>

struct pc_files;

// A host. The PC calls it; the host calls the pc_host_* functions below.
class PcHost {
public:
    virtual ~PcHost() = default;
    // Called at every entry into the PC. The window host brings its clock up to date and pumps
    // window events here; the headless host does nothing (its time moves only in idle()).
    virtual void poll() {}
    // The idle primitive: return after the next tick boundary, retrace edge or host event.
    virtual void idle() = 0;
    // Speaker edges, timestamped in timer clocks since start. tone(): the timer drives the
    // cone (gate and data bits both set); hz is the frequency the program asked for, or the
    // divisor's frequency rounded. off(): it stopped. level(): with the timer out of the way,
    // bit 1 of port 61h moved the cone (a click).
    virtual void speaker_tone(uint64_t clock, uint32_t divisor, uint32_t hz) = 0;
    virtual void speaker_off(uint64_t clock) = 0;
    virtual void speaker_level(uint64_t clock, int level) = 0;
    // The program moved the mouse driver's position (int 33h function 4), driver coordinates.
    virtual void mouse_moved(int16_t x, int16_t y) {
        (void)x;
        (void)y;
    }
    // The host's standard output (the fatal messages also reach the terminal).
    virtual void stdout_write(const char* s, size_t n);
    // Runs last on the exit list: close the window, flush logs.
    virtual void shutdown() {}
    // Called at the end of pc_host_attach, after the PC's reset (e.g. to plug in a stick).
    virtual void attached() {}
    // The wall-clock time at tick 0 that pc_boot attaches the host with.
    virtual time_t start_time() const { return time(nullptr); }
};

// Install a host and reset the whole PC (memories, ports, vectors, clock, input queues).
// `start` is the wall-clock time at tick 0; the BIOS tick count starts at the tick of local
// midnight that this time falls in.
void pc_host_attach(PcHost* host, time_t start);
PcHost* pc_host();

// Move the clock forward (never back). Crossing a tick boundary advances the BIOS count and
// hands the input queued so far to the PC.
void pc_host_set_clock(uint64_t clocks);
// Next instant after `clocks` at which the tick count or the retrace bit changes.
uint64_t pc_host_next_edge(uint64_t clocks);
uint64_t pc_host_next_tick(uint64_t clocks);
// True while the program is reading the retrace bit (3DAh, pc_in_retrace): it did within the
// last two frames. A watching program must see every edge, so a real-time host then moves the
// clock only in idle, edge by edge; when nobody is looking it may pass retrace edges without
// waiting for them.
bool pc_host_retrace_watched();

// Input, queued until the next tick boundary.
// Hand what is queued to the PC now, without a tick boundary (the script's lines for tick 0).
void pc_host_release_input();
void pc_host_key(uint8_t byte);                // one set-1 byte: make, break, or E0h prefix
void pc_host_mouse_buttons(uint16_t buttons);  // bit 0 left, bit 1 right
void pc_host_mouse_pos(int16_t x, int16_t y);  // driver coordinates; applied at once
// The same, queued like the buttons: a host that records moves the pointer at tick boundaries
// only, where a replay moves it too.
void pc_host_mouse_pos_queued(int16_t x, int16_t y);
// Where the mouse driver has the host's pointer now: its last report, or where the program
// moved it since; a report of this position moves nothing.
void pc_host_mouse_at(int16_t& x, int16_t& y);
void pc_host_joy(float x, float y, uint16_t buttons);  // stick -1..1; buttons bit 0, bit 1
void pc_host_joy_present(bool present);
// Whether a stick is plugged in, and where it stands now.
bool pc_host_joy_state(float& x, float& y, uint16_t& buttons);
void pc_host_break();  // Ctrl-Break / Ctrl-C from the window
// SIGINT from the terminal (async-signal-safe): at the next poll point it goes to vector 23h
// when the program has put a handler there, and otherwise ends the program by that signal.
void pc_host_interrupt_signal();
// The set-1 make code and Shift state that type `c` on the US layout the BIOS uses (tab,
// newline as Enter, backspace, escape and the printable ASCII characters); false otherwise.
bool pc_host_us_key_for_char(char c, uint8_t& scan, bool& shift);
// Whether the program reads the keyboard's scan codes itself: a handler of its own holds vector
// 9, so keys go by their place on the keyboard. False while the BIOS's own handler is there
// and the program reads characters through it: a letter is then the one the player typed.
bool pc_host_keyboard_raw();
// End the program cleanly at the next poll point: the exit list runs, then the status is
// `status`, or the process dies of `signal` when that is nonzero.
void pc_host_request_exit(int status, int signal);
// The player closed the window: as pc_host_request_exit(0, 0), unless the program holds the
// close (pc_hold_close), when it is only made pending for the program to see.
void pc_host_request_close();
// Such an end waits for the next poll point (a host that waits long in idle stops waiting).
bool pc_host_exit_requested();

// The input as the PC takes it from its queue, for a recorder.
struct PcInput {
    enum Kind : uint8_t { key, brk, mouse_pos, mouse_buttons, joy } kind;
    uint8_t byte = 0;      // key: one set-1 byte
    int16_t x = 0, y = 0;  // mouse_pos
    uint16_t buttons = 0;  // mouse_buttons, joy
    float jx = 0, jy = 0;  // joy
};
// Sees the queue released at each tick boundary. Ticks count from the start (tick 0).
class PcHostTap {
public:
    virtual ~PcHostTap() = default;
    // The clock crossed into `tick`; the program has not run since, and the tick's input
    // comes next.
    virtual void tick(uint64_t tick) = 0;
    // One event handed to the PC at `tick`, in the order the host queued them.
    virtual void input(uint64_t tick, const PcInput& e) = 0;
};
// One tap at a time (nullptr: none); it stays across pc_host_attach.
void pc_host_set_tap(PcHostTap* tap);

// What the host shows.
struct PcHostView {
    uint8_t mode;                    // 03h or 13h
    const uint8_t* vga;              // 64,000 pixels
    const uint8_t (*dac)[3];         // 256 entries, 6-bit
    const uint8_t* text;             // 4,000 bytes, colour text memory
    uint16_t cursor_shape;           // CH start line, CL end line; bit 5 of CH hides it
    uint8_t cursor_col, cursor_row;  // 0-based
    bool mono_in_use;                // the monochrome text memory has been written to
    const uint8_t* mono;
};
PcHostView pc_host_view();

// Where the player's files are kept by the host rather than in the host's own files (the
// browser): pc_lock_file and pc_unlock_file go to it. lock waits for the host's lock and brings
// the files up to date (0), or says why it cannot (-1); unlock keeps the files, then lets go.
struct PcHostStore {
    int (*lock)(const char* path, const char** why);
    void (*unlock)(const char* path);
};
void pc_host_set_store(const PcHostStore* store);  // nullptr: the host's own files

// The program's files as it described them (pc_set_files), or null. Its player's files are
// what the file layer keeps in the player's folder, what a recording carries and what a replay
// must not touch; its data files are what a replay copies.
const pc_files* pc_host_files();
bool pc_host_is_player_file(const char* name);  // one of the player's files, in any case
// A confined run (a replay): every relative name is looked up in the current folder, as in a
// folder holding the program's files; the player's and the data folders are never resolved.
void pc_host_confine(bool on);
// A script's file (a DOS name) made anew where the program reads it: renamed over what is
// there, never written through a link, with a new file's mode. 0, or -1 with errno.
int pc_host_create_file(const char* dosname, const void* data, size_t n);
