// SPDX-License-Identifier: MIT
// hisc_table.cpp -- the high-score table: set-up, loading, the default table, saving, the sort,
// the average, storing texts and the login name.
//
// The file format itself is in hisc_file.cpp. Files, time, heap and random numbers come from
// the PC (pc/pc.h); the key poll hooks run through kbd_spin while the disk works.
#include <cerrno>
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
constexpr int16_t HISCL_SPIN = 12;         // key-hook turns around each disk access
constexpr int32_t HISCL_LIBSTART = 10000;  // default table when nobody set hisc_start
constexpr int32_t HISCL_LIBSTEP = 1000;
constexpr int32_t HISCL_LIBFLOOR = 500;

static uint8_t hiscl_image[HISC_FILESIZE];    // the file to be written
static hisc_entry hiscl_fresh[HISC_ENTRIES];  // the file as a save finds it
static hisc_entry hiscl_new[HISC_ENTRIES];    // this program's entries not yet in the file
static int16_t hiscl_pending;                 // how many of them
static uint32_t hiscl_newplays;               // this program's games not yet in the file
static int32_t hiscl_loadtime;                // the time the last load read the file at
static char hiscl_unread[300];                // why the file cannot be read; "" when it can
char hisc_unsaved[48];

static void hiscl_sort(hisc_entry* table);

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
    if (hisc_ready) return;
    if (!hisc_table) {
        hisc_table =
            static_cast<hisc_entry*>(pc_farcalloc(uint32_t(HISC_ENTRIES), uint32_t(sizeof(hisc_entry))));
        if (!hisc_table) {
            ab_setclue("hiscs");
            abend(AB_NOMEM);
        }
    }
    if (hisc_path[0] == '\0') snprintf(hisc_path, sizeof hisc_path, "%s", HISCL_DEFPATH);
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
        if (running < hisc_floor) running = hisc_floor;
    }
}

//===========================================================================
// hiscl_readfile -- the file as it is now: 1 read, 0 there is none, -1 it cannot be read
//===========================================================================
// differences.md M54: only a missing file is no file.
static int hiscl_readfile(hisc_entry* table, int32_t* plays, int32_t now) {
    char host[4096];
    const char* why = nullptr;
    const bool named = pc_host_path(hisc_path, host, sizeof host);
    FILE* f = named ? pc_fopen_host(host, "rb", &why) : nullptr;
    int err = errno;
    bool read_error = false;
    if (f) {
        hisc_fileinfo info = hisc_read(f, table, now, &read_error);
        err = errno;
        fclose(f);
        *plays = info.plays;
        if (!read_error) {
            hiscl_unread[0] = '\0';
            return 1;
        }
        why = nullptr;
    } else if (err == ENOENT || err == ENOTDIR) {  // no such file, nor a folder to hold it
        hiscl_unread[0] = '\0';
        return 0;
    }
    if (!why) why = strerror(err ? err : EIO);
    char line[sizeof hiscl_unread];
    snprintf(line, sizeof line, "\"%.200s\" cannot be read: %.60s", named ? host : hisc_path, why);
    if (strcmp(line, hiscl_unread) != 0) {  // said once
        snprintf(hiscl_unread, sizeof hiscl_unread, "%s", line);
        fprintf(stderr, "pendulix: %s; it is kept as it is and no game is saved in it\n", line);
    }
    return -1;
}

