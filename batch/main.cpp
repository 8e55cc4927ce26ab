#include <cstdio>
#include <string_view>

#include "batch/Batch.h"

int main(int argc, char** argv) {
    // The version alone, as every program of the package answers it; any other use goes through the steps.
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        std::puts("pavio-batch " PAVIO_VERSION);
        return 0;
    }
    return pavio::batch::RunBatch(argc, argv, stdout, stderr);
}
