// SPDX-License-Identifier: MIT
// txtinput.cpp -- the blinking cursor cell and the one-line text editor of the graphics screen.
//
// Depends on text/txt.h (cells, colours, drawing), graphics/vga.h (the drawing surface for the
// block cursor) and machine/kbd.h (default key routines, tick_wait for the blink).
#include "text/txtinput.h"

#include <cstring>

#include "graphics/vga.h"
#include "machine/kbd.h"
#include "text/txt.h"

// =============================================================================================
// Private constants
// =============================================================================================
namespace {

constexpr int TXTINL_LINE = 60;  // the work line the field is drawn from
constexpr int16_t TXTINL_ONTICKS = 4, TXTINL_OFFTICKS = 2;
constexpr int16_t TXTINL_FIRSTPRINT = 32, TXTINL_LASTPRINT = 126, TXTINL_LASTCELL = 127;

constexpr int16_t TXTINL_BACKSPACE = 8;

// Offset of surface pixel (x, y) as the text renderer computes it (16 bits).
uint16_t txtinl_offset(int32_t x, int32_t y) { return uint16_t(y * vga_width + x); }

// ---------------------------------------------------------------------------------------------
// The block cursor's pixels: as many whole rows of the cell as TXT_CURSORCELL holds.
// ---------------------------------------------------------------------------------------------
int32_t txtinl_saverows() {
    if (txt_cellw <= 0 || txt_cellh <= 0) return 0;
    int32_t rows = TXT_CURSORCELL / txt_cellw;
    return rows < txt_cellh ? rows : txt_cellh;
}

void txtinl_savecell(uint8_t* pixels, int16_t x0, int16_t y0) {
    int32_t rows = txtinl_saverows();
    for (int32_t i = 0; i < rows; i++)
        for (int32_t j = 0; j < txt_cellw; j++)
            pixels[i * txt_cellw + j] = vga_ptr[txtinl_offset(x0 + j, y0 + i)];
}

void txtinl_putcell(const uint8_t* pixels, int16_t x0, int16_t y0) {
    int32_t rows = txtinl_saverows();
    for (int32_t i = 0; i < rows; i++)
        for (int32_t j = 0; j < txt_cellw; j++)
            vga_ptr[txtinl_offset(x0 + j, y0 + i)] = pixels[i * txt_cellw + j];
}

void txtinl_fillcell(uint8_t colour, int16_t x0, int16_t y0) {
    for (int32_t i = 0; i < txt_cellh; i++)
        for (int32_t j = 0; j < txt_cellw; j++) vga_ptr[txtinl_offset(x0 + j, y0 + i)] = colour;
}

// ---------------------------------------------------------------------------------------------
// Sets the cursor's normal or inverse look (colours and colour-map entries 0 and 1 swapped);
// returns `inverse`.
// ---------------------------------------------------------------------------------------------
bool txtinl_look(bool inverse, int16_t fg, int16_t bg, const uint8_t* map) {
    txt_color = inverse ? bg : fg;
    txt_bgcolor = inverse ? fg : bg;
    txt_colormap[0] = map[inverse ? 1 : 0];
    txt_colormap[1] = map[inverse ? 0 : 1];
    return inverse;
}

bool txtinl_isalpha(int16_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool txtinl_isdigit(int16_t c) { return c >= '0' && c <= '9'; }

// ---------------------------------------------------------------------------------------------
// The character as the field accepts it (folded), or -1 when its class is not accepted.
// ---------------------------------------------------------------------------------------------
int16_t txtinl_accept(int16_t c, uint16_t flags) {
    if (c == ' ' && (flags & TXTIN_SPACE)) return c;
    if (txtinl_isalpha(c)) {
        if (!(flags & TXTIN_ALPHA)) return -1;
        if ((flags & TXTIN_UPPER) && c >= 'a') c = int16_t(c - 'a' + 'A');
        if ((flags & TXTIN_LOWER) && c <= 'Z') c = int16_t(c - 'A' + 'a');
        return c;
    }
    if (txtinl_isdigit(c)) return (flags & TXTIN_DIGIT) ? c : int16_t(-1);
    return (flags & TXTIN_OTHER) ? c : int16_t(-1);
}

// ---------------------------------------------------------------------------------------------
// Draws the field from the start cell: the text (or asterisks) padded with spaces to `cells`.
// ---------------------------------------------------------------------------------------------
void txtinl_drawfield(const char* buf, int16_t cells, uint16_t flags) {
    char line[TXTINL_LINE];
    memset(line, ' ', sizeof line);
    size_t len = strlen(buf);
    memcpy(line, buf, len);
    if (flags & TXTIN_MASK) memset(line, '*', len);
    line[cells] = '\0';
    txt_puts(line);
}

// Removes the character at index (inside the text), moving the rest left.
void txtinl_remove(char* buf, int16_t index) { memmove(buf + index, buf + index + 1, strlen(buf + index)); }

bool txtinl_endkey(int16_t key) {
    return (key >= KEY_F1 && key <= KEY_F10) || key == KEY_UP || key == KEY_PGUP || key == KEY_DOWN ||
           key == KEY_PGDN;
}

}  // namespace

// =============================================================================================
// Blinking cursor
// =============================================================================================

/////////////////////////////////////////////////////////////////////////////////////////////////
// Blink the cell at the text cursor until the poll routine reports something.
/////////////////////////////////////////////////////////////////////////////////////////////////
int16_t txt_cursorwait(int16_t ch, int16_t onticks, int16_t offticks, txt_pollfn poll) {
    if (!poll) poll = kbd_hit;
    uint8_t oldopaque = txt_opaque;
    txt_opaque = 1;
    uint8_t oldmap[sizeof txt_colormap];
    memcpy(oldmap, txt_colormap, sizeof oldmap);
    txt_propwidth = 0;

    int16_t x0 = txt_x, y0 = txt_y;
    uint8_t under[TXT_CURSORCELL];
    // differences.md M24: only the rows that fit are saved
    if (ch == 0) txtinl_savecell(under, x0, y0);

    int16_t fg = txt_color, bg = txt_bgcolor;
    int16_t countdown = 0;
    bool inverse = false;
    int16_t result;
    for (;;) {
        result = poll();
        if (result != 0) inverse = txtinl_look(false, fg, bg, oldmap);

        txt_x = x0;
        txt_y = y0;
        if (ch != 0) txt_printf("%c", ch);
        else if (inverse) txtinl_putcell(under, x0, y0);
        else txtinl_fillcell(uint8_t(txt_color), x0, y0);

        if (result != 0) break;

        tick_wait();
        countdown = int16_t(countdown - 1);
        if (countdown <= 0) {
            // still the saved background means the normal look (so equal colours always swap)
            inverse = txtinl_look(txt_bgcolor == bg, fg, bg, oldmap);
            countdown = inverse ? onticks : offticks;
        }
    }

    txt_x = x0;
    txt_y = y0;
    memcpy(txt_colormap, oldmap, sizeof oldmap);
    txt_opaque = oldopaque;
    return result;
}

// =============================================================================================
// Line editor
// =============================================================================================

/////////////////////////////////////////////////////////////////////////////////////////////////
// Edit the text in buf as a field of maxlen cells at the text cursor.
/////////////////////////////////////////////////////////////////////////////////////////////////
int16_t txt_input(char* buf, int16_t maxlen, uint16_t flags, txt_pollfn keyhit, txt_keyfn getkey,
                  txt_pollfn cursorpoll) {
    txt_propwidth = 0;
    if (!keyhit) keyhit = kbd_hit;
    if (!getkey) getkey = kbd_getkey;
    if (!cursorpoll) cursorpoll = kbd_hit;
    if (maxlen < 0) maxlen = 0;
    // differences.md M22: maxlen held to 0..58
    if (maxlen > TXTIN_MAXLEN) maxlen = TXTIN_MAXLEN;  // the work line holds no more
    uint8_t oldopaque = txt_opaque;
    txt_opaque = 1;
    int16_t x0 = txt_x, y0 = txt_y;
    bool insert = !(flags & TXTIN_OVERWRITE);
    bool firstkey = true;

    buf[maxlen] = '\0';
    // differences.md M23: the cursor after the cut text
    int16_t index = (flags & TXTIN_ATEND) ? int16_t(strlen(buf)) : int16_t(0);
    // the field and the cell after it, where the cursor stands when the field is full
    txtinl_drawfield(buf, int16_t(maxlen + 1), flags);

    int16_t result = 0;
    bool done = false;
    while (!done) {
        buf[maxlen] = '\0';
        int16_t len = int16_t(strlen(buf));
        txt_x = int16_t(x0 + txt_cellw * index);
        txt_y = y0;

        int16_t cursorch = ' ';
        if (index < maxlen) {
            int16_t c = int16_t(uint8_t(buf[index]));
            if (c >= TXTINL_FIRSTPRINT && c <= TXTINL_LASTCELL) cursorch = c;
            if ((flags & TXTIN_MASK) && index < len) cursorch = '*';
        }
        int16_t polled = txt_cursorwait(cursorch, TXTINL_ONTICKS, TXTINL_OFFTICKS, cursorpoll);
        if (polled == KEY_ENTER || polled == KEY_ESC) {
            result = polled;
            break;
        }

        int16_t key = keyhit() ? getkey() : int16_t(0);
        bool redraw = false;
        if (key == KEY_ENTER || key == KEY_ESC) {
            result = key;
            done = true;
        } else if (txtinl_endkey(key)) {
            result = KEY_ENTER;
            done = true;
        } else if (key == KEY_HOME) {
            index = 0;
        } else if (key == KEY_END) {
            index = len;
        } else if (key == KEY_LEFT) {
            if (index > 0) index--;
        } else if (key == KEY_RIGHT) {
            if (index < len) index++;
        } else if (key == KEY_INS) {
            insert = !insert;
        } else if (key == TXTINL_BACKSPACE) {
            if (index > 0) {
                index--;
                if (index < len) txtinl_remove(buf, index);
                redraw = true;
            }
        } else if (key == KEY_DEL) {
            if (index < len) {
                txtinl_remove(buf, index);
                redraw = true;
            }
        } else if (key >= TXTINL_FIRSTPRINT && key <= TXTINL_LASTPRINT) {
            int16_t c = index < maxlen ? txtinl_accept(key, flags) : int16_t(-1);
            if (index >= maxlen) {
                if (flags & TXTIN_AUTOEXIT) {
                    result = key;
                    done = true;
                }
            } else if (c >= 0) {
                if (index == 0 && firstkey && (flags & TXTIN_REPLACE)) {
                    buf[0] = '\0';
                    len = 0;
                }
                if (index > len) index = len;
                if (insert) {
                    // the last character falls off a full field
                    int16_t newlen = len < maxlen ? int16_t(len + 1) : maxlen;
                    memmove(buf + index + 1, buf + index, size_t(newlen - index - 1));
                    buf[newlen] = '\0';
                } else if (index == len) {
                    buf[index + 1] = '\0';
                }
                buf[index] = char(c);
                index++;
                redraw = true;
            }
        }
        if (redraw) {
            txt_x = x0;
            txt_y = y0;
            txtinl_drawfield(buf, maxlen, flags);
            txt_x = x0;
            txt_y = y0;
        }
        firstkey = false;
    }

    txt_opaque = oldopaque;
    return result;
}
