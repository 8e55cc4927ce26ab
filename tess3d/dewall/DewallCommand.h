// The `dewall` program: its argument list, its help, and one run from the
// dataset to the result code in the handshake file.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "tess3d/dewall/Tetrahedralize.h"

namespace pavio::dewall {

extern const char* const kUsage;

struct DewallArguments {
    TetrahedralizeOptions options;
    std::string dataset;
    std::string result;
    bool help = false;
};

// `[-u N] [-c] [-t] DATASET RESULT` (options in any order before the two
// files, "--" ends them), or `--help`. Nothing, with `error` set, when the list
// is not one of these.
std::optional<DewallArguments> ParseDewallArguments(const std::vector<std::string>& args, std::string& error);

// Runs the program: the exit status, 0 exactly when a positive code was written.
// With `wholeProcess` (the program's own main), memory that runs out anywhere,
// or a thread that cannot start, writes its code and ends the process at once.
int RunDewall(const std::vector<std::string>& args, std::FILE* out, std::FILE* err, bool wholeProcess = false);

}  // namespace pavio::dewall
