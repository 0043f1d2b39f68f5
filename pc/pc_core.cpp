// SPDX-License-Identifier: MIT
// pc_core.cpp -- the heart of the emulated PC: memories, I/O port decoding, interrupt vectors,
// the clock, the hardware events the host hands in, and the poll points that deliver them.
//
// One thread. The host queues input; when the BIOS tick advances, what was queued becomes
// deliverable; deliverable events run their handlers at the next poll point with interrupts
// enabled and no hardware handler already running.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <unistd.h>

#include "pc/pc_devices.h"
#include "pc/pc_internal.h"

// ---------------------------------------------------------------------------------------------
// Memories
// ---------------------------------------------------------------------------------------------
uint8_t pc_vga_mem[PC_VGA_BYTES];
uint8_t pc_color_text[PC_TEXT_BYTES];
uint8_t pc_mono_text[PC_TEXT_BYTES];
uint8_t pc_bios_data[256];

namespace {

// ---------------------------------------------------------------------------------------------
// State
// ---------------------------------------------------------------------------------------------
using Event = PcInput;

PcHost* pcl_host = nullptr;
PcHostTap* pcl_tap = nullptr;
time_t pcl_start = 0;
uint64_t pcl_clock = 0;    // timer clocks since start
uint32_t pcl_ticks = 0;    // BIOS tick count since midnight
uint8_t pcl_midnight = 0;  // int 1Ah AL: midnight passed since the last read
pc_isr pcl_vectors[256];
bool pcl_if = true;      // interrupt flag
bool pcl_in_hw = false;  // a hardware handler is running
uint32_t pcl_rand_next = 1;
bool pcl_retrace_read = false;     // the retrace bit has been read at all
uint64_t pcl_retrace_read_at = 0;  // clock of the last read

std::deque<Event> pcl_queued;  // arrived, waiting for the next tick boundary
std::deque<Event> pcl_ready;   // deliverable at the next poll point

volatile sig_atomic_t pcl_exit_req = 0;
volatile sig_atomic_t pcl_exit_status = 0;
volatile sig_atomic_t pcl_exit_signal = 0;
volatile sig_atomic_t pcl_sigint = 0;  // Ctrl-C typed in the terminal, not yet handled
int pcl_close_holds = 0;               // pc_hold_close nesting
bool pcl_close_pending = false;        // a close came while held

// VGA timing: 25.175 MHz dot clock, 800 dots a line, 449 lines a frame (70.086 Hz); the
// vertical retrace bit is set during the two lines of the sync pulse at the start of a frame.
constexpr uint64_t VGA_DOT_HZ = 25175000;
constexpr uint64_t VGA_LINE_DOTS = 800;
constexpr uint64_t VGA_FRAME_LINES = 449;
constexpr uint64_t VGA_RETRACE_LINES = 2;

uint64_t pcl_vga_line_at(uint64_t clocks) {
    return uint64_t((unsigned __int128)clocks * VGA_DOT_HZ / (VGA_LINE_DOTS * PC_TIMER_HZ));
}
// First clock at which line `line` has begun.
uint64_t pcl_vga_line_start(uint64_t line) {
    unsigned __int128 num = (unsigned __int128)line * VGA_LINE_DOTS * PC_TIMER_HZ;
    return uint64_t((num + VGA_DOT_HZ - 1) / VGA_DOT_HZ);
}

// The mouse driver and the expanded-memory manager: what vectors 33h and 67h point at.
struct DriverStub {
    char name[9];
};
const DriverStub pcl_emm_header = {"EMMXXXX0"};
void pcl_mouse_entry() {}
void pcl_emm_entry() {}

// DOS's own Ctrl-C handler ends the program.
void pcl_dos_ctrlc() { exit(0); }
// DOS's own Ctrl-Break hook (vector 1Bh at start): DOS learns of the break and runs vector
// 23h. A program that takes vector 1Bh over keeps DOS from hearing of it.
void pcl_dos_ctrlbreak() {
    if (pc_isr h = pcl_vectors[0x23]) h();
}

void pcl_deliver(const Event& e) {
    switch (e.kind) {
    case Event::key: {
        pcl_port60 = e.byte;
        pc_isr h = pcl_vectors[9];
        pcl_in_hw = true;
        if (h) h();
        pcl_in_hw = false;
        break;
    }
    case Event::brk:
        pcl_in_hw = true;
        pcl_break();
        pcl_in_hw = false;
        break;
    default: break;
    }
}

// Device input takes effect at the tick boundary itself; keyboard bytes and breaks wait for
// a poll point.
void pcl_release_queued() {
    while (!pcl_queued.empty()) {
        Event e = pcl_queued.front();
        pcl_queued.pop_front();
        if (pcl_tap) pcl_tap->input(pcl_clock / PC_CLOCKS_PER_TICK, e);
        switch (e.kind) {
        case Event::mouse_pos: pc_mouse_host_pos(e.x, e.y); break;
        case Event::mouse_buttons: pc_mouse_host_buttons(e.buttons); break;
        case Event::joy: pc_joy_host(e.jx, e.jy, e.buttons); break;
        default: pcl_ready.push_back(e); break;
        }
    }
}

void pcl_store_ticks() {
    pc_bios_data[0x6C] = uint8_t(pcl_ticks);
    pc_bios_data[0x6D] = uint8_t(pcl_ticks >> 8);
    pc_bios_data[0x6E] = uint8_t(pcl_ticks >> 16);
    pc_bios_data[0x6F] = uint8_t(pcl_ticks >> 24);
    pc_bios_data[0x70] = pcl_midnight;
}

}  // namespace

