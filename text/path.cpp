// SPDX-License-Identifier: MIT
// path.cpp -- directory lists, path normalising and joining, finding files along a list,
// creating directories.
//
// Depends on the PC's files (pc_fopen, pc_mkdir).
#include "text/path.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/pc.h"

namespace {

// Searches for files by trying each directory of a list in turn, and rewrites paths into one form.
// The list and its cursor are shared state: path_setlist fills them, and path_nextdir eats through
// them. path_find does both, so calling it ends a walk already under way, and its next search
// overwrites the result held in ptl_found.
char ptl_list[PATH_LISTBYTES];
char* ptl_cursor;
char ptl_found[PATH_BYTES];

bool ptl_opens(const char* name) {
    FILE* f = pc_fopen(name, "r");
    if (!f) return false;
    fclose(f);
    return true;
}

}  // namespace

void path_setlist(const char* list) {
    snprintf(ptl_list, sizeof ptl_list, "%s", list ? list : "");
    if (ptl_list[0] == '"') {
        // The length counted from the old start also covers the terminator, so the shifted text
        // stays ended.
        memmove(ptl_list, ptl_list + 1, strlen(ptl_list));
        size_t n = strlen(ptl_list);
        if (n > 0 && ptl_list[n - 1] == '"') ptl_list[n - 1] = '\0';
    }
    ptl_cursor = ptl_list;
}

// Cuts the stored list in place, so it can be walked once per path_setlist. "a;;b" gives "a", ""
// and "b", then null.
const char* path_nextdir() {
    if (!ptl_cursor) return nullptr;
    char* dir = ptl_cursor;
    char* semi = strchr(dir, ';');
    if (semi) {
        *semi = '\0';
        ptl_cursor = semi + 1;
    } else {
        ptl_cursor = nullptr;
    }
    return dir;
}

void path_normalize(char* path) {
    if (!path) return;
    char* out = path;
    for (const char* in = path; *in; in++) {
        // The cast keeps characters above 127 from reaching tolower as negative values, which is
        // undefined.
        char c = *in == '/' ? '\\' : char(tolower((unsigned char)*in));
        if (c == '\\' && out > path && out[-1] == '\\') continue;
        *out++ = c;
    }
    *out = '\0';
}

// differences.md S35: bounded by the buffer's size
void path_join(char* out, const char* dir, const char* name, size_t outsize) {
    if (!out || outsize == 0) return;
    snprintf(out, outsize, "%s/%s", dir ? dir : "", name ? name : "");
    path_normalize(out);
}

const char* path_find(const char* name, const char* list) {
    if (!name) return nullptr;
    if (ptl_opens(name) || !list) return name;
    const char* slash = strrchr(name, '\\');
    const char* base = slash ? slash + 1 : name;
    const char* tried = name;
    path_setlist(list);
    while (const char* dir = path_nextdir()) {
        snprintf(ptl_found, sizeof ptl_found, "%s\\%s", dir, base);
        path_normalize(ptl_found);
        tried = ptl_found;
        if (ptl_opens(ptl_found)) break;
    }
    return tried;
}

const char* path_findenv(const char* name, const char* envvar) {
    return path_find(name, envvar ? getenv(envvar) : nullptr);
}

// differences.md S35: works on a bounded copy
void path_mkdirs(const char* path) {
    char buf[PATH_BYTES];
    // One byte is held back for the backslash that may be appended below.
    snprintf(buf, sizeof buf - 1, "%s", path ? path : "");
    path_normalize(buf);
    size_t n = strlen(buf);
    if (n == 0 || buf[n - 1] != '\\') {
        buf[n] = '\\';
        buf[n + 1] = '\0';
    }
    // Cuts the path at each backslash, parents first: "A/b" has become "a\b\", which makes "a",
    // then "a\b".
    for (char* p = buf; *p; p++) {
        if (*p != '\\') continue;
        *p = '\0';
        pc_mkdir(buf);
        *p = '\\';
    }
}

void path_reset() {
    std::memset(ptl_list, 0, sizeof ptl_list);
    ptl_cursor = nullptr;
    std::memset(ptl_found, 0, sizeof ptl_found);
}
