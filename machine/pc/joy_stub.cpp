// joy_stub.cpp -- no stick on the game port fitted yet; the device's own module replaces this file.
#include "machine/pc/pc_devices.h"

void pc_joy_reset() {}
uint8_t pc_joy_in() { return 0xFF; }
void pc_joy_out(uint8_t) {}
void pc_joy_host(float, float, uint16_t) {}
void pc_joy_host_present(bool) {}
