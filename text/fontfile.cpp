// SPDX-License-Identifier: MIT
// fontfile.cpp -- font-file fonts: the three-file font (.fnt metrics, .gsk index, .gso glyph
// pictures) and the one-file text font (.ktf), and releasing them.
//
// Depends on the PC's files and far heap, the path routines, the text state and abend.
#include "text/fontfile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "graphics/shape.h"
#include "machine/abend.h"
#include "machine/textnum.h"
#include "pc/pc.h"
#include "text/path.h"

namespace {

constexpr int16_t FFL_DEFWIDTH = 8, FFL_DEFHEIGHT = 10;
constexpr int16_t FFL_FNT_COUNT = 96, FFL_FNT_FIRST = 32;
constexpr int KTL_GLYPHSLACK = 8;  // a .ktf glyph block has 8 bytes beside its pixels

// Puts vgaprn_font_load under txt_setfontfile in every program that links this module.
struct ffl_hook {
    ffl_hook() {
        if (!txt_fontloader) txt_fontloader = vgaprn_font_load;
    }
} ffl_install;

[[noreturn]] void ffl_fail_text(int16_t code, const char* text) {
    ab_setclue(text);
    abend(code);
}

int16_t ffl_int16(long v) { return int16_t(v < INT16_MIN ? INT16_MIN : v > INT16_MAX ? INT16_MAX : v); }

long ffl_filesize(FILE* f) {
    long here = ftell(f);
    fseek(f, 0, SEEK_END);
    long size = ftell(f);
    fseek(f, here, SEEK_SET);
    return size;
}

void ffl_read_metrics(txt_fontrec* font, const char* path) {
    FILE* f = pc_fopen(path, "rt");
    if (!f) ffl_fail_text(AB_NOTFOUND, path);
    char line[FONT_LINEBYTES];
    while (fgets(line, sizeof line, f)) {
        int16_t v = ffl_int16(textnum_atol(line + 1));
        switch (line[0]) {
        case 'W':
        case 'w': font->width = v; break;
        case 'H':
        case 'h': font->height = v; break;
        case 'N':
        case 'n': font->count = v; break;
        case 'F':
        case 'f': font->first = v; break;
        default: break;
        }
    }
    fclose(f);
    if (font->width < 0 || font->height < 0 || font->count < 0)
        // differences.md M38: bad metrics and glyph offsets end the program
        ab_failf(AB_GENERIC, "vgaprn_font_load: bad metrics in %s", path);
}

// One glyph of the .gso at `off`: checked against the file before anything is allocated.
uint8_t* ffl_read_glyph(FILE* gso, long gsosize, long off, const char* path) {
    uint8_t wh[VGASHAP_HEADER];
    if (off < 0 || off > gsosize - VGASHAP_HEADER || fseek(gso, off, SEEK_SET) != 0 ||
        fread(wh, 1, sizeof wh, gso) != sizeof wh)
        ab_failf(AB_GENERIC, "vgaprn_font_load: glyph at %ld past the end of %s", off, path);
    int16_t w = vgashap_w(wh), h = vgashap_h(wh);
    long pixels = long(w) * long(h);
    if (w < 0 || h < 0 || pixels > gsosize - off - VGASHAP_HEADER)
        ab_failf(AB_GENERIC, "vgaprn_font_load: glyph at %ld larger than %s", off, path);
    auto* g = static_cast<uint8_t*>(pc_farcalloc(uint32_t(VGASHAP_HEADER + pixels), 1));
    if (!g) ffl_fail_text(AB_NOMEM, "vgaprn_font_load: glyph");
    vgashap_setsize(g, w, h);
    if (fread(g + VGASHAP_HEADER, 1, size_t(pixels), gso) != size_t(pixels)) {
        pc_farfree(g);
        ab_failf(AB_GENERIC, "vgaprn_font_load: glyph at %ld past the end of %s", off, path);
    }
    return g;
}

void ffl_set_glyph(txt_fontrec* font, long entry, uint8_t* g) {
    // differences.md M40: a code given twice frees the earlier glyph
    // A code given twice keeps its last glyph; the earlier one is not leaked.
    if (font->shapes[entry]) pc_farfree(font->shapes[entry]);
    font->shapes[entry] = g;
}

// ---------------------------------------------------------------------------------------------
// .ktf reading
// ---------------------------------------------------------------------------------------------

// One field: up to a ',' or a line end (both consumed), read as a decimal number.
long ktl_field(FILE* f, bool* eol) {
    char buf[24];
    size_t n = 0;
    int c;
    while ((c = getc(f)) != EOF && c != ',' && c != '\n')
        if (n < sizeof buf - 1) buf[n++] = char(c);
    buf[n] = '\0';
    *eol = c != ',';
    return textnum_atol(buf);
}

void ktl_skipline(FILE* f) {
    int c;
    while ((c = getc(f)) != EOF && c != '\n') {}
}

// The number that takes the rest of a line.
long ktl_rest(FILE* f) {
    bool eol = false;
    long v = ktl_field(f, &eol);
    if (!eol) ktl_skipline(f);
    return v;
}

bool ktl_ignored(int c) {
    // differences.md S36: CR skipped like a blank
    // Carriage returns too: DOS reads the file in text mode, where they never show.
    return c == '\n' || c == '\r' || c == '\\' || c == '\'' || c == '"' || c == '\t' || c == ' ';
}

uint8_t* ktl_read_glyph(FILE* f, long code, long w, long h, bool eol) {
    if (w < 0 || h < 0 || w > INT16_MAX || h > INT16_MAX)
        // differences.md M39: bad or oversized glyphs end the program
        ab_failf(AB_GENERIC, "loadktf: bad glyph size for code %ld", code);
    long pixels = w * h;
    long left = ffl_filesize(f) - ftell(f);
    if (pixels > left) ab_failf(AB_GENERIC, "loadktf: glyph %ld larger than the file", code);
    auto* g = static_cast<uint8_t*>(pc_farcalloc(uint32_t(pixels + KTL_GLYPHSLACK), 1));
    if (!g) ffl_fail_text(AB_NOMEM, "loadktf");
    vgashap_setsize(g, int16_t(w), int16_t(h));
    for (long i = 0; i < pixels; i++) {
        int c;
        while ((c = getc(f)) != EOF && ktl_ignored(c)) {}
        if (c == EOF) {
            pc_farfree(g);
            ab_failf(AB_GENERIC, "loadktf: glyph %ld cut short", code);
        }
        g[VGASHAP_HEADER + i] = uint8_t(c - '0');
    }
    if (pixels > 0 || !eol) ktl_skipline(f);  // a glyph without pixels keeps the next line
    return g;
}

// One pass over the file. Pass 1 returns the largest code of the 'C' records (-1 for none);
// pass 2 stores the glyphs.
long ktl_pass(FILE* f, txt_fontrec* font, int pass) {
    rewind(f);
    long maxcode = -1;
    bool eol = false;
    int c;
    while ((c = getc(f)) != EOF) {
        switch (c) {
        case 'S': {
            long w = ktl_field(f, &eol);
            long h = ktl_field(f, &eol);
            if (w < 0 || h < 0 || w > INT16_MAX || h > INT16_MAX)
                ab_failf(AB_GENERIC, "loadktf: bad cell size %ld", w < 0 || w > INT16_MAX ? w : h);
            font->width = int16_t(w);
            font->height = int16_t(h);
            break;
        }
        case 'P': txt_propwidth = uint8_t(ktl_rest(f)); break;
        case 'U': font->upper = ffl_int16(ktl_rest(f)); break;
        case 'C': {
            long code = ktl_field(f, &eol);
            long w = ktl_field(f, &eol);
            long h = ktl_field(f, &eol);
            if (pass == 1) {
                if (code > maxcode) maxcode = code;
                if (!eol) ktl_skipline(f);
            } else if (code >= 0 && code < KTF_CODES) {
                ffl_set_glyph(font, code, ktl_read_glyph(f, code, w, h, eol));
            } else if (!eol) {
                ktl_skipline(f);
            }
            break;
        }
        case '\n': break;
        default: ktl_skipline(f); break;
        }
    }
    return maxcode;
}

}  // namespace

