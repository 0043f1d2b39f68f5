// SPDX-License-Identifier: MIT
// popup.cpp -- popup records, their layout and drawing, and the modal dialogs.
//
// Depends on the text renderer (txt_*), the screen-area save (vgazip), the software pointer
// (mouse_vga_*, mouse_drv_*), the keyboard layer (kbd_*, tick_wait) and abend.
#include "text/popup.h"

#include <cstdlib>
#include <cstring>

#include "graphics/mouse.h"
#include "machine/abend.h"
#include "machine/kbd.h"
#include "pc/pc.h"
#include "text/txt.h"

// =============================================================================================
// Globals
// =============================================================================================

popup popup_list[POPUP_MAX];
int16_t popup_cellw = 8, popup_cellh = 8;
popup_helpfn popup_help = nullptr;

namespace {

const char* const POPUPL_YESNO[2] = {"Yes", "No"};
const char* const POPUPL_OK[1] = {"Ok"};

constexpr int16_t POPUPL_NOANSWER = -1;  // a dialog's key handler: keep waiting
constexpr int16_t POPUPL_GAP = 2;        // cells between adjacent buttons
constexpr int16_t POPUPL_PAD = 3;        // pixels between a label and its button outline

// =============================================================================================
// Helpers
// =============================================================================================

// The record of a number in 0..2; anything else is inconsistent use. The record need not be
// open: the setters, like the rest of the program, trust the caller for that.
// differences.md S39: a number outside 0..2 ends the program
popup* popupl_rec(int16_t popno, const char* clue) {
    if (popno < 0 || popno >= POPUP_MAX) {
        ab_setclue(clue);
        abend(AB_GENERIC);
    }
    return &popup_list[popno];
}

// A heap copy of s (null for null); a failed copy is null too and is skipped when drawing.
char* popupl_strdup(const char* s) {
    if (!s) return nullptr;
    size_t n = std::strlen(s) + 1;
    auto* copy = static_cast<char*>(pc_farmalloc(uint32_t(n)));
    if (copy) std::memcpy(copy, s, n);
    return copy;
}

// An array block for the lines, labels or rects; without memory the program cannot go on.
void* popupl_array(uint32_t count, uint32_t size) {
    void* block = pc_farcalloc(count, size);
    if (!block) {
        ab_setclue("popup: farmalloc");
        abend(AB_NOMEM);
    }
    return block;
}

void popupl_freestrings(char** strs, int16_t count) {
    if (!strs) return;
    for (int16_t i = 0; i < count; i++) pc_farfree(strs[i]);
    pc_farfree(strs);
}

void popupl_freelines(popup* p) {
    popupl_freestrings(p->lines, p->nlines);
    p->lines = nullptr;
    p->nlines = 0;
}

void popupl_freebuttons(popup* p) {
    popupl_freestrings(p->buttons, p->nbuttons);
    pc_farfree(p->rects);
    p->buttons = nullptr;
    p->rects = nullptr;
    p->nbuttons = 0;
}

// Popups draw on the visible screen; the offset wraps at 64 KB as the VGA segment does, so a
// box pushed off the screen by an oversized text stays inside video memory.
// differences.md S40: the offset wraps at 64 KB
inline void popupl_plot(int32_t x, int32_t y, uint8_t colour) {
    vga_ptr[uint16_t(y * vga_width + x)] = colour;
}

// Cell width (entry 1) or height (entry 2) of the 8x8 font that popup_draw always draws with.
// Measuring in the caller's font instead would let a 6-pixel font lay out boxes too narrow for
// the 8-pixel glyphs, and the text would spill past the saved area.
// differences.md M43: cells measured in the 8x8 font
int16_t popupl_fontcell(int entry) {
    const char* text = txt_font8x8[entry];
    int16_t n = text ? int16_t(std::atoi(text)) : 0;
    return n > 0 ? n : 8;
}

void popupl_print(int16_t x, int16_t y, int16_t colour, const char* s) {
    txt_x = x;
    txt_y = y;
    txt_color = colour;
    txt_printf("%s", s);
}

// Width of the button row in cells: the labels and a gap between each two.
int16_t popupl_rowcells(const popup* p) {
    int32_t n = 0;
    for (int16_t i = 0; i < p->nbuttons; i++) {
        n += txt_strlen(p->buttons[i]);
        if (i > 0) n += POPUPL_GAP;
    }
    return int16_t(n);
}

}  // namespace

