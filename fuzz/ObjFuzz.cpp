// Fuzz target: the Wavefront OBJ import through the document over a model
// already loaded, then every export that takes what it read, each of which
// must import back as the same model.
// Seeds: tests/data/exchange/*.obj tests/data/faults/*.obj
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    pavio::fuzz::ImportExchangeAndExport(data, size, "obj");
    return 0;
}