// =============================================================================================
// Three-file font
// =============================================================================================

/*
====================
= vgaprn_font_load: the directory of "ZEBFONTS" is cut to 129 characters like a directory list
====================
*/
void vgaprn_font_load(txt_fontrec* font, const char* name) {
    if (!font || font->loaded) return;
    const char* dir = getenv("ZEBFONTS");
    char base[PATH_BYTES];
    // differences.md S34: ZEBFONTS cut at 129 characters
    snprintf(base, sizeof base, "%.*s\\%s", PATH_LISTBYTES - 1, dir ? dir : ".", name ? name : "");

    font->width = FFL_DEFWIDTH;
    font->height = FFL_DEFHEIGHT;
    font->count = FFL_FNT_COUNT;
    font->first = FFL_FNT_FIRST;
    font->upper = 0;
    char path[PATH_BYTES + 8];
    snprintf(path, sizeof path, "%s.fnt", base);
    ffl_read_metrics(font, path);

    font->loaded = 1;
    // One entry more than asked, so that a font of 0 glyphs still gets a table.
    font->shapes = static_cast<uint8_t**>(pc_farcalloc(uint32_t(font->count) + 1, sizeof(uint8_t*)));
    if (!font->shapes) ffl_fail_text(AB_NOMEM, "vgaprn_font_load: can't alloc fontp->shapes");

    char gskpath[PATH_BYTES + 8], gsopath[PATH_BYTES + 8];
    snprintf(gskpath, sizeof gskpath, "%s.gsk", base);
    snprintf(gsopath, sizeof gsopath, "%s.gso", base);
    FILE* gsk = pc_fopen(gskpath, "rt");
    if (!gsk) ffl_fail_text(AB_NOTFOUND, gskpath);
    FILE* gso = pc_fopen(gsopath, "rb");
    if (!gso) {
        fclose(gsk);
        ffl_fail_text(AB_NOTFOUND, gsopath);
    }
    long gsosize = ffl_filesize(gso);

    char line[FONT_LINEBYTES];
    // A last line without its line end is not used: the end of the file is reached with it.
    while (fgets(line, sizeof line, gsk) && !feof(gsk)) {
        const char* under = strchr(line, '_');
        const char* colon = strchr(line, ':');
        if (!under || !colon) continue;  // not an index line
        long entry = textnum_atol(under + 1) - font->first;
        if (entry < 0 || entry >= font->count) continue;
        ffl_set_glyph(font, entry, ffl_read_glyph(gso, gsosize, textnum_atol(colon + 1), gsopath));
    }
    fclose(gsk);
    fclose(gso);
}

