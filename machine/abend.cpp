// SPDX-License-Identifier: MIT
// abend.cpp -- the one way out of the program: back to text mode, the farewell screen or the
// message for the abcode with the clues, then the exit list through the standard exit.
//
// Depends on the emulated PC (video BIOS, console, stdout, directory, exec), the keyboard
// manager and the mouse driver layer.
#include "machine/abend.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "machine/mousedrv.h"
#include "machine/kbd.h"
#include "pc/pc.h"

// =============================================================================================
// Globals
// =============================================================================================

const char* ab_clue;
const char* ab_clue2;
uint32_t ab_cluenum;
void (*ab_exit_hook)(int status);

namespace {

char* abl_clue_copy;  // the copy the last ab_setclue made, freed when another clue replaces it

constexpr uint8_t ABL_TEXTMODE = 0x03;
constexpr int16_t ABL_LOGOFF = 255;
constexpr int ABL_ESC = 27;
constexpr uint8_t ABL_ATTR_NORMAL = 7, ABL_ATTR_THANKS = 12, ABL_ATTR_NAME = 139, ABL_ATTR_PROMPT = 15;
constexpr int ABL_PROMPT_ROW = 25;
constexpr int ABL_PROMPT_WIPE = 70;
constexpr uint16_t ABL_MOUSE_BUTTONS = 3;  // left or right

struct abl_message {
    int16_t code;
    const char* text;
};
constexpr abl_message abl_messages[] = {
    {5, "\nno init"},
    {10, "\ninsufficient conventional ram available"},
    {15, "\nno mouse"},
    {30, "\nfile not found"},
    {31, "\nno match"},
    {40, "\nfile err"},
    {50, "\nscrn err"},
    {100, "\nLBM err"},
    {105, "\ngeneric err"},
    {111, "\nsvcs bad op"},
    {112, "\nsvcs inval struct"},
    {113, "\nsvcs misc err"},
    {120, "\nAIL error"},
    {130, "\nEMS error"},
    {140, "\nDB error"},
    {150,
     "\nerror:  need to run a VESA-compliant SuperVGA driver first."
     "\nPlease check your video card disks."},
};

// The decimal prefix of an environment value, like atoi but defined for every input: leading
// blanks, an optional sign, digits; wraps modulo 2^32 instead of overflowing.
uint32_t abl_decimal(const char* s) {
    while (*s == ' ' || *s == '\t') s++;
    bool neg = false;
    if (*s == '-' || *s == '+') neg = *s++ == '-';
    uint32_t v = 0;
    for (; *s >= '0' && *s <= '9'; s++) v = v * 10u + uint32_t(*s - '0');
    return neg ? 0u - v : v;
}

// differences.md S2: ZEBCURSOR and ZEBCOLOR read as defined numbers
void abl_video_text() {
    pc_regs r;
    r.ax = 0x0F00;
    pc_int86(0x10, &r);
    if (r.al() != ABL_TEXTMODE) {
        r = pc_regs{};
        r.ax = ABL_TEXTMODE;
        pc_int86(0x10, &r);
    }
    if (const char* cur = getenv("ZEBCURSOR")) {
        r = pc_regs{};
        r.ax = 0x0100;
        r.cx = uint16_t(abl_decimal(cur));
        pc_int86(0x10, &r);
    }
    if (const char* col = getenv("ZEBCOLOR")) {
        pc_textattr(uint8_t(abl_decimal(col)));
        pc_clrscr();
    }
}

// Console characters until Esc; an extended key's scan code is not a character.
void abl_wait_esc() {
    for (;;) {
        int c = pc_getch() & 0xFF;
        if (c == ABL_ESC) return;
        // differences.md M11: an extended key's scan code is not Esc
        if (c == 0 || c == 0xE0) pc_getch();
    }
}

void abl_print_clues() {
    if (ab_clue) pc_printf("\nclue:'%s'", ab_clue);
    if (ab_clue2) pc_printf("\nclue2:'%s'", ab_clue2);
    if (ab_cluenum) pc_printf("\nclue:%lu", (unsigned long)ab_cluenum);
}

// After a normal exit: the directory and the program to go on with. Failures are ignored.
// differences.md S1, S3: started without a shell, output flushed first
void abl_chdir_and_chain() {
    if (const char* dir = getenv("AB_CHDIR")) pc_chdir(dir);
    if (const char* prog = getenv("AB_CHAIN")) {
        pc_fflush_stdout();
        fflush(nullptr);  // the new program replaces this one: nothing buffered may be lost
        pc_execlp(prog);
    }
}

void abl_putrow(int col, int row, uint8_t attr, const char* s) {
    pc_textattr(attr);
    pc_gotoxy(col, row);
    pc_cputs(s);
}

}  // namespace

