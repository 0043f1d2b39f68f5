// SPDX-License-Identifier: MIT
// hid_keys.h -- keys as the bytes a PC keyboard (scan code set 1) sends, by USB HID usage.
//
// Both real-time hosts name their keys by the HID keyboard usage: SDL's scan codes are those
// numbers, and so are the keys behind a browser's KeyboardEvent.code. One table serves both.
#pragma once
#include <cstdint>
#include <span>

// The HID keyboard usages (page 07h) the PC keyboard has.
enum HidKey : uint16_t {
    HID_A = 4,
    HID_Z = 29,
    HID_1 = 30,
    HID_0 = 39,
    HID_RETURN = 40,
    HID_ESCAPE = 41,
    HID_BACKSPACE = 42,
    HID_TAB = 43,
    HID_SPACE = 44,
    HID_MINUS = 45,
    HID_EQUALS = 46,
    HID_LEFTBRACKET = 47,
    HID_RIGHTBRACKET = 48,
    HID_BACKSLASH = 49,
    HID_SEMICOLON = 51,
    HID_APOSTROPHE = 52,
    HID_GRAVE = 53,
    HID_COMMA = 54,
    HID_PERIOD = 55,
    HID_SLASH = 56,
    HID_CAPSLOCK = 57,
    HID_F1 = 58,
    HID_F10 = 67,
    HID_F11 = 68,
    HID_F12 = 69,
    HID_PRINTSCREEN = 70,
    HID_SCROLLLOCK = 71,
    HID_PAUSE = 72,
    HID_INSERT = 73,
    HID_HOME = 74,
    HID_PAGEUP = 75,
    HID_DELETE = 76,
    HID_END = 77,
    HID_PAGEDOWN = 78,
    HID_RIGHT = 79,
    HID_LEFT = 80,
    HID_DOWN = 81,
    HID_UP = 82,
    HID_NUMLOCKCLEAR = 83,
    HID_KP_DIVIDE = 84,
    HID_KP_MULTIPLY = 85,
    HID_KP_MINUS = 86,
    HID_KP_PLUS = 87,
    HID_KP_ENTER = 88,
    HID_KP_1 = 89,
    HID_KP_2 = 90,
    HID_KP_3 = 91,
    HID_KP_4 = 92,
    HID_KP_5 = 93,
    HID_KP_6 = 94,
    HID_KP_7 = 95,
    HID_KP_8 = 96,
    HID_KP_9 = 97,
    HID_KP_0 = 98,
    HID_KP_PERIOD = 99,
    HID_NONUSBACKSLASH = 100,
    HID_APPLICATION = 101,
    HID_F13 = 104,
    HID_LCTRL = 224,
    HID_LSHIFT = 225,
    HID_LALT = 226,
    HID_LGUI = 227,
    HID_RCTRL = 228,
    HID_RSHIFT = 229,
    HID_RALT = 230,
    HID_RGUI = 231,
};

// The bytes for a key going down (make; a host's repeat events repeat it, as typematic does)
// or up (break = make | 80h), with the E0h prefix for the grey keys; Print Screen and Pause
// send their long sequences, Ctrl+Pause the Break sequence. Returns the count (0: no PC key).
int hid_key_bytes(uint16_t usage, bool down, bool ctrl_held, uint8_t out[8]);

// A key's names: in the settings file and the headless script (`name`), and as a browser's
// KeyboardEvent.code (`code`); "" where it has none. Every key but the letters, the digits,
// F1-F10 and the keypad's digits, whose names follow a pattern.
struct HidKeyName {
    uint16_t usage;
    const char* name;
    const char* code;
};
std::span<const HidKeyName> hid_key_names();
