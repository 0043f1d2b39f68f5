// SPDX-License-Identifier: MIT
// path.h -- DOS path helpers: a ';'-separated directory list walked one directory at a time,
// normalising names, joining them, finding a file along a list, and creating directories.
//
// Normalised paths use '\' and lower case; the PC maps them to host files case-insensitively.
#pragma once
#include <cstddef>

constexpr int PATH_LISTBYTES = 130;  // the directory list keeps at most 129 characters
constexpr int PATH_BYTES = 260;      // results of path_find and the buffers of the routines

// Copies the list (cut at 129 characters), without a leading double quote and then without a
// double quote at its end; the cursor starts at the beginning. Null counts as an empty list.
void path_setlist(const char* list);
// The directory at the cursor (cut at the next ';'), or null once the list is used up.
const char* path_nextdir();
// '/' becomes '\', runs of backslashes become one, everything is folded to lower case.
void path_normalize(char* path);
// out = dir "/" name, normalised; out holds outsize bytes (the result is cut to fit).
void path_join(char* out, const char* dir, const char* name, size_t outsize = PATH_BYTES);
// The name itself when it opens for reading, else the first dir\basename of the list that
// opens; when none does, the last path tried. The result may live in a static buffer.
const char* path_find(const char* name, const char* list);
const char* path_findenv(const char* name, const char* envvar);  // path_find along $envvar
// Creates every directory along the path in order, ignoring failures.
void path_mkdirs(const char* path);

// Back to the state at program start: no list, nothing found.
void path_reset();
