// SPDX-License-Identifier: MIT
// web_store.h -- the player's files in the page's storage: the saves' lock is the page's Web
// Lock, under which the stored file is read afresh and kept again (web_page.js does the
// storage side). Only the browser build has it.
#pragma once

// From now on pc_lock_file and pc_unlock_file go to the page.
void web_store_install();
