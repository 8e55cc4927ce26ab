// Fuzz target: the document file (".pvo") opened through the document over a
// model on screen. A refused one is told once and leaves the model and the
// document as they were; one that opens is saved, and what was saved opens
// again to the same model and saves to the same bytes.
// Seeds: tests/data/documents/*.pvo tests/data/faults/*.pvo
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz/FuzzSupport.h"

namespace {

std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pavio;
    static fuzz::Scratch scratch;
    scratch.Clear();
    scratch.Write("in.pvo", data, size);
    ModelStore store;
    fuzz::FuzzUserInterface ui;
    CPavio11Doc doc(store, ui);
    fuzz::LoadPreviousModel(store);
    doc.modified = true;
    const fuzz::StoreSnapshot before(store);
    const bool opened = doc.Serialize(false, scratch.File("in.pvo"));
    ui.CheckIdle();
    if (!opened) {
        fuzz::Check(ui.messages.size() == 1, "a refused document not told once");
        fuzz::Check(fuzz::StoreSnapshot(store) == before && store.tolerance == 0.5 && doc.modified,
                    "a refused document changed the model");
        return 0;
    }
    fuzz::Check(ui.messages.size() == (size == 0 ? 1u : 0u),
                "a document opened with a message, or an empty one without");
    fuzz::Check(!doc.modified, "an opened document marked modified");
    fuzz::CheckStore(store);

    fuzz::Check(doc.Serialize(true, scratch.File("saved.pvo")), "an opened document could not be saved");
    ModelStore again;
    fuzz::FuzzUserInterface againUi;
    CPavio11Doc reopened(again, againUi);
    fuzz::Check(reopened.Serialize(false, scratch.File("saved.pvo")), "a saved document does not open");
    fuzz::Check(againUi.messages.empty(), "a saved document opened with a message");
    fuzz::Check(fuzz::StoreSnapshot(again) == fuzz::StoreSnapshot(store) && again.tolerance == store.tolerance &&
                    again.shift == store.shift && reopened.lastReport.index() == doc.lastReport.index(),
                "a saved document opened to another model");
    fuzz::Check(reopened.Serialize(true, scratch.File("again.pvo")), "a reopened document could not be saved");
    fuzz::Check(Bytes(scratch.File("again.pvo")) == Bytes(scratch.File("saved.pvo")),
                "a document saved, opened and saved again differs");
    return 0;
}
