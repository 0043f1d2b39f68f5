// SPDX-License-Identifier: MIT
// machine_reset.cpp -- every module of machine/ back to program start (see machine_reset.h).
#include "machine/machine_reset.h"

#include "machine/abend.h"
#include "machine/dbg.h"
#include "machine/emm.h"
#include "machine/joy.h"
#include "machine/kbd.h"
#include "machine/mousedrv.h"

void machine_reset() {
    ab_reset();
    dbg_reset();
    emm_reset();
    joy_reset();
    kbd_reset();
    mouse_drv_reset();
}