//===========================================================================
// hiscl_addentries -- this program's entries not yet saved, into a table by the usual rules
//===========================================================================
static void hiscl_addentries(hisc_entry* table) {
    for (int16_t i = 0; i < hiscl_pending; i++) {
        if (hiscl_new[i].score > table[HISC_ENTRIES - 1].score) {
            table[HISC_ENTRIES - 1] = hiscl_new[i];
            hiscl_sort(table);
        }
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
    hiscl_loadtime = now;
    int32_t plays = 0;
    int got = hiscl_readfile(hisc_table, &plays, now);
    if (got == 1) hisc_plays = int32_t(uint32_t(plays) + hiscl_newplays);
    else hiscl_defaults(now);  // hisc_plays keeps its value
    // games of this program that were not saved stay in what the player sees
    hiscl_addentries(hisc_table);
    if (got == 0) hisc_merge();  // another program may have made the file meanwhile
    kbd_spin(HISCL_SPIN);        // hisc_parse has cleaned the texts; the default table has none
    return hisc_average();
}

//===========================================================================
// hiscl_sort -- bubble passes, bottom up, until one makes no exchange
//===========================================================================
static void hiscl_sort(hisc_entry* table) {
    bool exchanged;
    do {
        exchanged = false;
        for (int16_t n = HISC_ENTRIES - 2; n >= 0; n--) {
            if (table[n].score < table[n + 1].score) {  // equal scores stay put
                hisc_entry t = table[n];
                table[n] = table[n + 1];
                table[n + 1] = t;
                exchanged = true;
            }
        }
    } while (exchanged);
}

//===========================================================================
// hiscl_notice -- what the listing says of a save that failed, in a few words
//===========================================================================
static void hiscl_notice(int err, bool folder) {
    const char* what;
    if (hiscl_unread[0]) what = "the file cannot be read";
    else if (folder && err == ENOSYS) what = "this browser keeps no files";
    else if (folder) what = "the folder cannot be written";
    else if (err == EACCES || err == EPERM || err == EROFS) what = "the file is read-only";
    else if (err == ENOSPC || err == EDQUOT || err == EFBIG) what = "the disk is full";
    else if (err == EINVAL) what = "it is not a regular file";
    else what = strerror(err);
    snprintf(hisc_unsaved, sizeof hisc_unsaved, "%.40s", what);
}

//===========================================================================
// hiscl_write -- the table replaces the file, under the lock; false (and the notice) if not
//===========================================================================
// `merge`: first the file as it is now, with this program's new games put into it.
static bool hiscl_write(bool merge) {
    const char* why = nullptr;
    int32_t plays = 0;
    if (hiscl_unread[0] && hiscl_readfile(hiscl_fresh, &plays, hiscl_loadtime) < 0) {
        hiscl_sort(hisc_table);  // still unreadable: said already, and never written over
        kbd_spin(HISCL_SPIN);
        hiscl_notice(EIO, false);
        return false;
    }
    if (pc_lock_file(hisc_path, &why) != 0) {
        hiscl_notice(errno, true);
        hiscl_sort(hisc_table);
        kbd_spin(HISCL_SPIN);
        return false;
    }
    bool ok = false;
    int got = merge ? hiscl_readfile(hiscl_fresh, &plays, hiscl_loadtime) : 0;
    if (got == 1) {
        memcpy(hisc_table, hiscl_fresh, sizeof hiscl_fresh);
        hisc_plays = int32_t(uint32_t(plays) + hiscl_newplays);
        hiscl_addentries(hisc_table);
    }
    if (got >= 0 && !hiscl_unread[0]) {
        hiscl_sort(hisc_table);
        kbd_spin(HISCL_SPIN);
        hisc_image(hisc_table, hisc_plays, hiscl_image);
        // differences.md M1: written beside the old file and renamed over it
        ok = pc_replace_file(hisc_path, hiscl_image, sizeof hiscl_image, &why) == 0;
    } else {
        kbd_spin(HISCL_SPIN);
        errno = EIO;
    }
    if (ok) {
        hiscl_pending = 0;
        hiscl_newplays = 0;
        hisc_unsaved[0] = '\0';
    } else {
        hiscl_notice(errno, false);
    }
    pc_unlock_file(hisc_path);
    return ok;
}

//===========================================================================
// hisc_save -- sort the table and write the whole file
//===========================================================================
int32_t hisc_save() {
    hiscl_needtable("hisc_save");
    kbd_hit();
    hiscl_write(false);
    kbd_spin(HISCL_SPIN);
    return hisc_average();
}

//===========================================================================
// hisc_merge -- this program's new games into the file as it is now
//===========================================================================
int32_t hisc_merge() {
    hiscl_needtable("hisc_merge");
    kbd_hit();
    hiscl_write(true);
    kbd_spin(HISCL_SPIN);
    return hisc_average();
}

//===========================================================================
// hisc_addplay, hisc_addentry -- a game, and a new entry, for the next save
//===========================================================================
void hisc_addplay() {
    // differences.md S38: the play count wraps modulo 2^32
    hisc_plays = int32_t(uint32_t(hisc_plays) + 1u);
    hiscl_newplays++;
}

void hisc_addentry(const hisc_entry& e) {
    hiscl_needtable("hisc_addentry");
    hisc_table[HISC_ENTRIES - 1] = e;     // the save sorts it into place
    if (hiscl_pending == HISC_ENTRIES) {  // a hundred games unsaved: the lowest makes room
        int16_t low = 0;
        for (int16_t i = 1; i < HISC_ENTRIES; i++)
            if (hiscl_new[i].score < hiscl_new[low].score) low = i;
        if (hiscl_new[low].score < e.score) hiscl_new[low] = e;
        return;
    }
    hiscl_new[hiscl_pending++] = e;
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
    if (n <= 0) return;
    size_t len = strnlen(text, size_t(n));
    if (len >= size_t(n)) {
        memcpy(field, text, size_t(n) - 1);
        field[n - 1] = '\0';
        return;
    }
    memcpy(field, text, len + 1);
    for (size_t i = len + 1; i < size_t(n); i++) field[i] = char(pc_rand() & 0xFF);
}

//===========================================================================
// hisc_userid -- the player's login name from the environment
//===========================================================================
const char* hisc_userid() {
    static const char* const vars[] = {"MAIL_NAME", "USER", "USERID", "UID", "NETID"};
    for (const char* v : vars) {
        const char* s = getenv(v);
        if (s) return s;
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
    hiscl_pending = 0;
    hiscl_newplays = 0;
    hiscl_loadtime = 0;
    hiscl_unread[0] = '\0';
    hisc_unsaved[0] = '\0';
}