uint8_t pcl_port60 = 0;

// ---------------------------------------------------------------------------------------------
// Poll points
// ---------------------------------------------------------------------------------------------
void pcl_poll() {
    if (pcl_host) pcl_host->poll();
    if (pcl_exit_req) {
        pcl_exit_req = 0;
        int sig = pcl_exit_signal;
        // With a signal, the last exit routine of pc_boot re-raises it; without pc_boot the
        // status tells the same story.
        exit(sig ? 128 + sig : int(pcl_exit_status));
    }
    if (!pcl_if || pcl_in_hw) return;
    if (pcl_sigint) {
        // A program that holds vector 23h hears the terminal's Ctrl-C as DOS's Ctrl-C; with
        // DOS's own handler there it ends the program like any interrupt signal.
        pcl_sigint = 0;
        if (pcl_vectors[0x23] == &pcl_dos_ctrlc) {
            pcl_exit_signal = SIGINT;
            exit(128 + SIGINT);
        }
        pcl_in_hw = true;
        pcl_ctrl_c();
        pcl_in_hw = false;
    }
    while (!pcl_ready.empty() && pcl_if && !pcl_in_hw) {
        Event e = pcl_ready.front();
        pcl_ready.pop_front();
        pcl_deliver(e);
    }
}

int pcl_exit_signal_pending() { return pcl_exit_signal; }

bool pc_host_exit_requested() { return pcl_exit_req != 0; }

void pc_host_interrupt_signal() { pcl_sigint = 1; }

void pc_host_request_close() {
    if (pcl_close_holds > 0) pcl_close_pending = true;
    else pc_host_request_exit(0, 0);
}

void pc_hold_close(bool hold) {
    pcl_close_holds += hold ? 1 : -1;
    if (pcl_close_holds < 0) pcl_close_holds = 0;
    if (pcl_close_holds == 0 && pcl_close_pending) {
        pcl_close_pending = false;
        pc_host_request_exit(0, 0);
    }
}

bool pc_close_pending() {
    pcl_poll();
    return pcl_close_pending;
}

void pc_host_request_exit(int status, int signal) {
    pcl_exit_status = status;
    pcl_exit_signal = signal;
    pcl_exit_req = 1;
}

