// devices_stub.cpp -- devices not fitted yet: no mouse driver, no stick, no EMS, no UARTs.
// Each device replaces its part of this file with a module of its own.
#include "machine/pc/pc_devices.h"

void pc_mouse_reset() {}
bool pc_mouse_present() { return false; }
void pc_mouse_int(pc_regs*) {}
void pc_mouse_host_pos(int16_t, int16_t) {}
void pc_mouse_host_buttons(uint16_t) {}

void pc_joy_reset() {}
uint8_t pc_joy_in() { return 0xFF; }
void pc_joy_out(uint8_t) {}
void pc_joy_host(float, float, uint16_t) {}
void pc_joy_host_present(bool) {}

void pc_ems_reset() {}
bool pc_ems_present() { return false; }
void pc_ems_int(pc_regs*) {}
uint8_t* pc_ems_frame() { return nullptr; }

void pc_uart_reset() {}
bool pc_uart_claims(uint16_t) { return false; }
uint8_t pc_uart_in(uint16_t) { return 0xFF; }
void pc_uart_out(uint16_t, uint8_t) {}
