// SPDX-License-Identifier: MIT
// hisc.h -- the hall of fame: the table of the 100 best games, its file, and the screens.
//
// The table and its saving live in hisc_table.cpp, the file format in hisc_file.cpp (no PC
// needed there), hisc_show and its screens in hisc_show.cpp.
// The game sets hisc_path, hisc_title and hisc_start during its initialisation, and
// hisc_lastscore / hisc_lastwave before each game-over visit, then calls
// hisc_show(HISC_GAMEOVER) and hisc_show(HISC_LIST).
//
// Depends on: pc/pc.h (files, time, heap, rand), machine/kbd.h (kbd_spin, kbd_hit),
// machine/abend.h (out of memory).
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>

// ---------------------------------------------------------------------------------------------
// One high-score record: 200 bytes, the same in memory and (before scrambling) in the file.
// Multi-byte fields are little-endian. Text fields end at their first NUL or at the end of the
// field; the bytes behind the NUL carry no meaning (random filler, see hisc_putfield).
// ---------------------------------------------------------------------------------------------
constexpr int16_t HISC_NAMESIZE = 31;      // at most 30 characters
constexpr int16_t HISC_EXTRASIZE = 51;     // at most 50 characters
constexpr int16_t HISC_USERIDSIZE = 31;    // at most 30 characters
constexpr int16_t HISC_RESERVEDSIZE = 77;  // written as an empty text

struct hisc_entry {
    int32_t score;                 // compared as signed, shown as unsigned
    int32_t time;                  // time() of the game, seconds since 1970
    uint16_t wave;                 // wave reached
    char name[HISC_NAMESIZE];      // player's name
    char extra[HISC_EXTRASIZE];    // extra information; this game stores ""
    char userid[HISC_USERIDSIZE];  // login name when the entry was made (hisc_userid)
    char reserved[HISC_RESERVEDSIZE];
};
static_assert(std::endian::native == std::endian::little, "records are stored as in memory");
static_assert(sizeof(hisc_entry) == 200);
static_assert(offsetof(hisc_entry, score) == 0 && offsetof(hisc_entry, time) == 4 &&
              offsetof(hisc_entry, wave) == 8 && offsetof(hisc_entry, name) == 10 &&
              offsetof(hisc_entry, extra) == 41 && offsetof(hisc_entry, userid) == 92 &&
              offsetof(hisc_entry, reserved) == 123);

constexpr int16_t HISC_ENTRIES = 100;
constexpr int16_t HISC_RECSIZE = 200;    // record of the current file format
constexpr int16_t HISC_OLDRECSIZE = 92;  // record of the two older formats: up to `userid`
constexpr int16_t HISC_MAGICSIZE = 8;
constexpr uint32_t HISC_FILESIZE = 20016;  // magic, 100 records, two play counts

// ---------------------------------------------------------------------------------------------
// hisc_show modes
// ---------------------------------------------------------------------------------------------
constexpr int16_t HISC_LIST = 40;      // the listing; at the outermost level also the key loop
constexpr int16_t HISC_GAMEOVER = 50;  // count the game, enter a qualifying score, save
constexpr int16_t HISC_NEWENTRY = 60;  // congratulation and name entry
constexpr int16_t HISC_BROWSE = 70;    // key loop of the listing
constexpr int16_t HISC_PRINT = 80;     // print the table
constexpr int16_t HISC_PRINTX = 81;    // print it condensed, with the extra column

// ---------------------------------------------------------------------------------------------
// Globals (zero at program start unless stated)
// ---------------------------------------------------------------------------------------------
extern hisc_entry* hisc_table;  // 100 records, entry 0 is rank 1; null until hisc_init
extern int16_t hisc_ready;      // set by hisc_init once the table is set up
extern char hisc_path[81];      // file name; "pndxhis.dat" if still empty at hisc_init
extern const char* hisc_title;  // heading of the listing; null = "*** Hall Of Fame ***"
extern int32_t hisc_plays;      // games played, stored in the file
extern int32_t hisc_avg;        // average score of the 100 entries
extern int32_t hisc_lastscore;  // score of the game just played (set by the game)
extern uint16_t hisc_lastwave;  // wave reached in the game just played (set by the game)
extern int32_t hisc_start;      // first score of the default table; 0 = library defaults
extern int32_t hisc_step;       // drop from one default entry to the next
extern int32_t hisc_floor;      // lowest default score
extern int16_t hisc_showwave;   // the listing shows the wave; hisc_init sets it to 1

