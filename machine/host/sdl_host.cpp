// sdl_host.cpp -- placeholder until the window host is fitted.
#include "machine/host/sdl_host.h"

PcHost* sdl_host_create(std::string& err) {
    err = "pendulix: no window host in this build; set PENDULIX_HOST=headless";
    return nullptr;
}