// ---------------------------------------------------------------------------------------------
// Memory access
// ---------------------------------------------------------------------------------------------
void* pc_mk_fp(uint16_t seg, uint16_t off) {
    switch (seg) {
    case PC_SEG_VGA: return pc_vga_mem + off;
    case PC_SEG_COLOR: return off < PC_TEXT_BYTES ? pc_color_text + off : nullptr;
    case PC_SEG_MONO: return off < PC_TEXT_BYTES ? pc_mono_text + off : nullptr;
    case PC_SEG_BIOS: return off < sizeof pc_bios_data ? pc_bios_data + off : nullptr;
    case PC_SEG_EMS: {
        uint8_t* f = pc_ems_present() ? pc_ems_frame() : nullptr;
        return f ? f + off : nullptr;
    }
    default: return nullptr;
    }
}

uint16_t pc_bios_word(uint16_t off) {
    if (off >= sizeof pc_bios_data - 1) return 0;
    return uint16_t(pc_bios_data[off] | (pc_bios_data[off + 1] << 8));
}

// ---------------------------------------------------------------------------------------------
// Ports
// ---------------------------------------------------------------------------------------------
uint8_t pc_inportb(uint16_t port) {
    pcl_poll();
    switch (port) {
    case 0x60: return pcl_port60;
    case 0x42:
    case 0x43:
    case 0x61: return pcl_speaker_in(port);
    case 0x201: return pc_joy_in();
    case 0x3C7:
    case 0x3C8:
    case 0x3C9: return pcl_dac_port_in(port);
    case 0x3DA: return pc_in_retrace() ? 0x08 : 0x00;
    default: break;
    }
    if (pc_uart_claims(port)) return pc_uart_in(port);
    return 0xFF;
}

void pc_outportb(uint16_t port, uint8_t value) {
    pcl_poll();
    switch (port) {
    case 0x20: return;  // end of interrupt: the emulated PIC never holds an IRQ back
    case 0x42:
    case 0x43:
    case 0x61: pcl_speaker_out(port, value); return;
    case 0x201: pc_joy_out(value); return;
    case 0x3C7:
    case 0x3C8:
    case 0x3C9: pcl_dac_port_out(port, value); return;
    default: break;
    }
    if (pc_uart_claims(port)) pc_uart_out(port, value);
}

// ---------------------------------------------------------------------------------------------
// Vectors and interrupts
// ---------------------------------------------------------------------------------------------
void pc_iret() {}

pc_isr pc_getvect(uint8_t n) {
    pcl_poll();
    return pcl_vectors[n];
}
void pc_setvect(uint8_t n, pc_isr handler) {
    pcl_vectors[n] = handler;
    pcl_poll();
}
void pc_disable() { pcl_if = false; }
void pc_enable() {
    pcl_if = true;
    pcl_poll();
}
bool pc_interrupts_enabled() { return pcl_if; }
bool pc_vector_is_iret(uint8_t n) { return pcl_vectors[n] == &pc_iret; }

const char* pc_vector_device_name(uint8_t n) {
    if (pcl_vectors[n] == &pcl_emm_entry) return pcl_emm_header.name;
    return nullptr;
}

void pcl_break() {
    if (pc_isr h = pcl_vectors[0x1B]) h();
}

void pcl_ctrl_c() {
    if (pc_isr h = pcl_vectors[0x23]) h();
}

namespace {
void pcl_int1a(pc_regs* r) {
    if (r->ah() != 0x00) return;
    r->cx = uint16_t(pcl_ticks >> 16);
    r->dx = uint16_t(pcl_ticks);
    r->set_al(pcl_midnight);
    pcl_midnight = 0;
    pcl_store_ticks();
}
}  // namespace

void pc_int86(uint8_t n, pc_regs* r) {
    pcl_poll();
    switch (n) {
    case 0x10: pcl_int10(r); break;
    case 0x1A: pcl_int1a(r); break;
    case 0x21: pcl_int21(r); break;
    case 0x33:
        if (pc_mouse_present()) pc_mouse_int(r);
        break;
    case 0x67:
        if (pc_ems_present()) pc_ems_int(r);
        break;
    default: break;
    }
}

