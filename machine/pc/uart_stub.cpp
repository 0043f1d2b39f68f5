// uart_stub.cpp -- no serial ports fitted yet; the device's own module replaces this file.
#include "machine/pc/pc_devices.h"

void pc_uart_reset() {}
bool pc_uart_claims(uint16_t) { return false; }
uint8_t pc_uart_in(uint16_t) { return 0xFF; }
void pc_uart_out(uint16_t, uint8_t) {}
