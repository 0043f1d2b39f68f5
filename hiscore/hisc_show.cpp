// SPDX-License-Identifier: MIT
// hisc_show.cpp -- the hall-of-fame screens: hisc_show and its six modes, the operator level,
// the poll routines that turn joystick buttons and mouse clicks into keys, and the printouts.
//
// Everything is drawn with the text renderer in the 6x8 font (53 x 25 cells) straight into the
// visible screen; keys come through the BIOS, so the game's keyboard handler is taken out. The
// table, its file and the play count belong to hisc_table.cpp and hisc_file.cpp.
#include "hiscore/hisc_show.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "graphics/mouse.h"
#include "graphics/vgazip.h"
#include "machine/joy.h"
#include "machine/kbd.h"
#include "pc/pc.h"
#include "text/txt.h"
#include "text/txtinput.h"

/*
=============================================================================

                                 GLOBALS

=============================================================================
*/

int16_t hisc_depth;
int16_t hisc_top;
int16_t hisc_showtime;
int16_t hisc_showid;
int16_t hisc_rank;
void (*hisc_entry_observer)(const hisc_entry*) = nullptr;
int16_t hisc_opread;

const char* const hisc_defnames[HISC_DEFNAMES] = {
    "No name given!",
    "Anonymous",
    "Anonymous - Hahah!",
    "My Very Own High Score",
    "Woo hoo!",
    "This game is FUN!",
    "Register good shareware",
    "Isn't that SPEEECIAL?",
    "Don't have a cow man.",
    "Caffeine is my friend",
    "Arlo P. Venn",
    "ZEB + MOX",
};

constexpr const char* HISCL_DEFTITLE = "*** Hall Of Fame ***";
constexpr const char* HISCL_PROMPT = "Scroll up/down or press any key to continue...";
constexpr int16_t HISCL_COLS = 53;        // cells across in the 6x8 font
constexpr int16_t HISCL_NAMECOL = 30;     // width of the name column
constexpr int16_t HISCL_WAVENAME = 25;    // name characters left beside the wave
constexpr int16_t HISCL_IDMAX = 25;       // login characters laid over the name
constexpr int16_t HISCL_SAVINGS = 40;     // every 40th game shows the savings screen
constexpr int16_t HISCL_TOTALS = 4;       // every 4th name entry shows the play count
constexpr int32_t HISCL_QUARTERS = 4;     // one game costs a quarter
constexpr int16_t HISCL_NAMEFLAGS = 255;  // letters, digits, punctuation and spaces
constexpr int16_t HISCL_SPIN = 4;
constexpr int16_t HISCL_CURSORON = 4, HISCL_CURSOROFF = 2;  // ticks of the blinking cursor

// colours of the screens
constexpr int16_t HISCL_RULE = 7, HISCL_TITLE = 12, HISCL_RANKCOL = 10, HISCL_SCORECOL = 14,
                  HISCL_NAMECOLOUR = 11, HISCL_DATECOL = 14, HISCL_LASTCOL = 13, HISCL_AVGCOL = 8,
                  HISCL_NOTEFG = 15, HISCL_NOTEBG = 4, HISCL_FIELDBG = 8;

// key codes of the listing
constexpr int16_t HISCL_CTRLE = 5, HISCL_CTRLK = 11, HISCL_CTRLL = 12, HISCL_CTRLR = 18, HISCL_CTRLT = 20,
                  HISCL_CTRLW = 23;

static vgazip_handle hiscl_saved;  // the screen under the outermost visit
static int16_t hiscl_level;        // the operator level once read

/*
=============================================================================

                                ROUTINES

=============================================================================
*/

//===========================================================================
// hisc_oplevel -- read "ZEB" once; 0 when unset
//===========================================================================
int16_t hisc_oplevel() {
    if (!hisc_opread) {
        hisc_opread = 1;
        const char* v = getenv("ZEB");
        // differences.md S37: "ZEB" through strtol
        // strtol rather than atol: the same digits, but no undefined result on overflow
        hiscl_level = v ? int16_t(uint16_t(strtol(v, nullptr, 10))) : 0;
    }
    return hiscl_level;
}

void hisc_setoplevel(int16_t level) {
    hisc_opread = 1;
    hiscl_level = level;
}

