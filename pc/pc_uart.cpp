// SPDX-License-Identifier: MIT
// uart.cpp -- the serial ports COM1..COM4 of the emulated PC, 8250 UARTs.
//
// A port exists when PENDULIX_COMn names a host file, FIFO or terminal; the bytes the program
// transmits go there in order. Nothing is ever received. The host file is opened on the first
// byte, without blocking, so a FIFO nobody reads yet cannot hang the program: such bytes are
// dropped with one warning, and the open is tried again with the next byte.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <unistd.h>

#include "pc/pc_devices.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Registers (offsets from the base)
// ---------------------------------------------------------------------------------------------
constexpr uint16_t UART_DATA = 0;  // THR / RBR, divisor low with DLAB
constexpr uint16_t UART_IER = 1;   // divisor high with DLAB
constexpr uint16_t UART_IIR = 2;   // FCR when written
constexpr uint16_t UART_LCR = 3;
constexpr uint16_t UART_MCR = 4;
constexpr uint16_t UART_LSR = 5;
constexpr uint16_t UART_MSR = 6;
constexpr uint16_t UART_SCR = 7;
constexpr uint8_t LCR_DLAB = 0x80;
constexpr uint8_t LSR_IDLE = 0x60;   // THR empty, transmitter empty: bytes leave at once
constexpr uint8_t IIR_NONE = 0x01;   // no interrupt pending
constexpr uint8_t MSR_READY = 0xB0;  // CTS, DSR and DCD: the other end is listening
constexpr int UART_PORTS = 4;
constexpr uint16_t UART_BASES[UART_PORTS] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
constexpr int UART_WRITE_WAIT_MS = 2000;  // a reader that stops reading: give up after this

struct Uart {
    bool present = false;
    std::string path;
    int fd = -1;
    bool warned = false;
    bool opened = false;  // opened once this run: a later open must not truncate it again
    uint8_t dll = 0x0C, dlm = 0, ier = 0, lcr = 0, mcr = 0, scr = 0;
};

Uart uartl_port[UART_PORTS];

//==============================================================================================
// Host side
//==============================================================================================

void uartl_warn(Uart& u, int com, const char* what) {
    if (u.warned) return;
    u.warned = true;
    fprintf(stderr, "pendulix: COM%d: %s %s: %s; its output is dropped\n", com + 1, what, u.path.c_str(),
            strerror(errno));
}

void uartl_close(Uart& u) {
    if (u.fd >= 0) close(u.fd);
    u.fd = -1;
}

// write() with SIGPIPE held back, so a FIFO whose reader went away gives EPIPE instead of
// killing the program.
ssize_t uartl_write_nosig(int fd, const uint8_t* b, size_t n) {
    sigset_t pipe_only, old;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    sigprocmask(SIG_BLOCK, &pipe_only, &old);
    ssize_t got = write(fd, b, n);
    int err = errno;
    if (got < 0 && err == EPIPE) {
        const timespec zero{0, 0};
        sigtimedwait(&pipe_only, nullptr, &zero);  // take the pending signal away
    }
    sigprocmask(SIG_SETMASK, &old, nullptr);
    errno = err;
    return got;
}

void uartl_send(int com, uint8_t byte) {
    Uart& u = uartl_port[com];
    if (u.fd < 0) {
        int flags = O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
        flags |= u.opened ? O_APPEND : O_TRUNC;
        u.fd = open(u.path.c_str(), flags, 0644);
        if (u.fd < 0) {
            uartl_warn(u, com, "cannot open");
            return;
        }
        u.opened = true;
    }
    for (;;) {
        ssize_t got = uartl_write_nosig(u.fd, &byte, 1);
        if (got == 1) return;
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && errno == EAGAIN) {
            // A full FIFO: wait for the reader, like a line held by flow control, but not forever.
            pollfd p{u.fd, POLLOUT, 0};
            if (poll(&p, 1, UART_WRITE_WAIT_MS) > 0 && (p.revents & POLLOUT)) continue;
            errno = EAGAIN;
        }
        uartl_warn(u, com, "cannot write to");
        uartl_close(u);
        return;
    }
}

// The port whose registers include `port`, or -1.
int uartl_find(uint16_t port) {
    for (int i = 0; i < UART_PORTS; i++)
        if (uartl_port[i].present && port >= UART_BASES[i] && port < UART_BASES[i] + 8) return i;
    return -1;
}

}  // namespace

//==============================================================================================
// Device interface
//==============================================================================================

///////////////////////////////////////////////////////////////////////////////////////////////
// pc_uart_reset: ports from PENDULIX_COM1..4; their bases go into BIOS words 0..3, others 0.
///////////////////////////////////////////////////////////////////////////////////////////////
void pc_uart_reset() {
    for (int i = 0; i < UART_PORTS; i++) {
        Uart& u = uartl_port[i];
        uartl_close(u);
        u = Uart{};
        char name[16];
        snprintf(name, sizeof name, "PENDULIX_COM%d", i + 1);
        const char* v = getenv(name);
        if (v && *v) {
            u.present = true;
            u.path = v;
        }
        uint16_t base = u.present ? UART_BASES[i] : 0;
        pc_bios_data[i * 2] = uint8_t(base);
        pc_bios_data[i * 2 + 1] = uint8_t(base >> 8);
    }
}

bool pc_uart_claims(uint16_t port) { return uartl_find(port) >= 0; }

uint8_t pc_uart_in(uint16_t port) {
    int com = uartl_find(port);
    if (com < 0) return 0xFF;
    const Uart& u = uartl_port[com];
    const bool dlab = u.lcr & LCR_DLAB;
    switch (port - UART_BASES[com]) {
    case UART_DATA: return dlab ? u.dll : 0;  // nothing is ever received
    case UART_IER: return dlab ? u.dlm : u.ier;
    case UART_IIR: return IIR_NONE;
    case UART_LCR: return u.lcr;
    case UART_MCR: return u.mcr;
    case UART_LSR: return LSR_IDLE;
    case UART_MSR: return MSR_READY;
    default: return u.scr;
    }
}

void pc_uart_out(uint16_t port, uint8_t v) {
    int com = uartl_find(port);
    if (com < 0) return;
    Uart& u = uartl_port[com];
    const bool dlab = u.lcr & LCR_DLAB;
    switch (port - UART_BASES[com]) {
    case UART_DATA:
        if (dlab) u.dll = v;
        else uartl_send(com, v);
        break;
    case UART_IER:
        if (dlab) u.dlm = v;
        else u.ier = uint8_t(v & 0x0F);
        break;
    case UART_IIR: break;  // FIFO control: an 8250 has none
    case UART_LCR: u.lcr = v; break;
    case UART_MCR: u.mcr = uint8_t(v & 0x1F); break;
    case UART_LSR:
    case UART_MSR: break;
    case UART_SCR: u.scr = v; break;
    }
}
