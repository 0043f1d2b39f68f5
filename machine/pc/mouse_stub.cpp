// mouse_stub.cpp -- no mouse driver fitted yet; the device's own module replaces this file.
#include "machine/pc/pc_devices.h"

void pc_mouse_reset() {}
bool pc_mouse_present() { return false; }
void pc_mouse_int(pc_regs*) {}
void pc_mouse_host_pos(int16_t, int16_t) {}
void pc_mouse_host_buttons(uint16_t) {}