//===========================================================================
// hiscl_joykey -- a joystick button released since the last reading becomes Enter or Esc
//===========================================================================
static int16_t hiscl_joykey() {
    if (!joy_on) return 0;
    joy_read();
    // the bits are 0 while a button is held
    if (!(joy_prevbuttons & JOY_BUTTON1) && (joy_buttons & JOY_BUTTON1)) {
        kbd_push(KEY_ENTER);
        return 1;
    }
    if (!(joy_prevbuttons & JOY_BUTTON2) && (joy_buttons & JOY_BUTTON2)) {
        kbd_push(KEY_ESC);
        return 1;
    }
    return 0;
}

int16_t hisc_pollmouse() { return hiscl_joykey() ? int16_t(1) : mouse_vga_poll(); }

int16_t hisc_pollkey() { return hiscl_joykey() ? int16_t(1) : kbd_hit(); }

// HISCL_namepoll -- the name entry's cursor wait: a window closed meanwhile ends it as Enter
static int16_t HISCL_namepoll() { return pc_close_pending() ? int16_t(KEY_ENTER) : hisc_pollkey(); }

//===========================================================================
// hiscl_at -- put the text cursor at a cell and pick the ink
//===========================================================================
static void hiscl_at(int16_t col, int16_t row, int16_t colour) {
    txt_gotoxy(col, row);
    txt_color = colour;
}

static void hiscl_rule(int16_t row) {
    char line[HISCL_COLS + 1];
    memset(line, '=', HISCL_COLS);
    line[HISCL_COLS] = '\0';
    hiscl_at(1, row, HISCL_RULE);
    txt_printf("%s", line);
}

// Local time of an entry; a time the library cannot convert shows as zeros.
static struct tm hiscl_localtime(int32_t when) {
    time_t t = time_t(when);
    struct tm* lt = pc_localtime(&t);
    if (lt) return *lt;
    struct tm zero {};
    return zero;
}

static unsigned hiscl_year(const struct tm& t) { return unsigned(t.tm_year % 100 + 100) % 100; }

// Length of a text field: up to its first NUL or the end of the field.
static int16_t hiscl_fieldlen(const char* field, int16_t size) {
    return int16_t(strnlen(field, size_t(size)));
}

//===========================================================================
// hiscl_namecolumn -- the 30 characters of the name column of one entry
//===========================================================================
static void hiscl_namecolumn(const hisc_entry* e, char* out, size_t outsize) {
    char buf[64];
    int16_t len = hiscl_fieldlen(e->name, HISC_NAMESIZE);
    if (len > HISCL_NAMECOL) len = HISCL_NAMECOL;
    memset(buf, ' ', HISCL_NAMECOL);
    memcpy(buf, e->name, size_t(len));
    buf[HISCL_NAMECOL] = '\0';
    if (hisc_showwave) snprintf(buf + HISCL_WAVENAME, sizeof buf - HISCL_WAVENAME, "/%4u", unsigned(e->wave));
    if (hisc_showid) {
        int16_t k = hiscl_fieldlen(e->userid, HISC_USERIDSIZE);
        if (k > HISCL_IDMAX) k = HISCL_IDMAX;
        memcpy(buf, e->userid, size_t(k));
        buf[k] = '-';
    }
    snprintf(out, outsize, "%-30.30s", buf);
}

//===========================================================================
// hiscl_entryline -- one line of the listing for entry d (rank d + 1)
//===========================================================================
static void hiscl_entryline(int16_t d, int16_t row) {
    const hisc_entry* e = &hisc_table[d];
    char rank[4];  // "%2u." cut to 3: rank 100 loses its point
    snprintf(rank, sizeof rank, "%2u.", unsigned(d + 1));
    hiscl_at(1, row, HISCL_RANKCOL);
    txt_printf("%s", rank);
    txt_color = HISCL_SCORECOL;
    txt_printf("%8lu ", (unsigned long)uint32_t(e->score));

    char name[HISCL_NAMECOL + 1];
    hiscl_namecolumn(e, name, sizeof name);
    txt_color = HISCL_NAMECOLOUR;
    txt_printf("%s", name);

    struct tm t = hiscl_localtime(e->time);
    hiscl_at(45, row, HISCL_DATECOL);
    if (hisc_showtime)
        txt_printf("%02u:%02u:%02u", unsigned(t.tm_hour), unsigned(t.tm_min), unsigned(t.tm_sec));
    else txt_printf("%02u/%02u/%02u", unsigned(t.tm_mon + 1), unsigned(t.tm_mday), hiscl_year(t));
    if (d % 5 == 0) kbd_hit();
}

