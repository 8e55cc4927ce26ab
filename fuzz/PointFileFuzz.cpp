// Fuzz target: the point file import (".pnt") through the document, then an
// export of what it read, which must import back as the same points.
// Seeds: samples/scattered.pnt tests/data/faults/*.pnt
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pavio;
    static fuzz::Scratch scratch;
    scratch.Clear();
    scratch.Write("in.pnt", data, size);
    ModelStore store;
    fuzz::FuzzUserInterface ui;
    CPavio11Doc doc(store, ui);
    fuzz::LoadPreviousModel(store);
    if (fuzz::Import(doc, ui, fuzz::Format::Points, scratch.File("in.pnt")))
        fuzz::ExportAndCompare(doc, ui, fuzz::Format::Points, scratch.File("out.pnt"));
    return 0;
}
