// sdl_keys.cpp -- SDL scan codes to PC keyboard bytes (set 1).
#include "host/sdl/sdl_keys.h"

namespace {

// Turns an SDL key event into the byte sequence of a PC keyboard. The lookup gives a make code
// with an optional prefix flag, or 0 for a key that has none; the public function then adds the
// E0h prefix and the break bit. Pause and Print Screen bypass the lookup because one code with one
// flag can't express their sequences. No state is kept between calls, so the caller supplies
// whether Ctrl is held.
constexpr uint8_t GREY = 0x80;   // flag in the table below: send E0h first
constexpr uint8_t BREAK_BIT = 0x80;

// make code | GREY, by SDL scan code
uint16_t set1_code(SDL_Scancode sc) {
    // SDL numbers letters alphabetically while set 1 numbers them by their place on the keyboard,
    // hence a table: Q is index 16 and gives 10h.
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) {
        static const uint8_t letters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                            0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                            0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
        return letters[sc - SDL_SCANCODE_A];
    }
    // SDL puts 0 after 9, as set 1 does, so one offset covers the row: 1 gives 02h and 0 gives
    // 0Bh.
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_0) return uint16_t(0x02 + (sc - SDL_SCANCODE_1));
    // Stops at F10 (44h), because F11 and F12 don't continue the run; they have their own cases
    // below.
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F10) return uint16_t(0x3B + (sc - SDL_SCANCODE_F1));
    switch (sc) {
    case SDL_SCANCODE_ESCAPE: return 0x01;
    case SDL_SCANCODE_MINUS: return 0x0C;
    case SDL_SCANCODE_EQUALS: return 0x0D;
    case SDL_SCANCODE_BACKSPACE: return 0x0E;
    case SDL_SCANCODE_TAB: return 0x0F;
    case SDL_SCANCODE_LEFTBRACKET: return 0x1A;
    case SDL_SCANCODE_RIGHTBRACKET: return 0x1B;
    case SDL_SCANCODE_RETURN: return 0x1C;
    case SDL_SCANCODE_LCTRL: return 0x1D;
    case SDL_SCANCODE_SEMICOLON: return 0x27;
    case SDL_SCANCODE_APOSTROPHE: return 0x28;
    case SDL_SCANCODE_GRAVE: return 0x29;
    case SDL_SCANCODE_LSHIFT: return 0x2A;
    case SDL_SCANCODE_BACKSLASH: return 0x2B;
    case SDL_SCANCODE_COMMA: return 0x33;
    case SDL_SCANCODE_PERIOD: return 0x34;
    case SDL_SCANCODE_SLASH: return 0x35;
    case SDL_SCANCODE_RSHIFT: return 0x36;
    case SDL_SCANCODE_KP_MULTIPLY: return 0x37;
    case SDL_SCANCODE_LALT: return 0x38;
    case SDL_SCANCODE_SPACE: return 0x39;
    case SDL_SCANCODE_CAPSLOCK: return 0x3A;
    case SDL_SCANCODE_NUMLOCKCLEAR: return 0x45;
    case SDL_SCANCODE_SCROLLLOCK: return 0x46;
    case SDL_SCANCODE_KP_7: return 0x47;
    case SDL_SCANCODE_KP_8: return 0x48;
    case SDL_SCANCODE_KP_9: return 0x49;
    case SDL_SCANCODE_KP_MINUS: return 0x4A;
    case SDL_SCANCODE_KP_4: return 0x4B;
    case SDL_SCANCODE_KP_5: return 0x4C;
    case SDL_SCANCODE_KP_6: return 0x4D;
    case SDL_SCANCODE_KP_PLUS: return 0x4E;
    case SDL_SCANCODE_KP_1: return 0x4F;
    case SDL_SCANCODE_KP_2: return 0x50;
    case SDL_SCANCODE_KP_3: return 0x51;
    case SDL_SCANCODE_KP_0: return 0x52;
    case SDL_SCANCODE_KP_PERIOD: return 0x53;
    case SDL_SCANCODE_NONUSBACKSLASH: return 0x56;
    case SDL_SCANCODE_F11: return 0x57;
    case SDL_SCANCODE_F12: return 0x58;
    // From here on, many codes repeat those of keys above, and only the prefix tells them apart:
    // Enter is 1Ch, keypad Enter E0h 1Ch.
    case SDL_SCANCODE_KP_ENTER: return GREY | 0x1C;
    case SDL_SCANCODE_RCTRL: return GREY | 0x1D;
    case SDL_SCANCODE_KP_DIVIDE: return GREY | 0x35;
    case SDL_SCANCODE_RALT: return GREY | 0x38;
    case SDL_SCANCODE_HOME: return GREY | 0x47;
    case SDL_SCANCODE_UP: return GREY | 0x48;
    case SDL_SCANCODE_PAGEUP: return GREY | 0x49;
    case SDL_SCANCODE_LEFT: return GREY | 0x4B;
    case SDL_SCANCODE_RIGHT: return GREY | 0x4D;
    case SDL_SCANCODE_END: return GREY | 0x4F;
    case SDL_SCANCODE_DOWN: return GREY | 0x50;
    case SDL_SCANCODE_PAGEDOWN: return GREY | 0x51;
    case SDL_SCANCODE_INSERT: return GREY | 0x52;
    case SDL_SCANCODE_DELETE: return GREY | 0x53;
    case SDL_SCANCODE_LGUI: return GREY | 0x5B;
    case SDL_SCANCODE_RGUI: return GREY | 0x5C;
    case SDL_SCANCODE_APPLICATION: return GREY | 0x5D;
    default: return 0;
    }
}

}  // namespace

// The longest sequence is Pause's six bytes, so eight are enough; bytes past the returned count
// are left untouched.
int sdl_key_bytes(SDL_Scancode sc, bool down, bool ctrl_held, uint8_t out[8]) {
    int n = 0;
    if (sc == SDL_SCANCODE_PAUSE) {
        if (!down) return 0;  // Pause and Break send everything on the make
        static const uint8_t pause[6] = {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5};
        static const uint8_t brk[4] = {0xE0, 0x46, 0xE0, 0xC6};
        const uint8_t* seq = ctrl_held ? brk : pause;
        const int len = ctrl_held ? 4 : 6;
        for (int i = 0; i < len; i++) out[n++] = seq[i];
        return n;
    }
    if (sc == SDL_SCANCODE_PRINTSCREEN) {
        static const uint8_t make[4] = {0xE0, 0x2A, 0xE0, 0x37};
        static const uint8_t brk[4] = {0xE0, 0xB7, 0xE0, 0xAA};
        // The release undoes the press in reverse order: 37h goes up first, then the 2Ah that was
        // sent ahead of it.
        for (int i = 0; i < 4; i++) out[n++] = down ? make[i] : brk[i];
        return n;
    }
    const uint16_t code = set1_code(sc);
    if (code == 0) return 0;
    if (code & GREY) out[n++] = 0xE0;
    // The flag and the break bit are both 80h, so the flag must be masked off first or a grey
    // key's press would read as a release. Right Ctrl (9Dh in the table) sends E0h 1Dh going down
    // and E0h 9Dh coming up.
    out[n++] = uint8_t((code & 0x7F) | (down ? 0 : BREAK_BIT));
    return n;
}
