// SPDX-License-Identifier: MIT
// sdl_identity.h -- who the window is: its class (X11 WM_CLASS, the Wayland app id), which ties
// it to the desktop entry of the same id, and its icon. A program gives its identity with
// sdl_identity_set (the game's source for it is made by mkart with its icon).
#pragma once

struct SDL_Window;

struct SdlIcon {
    int size;                   // size x size pixels ...
    const unsigned char* rgba;  // ... R G B A, rows top down
};

struct SdlIdentity {
    const char* app_id;  // the desktop entry's id: the window's class and app id
    const char* name;    // the program's name for the sound server
    int icon_count;      // the icon, drawn at each of these sizes, smallest first
    const SdlIcon* icons;
};

// A program gives its identity before main runs (from a static initialiser); without one the
// window keeps SDL's defaults.
void sdl_identity_set(const SdlIdentity* identity);

// Before the video subsystem starts: the class and app id (SDL_VIDEO_X11_WMCLASS and
// SDL_VIDEO_WAYLAND_WMCLASS, when the environment gives none), and the program's name.
void sdl_identity_hints();

// Once the window is made (or failed to be): the variables set above go, and it gets its icon:
// the largest size through SDL, and on X11 every size, so that a window manager picks the one
// drawn for the size it shows rather than scaling another.
void sdl_identity_window(SDL_Window* win);
