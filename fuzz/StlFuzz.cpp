// Fuzz target: the STL (ASCII and binary) import through the document over a model
// already loaded, then every export that takes what it read, each of which
// must import back as the same model.
// Seeds: tests/data/exchange/*.stl tests/data/faults/*.stl
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    pavio::fuzz::ImportExchangeAndExport(data, size, "stl");
    return 0;
}