// ---------------------------------------------------------------------------------------------
// The table and its file (hisc_table.cpp)
// ---------------------------------------------------------------------------------------------
// Once, on the first hall-of-fame call: allocates the table (abend 10 on failure), loads it,
// marks it set up and turns the wave column on.
void hisc_init();
// Fills the table and the play count from the file, in file order; builds and saves the
// default table when there is no file. A file that is there but cannot be read is never
// written over: the default table is used, and standard error says why once. The games of
// this program that could not be saved are put in again. Returns hisc_avg.
int32_t hisc_load();
// Sorts the table (stable, descending score) and writes the whole file, under the file's
// lock. The old file is only replaced once the new one is completely on disk; any failure
// leaves it as it was, is reported in one line on standard error (once a run), sets
// hisc_unsaved, and the game goes on. Returns hisc_avg.
int32_t hisc_save();
// Saves as hisc_save does, but first reads the file as it is now (another program may have
// saved since) and puts this program's new games into it: the plays counted with
// hisc_addplay and the entries of hisc_addentry, by the usual rules. The table is then the
// merged one, also when the save fails. Returns hisc_avg.
int32_t hisc_merge();
// One more game played, counted now and saved by the next hisc_merge.
void hisc_addplay();
// A new entry: in the table now (in the last slot, sorted by the save), and kept for the next
// hisc_merge until a save succeeds.
void hisc_addentry(const hisc_entry& e);
// Why the last save failed, in a few words for the listing; empty after a save that went well.
extern char hisc_unsaved[48];
// Sets and returns hisc_avg: the sum of all 100 scores (wrapping) divided by 100.
int32_t hisc_average();
// Scrambles n bytes in place; applying it twice restores them. Each call starts afresh.
void hisc_scramble(uint8_t* buf, int16_t n);
// Stores text in the n-byte field, cut to n - 1 characters; the bytes behind the NUL become
// random filler.
void hisc_putfield(char* field, const char* text, int16_t n);
// The player's login name: MAIL_NAME, USER, USERID, UID or NETID, the first that is set
// (even if empty); "<No ID>" if none is.
const char* hisc_userid();
// The table's state back to program start: the table freed, no path, no figures.
void hisc_reset();

// Parsing a file image without the PC, for hisc_load and the hiscore tool. `data` holds the
// first n bytes of a file (bytes past HISC_FILESIZE are never looked at). Fills all 100
// entries of `table` the way hisc_load does: records in file order, the slots the file does
// not reach empty (score 0, time `now`, wave 1), texts cleaned. Returns what it found.
struct hisc_fileinfo {
    int16_t format;    // 3 current (scrambled), 2 old with magic, 1 oldest without magic
    int16_t records;   // complete records read, 0..100
    int16_t plays_ok;  // both play counts present and equal
    int32_t plays;     // the play count, 0 unless plays_ok
    int32_t plays2;    // the check copy as read (0 if missing)
};
hisc_fileinfo hisc_parse(const uint8_t* data, size_t n, hisc_entry* table, int32_t now);
// The loader of hisc_load, for the game and the hiscore tool alike: the first HISC_FILESIZE
// bytes of the open file through hisc_parse. `read_error` (when given) tells whether a read
// failed; the data then ends there, as at the end of the file.
hisc_fileinfo hisc_read(FILE* f, hisc_entry* table, int32_t now, bool* read_error = nullptr);
// Clears the bytes of the text fields that cannot be shown: below 20h becomes a space, above
// 7Fh becomes 7Fh, up to the NUL or the field's character limit.
void hisc_clean(hisc_entry* e);
// The average of hisc_average for any table of 100 entries.
int32_t hisc_mean(const hisc_entry* table);
// The HISC_FILESIZE bytes of the current format for a table and play count, records scrambled.
void hisc_image(const hisc_entry* table, int32_t plays, uint8_t* out);
extern const uint8_t HISC_MAGIC_ENC[HISC_MAGICSIZE];  // "ENCHISC" 1Ah: current format
extern const uint8_t HISC_MAGIC_ZEB[HISC_MAGICSIZE];  // "ZEBHISC" 1Ah: old 92-byte records

// ---------------------------------------------------------------------------------------------
// The screens (hisc_show.cpp)
// ---------------------------------------------------------------------------------------------
int16_t hisc_show(int16_t mode);
// Called (when set) with the entry a game has just made, name typed, before it is saved.
extern void (*hisc_entry_observer)(const hisc_entry* e);
void hisc_show_reset();  // the screens' state back to program start
