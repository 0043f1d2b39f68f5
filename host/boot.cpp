// boot.cpp -- start-up of the emulated PC: pick the host, attach it, and put the host's
// shutdown first on the exit list so that it runs after everything the program adds there.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "host/headless/headless_host.h"
#ifdef __EMSCRIPTEN__
#include "host/web/web_host.h"
#else
#include "host/sdl/sdl_host.h"
#endif
#include "pc/pc.h"
#include "pc/pc_host.h"
#include "pc/pc_internal.h"

namespace {

bool booted = false;

// Last on the exit list: the host goes, the printer is closed, and a run ended by a signal
// dies of that signal so the parent sees the usual status.
void boot_atexit() {
    if (PcHost* h = pc_host()) h->shutdown();
    pc_prn_close();
    if (int sig = pcl_exit_signal_pending()) {
        fflush(nullptr);
        signal(sig, SIG_DFL);
        raise(sig);
    }
}

void on_signal(int sig) {
    if (sig == SIGINT)
        pc_host_interrupt_signal();
    else
        pc_host_request_exit(0, sig);
}

}  // namespace

void pc_boot() {
    if (booted) return;
    booted = true;
#ifdef __EMSCRIPTEN__
    // Emscripten's C library starts with a umask of 0777, under which every new file would be
    // made unreadable; start as a shell would.
    umask(022);
#endif
    const char* which = getenv("PENDULIX_HOST");
#ifdef __EMSCRIPTEN__
    // In the browser the page is the host; its scripted mode asks for the headless one.
    const char* const own = "web";
#else
    const char* const own = "sdl";
#endif
    std::string name = which && *which ? which : own;
    atexit(boot_atexit);
    PcHost* host = nullptr;
    if (name == "headless") {
        host = headless_host_create();
#ifdef __EMSCRIPTEN__
    } else if (name == "web") {
        host = web_host_create();
#else
    } else if (name == "sdl") {
        std::string err;
        host = sdl_host_create(err);
        if (!host) {
            fprintf(stderr, "%s\n", err.empty() ? "pendulix: no window host available" : err.c_str());
            exit(1);
        }
#endif
    } else {
        fprintf(stderr, "pendulix: PENDULIX_HOST=\"%s\" is not a host; use \"%s\" or \"headless\"\n", name.c_str(), own);
        exit(2);
    }
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    pc_host_attach(host, host->start_time());
}

void pc_run(pc_program program, int argc, char** argv) {
    pc_boot();
    exit(program(argc, argv));
}
