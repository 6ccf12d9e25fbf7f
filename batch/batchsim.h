// The simulate command of the batch tool.
#pragma once

#include <cstdio>

#include "batch/batch.h"

// simulate: the program machined into its blank (picture by picture for an animation), then
// the heights, the solid and the part image written; the grid line on out.
int BATCH_RUN_SIMULATE(const BATCH_PROGRAM_T &in, const BATCH_MACHINE_T &m, const BATCH_SIMULATE_T &s,
                       std::FILE *out);