static void hiscl_nested(int16_t mode);

//===========================================================================
// hiscl_list -- HISC_LIST: draw the listing; the outermost visit also runs the key loop
//===========================================================================
static void hiscl_list(bool outermost) {
    kbd_remove();
    txt_push();
    if (outermost) vga_clear(0);
    txt_setfont(txt_font6x8);
    txt_bgcolor = 0;
    txt_opaque = 1;

    hiscl_rule(1);
    if (!hisc_title) hisc_title = HISCL_DEFTITLE;
    hiscl_at(int16_t(27 - int16_t(strlen(hisc_title)) / 2), 2, HISCL_TITLE);
    txt_printf("%s", hisc_title);
    hiscl_rule(3);

    for (int16_t i = 0; i < HISC_LINES; i++) {
        int16_t d = int16_t(hisc_top + i);
        if (d > HISC_ENTRIES - 1) d = HISC_ENTRIES - 1;
        hiscl_entryline(d, int16_t(4 + i));
    }
    hiscl_rule(22);

    if (hisc_lastscore > 0) {
        hiscl_at(1, 23, HISCL_LASTCOL);
        txt_printf("Last Score: %8lu", (unsigned long)uint32_t(hisc_lastscore));
        for (int16_t d = HISC_ENTRIES - 1; d >= 0; d--) {
            if (hisc_table[d].score == hisc_lastscore) {
                txt_printf(" [Ranked #%u]", unsigned(d + 1));
                break;
            }
        }
    }
    hiscl_at(40, 23, HISCL_AVGCOL);
    txt_printf("[Avg:%8lu]", (unsigned long)uint32_t(hisc_avg));
    hiscl_rule(24);
    if (hisc_unsaved[0]) {
        // differences.md M56: a save that failed is said on the listing
        hiscl_at(1, 24, HISCL_NOTEFG);
        txt_bgcolor = HISCL_NOTEBG;
        txt_printf("[Not saved: %s]", hisc_unsaved);
        txt_bgcolor = 0;
    }
    hiscl_at(1, 25, HISCL_TITLE);
    txt_printf("%s", HISCL_PROMPT);

    if (outermost) {
        hiscl_nested(HISC_BROWSE);
        vga_clear(0);
    }
    txt_pop();
}

//===========================================================================
// hiscl_waitkey -- the pointer at the centre, left button = Enter, then the cursor blinks at
// the text cursor until a key, a click or a joystick button; the pointer stays on
//===========================================================================
static void hiscl_pointeron() {
    mouse_vga_on();
    mouse_vga_moveto(160, 100);
    mouse_vga_setleftkey(KEY_ENTER);
    kbd_flush();
}

static int16_t hiscl_waitkey() {
    txt_cursorwait(' ', HISCL_CURSORON, HISCL_CURSOROFF, hisc_pollmouse);
    return kbd_getkey();
}

//===========================================================================
// hiscl_savings -- every 40th game: what the player would have spent in quarters
//===========================================================================
static void hiscl_savings() {
    vgazip_handle under = vgazip(0, 0, 320, 200);
    txt_push();
    vga_clear(0);
    txt_setfont(txt_font6x8);
    hiscl_at(10, 8, 12);
    txt_printf("*** HEY!!!  Guess what??? ***");
    hiscl_at(10, 12, 15);
    txt_printf("You have now saved $%lu.00 in", (unsigned long)uint32_t(hisc_plays / HISCL_QUARTERS));
    hiscl_at(10, 13, 15);
    txt_printf("quarters by playing this game!");
    hiscl_at(10, 20, 11);
    txt_printf("Press any key...");
    tick_delay(18);  // a key already in flight does not skip the screen
    hiscl_pointeron();
    hiscl_waitkey();
    mouse_vga_off();
    txt_pop();
    vgaunzip(under);
}

//===========================================================================
// hiscl_gameover -- HISC_GAMEOVER: count the game, let a qualifying score in, save
//===========================================================================
static void hiscl_gameover() {
    kbd_remove();
    hisc_addplay();
    if (hisc_plays % HISCL_SAVINGS == 0) hiscl_savings();
    hisc_top = 0;
    // equal to the 100th does not qualify: the new entry would only replace its twin
    if (hisc_lastscore > hisc_table[HISC_ENTRIES - 1].score) {
        int16_t i = 0;
        while (i < HISC_ENTRIES - 1 && hisc_table[i].score >= hisc_lastscore) i++;
        hisc_rank = int16_t(i + 1);
        hiscl_nested(HISC_NEWENTRY);
    }
    hisc_merge();
}

