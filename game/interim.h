// interim.h -- stand-ins for the screens the game opens but that are not in the program yet:
// the exit dialog, the help viewer, the hall of fame and the audio panel. Each is one call at
// its place in the loop, so the real routine replaces it one for one.
#pragma once
#include <cstdint>

void interim_confirmexit();     // exit dialog answered Yes: ends the program (abcode 20)
void interim_fv_view(const char* name);
void interim_hisc_list();
void interim_hisc_gameover();
void interim_audio_menu();
