// Fuzz target: the VRML reader. Reading the text in rounds of any size gives
// the same model or the same message; the import through the document, then
// the VRML export of what it read, must import back as the same model.
// Seeds: tests/data/vrml/*.wrl tests/data/faults/*.wrl
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "formats/VrmlReader.h"
#include "fuzz/FuzzSupport.h"
#include "textio/TextFileError.h"

namespace {

struct Outcome {
    std::optional<pavio::VrmlModel> model;
    std::string message;
};

Outcome Read(std::string_view text, std::size_t roundBytes) {
    Outcome outcome;
    try {
        outcome.model = pavio::ReadVrml(text, "in.wrl", roundBytes);
    } catch (const pavio::textio::TextFileError& error) {
        outcome.message = error.what();
        pavio::fuzz::CheckMessage(outcome.message);
    }
    return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pavio;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Outcome whole = Read(text, std::size_t{8} << 20);
    const Outcome rounds = Read(text, 1 + size % 61);
    fuzz::Check(whole.message == rounds.message, "rounds of another size give another message");
    fuzz::Check(whole.model.has_value() == rounds.model.has_value(), "rounds of another size give another result");
    if (whole.model)
        fuzz::Check(whole.model->version == rounds.model->version && whole.model->points == rounds.model->points &&
                        whole.model->triangles == rounds.model->triangles,
                    "rounds of another size give another model");

    static fuzz::Scratch scratch;
    scratch.Clear();
    scratch.Write("in.wrl", data, size);
    ModelStore store;
    fuzz::FuzzUserInterface ui;
    CPavio11Doc doc(store, ui);
    fuzz::LoadPreviousModel(store);
    const bool imported = fuzz::Import(doc, ui, fuzz::Format::Vrml, scratch.File("in.wrl"));
    fuzz::Check(imported == whole.model.has_value(), "the import and the reader disagree");
    if (imported) fuzz::ExportAndCompare(doc, ui, fuzz::Format::Vrml, scratch.File("out.wrl"));
    return 0;
}