//===========================================================================
// hiscl_defaultname -- a random default name, not one of the first 18 entries' if 25 picks
// can avoid it
//===========================================================================
static const char* hiscl_defaultname() {
    const char* pick = nullptr;
    for (int16_t tries = 0; tries < HISC_DEFPICKS; tries++) {
        pick = hisc_defnames[int32_t(pc_rand()) * HISC_DEFNAMES / 32768];
        bool used = false;
        for (int16_t i = 0; i < HISC_UNIQUE && !used; i++)
            used = strncmp(hisc_table[i].name, pick, size_t(HISC_NAMESIZE)) == 0;
        if (!used) break;
    }
    return pick;
}

//===========================================================================
// hiscl_congratulate -- the name entry's screen: the rank, a word for a new top score, and
// every 4th time the play count
//===========================================================================
static void hiscl_congratulate() {
    vga_clear(0);
    txt_setfont(txt_font6x8);

    hiscl_rule(1);
    txt_bgcolor = 0;
    txt_opaque = 0;
    hiscl_at(10, 2, 12);
    txt_printf("Congratulations");
    txt_printf("!!!");
    hiscl_rule(3);

    // An eight-digit score with a two- or three-digit rank would run past the right edge and
    // wrap onto the next pixel row: such a line starts just far enough left to fit.
    char line[64];
    int len = snprintf(line, sizeof line, "Your score of %lu ranks #%u among the top %u!",
                       (unsigned long)uint32_t(hisc_lastscore), unsigned(hisc_rank), unsigned(HISC_ENTRIES));
    // differences.md M42: a long line starts far enough left to fit
    int16_t col = 4;
    if (col - 1 + len > HISCL_COLS) col = int16_t(HISCL_COLS + 1 - len);
    hiscl_at(col < 1 ? int16_t(1) : col, 5, 11);
    txt_printf("%s\n\n\n", line);
    if (hisc_rank == 1) {
        hiscl_at(4, 7, 10);
        int32_t r = int32_t(pc_rand()) * 6 / 32768;
        if (r == 0) txt_printf("Can you beat that score again?");
        else if (r == 1) txt_printf("New top scorer on the charts!");
        else if (hisc_table[0].name[0])
            txt_printf("'%.*s' is beaten!", int(hiscl_fieldlen(hisc_table[0].name, HISC_NAMESIZE)),
                       hisc_table[0].name);
        else txt_printf("The old top scorer falls at last!");
    }
    hiscl_rule(9);

    if (hisc_plays % HISCL_TOTALS == 0) {
        hiscl_rule(23);
        hiscl_at(1, 24, 14);
        txt_printf("Total of %lu games played which equals $%lu.00 saved.",
                   (unsigned long)uint32_t(hisc_plays), (unsigned long)uint32_t(hisc_plays / HISCL_QUARTERS));
    }
}

//===========================================================================
// hiscl_takename -- the name typed (Esc: none); a window closed meanwhile ends it as Enter.
// Holds the window's close until the caller lets go. Returns the name to store: the one
// typed without its leading spaces, else a default name.
//===========================================================================
static const char* hiscl_takename(char* name) {
    hiscl_at(8, 12, 10);
    txt_printf("Please enter your name:");
    txt_bgcolor = HISCL_FIELDBG;
    txt_opaque = 1;
    txt_gotoxy(8, 14);
    kbd_flush();
    // differences.md M51.
    // Closing the window now would lose the score: the close waits until it is saved.
    pc_hold_close(true);
    if (txt_input(name, HISC_NAMESIZE - 1, HISCL_NAMEFLAGS, hisc_pollkey, kbd_getkey, HISCL_namepoll) ==
        KEY_ESC)
        name[0] = '\0';
    name[HISC_NAMESIZE - 1] = '\0';

    const char* start = name;
    while (*start == ' ') start++;
    return *start ? start : hiscl_defaultname();
}

