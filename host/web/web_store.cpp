// SPDX-License-Identifier: MIT
// web_store.cpp -- the saves' lock in the browser: the program waits (through Asyncify) while
// the page takes its Web Lock and reads the stored file afresh, and again while it keeps the
// file and lets go. A page without storage says why, and the save is refused.
#include "host/web/web_store.h"

#include <emscripten.h>

#include "pc/pc_host.h"

// clang-format off
EM_ASYNC_JS(int, web_store_lock, (const char* path, char* why, int whylen), {
    const w = await Module.pendulix.storeLock(UTF8ToString(path));
    if (w) stringToUTF8(w, why, whylen);
    return w ? 1 : 0;
});
EM_ASYNC_JS(void, web_store_unlock, (const char* path), {
    await Module.pendulix.storeUnlock(UTF8ToString(path));
});
// clang-format on

namespace {

int webl_lock(const char* path, const char** why) {
    static char reason[160];
    if (web_store_lock(path, reason, sizeof reason) == 0) return 0;
    *why = reason;
    return -1;
}

void webl_unlock(const char* path) { web_store_unlock(path); }

const PcHostStore webl_store = {webl_lock, webl_unlock};

}  // namespace

void web_store_install() { pc_host_set_store(&webl_store); }
