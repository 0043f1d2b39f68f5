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
// The program's exit routines (the joystick settings' save) cannot wait for the page: there
// the lock is not waited for, and the file is kept after the program has ended.
EM_JS(int, web_store_exiting, (void), { return Module.pendulix.exiting ? 1 : 0; });
EM_JS(int, web_store_lock_now, (char* why, int whylen), {
    const w = Module.pendulix.storeLockNow();
    if (w) stringToUTF8(w, why, whylen);
    return w ? 1 : 0;
});
EM_JS(void, web_store_unlock_now, (const char* path), { Module.pendulix.storeUnlockNow(UTF8ToString(path)); });
// clang-format on

namespace {

bool webl_now;  // the lock held was taken without waiting

int webl_lock(const char* path, const char** why) {
    static char reason[160];
    webl_now = web_store_exiting() != 0;
    if ((webl_now ? web_store_lock_now(reason, sizeof reason)
                  : web_store_lock(path, reason, sizeof reason)) == 0)
        return 0;
    *why = reason;
    return -1;
}

void webl_unlock(const char* path) {
    if (webl_now) web_store_unlock_now(path);
    else web_store_unlock(path);
}

const PcHostStore webl_store = {webl_lock, webl_unlock};

}  // namespace

void web_store_install() { pc_host_set_store(&webl_store); }
