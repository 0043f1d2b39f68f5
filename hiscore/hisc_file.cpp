// SPDX-License-Identifier: MIT
// hisc_file.cpp -- the high-score file format: scrambling, reading a file image in any of the
// three formats, cleaning the texts read from it, and making the image that is written.
//
// Nothing here touches the PC, so the hiscore tool can read files without one.
#include <cstdio>
#include <cstring>

#include "hiscore/hisc.h"

/*
=============================================================================

                                 FORMAT

=============================================================================
*/

const uint8_t HISC_MAGIC_ENC[HISC_MAGICSIZE] = {'E', 'N', 'C', 'H', 'I', 'S', 'C', 0x1A};
const uint8_t HISC_MAGIC_ZEB[HISC_MAGICSIZE] = {'Z', 'E', 'B', 'H', 'I', 'S', 'C', 0x1A};

// The scrambling key. These values are fixed forever: every saved file was written with them,
// and a file scrambled with any other values reads back as garbage.
constexpr uint8_t HISCL_KEYSTART = 0xA5;
constexpr uint16_t HISCL_KEYSTEPS[7] = {0x3C1, 0x0D7, 0x25B, 0x1E9, 0x073, 0x34F, 0x11B};

// Character limits of the text fields (the field size minus its terminator).
constexpr int16_t HISCL_NAMEMAX = HISC_NAMESIZE - 1;
constexpr int16_t HISCL_EXTRAMAX = HISC_EXTRASIZE - 1;
constexpr int16_t HISCL_USERIDMAX = HISC_USERIDSIZE - 1;

/*
=============================================================================

                                ROUTINES

=============================================================================
*/

//===========================================================================
// hisc_scramble -- XOR with a key that steps through seven increments
//===========================================================================
void hisc_scramble(uint8_t* buf, int16_t n) {
    uint8_t key = HISCL_KEYSTART;
    int16_t step = 0;
    for (int16_t i = 0; i < n; i++) {
        buf[i] = uint8_t(buf[i] ^ key);
        key = uint8_t(key + HISCL_KEYSTEPS[step]);  // only the low 8 bits of the sum count
        step = int16_t(step == 6 ? 0 : step + 1);
    }
}

//===========================================================================
// hiscl_cleanfield -- make one text field showable
//===========================================================================
static void hiscl_cleanfield(char* field, int16_t size, int16_t maxchars) {
    for (int16_t i = 0; i < maxchars && field[i] != '\0'; i++) {
        uint8_t c = uint8_t(field[i]);
        if (c < 0x20) field[i] = ' ';
        else if (c > 0x7F) field[i] = char(0x7F);
    }
    // differences.md S8: a field ends at its last byte
    // A field without any NUL ends at the end of the field; terminate it so that no reader
    // runs on into the next field or past the table.
    if (!memchr(field, '\0', size_t(size))) field[size - 1] = '\0';
}

//===========================================================================
// hisc_clean -- replace unshowable bytes in the three texts of an entry
//===========================================================================
void hisc_clean(hisc_entry* e) {
    hiscl_cleanfield(e->name, HISC_NAMESIZE, HISCL_NAMEMAX);
    hiscl_cleanfield(e->extra, HISC_EXTRASIZE, HISCL_EXTRAMAX);
    hiscl_cleanfield(e->userid, HISC_USERIDSIZE, HISCL_USERIDMAX);
}

//===========================================================================
// hiscl_get32 -- one little-endian play count from the image, if it is all there
//===========================================================================
static bool hiscl_get32(const uint8_t* data, size_t n, size_t* pos, int32_t* out) {
    if (n - *pos < 4) return false;
    const uint8_t* p = data + *pos;
    *out = int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
    *pos += 4;
    return true;
}

