// SPDX-License-Identifier: MIT
// web_input.cpp -- KeyboardEvent.code to HID usage.
#include "host/web/web_input.h"

#include <cstdio>
#include <cstring>

#include "host/hid_keys.h"

namespace {

struct CodeName {
    const char* code;
    uint16_t usage;
};

// Everything but the letters, digits and function keys, which follow a pattern.
const CodeName NAMED[] = {
    {"Enter", HID_RETURN},
    {"Escape", HID_ESCAPE},
    {"Backspace", HID_BACKSPACE},
    {"Tab", HID_TAB},
    {"Space", HID_SPACE},
    {"Minus", HID_MINUS},
    {"Equal", HID_EQUALS},
    {"BracketLeft", HID_LEFTBRACKET},
    {"BracketRight", HID_RIGHTBRACKET},
    {"Backslash", HID_BACKSLASH},
    {"Semicolon", HID_SEMICOLON},
    {"Quote", HID_APOSTROPHE},
    {"Backquote", HID_GRAVE},
    {"Comma", HID_COMMA},
    {"Period", HID_PERIOD},
    {"Slash", HID_SLASH},
    {"CapsLock", HID_CAPSLOCK},
    {"F11", HID_F11},
    {"F12", HID_F12},
    {"PrintScreen", HID_PRINTSCREEN},
    {"ScrollLock", HID_SCROLLLOCK},
    {"Pause", HID_PAUSE},
    {"Insert", HID_INSERT},
    {"Home", HID_HOME},
    {"PageUp", HID_PAGEUP},
    {"Delete", HID_DELETE},
    {"End", HID_END},
    {"PageDown", HID_PAGEDOWN},
    {"ArrowRight", HID_RIGHT},
    {"ArrowLeft", HID_LEFT},
    {"ArrowDown", HID_DOWN},
    {"ArrowUp", HID_UP},
    {"NumLock", HID_NUMLOCKCLEAR},
    {"NumpadDivide", HID_KP_DIVIDE},
    {"NumpadMultiply", HID_KP_MULTIPLY},
    {"NumpadSubtract", HID_KP_MINUS},
    {"NumpadAdd", HID_KP_PLUS},
    {"NumpadEnter", HID_KP_ENTER},
    {"Numpad1", HID_KP_1},
    {"Numpad2", HID_KP_2},
    {"Numpad3", HID_KP_3},
    {"Numpad4", HID_KP_4},
    {"Numpad5", HID_KP_5},
    {"Numpad6", HID_KP_6},
    {"Numpad7", HID_KP_7},
    {"Numpad8", HID_KP_8},
    {"Numpad9", HID_KP_9},
    {"Numpad0", HID_KP_0},
    {"NumpadDecimal", HID_KP_PERIOD},
    {"IntlBackslash", HID_NONUSBACKSLASH},
    {"ContextMenu", HID_APPLICATION},
    {"ControlLeft", HID_LCTRL},
    {"ShiftLeft", HID_LSHIFT},
    {"AltLeft", HID_LALT},
    {"MetaLeft", HID_LGUI},
    {"ControlRight", HID_RCTRL},
    {"ShiftRight", HID_RSHIFT},
    {"AltRight", HID_RALT},
    {"MetaRight", HID_RGUI},
};

}  // namespace

uint16_t web_hid_usage(const char* code) {
    if (!code) return 0;
    const size_t n = strlen(code);
    if (n == 4 && !strncmp(code, "Key", 3) && code[3] >= 'A' && code[3] <= 'Z')
        return uint16_t(HID_A + (code[3] - 'A'));
    if (n == 6 && !strncmp(code, "Digit", 5) && code[5] >= '0' && code[5] <= '9')
        return uint16_t(code[5] == '0' ? HID_0 : HID_1 + (code[5] - '1'));
    for (int f = 1; f <= 10; f++) {
        char name[4];
        snprintf(name, sizeof name, "F%d", f);
        if (!strcmp(code, name)) return uint16_t(HID_F1 + (f - 1));
    }
    for (const CodeName& c : NAMED)
        if (!strcmp(c.code, code)) return c.usage;
    return 0;
}
