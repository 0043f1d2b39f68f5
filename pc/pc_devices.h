// SPDX-License-Identifier: MIT
// pc_devices.h -- devices that plug into the PC core: mouse driver (int 33h), game port (201h),
// expanded-memory manager (int 67h) and serial ports (8250 UARTs). The core resets them with
// the PC, routes their interrupts and ports to them, and hands them host input.
#pragma once
#include <cstdint>
#include "pc/pc.h"

// Mouse driver. Present unless PENDULIX_MOUSE=off; the core points vector 33h at it then.
void pc_mouse_reset();
bool pc_mouse_present();
void pc_mouse_int(pc_regs* r);
void pc_mouse_host_pos(int16_t x, int16_t y);
void pc_mouse_host_buttons(uint16_t buttons);
// Where the host's pointer stands for the driver: its last report, or where the program put it.
void pc_mouse_host_at(int16_t& x, int16_t& y);

// Game port at 201h.
void pc_joy_reset();
uint8_t pc_joy_in();
void pc_joy_out(uint8_t v);
void pc_joy_host(float x, float y, uint16_t buttons);
void pc_joy_host_present(bool present);

// Expanded-memory manager (PENDULIX_EMS = off, 3.2 or 4.0; 4.0 by default).
void pc_ems_reset();
bool pc_ems_present();
void pc_ems_int(pc_regs* r);
uint8_t* pc_ems_frame();  // the 64 KB page frame at segment E000h

// Serial ports COM1-COM4 (PENDULIX_COM1..4 name a host file, FIFO or terminal). The reset
// also writes the base addresses of the ports that exist into the BIOS data words.
void pc_uart_reset();
bool pc_uart_claims(uint16_t port);
uint8_t pc_uart_in(uint16_t port);
void pc_uart_out(uint16_t port, uint8_t v);
