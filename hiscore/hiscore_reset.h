// SPDX-License-Identifier: MIT
// hiscore_reset.h -- every module of hiscore/ and of the layers below back to its state at
// program start, for tests (the rules are machine/machine_reset.h's).
#pragma once

void hiscore_reset();
