// SPDX-License-Identifier: MIT
// text_reset.cpp -- text/ and the layers below back to program start (see text_reset.h).
#include "text/text_reset.h"

#include "graphics/graphics_reset.h"
#include "text/audio.h"
#include "text/filevue.h"
#include "text/fontfile.h"
#include "text/path.h"
#include "text/popup.h"
#include "text/txt.h"

void text_reset() {
    popup_reset();  // first: its saved areas are vgazip's blocks
    fv_reset();
    path_reset();
    snd_reset();
    txt_reset();
    font_reset();  // after txt_reset: the loader it puts in is txt_fontloader's start value
    graphics_reset();
}
