// SPDX-License-Identifier: MIT
// hid_keys.cpp -- HID keyboard usages to PC keyboard bytes (set 1).
#include "host/hid_keys.h"

namespace {

// Turns a key press or release, given as a HID usage, into the bytes a PC keyboard would send.
// hid_key_bytes is the way in: it writes Pause and Print Screen as whole sequences and takes the
// other keys from set1_code, whose single value packs the make code with a flag for the E0h
// prefix. No state is kept between calls, so the caller must say whether Ctrl is held. A separate
// table pairs usages with two spellings of the key's name. The flag can be 80h because the make
// codes used here are all below it.
constexpr uint8_t GREY = 0x80;  // flag in the table below: send E0h first
constexpr uint8_t BREAK_BIT = 0x80;

// make code | GREY, by HID usage
uint16_t set1_code(uint16_t sc) {
    if (sc >= HID_A && sc <= HID_Z) {
        // HID numbers letters by alphabet, set 1 by place on the keyboard, so a table is needed.
        // It must stay in order from A to Z: HID_B is entry 1, 0x30.
        static const uint8_t letters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                            0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                            0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
        return letters[sc - HID_A];
    }
    // HID puts 0 after 9, as the key row does, so one offset serves all ten: 1 gives 0x02 and 0
    // gives 0x0B.
    if (sc >= HID_1 && sc <= HID_0) return uint16_t(0x02 + (sc - HID_1));
    // F1 gives 0x3B and F10 gives 0x44. F11 and F12 do not continue this run and have their own
    // cases below.
    if (sc >= HID_F1 && sc <= HID_F10) return uint16_t(0x3B + (sc - HID_F1));
    switch (sc) {
    case HID_ESCAPE: return 0x01;
    case HID_MINUS: return 0x0C;
    case HID_EQUALS: return 0x0D;
    case HID_BACKSPACE: return 0x0E;
    case HID_TAB: return 0x0F;
    case HID_LEFTBRACKET: return 0x1A;
    case HID_RIGHTBRACKET: return 0x1B;
    case HID_RETURN: return 0x1C;
    case HID_LCTRL: return 0x1D;
    case HID_SEMICOLON: return 0x27;
    case HID_APOSTROPHE: return 0x28;
    case HID_GRAVE: return 0x29;
    case HID_LSHIFT: return 0x2A;
    case HID_BACKSLASH: return 0x2B;
    case HID_COMMA: return 0x33;
    case HID_PERIOD: return 0x34;
    case HID_SLASH: return 0x35;
    case HID_RSHIFT: return 0x36;
    case HID_KP_MULTIPLY: return 0x37;
    case HID_LALT: return 0x38;
    case HID_SPACE: return 0x39;
    case HID_CAPSLOCK: return 0x3A;
    case HID_NUMLOCKCLEAR: return 0x45;
    case HID_SCROLLLOCK: return 0x46;
    case HID_KP_7: return 0x47;
    case HID_KP_8: return 0x48;
    case HID_KP_9: return 0x49;
    case HID_KP_MINUS: return 0x4A;
    case HID_KP_4: return 0x4B;
    case HID_KP_5: return 0x4C;
    case HID_KP_6: return 0x4D;
    case HID_KP_PLUS: return 0x4E;
    case HID_KP_1: return 0x4F;
    case HID_KP_2: return 0x50;
    case HID_KP_3: return 0x51;
    case HID_KP_0: return 0x52;
    case HID_KP_PERIOD: return 0x53;
    case HID_NONUSBACKSLASH: return 0x56;
    case HID_F11: return 0x57;
    case HID_F12: return 0x58;
    // From here on the codes carry the prefix flag. Many repeat a code from above, and only E0h
    // tells the two keys apart: Home and keypad 7 are both 0x47.
    case HID_KP_ENTER: return GREY | 0x1C;
    case HID_RCTRL: return GREY | 0x1D;
    case HID_KP_DIVIDE: return GREY | 0x35;
    case HID_RALT: return GREY | 0x38;
    case HID_HOME: return GREY | 0x47;
    case HID_UP: return GREY | 0x48;
    case HID_PAGEUP: return GREY | 0x49;
    case HID_LEFT: return GREY | 0x4B;
    case HID_RIGHT: return GREY | 0x4D;
    case HID_END: return GREY | 0x4F;
    case HID_DOWN: return GREY | 0x50;
    case HID_PAGEDOWN: return GREY | 0x51;
    case HID_INSERT: return GREY | 0x52;
    case HID_DELETE: return GREY | 0x53;
    case HID_LGUI: return GREY | 0x5B;
    case HID_RGUI: return GREY | 0x5C;
    case HID_APPLICATION: return GREY | 0x5D;
    default: return 0;
    }
}

}  // namespace

