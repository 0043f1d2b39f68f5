// SPDX-License-Identifier: MIT
// web_input.cpp -- KeyboardEvent.code to HID usage.
#include "host/web/web_input.h"

#include <cstdio>
#include <cstring>

#include "host/hid_keys.h"

// Works out letters, digits, function keys and keypad digits by offset from a base usage, then
// looks other names up in the key table; null or unmatched gives 0.
uint16_t web_hid_usage(const char* code) {
    if (!code) return 0;
    const size_t n = strlen(code);
    if (n == 4 && !strncmp(code, "Key", 3) && code[3] >= 'A' && code[3] <= 'Z')
        return uint16_t(HID_A + (code[3] - 'A'));
    // HID places 0 after 9, so zero is picked apart; "Digit3" gives HID_1 + 2.
    if (n == 6 && !strncmp(code, "Digit", 5) && code[5] >= '0' && code[5] <= '9')
        return uint16_t(code[5] == '0' ? HID_0 : HID_1 + (code[5] - '1'));
    for (int f = 1; f <= 10; f++) {
        // Four bytes just hold "F10" and its NUL.
        char name[4];
        snprintf(name, sizeof name, "F%d", f);
        if (!strcmp(code, name)) return uint16_t(HID_F1 + (f - 1));
    }
    if (n == 7 && !strncmp(code, "Numpad", 6) && code[6] >= '0' && code[6] <= '9')
        return uint16_t(code[6] == '0' ? HID_KP_0 : HID_KP_1 + (code[6] - '1'));
    for (const HidKeyName& k : hid_key_names())
        if (!strcmp(k.code, code)) return k.usage;
    return 0;
}