// ---------------------------------------------------------------------------------------------
// Clock
// ---------------------------------------------------------------------------------------------
uint32_t pc_bios_ticks() {
    pcl_poll();
    return pcl_ticks;
}
uint64_t pc_clocks() { return pcl_clock; }

time_t pc_time() {
    pcl_poll();
    return pcl_start + time_t(pcl_clock / PC_TIMER_HZ);
}

struct tm* pc_localtime(const time_t* t) {
    static struct tm result;
    if (!t || !localtime_r(t, &result)) return nullptr;
    return &result;
}

bool pc_in_retrace() {
    pcl_retrace_read = true;
    pcl_retrace_read_at = pcl_clock;
    return pcl_vga_line_at(pcl_clock) % VGA_FRAME_LINES < VGA_RETRACE_LINES;
}

// A program that waits for retraces reads the bit at least once a frame; two frames without a
// read mean nobody is looking.
bool pc_host_retrace_watched() {
    constexpr uint64_t WATCH_CLOCKS = 2 * VGA_FRAME_LINES * VGA_LINE_DOTS * PC_TIMER_HZ / VGA_DOT_HZ;
    return pcl_retrace_read && pcl_clock - pcl_retrace_read_at < WATCH_CLOCKS;
}

void pc_idle() {
    pcl_poll();
    if (pcl_host) pcl_host->idle();
    pcl_poll();
}

uint64_t pc_host_next_tick(uint64_t clocks) { return (clocks / PC_CLOCKS_PER_TICK + 1) * PC_CLOCKS_PER_TICK; }

uint64_t pc_host_next_edge(uint64_t clocks) {
    uint64_t line = pcl_vga_line_at(clocks);
    uint64_t frame = line / VGA_FRAME_LINES;
    uint64_t in_frame = line % VGA_FRAME_LINES;
    uint64_t next_line = in_frame < VGA_RETRACE_LINES ? frame * VGA_FRAME_LINES + VGA_RETRACE_LINES
                                                      : (frame + 1) * VGA_FRAME_LINES;
    uint64_t retrace = pcl_vga_line_start(next_line);
    if (retrace <= clocks) retrace = clocks + 1;  // never stand still
    uint64_t tick = pc_host_next_tick(clocks);
    return retrace < tick ? retrace : tick;
}

void pc_host_set_clock(uint64_t clocks) {
    if (clocks <= pcl_clock) return;
    uint64_t crossed = clocks / PC_CLOCKS_PER_TICK - pcl_clock / PC_CLOCKS_PER_TICK;
    pcl_clock = clocks;
    if (!crossed) return;
    uint64_t t = uint64_t(pcl_ticks) + crossed;
    if (t >= PC_TICKS_PER_DAY) {
        pcl_midnight = 1;
        t %= PC_TICKS_PER_DAY;
    }
    pcl_ticks = uint32_t(t);
    pcl_store_ticks();
    if (pcl_tap) pcl_tap->tick(clocks / PC_CLOCKS_PER_TICK);
    pcl_release_queued();
}

// ---------------------------------------------------------------------------------------------
// Random numbers
// ---------------------------------------------------------------------------------------------
int pc_rand() {
    pcl_rand_next = pcl_rand_next * 1103515245u + 12345u;
    return int((pcl_rand_next / 65536u) % 32768u);
}
void pc_srand(uint32_t seed) { pcl_rand_next = seed; }

// ---------------------------------------------------------------------------------------------
// Host side
// ---------------------------------------------------------------------------------------------
void PcHost::stdout_write(const char* s, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(1, s, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return;
        }
        s += w;
        n -= size_t(w);
    }
}

PcHost* pc_host() { return pcl_host; }