// Returns how many bytes of `out` were filled, at most 6; 0 means there is nothing to send.
// `ctrl_held` matters only for Pause.
int hid_key_bytes(uint16_t sc, bool down, bool ctrl_held, uint8_t out[8]) {
    int n = 0;
    if (sc == HID_PAUSE) {
        if (!down) return 0;  // Pause and Break send everything on the make
        // Make and release codes together: 1D 45, then the same two with the break bit, 9D C5,
        // each pair after E1h.
        static const uint8_t pause[6] = {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5};
        // With Ctrl held the key sends Break instead: E0 46, then its release E0 C6.
        static const uint8_t brk[4] = {0xE0, 0x46, 0xE0, 0xC6};
        const uint8_t* seq = ctrl_held ? brk : pause;
        const int len = ctrl_held ? 4 : 6;
        for (int i = 0; i < len; i++) out[n++] = seq[i];
        return n;
    }
    if (sc == HID_PRINTSCREEN) {
        // The press sends a prefixed 2A before 37; the release takes them back in reverse order,
        // B7 and then AA.
        static const uint8_t make[4] = {0xE0, 0x2A, 0xE0, 0x37};
        static const uint8_t brk[4] = {0xE0, 0xB7, 0xE0, 0xAA};
        for (int i = 0; i < 4; i++) out[n++] = down ? make[i] : brk[i];
        return n;
    }
    const uint16_t code = set1_code(sc);
    if (code == 0) return 0;
    if (code & GREY) out[n++] = 0xE0;
    // The mask removes the prefix flag before the break bit, which has the same value, goes in. Up
    // is 0xC8 in the table, so a press sends E0 48 and a release E0 C8; the letter A sends 1E and
    // 9E.
    out[n++] = uint8_t((code & 0x7F) | (down ? 0 : BREAK_BIT));
    return n;
}

// The table is static, so the span stays valid for the whole run. The third column uses the names
// of the browser's KeyboardEvent.code. Letters, digits, F1 to F10 and the keypad digits are not
// listed, so a search here does not find them.
std::span<const HidKeyName> hid_key_names() {
    static constexpr HidKeyName names[] = {
        {HID_RETURN, "Enter", "Enter"},
        {HID_ESCAPE, "Esc", "Escape"},
        {HID_BACKSPACE, "Backspace", "Backspace"},
        {HID_TAB, "Tab", "Tab"},
        {HID_SPACE, "Space", "Space"},
        {HID_MINUS, "Minus", "Minus"},
        {HID_EQUALS, "Equals", "Equal"},
        {HID_LEFTBRACKET, "LBracket", "BracketLeft"},
        {HID_RIGHTBRACKET, "RBracket", "BracketRight"},
        {HID_BACKSLASH, "Backslash", "Backslash"},
        {HID_SEMICOLON, "Semicolon", "Semicolon"},
        {HID_APOSTROPHE, "Quote", "Quote"},
        {HID_GRAVE, "Backquote", "Backquote"},
        {HID_COMMA, "Comma", "Comma"},
        {HID_PERIOD, "Period", "Period"},
        {HID_SLASH, "Slash", "Slash"},
        {HID_CAPSLOCK, "CapsLock", "CapsLock"},
        {HID_F11, "F11", "F11"},
        {HID_F12, "F12", "F12"},
        {HID_PRINTSCREEN, "PrintScreen", "PrintScreen"},
        {HID_SCROLLLOCK, "ScrollLock", "ScrollLock"},
        {HID_PAUSE, "Pause", "Pause"},
        {HID_INSERT, "Ins", "Insert"},
        {HID_HOME, "Home", "Home"},
        {HID_PAGEUP, "PgUp", "PageUp"},
        {HID_DELETE, "Del", "Delete"},
        {HID_END, "End", "End"},
        {HID_PAGEDOWN, "PgDn", "PageDown"},
        {HID_RIGHT, "Right", "ArrowRight"},
        {HID_LEFT, "Left", "ArrowLeft"},
        {HID_DOWN, "Down", "ArrowDown"},
        {HID_UP, "Up", "ArrowUp"},
        {HID_NUMLOCKCLEAR, "NumLock", "NumLock"},
        {HID_KP_DIVIDE, "KPSlash", "NumpadDivide"},
        {HID_KP_MULTIPLY, "KPStar", "NumpadMultiply"},
        {HID_KP_MINUS, "KPMinus", "NumpadSubtract"},
        {HID_KP_PLUS, "KPPlus", "NumpadAdd"},
        {HID_KP_ENTER, "KPEnter", "NumpadEnter"},
        {HID_KP_PERIOD, "KPDot", "NumpadDecimal"},
        {HID_NONUSBACKSLASH, "Backslash2", "IntlBackslash"},
        {HID_APPLICATION, "", "ContextMenu"},
        {HID_LCTRL, "Ctrl", "ControlLeft"},
        {HID_LSHIFT, "Shift", "ShiftLeft"},
        {HID_LALT, "Alt", "AltLeft"},
        {HID_LGUI, "", "MetaLeft"},
        {HID_RCTRL, "RCtrl", "ControlRight"},
        {HID_RSHIFT, "RShift", "ShiftRight"},
        {HID_RALT, "RAlt", "AltRight"},
        {HID_RGUI, "", "MetaRight"},
    };
    return names;
}
