// Fuzz target: the OFF reader on any bytes, read in small rounds and in one,
// which must agree on the mesh or on the refusal; a refusal is one Italian
// message naming the file; a mesh is finite points and triangles over them,
// and its OFF export reads back as the very same mesh.
// Seeds: tests/data/formats/off/*.off
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "formats/OffFile.h"
#include "fuzz/FuzzSupport.h"
#include "model/ProgressDialogs.h"
#include "textio/InputFile.h"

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
    static fuzz::Scratch scratch;
    scratch.Clear();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Outcome whole = Read(text, "in.off", textio::kRoundBytes);
    const Outcome rounds = Read(text, "in.off", 64);
    Check(whole.refusal == rounds.refusal,
          "a refusal that depends on the rounds: " + whole.refusal + " / " + rounds.refusal);
    if (!whole.refusal.empty()) {
        fuzz::CheckMessage(whole.refusal);
        Check(whole.refusal.rfind("Errore!! Il file in.off non è valido", 0) == 0,
              "a refusal that does not name the file: " + whole.refusal);
        return 0;
    }
    Check(SameMesh(whole.mesh, rounds.mesh), "a mesh that depends on the rounds");
    ModelStore store;
    store.points = whole.mesh.points;
    store.triangles = whole.mesh.triangles;
    fuzz::CheckStore(store);

    const std::string path = scratch.File("out.off");
    {
        fuzz::FuzzUserInterface ui;
        auto dialog = ui.OpenWaitDialog(WaitDialogKind::ModelLoad);
        BarProgress points(*dialog, wait::kModelPointsBar), triangles(*dialog, wait::kModelTrianglesBar);
        textio::AtomicTextWriter out(path);
        Check(out.Open(), "an export into a private directory that cannot be opened");
        WriteOff(out, whole.mesh.points, whole.mesh.triangles, {&points, &triangles});
        Check(out.Commit(), "an export into a private directory that failed");
    }
    textio::InputFile file;
    Check(file.Open(path), "an export that cannot be read");
    const Outcome back = Read(file.text(), "out.off", textio::kRoundBytes);
    Check(back.refusal.empty(), "an export that does not read back: " + back.refusal);
    Check(SameMesh(back.mesh, whole.mesh), "an export that reads back as another mesh");
    return 0;
}
