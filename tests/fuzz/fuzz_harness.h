// SPDX-License-Identifier: MIT
// fuzz_harness.h -- what every fuzz target shares: a quiet PC to run the readers on, the
// input as a file of the run's folder, and a way back from a reader that ends the program.
//
// The readers end the program on bad data (abend, through exit). In a fuzz target that end
// must come back to the fuzzer instead, with nothing of the reader left behind: fuzz_run
// catches it, runs the reader's own release routine, then closes every file the reader opened
// through pc_fopen and frees every far-heap block it still holds (the harness keeps count of
// both through the linker's --wrap). A reader that returns normally must have released all
// of it itself; what it leaves is reported as a leak and stops the fuzzer.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Sets up the PC (once): a host whose idle answers any wait for a key, output dropped, a
// folder of its own for the inputs, the far heap limited to 64 MB.
void fuzz_init();

// Writes the input as `name` in the inputs' folder. The readers run with that folder as the
// current directory (only while they run: the fuzzer keeps its own).
void fuzz_file(const char* name, const uint8_t* data, size_t n);

// The part of the input before the first `FUZZ_SPLIT` (all of it if none) and the rest after
// it: the readers of two files (.gsk and .gso) take one input.
constexpr char FUZZ_SPLIT[] = "\n=====\n";
struct FuzzPart {
    const uint8_t* data;
    size_t size;
};
void fuzz_split(const uint8_t* data, size_t n, FuzzPart* first, FuzzPart* rest);

// Runs `body`. When it ends the program, `release` runs, then whatever the reader still holds
// is freed. Result: 1 when the program was ended (abend or exit), 0 when body returned.
using fuzz_fn = void (*)();
int fuzz_run(fuzz_fn body, fuzz_fn release);
// Runs `fn` in the inputs' folder, its allocations not counted (what lives for the whole run).
void fuzz_setup(fuzz_fn fn);
