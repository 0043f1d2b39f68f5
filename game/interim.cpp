// interim.cpp -- stand-ins for screens still to come (see interim.h).
#include "game/interim.h"

#include "machine/abend.h"

void interim_confirmexit() { abend(AB_NORMAL); }
void interim_fv_view(const char*) {}
void interim_hisc_list() {}
void interim_hisc_gameover() {}
void interim_audio_menu() {}
