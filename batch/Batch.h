// pavio-batch: the document driven from the command line, one step after
// another; its options are the table of batch/BatchOptions.h.
#pragma once

#include <cstdio>

namespace pavio::batch {

// Runs the command line; returns the exit status (0 success, 1 a step failed, 2 bad usage).
int RunBatch(int argc, char** argv, std::FILE* out, std::FILE* err);

}  // namespace pavio::batch