//===========================================================================
// hisc_parse -- read a file image into the table, as far as it goes
//===========================================================================
hisc_fileinfo hisc_parse(const uint8_t* data, size_t n, hisc_entry* table, int32_t now) {
    hisc_fileinfo info{};
    if (n > HISC_FILESIZE)
        n = HISC_FILESIZE;  // a full file of any format ends before this; the rest is unread

    size_t pos = 0;
    size_t recsize = size_t(HISC_OLDRECSIZE);
    info.format = 1;
    if (n >= size_t(HISC_MAGICSIZE) && memcmp(data, HISC_MAGIC_ZEB, HISC_MAGICSIZE) == 0) {
        info.format = 2;
        pos = HISC_MAGICSIZE;
    } else if (n >= size_t(HISC_MAGICSIZE) && memcmp(data, HISC_MAGIC_ENC, HISC_MAGICSIZE) == 0) {
        info.format = 3;
        recsize = size_t(HISC_RECSIZE);
        pos = HISC_MAGICSIZE;
    }

    memset(table, 0, sizeof(hisc_entry) * size_t(HISC_ENTRIES));
    int16_t count = 0;
    while (count < HISC_ENTRIES) {
        size_t take = n - pos < recsize ? n - pos : recsize;
        memcpy(&table[count], data + pos, take);  // a partial record stays in its slot
        pos += take;
        if (take < recsize) break;
        if (info.format == 3) hisc_scramble(reinterpret_cast<uint8_t*>(&table[count]), HISC_RECSIZE);
        count++;
    }
    info.records = count;

    int32_t p1 = 0, p2 = 0;
    bool got1 = hiscl_get32(data, n, &pos, &p1);
    bool got2 = got1 && hiscl_get32(data, n, &pos, &p2);
    info.plays2 = p2;
    info.plays_ok = int16_t(got1 && got2 && p1 == p2);
    info.plays = info.plays_ok ? p1 : 0;

    for (int16_t i = count; i < HISC_ENTRIES; i++) {
        table[i].score = 0;
        table[i].time = now;
        table[i].wave = 1;
        table[i].name[0] = '\0';
    }
    for (int16_t i = 0; i < HISC_ENTRIES; i++) hisc_clean(&table[i]);
    return info;
}

//===========================================================================
// hisc_read -- an open file into the table, as far as it goes
//===========================================================================
hisc_fileinfo hisc_read(FILE* f, hisc_entry* table, int32_t now, bool* read_error) {
    // Only the first HISC_FILESIZE bytes can matter, whatever the file's size; a read error
    // ends the data like the end of the file would.
    static uint8_t image[HISC_FILESIZE];
    size_t n = 0;
    while (f && n < sizeof image) {
        size_t got = fread(image + n, 1, sizeof image - n, f);
        if (got == 0) break;
        n += got;
    }
    if (read_error) *read_error = f && ferror(f);
    return hisc_parse(image, n, table, now);
}

//===========================================================================
// hisc_mean -- mean score over all 100 slots
//===========================================================================
int32_t hisc_mean(const hisc_entry* table) {
    uint32_t sum = 0;  // the sum wraps like 32-bit signed arithmetic on the PC
    for (int16_t i = 0; i < HISC_ENTRIES; i++) sum += uint32_t(table[i].score);
    return int32_t(sum) / HISC_ENTRIES;  // truncates toward zero
}

//===========================================================================
// hisc_image -- the bytes of the current format for a table and play count
//===========================================================================
void hisc_image(const hisc_entry* table, int32_t plays, uint8_t* out) {
    memcpy(out, HISC_MAGIC_ENC, HISC_MAGICSIZE);
    uint8_t* p = out + HISC_MAGICSIZE;
    for (int16_t i = 0; i < HISC_ENTRIES; i++, p += HISC_RECSIZE) {
        memcpy(p, &table[i], HISC_RECSIZE);
        hisc_scramble(p, HISC_RECSIZE);
    }
    for (int copy = 0; copy < 2; copy++)
        for (int b = 0; b < 4; b++) *p++ = uint8_t(uint32_t(plays) >> (8 * b));
}
