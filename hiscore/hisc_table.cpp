// hisc_table.cpp -- the high-score table: set-up, loading, the default table, saving, the sort,
// the average, storing texts and the login name.
//
// The file format itself is in hisc_file.cpp. Files, time, heap and random numbers come from
// the PC (pc/pc.h); the key poll hooks run through kbd_spin while the disk works.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "hiscore/hisc.h"
#include "machine/abend.h"
#include "machine/kbd.h"
#include "pc/pc.h"

/*
=============================================================================

                                 GLOBALS

=============================================================================
*/

hisc_entry* hisc_table;
int16_t hisc_ready;
char hisc_path[81];
const char* hisc_title;
int32_t hisc_plays;
int32_t hisc_avg;
int32_t hisc_lastscore;
uint16_t hisc_lastwave;
int32_t hisc_start;
int32_t hisc_step;
int32_t hisc_floor;
int16_t hisc_showwave;

constexpr const char* HISCL_DEFPATH = "pndxhis.dat";
constexpr int16_t HISCL_SPIN = 12;          // key-hook turns around each disk access
constexpr int32_t HISCL_LIBSTART = 10000;   // default table when nobody set hisc_start
constexpr int32_t HISCL_LIBSTEP = 1000;
constexpr int32_t HISCL_LIBFLOOR = 500;

static uint8_t hiscl_image[HISC_FILESIZE];  // the file to be written

/*
=============================================================================

                                ROUTINES

=============================================================================
*/

//===========================================================================
// hiscl_needtable -- the routines below work on the table; using them first is a fault
//===========================================================================
// differences.md S9: no table, abend(105)
static void hiscl_needtable(const char* who) {
    if (!hisc_table) {
        ab_setclue(who);
        abend(AB_GENERIC);
    }
}

//===========================================================================
// hisc_init -- allocate the table once and load it
//===========================================================================
void hisc_init() {
    if (hisc_ready)
        return;
    if (!hisc_table) {
        hisc_table = static_cast<hisc_entry*>(
            pc_farcalloc(uint32_t(HISC_ENTRIES), uint32_t(sizeof(hisc_entry))));
        if (!hisc_table) {
            ab_setclue("hiscs");
            abend(AB_NOMEM);
        }
    }
    if (hisc_path[0] == '\0')
        snprintf(hisc_path, sizeof hisc_path, "%s", HISCL_DEFPATH);
    hisc_load();
    hisc_ready = 1;
    hisc_showwave = 1;
}

//===========================================================================
// hiscl_defaults -- the table made when there is no file
//===========================================================================
static void hiscl_defaults(int32_t now) {
    int32_t running = hisc_start;
    for (int16_t i = 0; i < HISC_ENTRIES; i++) {
        hisc_entry* e = &hisc_table[i];
        e->score = running;
        e->time = now;
        e->wave = 1;
        e->name[0] = '\0';
        e->extra[0] = '\0';
        e->userid[0] = '\0';
        running = int32_t(uint32_t(running) - uint32_t(hisc_step));  // wraps, never traps
        if (running < hisc_floor)
            running = hisc_floor;
    }
}

//===========================================================================
// hisc_load -- the table and play count from the file, or the default table
//===========================================================================
int32_t hisc_load() {
    hiscl_needtable("hisc_load");
    int32_t now = int32_t(pc_time());
    if (hisc_start == 0) {
        hisc_start = HISCL_LIBSTART;
        hisc_step = HISCL_LIBSTEP;
        hisc_floor = HISCL_LIBFLOOR;
    }

    kbd_spin(HISCL_SPIN);
    FILE* f = pc_fopen(hisc_path, "rb");
    if (!f) {
        hiscl_defaults(now);  // hisc_plays keeps its value
        hisc_save();
    } else {
        hisc_fileinfo info = hisc_read(f, hisc_table, now);
        fclose(f);
        hisc_plays = info.plays;
    }
    kbd_spin(HISCL_SPIN);  // hisc_parse has cleaned the texts; the default table has none
    return hisc_average();
}

//===========================================================================
// hiscl_sort -- bubble passes, bottom up, until one makes no exchange
//===========================================================================
static void hiscl_sort() {
    bool exchanged;
    do {
        exchanged = false;
        for (int16_t n = HISC_ENTRIES - 2; n >= 0; n--) {
            if (hisc_table[n].score < hisc_table[n + 1].score) {  // equal scores stay put
                hisc_entry t = hisc_table[n];
                hisc_table[n] = hisc_table[n + 1];
                hisc_table[n + 1] = t;
                exchanged = true;
            }
        }
    } while (exchanged);
}

//===========================================================================
// hiscl_write -- the image replaces the file only once it is wholly on the disk
//===========================================================================
static void hiscl_write() {
    hisc_image(hisc_table, hisc_plays, hiscl_image);
    // cannot write here: the old file and the table stay as they are, the PC says why
    // differences.md M1: written beside the old file and renamed over it
    (void)pc_replace_file(hisc_path, hiscl_image, sizeof hiscl_image);
}

//===========================================================================
// hisc_save -- sort the table and write the whole file
//===========================================================================
int32_t hisc_save() {
    hiscl_needtable("hisc_save");
    kbd_hit();
    hiscl_sort();
    kbd_spin(HISCL_SPIN);
    hiscl_write();
    kbd_spin(HISCL_SPIN);
    return hisc_average();
}

//===========================================================================
// hisc_average -- mean score over all 100 slots
//===========================================================================
int32_t hisc_average() {
    hiscl_needtable("hisc_average");
    hisc_avg = hisc_mean(hisc_table);
    return hisc_avg;
}

//===========================================================================
// hisc_putfield -- store a text cut to the field, random filler behind it
//===========================================================================
void hisc_putfield(char* field, const char* text, int16_t n) {
    if (n <= 0)
        return;
    size_t len = strnlen(text, size_t(n));
    if (len >= size_t(n)) {
        memcpy(field, text, size_t(n) - 1);
        field[n - 1] = '\0';
        return;
    }
    memcpy(field, text, len + 1);
    for (size_t i = len + 1; i < size_t(n); i++)
        field[i] = char(pc_rand() & 0xFF);
}

//===========================================================================
// hisc_userid -- the player's login name from the environment
//===========================================================================
const char* hisc_userid() {
    static const char* const vars[] = {"MAIL_NAME", "USER", "USERID", "UID", "NETID"};
    for (const char* v : vars) {
        const char* s = getenv(v);
        if (s)
            return s;
    }
    return "<No ID>";
}

//===========================================================================
// hisc_reset -- no table, no path, no figures, as at program start
//===========================================================================
void hisc_reset() {
    pc_farfree(hisc_table);
    hisc_table = nullptr;
    hisc_ready = 0;
    memset(hisc_path, 0, sizeof hisc_path);
    hisc_title = nullptr;
    hisc_plays = hisc_avg = hisc_lastscore = 0;
    hisc_lastwave = 0;
    hisc_start = hisc_step = hisc_floor = 0;
    hisc_showwave = 0;
    memset(hiscl_image, 0, sizeof hiscl_image);
}
