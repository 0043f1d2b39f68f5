// SPDX-License-Identifier: MIT
// fontfile.h -- fonts loaded from files into a txt_fontrec (text/txt.h):
//   vgaprn_font_load  name.fnt (metrics), name.gsk (index) and name.gso (glyph pictures), all
//                     in the directory of "ZEBFONTS" (or the current directory);
//   loadktf           name.ktf, one text file with the glyphs as rows of digits, looked for
//                     under its own name and then along the ';'-separated "ZEBFONTS" list.
// Linking this module makes txt_setfontfile load unloaded records with vgaprn_font_load.
// Failures end the program through abend: 30 a missing file, 10 no memory, 105 bad data.
#pragma once
#include "text/txt.h"

constexpr int FONT_LINEBYTES = 100;  // lines of the metrics and index files: 98 characters
constexpr int16_t KTF_CODES = 256;   // a .ktf font covers codes 0..255

// Loads the three-file font unless the record is loaded already.
void vgaprn_font_load(txt_fontrec* font, const char* name);
// Loads a .ktf font, releasing what the record held first. Sets txt_propwidth from 'P'.
void loadktf(txt_fontrec* font, const char* name);
// Frees every glyph and the glyph table; the record is no longer loaded.
void font_free(txt_fontrec* font);
// txt_fontloader back to this module's loader, as at the start of a program that links it.
void font_reset();