// =============================================================================================
// Clues
// =============================================================================================

/*
====================
= ab_failf: a clue made from a format, then the end
====================
*/
void ab_failf(int16_t abcode, const char* fmt, ...) {
    char clue[AB_CLUEMAX];  // stays alive while abend runs, should the copy fail
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(clue, sizeof clue, fmt, ap);
    va_end(ap);
    ab_setclue(clue);
    abend(abcode);
}

/*
====================
= ab_setclue: keeps a copy, or the pointer itself when no copy can be made
====================
*/
void ab_setclue(const char* text) {
    char* old = abl_clue_copy;  // freed once the new clue is in place: text may be the old one
    abl_clue_copy = nullptr;
    if (!text) {
        ab_clue = nullptr;
    } else {
        size_t n = strlen(text) + 1;
        auto* copy = static_cast<char*>(pc_farmalloc(uint32_t(n)));
        if (copy) {
            memcpy(copy, text, n);
            ab_clue = abl_clue_copy = copy;
        } else {
            ab_clue = text;
        }
    }
    pc_farfree(old);
}

void ab_setcluenum(int16_t n) { ab_cluenum = uint32_t(int32_t(n)); }

// =============================================================================================
// Farewell screen
// =============================================================================================

/*
====================
= ab_exitscreen
====================
*/
void ab_exitscreen() {
    pc_textattr(ABL_ATTR_NORMAL);
    pc_clrscr();

    char line[81];
    line[0] = '+';
    memset(line + 1, '-', 78);
    line[79] = '+';
    line[80] = '\0';
    abl_putrow(1, 1, ABL_ATTR_NORMAL, line);
    for (int row = 2; row <= 23; row++) {
        abl_putrow(1, row, ABL_ATTR_NORMAL, "|");
        abl_putrow(80, row, ABL_ATTR_NORMAL, "|");
    }
    abl_putrow(1, 24, ABL_ATTR_NORMAL, line);

    abl_putrow(3, 2, ABL_ATTR_THANKS, "Thank you for playing ");
    pc_textattr(ABL_ATTR_NAME);
    pc_cputs("Pendulix");
    pc_textattr(ABL_ATTR_THANKS);
    pc_cputs("!");
    pc_cputs("\n\r");

    ab_exitprompt();
}

/*
====================
= ab_exitprompt: waits for a key or a mouse button, then wipes the prompt
====================
*/
void ab_exitprompt() {
    abl_putrow(1, ABL_PROMPT_ROW, ABL_ATTR_PROMPT, "Press any key to exit");
    tick_delay(5);
    kbd_flush();

    mouse_drv_show();
    for (;;) {
        mouse_drv_read();
        if (mouse_drv_buttons & ABL_MOUSE_BUTTONS) break;
        if (kbd_hit()) break;
        pc_idle();
    }
    kbd_getkey();  // after a click this still waits for a key
    kbd_flush();
    mouse_drv_hide();

    char blanks[ABL_PROMPT_WIPE + 1];
    memset(blanks, ' ', ABL_PROMPT_WIPE);
    blanks[ABL_PROMPT_WIPE] = '\0';
    abl_putrow(1, ABL_PROMPT_ROW, ABL_ATTR_NORMAL, blanks);
}

// =============================================================================================
// abend
// =============================================================================================

/*
====================
= abend: status 0 for 0 and 20 (farewell screen), the abcode otherwise
====================
*/
void abend(int16_t abcode) {
    abl_video_text();
    kbd_remove();
    pc_nosound();

    int status = abcode;
    if (abcode == 0 || abcode == AB_NORMAL) {
        ab_exitscreen();
        status = 0;
    } else if (abcode == ABL_LOGOFF) {
        pc_printf("\nlog off (esc)");
        abl_wait_esc();
    } else {
        const char* text = nullptr;
        for (const abl_message& m : abl_messages)
            if (m.code == abcode) text = m.text;
        if (text) pc_printf("%s", text);
        else pc_printf("\nunkn abcode = %d", abcode);
    }
    abl_print_clues();

    if (status == 0) abl_chdir_and_chain();

    pc_fflush_stdout();
    if (ab_exit_hook) ab_exit_hook(status);
    exit(status);
}

/*
====================
= ab_reset: no clues, as at program start (a copied clue stays with the far heap)
====================
*/
void ab_reset() {
    ab_clue = ab_clue2 = nullptr;
    ab_cluenum = 0;
}