// =============================================================================================
// Text font
// =============================================================================================

/*
====================
= loadktf
====================
*/
void loadktf(txt_fontrec* font, const char* name) {
    if (!font) return;
    if (font->loaded) font_free(font);
    if (!name) name = "";
    char path[PATH_BYTES];
    snprintf(path, sizeof path, "%s.ktf", name);
    FILE* f = pc_fopen(path, "rt");
    if (!f) {
        const char* list = getenv("ZEBFONTS");
        path_setlist(list ? list : ".");
        while (!f) {
            const char* dir = path_nextdir();
            if (!dir) break;
            snprintf(path, sizeof path, "%s/%s.ktf", dir, name);
            path_normalize(path);
            f = pc_fopen(path, "rt");
        }
        if (!f) ffl_fail_text(AB_NOTFOUND, name);
    }

    font->width = FFL_DEFWIDTH;
    font->height = FFL_DEFHEIGHT;
    font->count = KTF_CODES;
    font->first = 0;
    font->upper = 0;
    font->shapes = nullptr;
    if (ktl_pass(f, font, 1) < 0) {
        fclose(f);
        ffl_fail_text(AB_GENERIC, "loadktf: no 'C' records");
    }
    font->shapes = static_cast<uint8_t**>(pc_farcalloc(KTF_CODES, sizeof(uint8_t*)));
    if (!font->shapes) ffl_fail_text(AB_NOMEM, "fontp->shapes");
    ktl_pass(f, font, 2);
    font->loaded = 1;
    fclose(f);
}

void font_free(txt_fontrec* font) {
    if (!font) return;
    if (font->loaded && font->shapes) {
        for (int16_t i = 0; i < font->count; i++)
            if (font->shapes[i]) pc_farfree(font->shapes[i]);
        pc_farfree(font->shapes);
    }
    font->shapes = nullptr;
    font->loaded = 0;
}

void font_reset() { txt_fontloader = vgaprn_font_load; }