//===========================================================================
// hiscl_makeentry -- the new entry of the game just played under the given name
//===========================================================================
static hisc_entry hiscl_makeentry(const char* given) {
    hisc_entry e;
    hisc_putfield(e.name, given, HISC_NAMESIZE);
    hisc_putfield(e.extra, "", HISC_EXTRASIZE);
    e.score = hisc_lastscore;
    e.wave = hisc_lastwave;
    hisc_putfield(e.userid, hisc_userid(), HISC_USERIDSIZE);
    hisc_putfield(e.reserved, "", HISC_RESERVEDSIZE);
    e.time = int32_t(pc_time());
    if (hisc_entry_observer) hisc_entry_observer(&e);
    return e;
}

//===========================================================================
// hiscl_newentry -- HISC_NEWENTRY: congratulate, take the name, put the entry in the table
// and save it
//===========================================================================
static void hiscl_newentry() {
    kbd_remove();
    kbd_spin(HISCL_SPIN);
    txt_push();
    hiscl_congratulate();
    char name[HISC_NAMESIZE] = "";
    hisc_addentry(hiscl_makeentry(hiscl_takename(name)));

    vga_clear(0);
    txt_pop();
    hisc_merge();
    pc_hold_close(false);
}

//===========================================================================
// hiscl_hidden -- a nested mode with the pointer out of the way meanwhile; hiscl_redraw
// draws the listing again over itself
//===========================================================================
static void hiscl_hidden(int16_t mode) {
    mouse_vga_hide();
    hiscl_nested(mode);
    mouse_vga();
}

static void hiscl_redraw() { hiscl_hidden(HISC_LIST); }

//===========================================================================
// hiscl_note -- Ctrl+K: the department and the play count over the top rule
//===========================================================================
static void hiscl_note() {
    hisc_oplevel();
    hisc_setoplevel(10);
    txt_push();
    mouse_vga_hide();
    hiscl_at(1, 1, HISCL_NOTEFG);
    txt_bgcolor = HISCL_NOTEBG;
    txt_opaque = 1;
    txt_printf("[Dept.%04u. Plays = %lu]", unsigned(HISC_DEPT), (unsigned long)uint32_t(hisc_plays));
    mouse_vga();
    txt_pop();
}

// Moves the first line of the listing; redraws only when it changed.
static void hiscl_scrollto(int16_t top) {
    if (top < 0) top = 0;
    if (top > HISC_MAXTOP) top = HISC_MAXTOP;
    if (top != hisc_top) {
        hisc_top = top;
        hiscl_redraw();
    }
}

//===========================================================================
// hiscl_browse -- HISC_BROWSE: the key loop of the listing; a key it does not know leaves
//===========================================================================
static void hiscl_browse() {
    hiscl_pointeron();
    for (bool stay = true; stay;) {
        int16_t key = hiscl_waitkey();
        switch (key) {
        case KEY_UP:
            if (hisc_top > 0) hiscl_scrollto(int16_t(hisc_top - 1));
            break;
        case KEY_DOWN:
            if (hisc_top + HISC_LINES <= HISC_ENTRIES - 1) hiscl_scrollto(int16_t(hisc_top + 1));
            break;
        case KEY_PGUP: hiscl_scrollto(int16_t(hisc_top - HISC_PAGE)); break;
        case KEY_PGDN: hiscl_scrollto(int16_t(hisc_top + HISC_PAGE)); break;
        case KEY_HOME: hiscl_scrollto(0); break;
        case KEY_END: hiscl_scrollto(HISC_MAXTOP); break;
        case 'W':
        case 'w':
            hisc_showwave = int16_t(!hisc_showwave);
            hiscl_redraw();
            break;
        case 'T':
        case 't':
            hisc_showtime = int16_t(!hisc_showtime);
            hiscl_redraw();
            break;
        case HISCL_CTRLK: hiscl_note(); break;
        case HISCL_CTRLE:
            if (hisc_oplevel()) hiscl_hidden(HISC_PRINTX);
            else stay = false;
            break;
        case HISCL_CTRLL:
            if (hisc_oplevel()) hiscl_hidden(HISC_PRINT);
            else stay = false;
            break;
        case HISCL_CTRLT: stay = hisc_oplevel() != 0; break;
        case 'I':
        case 'i':
            if (hisc_oplevel()) {
                hisc_showid = int16_t(!hisc_showid);
                hiscl_redraw();
            } else {
                stay = false;
            }
            break;
        case HISCL_CTRLR:
            hisc_load();
            stay = false;
            break;
        case HISCL_CTRLW:
            hisc_merge();
            stay = false;
            break;
        default: stay = false; break;
        }
    }
    mouse_vga_off();
}

