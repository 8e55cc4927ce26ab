// One row of bench/run's table: a stage, its reference, both times from the
// same run and Pavio's peak memory (0 where the benchmark does not measure
// it). Appended, tab-separated, to the file PAVIO_BENCH_TABLE names; without
// it the benchmark prints only its own report.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace pavio::bench {

inline void TableRow(const std::string& stage, const std::string& reference, double pavioSeconds,
                     double referenceSeconds, long peakBytes = 0) {
    const char* path = std::getenv("PAVIO_BENCH_TABLE");
    if (!path || !*path) return;
    if (std::FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "%s\t%s\t%.6f\t%.6f\t%ld\n", stage.c_str(), reference.c_str(), pavioSeconds, referenceSeconds,
                     peakBytes);
        std::fclose(f);
    }
}

}  // namespace pavio::bench