// =============================================================================================
// Records
// =============================================================================================

/*
====================
= popup_open
====================
*/
int16_t popup_open() {
    popup_cellw = int16_t(popupl_fontcell(1) * txt_xscale);
    popup_cellh = int16_t(popupl_fontcell(2) * txt_yscale);

    int16_t popno = 0;
    while (popno < POPUP_MAX && popup_list[popno].inuse) popno++;
    if (popno == POPUP_MAX) {
        ab_setclue("popup_open");
        abend(AB_GENERIC);
    }

    popup* p = &popup_list[popno];
    *p = popup{};
    p->inuse = 1;
    p->fgcolor = POPUP_TEXTCOLOR;
    p->bgcolor = POPUP_BGCOLOR;
    p->titlecolor = POPUP_TITLECOLOR;
    p->framecolor = POPUP_FRAMECOLOR;
    p->reqx = p->reqy = -1;
    p->defbutton = -1;
    p->pointdefault = 1;

    p->savedptr = vga_ptr;
    vga_ptr = vga_screen;
    p->kbdwas = kbd_installed;
    kbd_remove();
    txt_push();
    return popno;
}

/*
====================
= popup_close
====================
*/
void popup_close(int16_t popno) {
    if (popno < 0 || popno >= POPUP_MAX || !popup_list[popno].inuse) {
        ab_setclue("popup_close: bad popno");
        abend(AB_GENERIC);
    }
    popup* p = &popup_list[popno];
    if (p->saved) popup_restore(popno);
    txt_pop();
    if (p->kbdwas) kbd_install();
    p->inuse = 0;
    vga_ptr = p->savedptr;

    pc_farfree(p->title);
    p->title = nullptr;
    popupl_freelines(p);
    popupl_freebuttons(p);
}

void popup_settitle(int16_t popno, const char* title) {
    popup* p = popupl_rec(popno, "popup_settitle");
    pc_farfree(p->title);
    p->title = popupl_strdup(title);
}

/*
====================
= popup_addline: the array grows by one; the copy is returned (null when it failed)
====================
*/
char* popup_addline(int16_t popno, const char* line) {
    popup* p = popupl_rec(popno, "popup_addline");
    if (p->nlines == INT16_MAX) return nullptr;
    auto** lines = static_cast<char**>(popupl_array(uint32_t(p->nlines) + 1, sizeof(char*)));
    if (p->lines) std::memcpy(lines, p->lines, sizeof(char*) * size_t(p->nlines));
    pc_farfree(p->lines);
    char* copy = popupl_strdup(line ? line : "");
    lines[p->nlines] = copy;
    p->lines = lines;
    p->nlines = int16_t(p->nlines + 1);
    return copy;
}

void popup_setlines(int16_t popno, int16_t count, const char* const* lines) {
    popup* p = popupl_rec(popno, "popup_setlines");
    popupl_freelines(p);
    if (count <= 0 || !lines) return;
    p->lines = static_cast<char**>(popupl_array(uint32_t(count), sizeof(char*)));
    for (int16_t i = 0; i < count; i++) p->lines[i] = popupl_strdup(lines[i] ? lines[i] : "");
    p->nlines = count;
}

