// SPDX-License-Identifier: MIT
// pc_kbd.cpp -- the BIOS keyboard handler (vector 9 at start), the BIOS key buffer and the
// console's key test and read.
//
// The handler keeps the shift states in the BIOS data area (0040:0017) and translates US-layout
// set-1 scan codes into (scan << 8 | char) words of the 16-word key buffer at 0040:001E, the
// way a PC BIOS does: extended keys carry char 0, the grey keys char E0h.
#include <cstring>

#include "pc/pc_internal.h"

namespace {

// ---------------------------------------------------------------------------------------------
// BIOS data area layout
// ---------------------------------------------------------------------------------------------
constexpr uint8_t BDA_SHIFT = 0x17;     // shift flags
constexpr uint8_t BDA_KB_HEAD = 0x1A;   // offset of the next word to read
constexpr uint8_t BDA_KB_TAIL = 0x1C;   // offset of the next free word
constexpr uint8_t BDA_KB_START = 0x1E;  // 16 words
constexpr uint8_t BDA_KB_END = 0x3E;

constexpr uint8_t SH_RSHIFT = 0x01, SH_LSHIFT = 0x02, SH_CTRL = 0x04, SH_ALT = 0x08;
constexpr uint8_t SH_SCROLL = 0x10, SH_NUM = 0x20, SH_CAPS = 0x40, SH_INSERT = 0x80;

// Scan codes with a role of their own
constexpr uint8_t SC_ESC = 0x01, SC_BS = 0x0E, SC_TAB = 0x0F, SC_ENTER = 0x1C, SC_CTRL = 0x1D;
constexpr uint8_t SC_LSHIFT = 0x2A, SC_RSHIFT = 0x36, SC_ALT = 0x38, SC_CAPS = 0x3A;
constexpr uint8_t SC_C = 0x2E, SC_SLASH = 0x35, SC_KPSTAR = 0x37, SC_SPACE = 0x39;
constexpr uint8_t SC_F1 = 0x3B, SC_F10 = 0x44, SC_NUM = 0x45, SC_SCROLL = 0x46;
constexpr uint8_t SC_KP_FIRST = 0x47, SC_KP_LAST = 0x53, SC_KPMINUS = 0x4A, SC_KP5 = 0x4C;
constexpr uint8_t SC_KPPLUS = 0x4E, SC_INS = 0x52, SC_F11 = 0x57, SC_F12 = 0x58;

// The main block, US layout, by scan code 00h..39h (0 = no character).
constexpr char KBL_LOWER[] =
    "\0\x1b"
    "1234567890-=\b\t"
    "qwertyuiop[]\r\0"
    "asdfghjkl;'`\0\\"
    "zxcvbnm,./\0*\0 ";
constexpr char KBL_UPPER[] =
    "\0\x1b"
    "!@#$%^&*()_+\b\t"
    "QWERTYUIOP{}\r\0"
    "ASDFGHJKL:\"~\0|"
    "ZXCVBNM<>?\0*\0 ";
static_assert(sizeof KBL_LOWER == 0x3A + 1 && sizeof KBL_UPPER == 0x3A + 1);

// Keypad 47h..53h: the digit with Num Lock, the Ctrl code
constexpr char KBL_KEYPAD_DIGIT[] = "789-456+1230.";
constexpr uint8_t KBL_KEYPAD_CTRL[] = {0x77, 0x8D, 0x84, 0x8E, 0x73, 0x8F, 0x74,
                                       0x90, 0x75, 0x91, 0x76, 0x92, 0x93};

bool kbl_ext = false;        // the last byte was E0h
int kbl_e1_skip = 0;         // bytes of the Pause sequence still to swallow
uint8_t kbl_held_locks = 0;  // lock keys down now (no toggling on typematic repeats)
bool kbl_lctrl = false, kbl_rctrl = false, kbl_lalt = false, kbl_ralt = false;
int kbl_altnum = -1;      // the code typed on the keypad with Alt held, -1 = none
int kbl_getch_scan = -1;  // the scan code pc_getch returns after a 0 or E0h

uint8_t& kbl_shift_flags() { return pc_bios_data[BDA_SHIFT]; }

void kbl_buf_push(uint16_t word) {
    uint16_t tail = pc_bios_word(BDA_KB_TAIL);
    uint16_t next = uint16_t(tail + 2);
    if (next >= BDA_KB_END) next = BDA_KB_START;
    if (next == pc_bios_word(BDA_KB_HEAD)) return;  // full: the BIOS would beep
    pc_bios_data[tail] = uint8_t(word);
    pc_bios_data[tail + 1] = uint8_t(word >> 8);
    pc_bios_data[BDA_KB_TAIL] = uint8_t(next);
    pc_bios_data[BDA_KB_TAIL + 1] = 0;
}

bool kbl_buf_empty() { return pc_bios_word(BDA_KB_HEAD) == pc_bios_word(BDA_KB_TAIL); }

uint16_t kbl_buf_pop() {
    uint16_t head = pc_bios_word(BDA_KB_HEAD);
    uint16_t word = pc_bios_word(head);
    uint16_t next = uint16_t(head + 2);
    if (next >= BDA_KB_END) next = BDA_KB_START;
    pc_bios_data[BDA_KB_HEAD] = uint8_t(next);
    pc_bios_data[BDA_KB_HEAD + 1] = 0;
    return word;
}

uint16_t kbl_extkey(uint8_t scan) { return uint16_t(scan << 8); }
uint16_t kbl_key(uint8_t scan, uint8_t ch) { return uint16_t(scan << 8 | ch); }

// The word a make code gives, 0 for none.
uint16_t kbl_translate(uint8_t sc, bool grey) {
    const uint8_t fl = kbl_shift_flags();
    const bool shift = fl & (SH_LSHIFT | SH_RSHIFT);
    const bool ctrl = fl & SH_CTRL;
    const bool alt = fl & SH_ALT;

    if (sc >= SC_F1 && sc <= SC_F10) {
        if (alt) return kbl_extkey(uint8_t(sc + 0x2D));
        if (ctrl) return kbl_extkey(uint8_t(sc + 0x23));
        if (shift) return kbl_extkey(uint8_t(sc + 0x19));
        return kbl_extkey(sc);
    }
    if (sc == SC_F11 || sc == SC_F12) {
        uint8_t base = uint8_t(sc == SC_F11 ? 0x85 : 0x86);
        return kbl_extkey(uint8_t(base + (alt ? 6 : ctrl ? 4 : shift ? 2 : 0)));
    }
    if (sc >= SC_KP_FIRST && sc <= SC_KP_LAST) {
        int i = sc - SC_KP_FIRST;
        if (sc == SC_KPMINUS || sc == SC_KPPLUS) {
            if (alt) return kbl_extkey(sc);
            if (ctrl) return kbl_extkey(KBL_KEYPAD_CTRL[i]);
            return kbl_key(sc, uint8_t(KBL_KEYPAD_DIGIT[i]));
        }
        if (grey) {
            if (alt) return kbl_extkey(uint8_t(sc + 0x50));
            return kbl_key(ctrl ? KBL_KEYPAD_CTRL[i] : sc, 0xE0);
        }
        if (alt) return 0;  // Alt + keypad digits build a code, handled by the caller
        if (ctrl) return kbl_extkey(KBL_KEYPAD_CTRL[i]);
        bool digits = bool(fl & SH_NUM) != shift;
        if (digits) return kbl_key(sc, uint8_t(KBL_KEYPAD_DIGIT[i]));
        return sc == SC_KP5 ? 0 : kbl_extkey(sc);
    }
    if (grey) {
        if (sc == SC_ENTER) return alt ? kbl_extkey(0xA6) : kbl_key(SC_ENTER, ctrl ? 0x0A : 0x0D);
        if (sc == SC_SLASH) return alt ? kbl_extkey(0xA4) : ctrl ? kbl_extkey(0x95) : kbl_key(SC_SLASH, '/');
        return 0;
    }
    if (sc > SC_SPACE) return 0;

    const char lower = KBL_LOWER[sc];
    if (!lower) return 0;
    const bool letter = lower >= 'a' && lower <= 'z';
    if (alt) {
        if (sc >= 0x02 && sc <= 0x0D) return kbl_extkey(uint8_t(0x78 + sc - 0x02));
        switch (sc) {
        case SC_TAB: return kbl_extkey(0xA5);
        case SC_SPACE: return kbl_key(SC_SPACE, ' ');
        case SC_KPSTAR: return kbl_extkey(SC_KPSTAR);
        default: return kbl_extkey(sc);
        }
    }
    if (ctrl) {
        if (letter) return kbl_key(sc, uint8_t(lower - 'a' + 1));
        switch (sc) {
        case SC_ESC: return kbl_key(sc, 0x1B);
        case 0x03: return kbl_extkey(0x03);   // Ctrl-2: NUL
        case 0x07: return kbl_key(sc, 0x1E);  // Ctrl-6
        case 0x0C: return kbl_key(sc, 0x1F);  // Ctrl--
        case SC_BS: return kbl_key(sc, 0x7F);
        case SC_TAB: return kbl_extkey(0x94);
        case 0x1A: return kbl_key(sc, 0x1B);  // Ctrl-[
        case 0x1B: return kbl_key(sc, 0x1D);  // Ctrl-]
        case SC_ENTER: return kbl_key(sc, 0x0A);
        case 0x2B: return kbl_key(sc, 0x1C);  // Ctrl-backslash
        case SC_SPACE: return kbl_key(sc, ' ');
        case SC_KPSTAR: return kbl_extkey(0x96);
        default: return 0;
        }
    }
    if (sc == SC_TAB && shift) return kbl_extkey(SC_TAB);
    bool upper = shift;
    if (letter && (fl & SH_CAPS)) upper = !upper;
    return kbl_key(sc, uint8_t(upper ? KBL_UPPER[sc] : lower));
}

int kbl_keypad_digit(uint8_t sc) {
    static constexpr int8_t digit[] = {7, 8, 9, -1, 4, 5, 6, -1, 1, 2, 3, 0, -1};
    if (sc < SC_KP_FIRST || sc > SC_KP_LAST) return -1;
    return digit[sc - SC_KP_FIRST];
}

void kbl_update_mods() {
    uint8_t& fl = kbl_shift_flags();
    fl = uint8_t(fl & ~(SH_CTRL | SH_ALT));
    if (kbl_lctrl || kbl_rctrl) fl |= SH_CTRL;
    if (kbl_lalt || kbl_ralt) fl |= SH_ALT;
}

// A lock key: toggles on its first make, not on repeats.
void kbl_lock_key(uint8_t bit, bool brk) {
    if (brk) {
        kbl_held_locks = uint8_t(kbl_held_locks & ~bit);
        return;
    }
    if (kbl_held_locks & bit) return;
    kbl_held_locks |= bit;
    kbl_shift_flags() ^= bit;
}

void kbl_eoi() { pc_outportb(0x20, 0x20); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Handler
// ---------------------------------------------------------------------------------------------
void pc_bios_kbd_isr() {
    uint8_t b = pc_inportb(0x60);
    if (kbl_e1_skip > 0) {  // the rest of the Pause key's sequence
        kbl_e1_skip--;
        kbl_eoi();
        return;
    }
    if (b == 0xE1) {
        kbl_e1_skip = 2;
        kbl_eoi();
        return;
    }
    if (b == 0xE0) {
        kbl_ext = true;
        kbl_eoi();
        return;
    }
    const bool grey = kbl_ext;
    kbl_ext = false;
    const bool brk = b & 0x80;
    const uint8_t sc = b & 0x7F;
    uint8_t& fl = kbl_shift_flags();

    switch (sc) {
    case SC_LSHIFT:
    case SC_RSHIFT:
        // E0h 2Ah / E0h 36h are the keyboard's own shift fakes around grey keys
        if (!grey) {
            uint8_t bit = sc == SC_LSHIFT ? SH_LSHIFT : SH_RSHIFT;
            fl = uint8_t(brk ? fl & ~bit : fl | bit);
        }
        kbl_eoi();
        return;
    case SC_CTRL:
        (grey ? kbl_rctrl : kbl_lctrl) = !brk;
        kbl_update_mods();
        kbl_eoi();
        return;
    case SC_ALT:
        (grey ? kbl_ralt : kbl_lalt) = !brk;
        kbl_update_mods();
        if (brk && !(fl & SH_ALT) && kbl_altnum >= 0) {
            if (kbl_altnum > 0) kbl_buf_push(uint16_t(kbl_altnum));
            kbl_altnum = -1;
        }
        kbl_eoi();
        return;
    case SC_CAPS:
        kbl_lock_key(SH_CAPS, brk);
        kbl_eoi();
        return;
    case SC_NUM:
        kbl_lock_key(SH_NUM, brk);
        kbl_eoi();
        return;
    case SC_SCROLL:
        if (fl & SH_CTRL) {  // Ctrl+Break
            if (!brk) pcl_break();
        } else if (!grey) {
            kbl_lock_key(SH_SCROLL, brk);
        }
        kbl_eoi();
        return;
    default: break;
    }
    if (brk) {
        kbl_eoi();
        return;
    }
    if (grey && sc == SC_KPSTAR) {  // Print Screen
        kbl_eoi();
        return;
    }
    if (sc == SC_C && (fl & SH_CTRL) && !(fl & SH_ALT)) {  // DOS catches ^C itself
        pcl_ctrl_c();
        kbl_eoi();
        return;
    }
    if ((fl & SH_ALT) && !grey && kbl_keypad_digit(sc) >= 0) {
        kbl_altnum = ((kbl_altnum < 0 ? 0 : kbl_altnum) * 10 + kbl_keypad_digit(sc)) & 0xFF;
        kbl_eoi();
        return;
    }
    if (fl & SH_ALT) kbl_altnum = -1;  // any other key under Alt drops the code typed so far
    if (uint16_t w = kbl_translate(sc, grey)) {
        if (w == kbl_extkey(SC_INS) || w == kbl_key(SC_INS, 0xE0)) fl ^= SH_INSERT;
        kbl_buf_push(w);
    }
    kbl_eoi();
}

void pcl_kbd_reset() {
    kbl_ext = false;
    kbl_e1_skip = 0;
    kbl_held_locks = 0;
    kbl_lctrl = kbl_rctrl = kbl_lalt = kbl_ralt = false;
    kbl_altnum = -1;
    kbl_getch_scan = -1;
    pc_bios_data[BDA_SHIFT] = 0;  // Num Lock starts off
    pc_bios_data[BDA_KB_HEAD] = BDA_KB_START;
    pc_bios_data[BDA_KB_TAIL] = BDA_KB_START;
}

// ---------------------------------------------------------------------------------------------
// Console input
// ---------------------------------------------------------------------------------------------
int pc_kbhit() {
    pcl_poll();
    return (kbl_getch_scan >= 0 || !kbl_buf_empty()) ? 1 : 0;
}

int pc_getch() {
    pcl_poll();
    if (kbl_getch_scan >= 0) {
        int s = kbl_getch_scan;
        kbl_getch_scan = -1;
        return s;
    }
    while (kbl_buf_empty()) pc_idle();
    uint16_t w = kbl_buf_pop();
    int ch = w & 0xFF;
    if (ch == 0 || (ch == 0xE0 && (w >> 8) != 0)) kbl_getch_scan = w >> 8;
    return ch;
}

bool pc_host_us_key_for_char(char c, uint8_t& scan, bool& shift) {
    if (c == '\n') c = '\r';
    if (c == '\0') return false;
    for (uint8_t sc = 1; sc <= SC_SPACE; sc++) {
        if (sc == SC_KPSTAR) continue;  // '*' is Shift+8 on the main block
        if (KBL_LOWER[sc] == c || KBL_UPPER[sc] == c) {
            scan = sc;
            shift = KBL_LOWER[sc] != c;
            return true;
        }
    }
    return false;
}
