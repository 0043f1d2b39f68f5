// web_input.h -- the page's input in the PC's terms: KeyboardEvent.code names as HID usages
// (which host/hid_keys.h turns into set-1 bytes), and pointer positions on the canvas as mouse
// driver coordinates. Plain C++, so it is tested natively like the rest.
#pragma once
#include <cstdint>

// The HID keyboard usage behind a KeyboardEvent.code ("KeyA", "ArrowLeft", "Numpad4",
// "ControlLeft"...); 0 for a code the PC keyboard has no key for.
uint16_t web_hid_usage(const char* code);

// A pointer at (fx, fy) of the canvas, each 0 (left, top edge) to 1 (right, bottom edge), in
// driver coordinates: mode 13h pixels are doubled in x (0..638, 0..199); in text mode the cell's
// top-left corner, 8 driver units a cell each way.
void web_driver_pos(uint8_t mode, double fx, double fy, int16_t& x, int16_t& y);
