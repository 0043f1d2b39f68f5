// SPDX-License-Identifier: MIT
// web_input.h -- the page's keys in the PC's terms: KeyboardEvent.code names as HID usages
// (which host/hid_keys.h turns into set-1 bytes); the canvas' pointer positions go through
// host_view_pointer_fraction (host/view.h). Plain C++, so it is tested natively like the rest.
#pragma once
#include <cstdint>

// The HID keyboard usage behind a KeyboardEvent.code ("KeyA", "ArrowLeft", "Numpad4",
// "ControlLeft"...); 0 for a code the PC keyboard has no key for.
uint16_t web_hid_usage(const char* code);
