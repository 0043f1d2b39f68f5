// SPDX-License-Identifier: MIT
// hiscore_reset.cpp -- hiscore/ and the layers below back to program start (see hiscore_reset.h).
#include "hiscore/hiscore_reset.h"

#include "hiscore/hisc.h"
#include "text/text_reset.h"

void hiscore_reset() {
    hisc_show_reset();  // first: the screen it saved is vgazip's block
    hisc_reset();
    text_reset();
}