void popup_setbuttons(int16_t popno, int16_t count, const char* const* labels) {
    popup* p = popupl_rec(popno, "popup_setbuttons");
    popupl_freebuttons(p);
    if (count <= 0 || !labels) return;
    p->buttons = static_cast<char**>(popupl_array(uint32_t(count), sizeof(char*)));
    p->rects = static_cast<rect*>(popupl_array(uint32_t(count), sizeof(rect)));
    for (int16_t i = 0; i < count; i++) p->buttons[i] = popupl_strdup(labels[i]);
    p->nbuttons = count;
}

void popup_setdefault(int16_t popno, int16_t button) {
    popupl_rec(popno, "popup_setdefault")->defbutton = button;
}

void popup_setbgcolor(int16_t popno, int16_t colour) {
    popupl_rec(popno, "popup_setbgcolor")->bgcolor = colour;
}

// =============================================================================================
// Layout and drawing
// =============================================================================================

/*
====================
= popup_layout: sizes in cells of the popup font, the box centred unless placed
====================
*/
void popup_layout(popup* p) {
    int16_t cw = popup_cellw, ch = popup_cellh;
    if (p->reqw == 0) {
        int16_t b = txt_strlen(p->title);
        for (int16_t i = 0; i < p->nlines; i++) {
            int16_t n = txt_strlen(p->lines[i]);
            if (n > b) b = n;
        }
        int16_t row = popupl_rowcells(p);
        if (row > b) b = row;
        int16_t cells = int16_t(b + 2);
        if (cells < POPUP_MINCELLS) cells = POPUP_MINCELLS;
        p->w = int16_t(cells * cw);
        p->textw = int16_t(b * cw);
    } else {
        p->w = p->reqw;
    }
    if (p->reqh == 0) {
        int16_t rows = int16_t(p->nlines + 2);
        if (p->title) rows = int16_t(rows + 2);
        if (p->nbuttons > 0) rows = int16_t(rows + 3);
        p->h = int16_t(rows * ch);
    } else {
        p->h = p->reqh;
    }
    p->x = p->reqx == -1 ? int16_t((vga_width - p->w) / 2) : p->reqx;
    p->y = p->reqy == -1 ? int16_t((vga_height - p->h) / 2) : p->reqy;
}

/*
====================
= popup_box: the corners stay as they were, which rounds the boxes a little
====================
*/
void popup_box(int16_t x, int16_t y, int16_t w, int16_t h, int16_t colour, rect* r) {
    uint8_t c = uint8_t(colour);
    for (int32_t i = x + 1; i <= x + w - 2; i++) {
        popupl_plot(i, y, c);
        popupl_plot(i, y + h - 1, c);
    }
    for (int32_t j = y + 1; j <= y + h - 2; j++) {
        popupl_plot(x, j, c);
        popupl_plot(x + w - 1, j, c);
    }
    if (r) *r = rect{x, y, int16_t(x + w - 1), int16_t(y + h - 1)};
}

