// SPDX-License-Identifier: MIT
// sdl_identity.cpp -- the window's class and icon, from the identity the program gave.
#include "host/sdl/sdl_identity.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <cstdlib>
#include <vector>
#if defined(SDL_VIDEO_DRIVER_X11) && defined(PENDULIX_X11)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

namespace {
// SDL reads the class from these two variables when it makes a window; the ones set here
// (never a value the environment already gives) are taken away again once it is made, so
// that no program started later inherits them.
const char* const SDLL_CLASS_VARS[] = {"SDL_VIDEO_X11_WMCLASS", "SDL_VIDEO_WAYLAND_WMCLASS"};
bool sdll_set[2] = {false, false};
const SdlIdentity* sdll_identity = nullptr;
}  // namespace

void sdl_identity_set(const SdlIdentity* identity) { sdll_identity = identity; }

void sdl_identity_hints() {
    if (!sdll_identity) return;
    for (int i = 0; i < 2; i++)
        if (!SDL_getenv(SDLL_CLASS_VARS[i]))
            sdll_set[i] = setenv(SDLL_CLASS_VARS[i], sdll_identity->app_id, 0) == 0;
    // The name the screen saver inhibition and the sound server show.
    SDL_SetHintWithPriority(SDL_HINT_APP_NAME, sdll_identity->name, SDL_HINT_DEFAULT);
    SDL_SetHintWithPriority(SDL_HINT_AUDIO_DEVICE_APP_NAME, sdll_identity->name, SDL_HINT_DEFAULT);
}

void sdl_identity_window(SDL_Window* win) {
    for (int i = 0; i < 2; i++)
        if (sdll_set[i]) unsetenv(SDLL_CLASS_VARS[i]);
    sdll_set[0] = sdll_set[1] = false;
    if (!sdll_identity || !win || sdll_identity->icon_count < 1) return;
    const SdlIcon& big = sdll_identity->icons[sdll_identity->icon_count - 1];
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<unsigned char*>(big.rgba), big.size, big.size, 32, big.size * 4, SDL_PIXELFORMAT_RGBA32);
    if (!icon) return;  // the window works without its icon
    SDL_SetWindowIcon(win, icon);
    SDL_FreeSurface(icon);
#if defined(SDL_VIDEO_DRIVER_X11) && defined(PENDULIX_X11)
    // _NET_WM_ICON holds every size: width, height, then the pixels as ARGB, each a CARDINAL
    // (which Xlib passes as a long).
    SDL_SysWMinfo wm;
    SDL_VERSION(&wm.version);
    if (!SDL_GetWindowWMInfo(win, &wm) || wm.subsystem != SDL_SYSWM_X11) return;
    using card = unsigned long;
    std::vector<card> data;
    for (int i = 0; i < sdll_identity->icon_count; i++) {
        const SdlIcon& ic = sdll_identity->icons[i];
        data.push_back(card(ic.size));
        data.push_back(card(ic.size));
        for (int p = 0; p < ic.size * ic.size; p++) {
            const unsigned char* q = ic.rgba + p * 4;
            data.push_back(card(q[3]) << 24 | card(q[0]) << 16 | card(q[1]) << 8 | q[2]);
        }
    }
    Display* d = wm.info.x11.display;
    XChangeProperty(d, wm.info.x11.window, XInternAtom(d, "_NET_WM_ICON", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(data.data()), int(data.size()));
    XFlush(d);
#endif
}
