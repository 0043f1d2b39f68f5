// SPDX-License-Identifier: MIT
// nobody.h -- a copy of the build's run folder (the program and its data files) that an
// unprivileged user can reach. Tests that run the program as nobody when they run as root
// cannot count on the build folder's parents being open to others (a clone in a folder of
// mode 0700 is not); the copy lives in a folder of its own under /tmp and goes at exit.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <system_error>

inline std::filesystem::path run_folder_for_nobody(const std::filesystem::path& run) {
    namespace fs = std::filesystem;
    static fs::path copy;
    if (!copy.empty()) return copy;
    char tmpl[] = "/tmp/pendulix-run-XXXXXX";
    if (!mkdtemp(tmpl)) return run;
    std::error_code ec;
    fs::copy(run, tmpl, fs::copy_options::recursive, ec);
    if (ec) {
        fs::remove_all(tmpl, ec);
        return run;
    }
    copy = tmpl;
    fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    std::atexit([] {
        std::error_code ignored;
        fs::remove_all(copy, ignored);
    });
    return copy;
}