/*
====================
= popup_draw
====================
*/
void popup_draw(int16_t popno) {
    popup* p = popupl_rec(popno, "popup_draw");
    uint8_t* oldptr = vga_ptr;
    vga_ptr = vga_screen;
    txt_initfonts();
    txt_bgimage = nullptr;
    txt_setglyphfn(nullptr);

    if (!p->inuse) {
        vga_ptr = oldptr;
        return;
    }
    popup_layout(p);
    if (p->saved) {
        vga_ptr = oldptr;
        return;
    }

    int16_t cw = popup_cellw, ch = popup_cellh;
    p->saved = vgazip(p->x, p->y, p->w, p->h);
    uint8_t fill = uint8_t(p->bgcolor);
    for (int32_t row = 1; row <= p->h - 2; row++)
        for (int32_t col = 1; col <= p->w - 2; col++) popupl_plot(p->x + col, p->y + row, fill);
    popup_box(p->x, p->y, p->w, p->h, p->framecolor, nullptr);

    int16_t inner = int16_t(p->w - 2 * cw);  // between the side margins
    int16_t tx = int16_t(p->x + cw), ty = int16_t(p->y + ch);
    txt_opaque = 0;
    if (p->title) {
        int16_t len = txt_strlen(p->title);
        popupl_print(int16_t(tx + (inner - len * cw) / 2), ty, p->titlecolor, p->title);
        ty = int16_t(ty + 2 * ch);
    }
    p->textx = tx;
    p->texty = ty;
    for (int16_t i = 0; i < p->nlines; i++) {
        if (p->lines[i]) popupl_print(tx, ty, p->fgcolor, p->lines[i]);
        ty = int16_t(ty + ch);
    }
    ty = int16_t(ty + ch);

    if (p->nbuttons > 0) {
        int32_t total = 0;
        for (int16_t i = 0; i < p->nbuttons; i++) {
            if (p->buttons[i]) total += txt_strlen(p->buttons[i]);
            if (p->buttons[i] && i < p->nbuttons - 1) total += POPUPL_GAP;
        }
        int16_t bx = int16_t(tx + (inner - cw * total) / 2);
        for (int16_t i = 0; i < p->nbuttons; i++) {
            if (!p->buttons[i]) continue;
            int16_t len = txt_strlen(p->buttons[i]);
            popupl_print(bx, ty, p->fgcolor, p->buttons[i]);
            popup_box(int16_t(bx - POPUPL_PAD), int16_t(ty - POPUPL_PAD), int16_t(len * cw + 2 * POPUPL_PAD),
                      int16_t(ch + 2 * POPUPL_PAD), p->framecolor, &p->rects[i]);
            bx = int16_t(bx + (len + POPUPL_GAP) * cw);
        }
    }

    if (p->pointdefault) {
        p->pointdefault = 0;
        popup_pointdefault(popno);
    }
    vga_ptr = oldptr;
}

void popup_restore(int16_t popno) {
    popup* p = popupl_rec(popno, "popup_restore");
    vgaunzip(p->saved);
    p->saved = nullptr;
}

int16_t popup_hitbutton(int16_t popno, int16_t x, int16_t y) {
    const popup* p = popupl_rec(popno, "popup_hitbutton");
    if (!p->rects) return -1;
    for (int16_t i = 0; i < p->nbuttons; i++)
        if (rect_contains(&p->rects[i], x, y)) return i;
    return -1;
}

/*
====================
= popup_pointdefault: driver x is twice the screen column
====================
*/
void popup_pointdefault(int16_t popno) {
    const popup* p = popupl_rec(popno, "popup_pointdefault");
    if (p->defbutton < 0 || p->defbutton >= p->nbuttons || !p->rects) return;
    const rect& r = p->rects[p->defbutton];
    mouse_drv_setpos(int16_t(r.x1 + r.x2), int16_t((r.y1 + r.y2) / 2));
}

// =============================================================================================
// Dialogs
// =============================================================================================

