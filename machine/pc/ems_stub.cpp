// ems_stub.cpp -- no expanded-memory manager fitted yet; the device's own module replaces this file.
#include "machine/pc/pc_devices.h"

void pc_ems_reset() {}
bool pc_ems_present() { return false; }
void pc_ems_int(pc_regs*) {}
uint8_t* pc_ems_frame() { return nullptr; }