void pc_host_attach(PcHost* host, time_t start) {
    pcl_host = host;
    pcl_start = start;
    pcl_clock = 0;
    pcl_queued.clear();
    pcl_ready.clear();
    pcl_if = true;
    pcl_in_hw = false;
    pcl_exit_req = 0;
    pcl_exit_status = 0;
    pcl_exit_signal = 0;
    pcl_sigint = 0;
    pcl_retrace_read = false;
    pcl_retrace_read_at = 0;
    pcl_port60 = 0;
    pcl_close_holds = 0;
    pcl_close_pending = false;
    pcl_rand_next = 1;

    // The BIOS count starts at the tick of local midnight this instant falls in.
    struct tm lt;
    uint32_t secs = 0;
    if (localtime_r(&start, &lt)) secs = uint32_t(lt.tm_hour * 3600 + lt.tm_min * 60 + lt.tm_sec);
    pcl_ticks = uint32_t(uint64_t(secs) * PC_TIMER_HZ / PC_CLOCKS_PER_TICK);
    if (pcl_ticks >= PC_TICKS_PER_DAY) pcl_ticks = PC_TICKS_PER_DAY - 1;
    pcl_midnight = 0;

    memset(pc_vga_mem, 0, sizeof pc_vga_mem);
    memset(pc_color_text, 0, sizeof pc_color_text);
    memset(pc_mono_text, 0, sizeof pc_mono_text);
    memset(pc_bios_data, 0, sizeof pc_bios_data);
    pcl_store_ticks();

    for (auto& v : pcl_vectors) v = nullptr;
    pcl_vectors[0x09] = &pc_bios_kbd_isr;
    pcl_vectors[0x1B] = &pcl_dos_ctrlbreak;
    pcl_vectors[0x23] = &pcl_dos_ctrlc;

    pcl_kbd_reset();
    pcl_video_reset();
    pcl_console_reset();
    pcl_speaker_reset();
    pcl_dos_reset();
    pc_mouse_reset();
    pc_joy_reset();
    pc_ems_reset();
    pc_uart_reset();
    if (pc_mouse_present()) pcl_vectors[0x33] = &pcl_mouse_entry;
    if (pc_ems_present()) pcl_vectors[0x67] = &pcl_emm_entry;
    if (host) host->attached();
}

void pc_host_release_input() { pcl_release_queued(); }
void pc_host_set_tap(PcHostTap* tap) { pcl_tap = tap; }
void pc_host_key(uint8_t byte) {
    Event e{Event::key};
    e.byte = byte;
    pcl_queued.push_back(e);
}
bool pc_host_keyboard_raw() { return pcl_vectors[9] != &pc_bios_kbd_isr; }
void pc_host_break() { pcl_queued.push_back({Event::brk}); }
void pc_host_mouse_buttons(uint16_t buttons) {
    Event e{Event::mouse_buttons};
    e.buttons = buttons;
    pcl_queued.push_back(e);
}
void pc_host_mouse_pos(int16_t x, int16_t y) { pc_mouse_host_pos(x, y); }
void pc_host_mouse_at(int16_t& x, int16_t& y) { pc_mouse_host_at(x, y); }
void pc_host_mouse_pos_queued(int16_t x, int16_t y) {
    Event e{Event::mouse_pos};
    e.x = x;
    e.y = y;
    pcl_queued.push_back(e);
}
void pc_host_joy(float x, float y, uint16_t buttons) {
    Event e{Event::joy};
    e.jx = x;
    e.jy = y;
    e.buttons = buttons;
    pcl_queued.push_back(e);
}
// Whether a stick is plugged in is known from the start, not an input event.
void pc_host_joy_present(bool present) { pc_joy_host_present(present); }

PcHostView pc_host_view() {
    PcHostView v;
    v.mode = pcl_mode;
    v.vga = pc_vga_mem;
    v.dac = pc_dac;
    v.text = pc_color_text;
    v.cursor_shape = pcl_cursor_shape;
    v.cursor_col = pcl_cursor_col;
    v.cursor_row = pcl_cursor_row;
    static const uint8_t zeros[PC_TEXT_BYTES] = {};
    v.mono_in_use = std::memcmp(pc_mono_text, zeros, PC_TEXT_BYTES) != 0;
    v.mono = pc_mono_text;
    return v;
}
