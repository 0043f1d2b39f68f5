// SPDX-License-Identifier: MIT
// sdl_identity.cpp -- the window's class and icon, from the program's sdl_identity.
#include "host/sdl/sdl_identity.h"

#include <SDL.h>
#include <cstdlib>

namespace {
// SDL reads the class from these two variables when it makes a window; the ones set here
// (never a value the environment already gives) are taken away again once it is made, so
// that no program started later inherits them.
const char* const SDLL_CLASS_VARS[] = {"SDL_VIDEO_X11_WMCLASS", "SDL_VIDEO_WAYLAND_WMCLASS"};
bool sdll_set[2] = {false, false};
}  // namespace

void sdl_identity_hints() {
    if (!&sdl_identity) return;
    for (int i = 0; i < 2; i++)
        if (!SDL_getenv(SDLL_CLASS_VARS[i])) sdll_set[i] = setenv(SDLL_CLASS_VARS[i], sdl_identity.app_id, 0) == 0;
    // The name the screen saver inhibition and the sound server show.
    SDL_SetHintWithPriority(SDL_HINT_APP_NAME, sdl_identity.name, SDL_HINT_DEFAULT);
    SDL_SetHintWithPriority(SDL_HINT_AUDIO_DEVICE_APP_NAME, sdl_identity.name, SDL_HINT_DEFAULT);
}

void sdl_identity_window(SDL_Window* win) {
    for (int i = 0; i < 2; i++)
        if (sdll_set[i]) unsetenv(SDLL_CLASS_VARS[i]);
    sdll_set[0] = sdll_set[1] = false;
    if (!&sdl_identity || !win || !sdl_identity.rgba) return;
    const int n = sdl_identity.size;
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<unsigned char*>(sdl_identity.rgba), n, n, 32,
                                                           n * 4, SDL_PIXELFORMAT_RGBA32);
    if (!icon) return;  // the window works without its icon
    SDL_SetWindowIcon(win, icon);
    SDL_FreeSurface(icon);
}
