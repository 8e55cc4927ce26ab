// Runs pavio-batch's entry point in the test process and collects what it printed.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "batch/Batch.h"

namespace pavio::testing {

struct BatchRun {
    int status;
    std::string out, err;
};

inline BatchRun RunPavioBatch(std::vector<std::string> args) {
    args.insert(args.begin(), "pavio-batch");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    const int status = batch::RunBatch(static_cast<int>(argv.size()), argv.data(), out, err);
    auto text = [](std::FILE* f) {
        std::string s;
        std::rewind(f);
        char buffer[4096];
        std::size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) s.append(buffer, got);
        std::fclose(f);
        return s;
    };
    return {status, text(out), text(err)};
}

}  // namespace pavio::testing
