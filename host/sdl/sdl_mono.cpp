// SPDX-License-Identifier: MIT
// sdl_mono.cpp -- the open/close rule of the monochrome screen's window.
#include "host/sdl/sdl_mono.h"

SdlMonoAction sdl_mono_decide(SdlMonoWindow& w, bool in_use, bool changed) {
    if (!in_use) {
        w.dismissed = false;  // the next use opens it afresh
        if (!w.shown) return SdlMonoAction::NONE;
        w.shown = false;
        return SdlMonoAction::HIDE;
    }
    if (w.dismissed && changed) w.dismissed = false;
    if (w.shown || w.dismissed) return SdlMonoAction::NONE;
    w.shown = true;
    return SdlMonoAction::SHOW;
}

void sdl_mono_dismiss(SdlMonoWindow& w) {
    w.shown = false;
    w.dismissed = true;
}
