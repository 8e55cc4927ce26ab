// Fuzz target: the model file import (".mdl") through the document, then the
// model and point exports of what it read, which must import back the same.
// Seeds: samples/*.mdl tests/data/faults/*.mdl
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pavio;
    static fuzz::Scratch scratch;
    scratch.Clear();
    scratch.Write("in.mdl", data, size);
    ModelStore store;
    fuzz::FuzzUserInterface ui;
    CPavio11Doc doc(store, ui);
    fuzz::LoadPreviousModel(store);
    if (fuzz::Import(doc, ui, fuzz::Format::Model, scratch.File("in.mdl"))) {
        fuzz::ExportAndCompare(doc, ui, fuzz::Format::Model, scratch.File("out.mdl"));
        fuzz::ExportAndCompare(doc, ui, fuzz::Format::Points, scratch.File("out.pnt"));
    }
    return 0;
}
