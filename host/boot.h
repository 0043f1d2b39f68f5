// SPDX-License-Identifier: MIT
// boot.h -- what the start-up (pc_boot, pc_run) is told by the parts a program may link.
#pragma once
#include <cstdint>
#include <string>

// Exports a replay of `ticks` ticks (--gif, --wav) as it runs; see host/export/export.h.
using HostExporter = void (*)(const std::string& gif, const std::string& wav, int scale, uint64_t ticks);
// The export, linked into a program, registers itself here before main runs; without it the
// start-up refuses --gif and --wav.
void host_boot_set_exporter(HostExporter start);

// Where a window session is recorded, so that each game can be kept when it ends; "" when
// it cannot be. A program that keeps the player's games registers it here before main runs;
// without it a window session is not recorded.
using HostSessionPath = std::string (*)();
void host_boot_set_session_path(HostSessionPath path);