//===========================================================================
// hiscl_print -- HISC_PRINT / HISC_PRINTX: the file's table on the printer; line breaks are
// LF CR at the start of each line
//===========================================================================
static void hiscl_print(bool extra) {
    static const uint8_t condensed[] = {0x0F, 0x1B, 0x30};  // condensed, 1/8-inch lines
    if (extra) pc_prn_write(condensed, sizeof condensed);
    hisc_load();
    if (extra) pc_prn_printf("[Extra] ");
    pc_prn_printf("High score listing from file:  %.*s\n\r\n\r", int(strnlen(hisc_path, sizeof hisc_path)),
                  hisc_path);
    time_t now = pc_time();
    struct tm today = hiscl_localtime(int32_t(now));
    pc_prn_printf("Printout dated:  %02u/%02u/%02u\n\r", unsigned(today.tm_mon + 1), unsigned(today.tm_mday),
                  hiscl_year(today));
    pc_prn_printf("\n\rNo.   Score         Name/Description         Wave       Date/Time     %s",
                  extra ? "  Extra Information" : "");
    pc_prn_printf("\n\r==== ======= ============================== ====== ===================%s",
                  extra ? " ==========================" : "");
    for (int16_t i = 0; i < HISC_ENTRIES; i++) {
        const hisc_entry* e = &hisc_table[i];
        struct tm t = hiscl_localtime(e->time);
        pc_prn_printf("\n\r%2u: %8lu %-30.30s  %4u  %02u/%02u/%02u - %02u:%02u:%02u", unsigned(i + 1),
                      (unsigned long)uint32_t(e->score), e->name, unsigned(e->wave), unsigned(t.tm_mon + 1),
                      unsigned(t.tm_mday), hiscl_year(t), unsigned(t.tm_hour), unsigned(t.tm_min),
                      unsigned(t.tm_sec));
        if (extra) pc_prn_printf(" %.*s", int(hiscl_fieldlen(e->extra, HISC_EXTRASIZE)), e->extra);
    }
    pc_prn_printf("\n\r\n\r**** End Of High Score List.\n\r");
    pc_prn_flush();
}

//===========================================================================
// hiscl_cut -- the last score cut to what the listing can show, the table set up
//===========================================================================
static void hiscl_cut() {
    if (hisc_lastscore > HISC_MAXSCORE) hisc_lastscore = HISC_MAXSCORE;
    if (!hisc_ready) hisc_init();
}

//===========================================================================
// hiscl_run -- one mode; the outermost one of a visit runs the listing's key loop
//===========================================================================
static void hiscl_run(int16_t mode, bool outermost) {
    switch (mode) {
    case HISC_LIST: hiscl_list(outermost); break;
    case HISC_GAMEOVER: hiscl_gameover(); break;
    case HISC_NEWENTRY: hiscl_newentry(); break;
    case HISC_BROWSE: hiscl_browse(); break;
    case HISC_PRINT: hiscl_print(false); break;
    case HISC_PRINTX: hiscl_print(true); break;
    default: break;
    }
}

//===========================================================================
// hiscl_nested -- a mode within a visit (the name entry, the key loop, a redraw, a printout)
//===========================================================================
static void hiscl_nested(int16_t mode) {
    kbd_spin(HISCL_SPIN);
    pc_nosound();
    hisc_depth++;
    hiscl_cut();
    hiscl_run(mode, false);
    hisc_depth--;
}

//===========================================================================
// hisc_show -- a visit: one mode, with the screen saved around it and the table loaded
//===========================================================================
int16_t hisc_show(int16_t mode) {
    if (hisc_depth > 0) {  // called from within a visit
        hiscl_nested(mode);
        return 0;
    }
    kbd_spin(HISCL_SPIN);
    pc_nosound();
    hiscl_saved = vgazip(0, 0, 320, 200);
    hisc_depth = 1;
    hiscl_cut();
    hisc_load();
    hiscl_run(mode, true);
    hisc_depth = 0;
    vgaunzip(hiscl_saved);
    hiscl_saved = nullptr;
    return 0;
}

//===========================================================================
// hisc_show_reset -- no screen open, the operator level not read, as at program start
//===========================================================================
void hisc_show_reset() {
    pc_farfree(hiscl_saved);
    hiscl_saved = nullptr;
    hiscl_level = 0;
    hisc_depth = hisc_top = hisc_showtime = hisc_showid = hisc_rank = 0;
    hisc_opread = 0;
}
