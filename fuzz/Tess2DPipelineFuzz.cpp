// Fuzz target: arbitrary bytes imported as a point, a model and a VRML file;
// whatever imports is exported, triangulated by the 2D tessellation with
// options the bytes choose, and exported again.
// Seeds: samples/scattered.pnt samples/*.mdl samples/*.wrl tests/data/vrml/*.wrl tests/data/faults/*
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "fuzz/FuzzSupport.h"

namespace {

using namespace pavio;

// Takes the options from the bits of `choice` and holds both outcomes to a contract: success gives
// no message, a triangulated model and three files on disk; failure gives one message and an
// unchanged store. A choice of 13 (binary 1101) means method 1, strategy 0, filter 1 and a
// tolerance of 0.0001 + 1 * 0.01 = 0.0101.
void Tessellate(CPavio11Doc& doc, fuzz::FuzzUserInterface& ui, std::uint32_t choice, const fuzz::Scratch& scratch) {
    ModelStore& store = doc.store;
    ui.tess2d.method = choice & 1;
    ui.tess2d.strategy = (choice >> 1) & 1;
    ui.tess2d.filter = (choice >> 2) & 1;
    store.tolerance = 0.0001 + static_cast<double>((choice >> 3) % 1000) * 0.01;
    // Taken after the tolerance is written, so that write cannot show up as a change made by a
    // failed run.
    const fuzz::StoreSnapshot before(store);
    ui.messages.clear();
    const bool done = doc.OnTessellation2D();
    ui.CheckIdle();
    if (done) {
        fuzz::Check(ui.messages.empty(), "a tessellation that succeeded with a message");
        fuzz::Check(!store.pointsOnly, "a tessellation that left the model as points");
        for (const char* name : {"tri.node", "tri.1.node", "tri.1.ele"})
            fuzz::Check(std::filesystem::is_regular_file(scratch.File(name)), std::string("no ") + name);
        fuzz::CheckStore(store);
    } else {
        fuzz::Check(ui.messages.size() == 1, "a failed tessellation without exactly one message");
        fuzz::Check(fuzz::StoreSnapshot(store) == before, "a failed tessellation changed the store");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::Scratch scratch;
    // Hashes the input so that the same bytes choose the same options on a replay; the unsigned
    // product wraps around.
    std::uint32_t choice = 2166136261u;
    for (std::size_t i = 0; i < size; ++i) choice = (choice ^ data[i]) * 16777619u;
    for (fuzz::Format format : {fuzz::Format::Points, fuzz::Format::Model, fuzz::Format::Vrml}) {
        // Without this, tri.* files left by the previous format could satisfy the file checks in
        // Tessellate.
        scratch.Clear();
        scratch.Write("in", data, size);
        ModelStore store;
        fuzz::FuzzUserInterface ui;
        CPavio11Doc doc(store, ui);
        doc.workingDirectory = scratch.path();
        if (!fuzz::Import(doc, ui, format, scratch.File("in"))) continue;
        fuzz::ExportAndCompare(doc, ui, fuzz::Format::Points, scratch.File("a.pnt"));
        Tessellate(doc, ui, choice, scratch);
        // These run after a failed tessellation too, on the store Tessellate has just found
        // unchanged.
        fuzz::ExportAndCompare(doc, ui, fuzz::Format::Model, scratch.File("b.mdl"));
        fuzz::ExportAndCompare(doc, ui, fuzz::Format::Vrml, scratch.File("b.wrl"));
        fuzz::ExportAndCompare(doc, ui, fuzz::Format::Points, scratch.File("b.pnt"));
    }
    return 0;
}
