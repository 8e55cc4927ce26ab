// Fuzz target: the OFF reader on any bytes, read in small rounds and in one,
// which must agree on the mesh or on the refusal; a refusal is one Italian
// message naming the file; a mesh is finite points and triangles over them.
// The bytes then go through the document's import over a model already
// loaded, and every export that takes what it read must import back as the
// same model.
// Seeds: tests/data/formats/off/*.off
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "formats/OffFile.h"
#include "fuzz/FuzzSupport.h"
#include "model/ProgressDialogs.h"

namespace {

using namespace pavio;

// The mesh, or the message it was refused with.
struct Outcome {
    ExchangeMesh mesh;
    std::string refusal;
};

Outcome Read(std::string_view text, const std::string& name, std::size_t roundBytes) {
    fuzz::FuzzUserInterface ui;
    Outcome outcome;
    {
        auto dialog = ui.OpenWaitDialog(WaitDialogKind::ModelLoad);
        BarProgress rounds(*dialog, wait::kModelPointsBar);
        try {
            outcome.mesh = ReadOff(text, name, &rounds, roundBytes);
        } catch (const textio::TextFileError& e) {
            outcome.refusal = e.what();
        }
    }
    ui.CheckIdle();
    return outcome;
}

// The same points, bit for bit.
bool SamePoints(const std::vector<ModelPoint>& a, const std::vector<ModelPoint>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(ModelPoint)) == 0);
}

bool SameMesh(const ExchangeMesh& a, const ExchangeMesh& b) {
    return SamePoints(a.points, b.points) && a.triangles == b.triangles;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using fuzz::Check;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Outcome whole = Read(text, "in.off", textio::kRoundBytes);
    const Outcome rounds = Read(text, "in.off", 64);
    Check(whole.refusal == rounds.refusal,
          "a refusal that depends on the rounds: " + whole.refusal + " / " + rounds.refusal);
    if (!whole.refusal.empty()) {
        fuzz::CheckMessage(whole.refusal);
        Check(whole.refusal.rfind("Errore!! Il file in.off non è valido", 0) == 0,
              "a refusal that does not name the file: " + whole.refusal);
    } else {
        Check(SameMesh(whole.mesh, rounds.mesh), "a mesh that depends on the rounds");
        ModelStore store;
        store.points = whole.mesh.points;
        store.triangles = whole.mesh.triangles;
        fuzz::CheckStore(store);
    }
    // Then through the document, over a model on screen, and out in every format that takes it.
    fuzz::ImportExchangeAndExport(data, size, "off");
    return 0;
}