namespace {

// What a dialog does with a key: POPUPL_NOANSWER keeps it open, anything else is the answer.
using popupl_keyfn = int16_t (*)(int16_t popno, int16_t key);

int16_t popupl_open(int16_t colour, const char* title, const char* line1, const char* line2) {
    int16_t popno = popup_open();
    popup_settitle(popno, title);
    if (line1) popup_addline(popno, line1);
    if (line2) popup_addline(popno, line2);
    if (colour != -1) popup_setbgcolor(popno, colour);
    return popno;
}

// The button a left click landed on, from the driver's last position; -1 between buttons.
int16_t popupl_clicked(int16_t popno) {
    return popup_hitbutton(popno, int16_t(mouse_drv_x / 2), mouse_drv_y);
}

/*
====================
= popupl_modal: draw, wait for keys and clicks until the handler answers, close
====================
*/
int16_t popupl_modal(int16_t popno, popupl_keyfn act) {
    popup_draw(popno);
    mouse_vga_on();
    mouse_vga_setleftkey(MOUSE_CLICK);
    kbd_flush();
    int16_t answer = POPUPL_NOANSWER;
    while (answer == POPUPL_NOANSWER) {
        while (!mouse_vga_poll()) pc_idle();
        if (kbd_hit()) answer = act(popno, kbd_getkey());
    }
    mouse_vga_off();
    popup_close(popno);
    return answer;
}

// Yes (button 0) and No (button 1) as answers 1 and 0.
int16_t popupl_yesnoclick(int16_t popno) {
    switch (popupl_clicked(popno)) {
    case 0: return 1;
    case 1: return 0;
    default: return POPUPL_NOANSWER;
    }
}

int16_t popupl_yesnokey(int16_t popno, int16_t key) {
    switch (key) {
    case KEY_ESC:
    case 'N':
    case 'n': return 0;
    case 'Y':
    case 'y': return 1;
    case MOUSE_CLICK: return popupl_yesnoclick(popno);
    default: return POPUPL_NOANSWER;
    }
}

int16_t popupl_okkey(int16_t, int16_t key) {
    switch (key) {
    case KEY_ENTER:
    case KEY_ESC:
    case KEY_SPACE:
    case MOUSE_CLICK: return 1;
    default: return POPUPL_NOANSWER;
    }
}

int16_t popupl_exitkey(int16_t popno, int16_t key) {
    switch (key) {
    case KEY_F10: return 0;
    case KEY_F1:
        if (popup_help) popup_help();
        return POPUPL_NOANSWER;
    default: return popupl_yesnokey(popno, key);
    }
}

}  // namespace

int16_t popup_yesno(const char* title, const char* line1, const char* line2) {
    int16_t popno = popupl_open(-1, title, line1, line2);
    popup_setbuttons(popno, 2, POPUPL_YESNO);
    popup_setdefault(popno, 0);
    return popupl_modal(popno, popupl_yesnokey);
}

int16_t popup_show(int16_t colour, const char* title, const char* line1, const char* line2) {
    int16_t popno = popupl_open(colour, title, line1, line2);
    popup_draw(popno);
    return popno;
}

void popup_ok(int16_t colour, const char* title, const char* line1, const char* line2) {
    int16_t popno = popupl_open(colour, title, line1, line2);
    popup_setbuttons(popno, 1, POPUPL_OK);
    popup_setdefault(popno, 0);
    popupl_modal(popno, popupl_okkey);
}

/*
====================
= popup_flash: keys typed meanwhile are only looked at, so the caller still gets them
====================
*/
void popup_flash(int16_t colour, const char* title, const char* line1, const char* line2, int16_t ticks) {
    int16_t popno = popup_show(colour, title, line1, line2);
    for (int16_t i = 0; i < ticks; i++) {
        tick_wait();
        kbd_hit();
    }
    popup_close(popno);
}

/*
====================
= popup_confirmexit: the pointer starts on No, so a stray click keeps the game
====================
*/
void popup_confirmexit() {
    pc_nosound();
    int16_t popno = popup_open();
    popup_addline(popno, "Confirm exit to DOS?");
    popup_addline(popno, "(Use F10 to end game)");
    if (popup_help) popup_addline(popno, "(F1 for Help)");
    popup_setbuttons(popno, 2, POPUPL_YESNO);
    popup_setdefault(popno, 1);
    popup_setbgcolor(popno, POPUP_EXITCOLOR);
    if (popupl_modal(popno, popupl_exitkey) == 1) abend(AB_NORMAL);
}

void popup_sethelp(popup_helpfn fn) { popup_help = fn; }

/*
====================
= popup_reset: every record free, its blocks back to the far heap, as at program start
====================
*/
void popup_reset() {
    for (popup& p : popup_list) {
        pc_farfree(p.saved);
        pc_farfree(p.title);
        popupl_freelines(&p);
        popupl_freebuttons(&p);
        p = popup{};
    }
    popup_cellw = popup_cellh = 8;
    popup_help = nullptr;
}
