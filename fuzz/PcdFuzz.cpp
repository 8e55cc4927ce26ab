// Fuzz target: the PCD reader on any bytes, read in small rounds and in one,
// which must agree on the cloud or on the refusal; a refusal is one Italian
// message naming the file; a cloud is finite points. The bytes then go
// through the document's import over a model already loaded, and out in every
// format that takes what it read. The same bytes also go to the LZF decoder as
// a stream, which must stay within its room.
// Seeds: tests/data/formats/pcd/*.pcd
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "formats/Lzf.h"
#include "formats/PcdFile.h"
#include "fuzz/FuzzSupport.h"
#include "model/ProgressDialogs.h"

namespace {

using namespace pavio;

struct Outcome {
    ExchangeMesh cloud;
    std::string refusal;
};

// The same points, bit for bit.
bool SamePoints(const std::vector<ModelPoint>& a, const std::vector<ModelPoint>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(ModelPoint)) == 0);
}

Outcome Read(std::string_view content, std::size_t roundBytes) {
    fuzz::FuzzUserInterface ui;
    Outcome outcome;
    {
        auto dialog = ui.OpenWaitDialog(WaitDialogKind::PointsLoad);
        BarProgress points(*dialog, wait::kPointsBar);
        try {
            outcome.cloud = ReadPcd(content, "in.pcd", &points, roundBytes);
        } catch (const textio::TextFileError& e) {
            outcome.refusal = e.what();
        }
    }
    ui.CheckIdle();
    return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using fuzz::Check;
    const std::string_view content(reinterpret_cast<const char*>(data), size);
    const Outcome whole = Read(content, textio::kRoundBytes);
    const Outcome rounds = Read(content, 64);
    Check(whole.refusal == rounds.refusal,
          "a refusal that depends on the rounds: " + whole.refusal + " / " + rounds.refusal);
    if (!whole.refusal.empty()) {
        fuzz::CheckMessage(whole.refusal);
        Check(whole.refusal.rfind("Errore!! Il file in.pcd non è valido", 0) == 0,
              "a refusal that does not name the file: " + whole.refusal);
    } else {
        const auto& points = whole.cloud.points;
        Check(SamePoints(points, rounds.cloud.points) && whole.cloud.skippedPoints == rounds.cloud.skippedPoints,
              "a cloud that depends on the rounds");
        Check(whole.cloud.triangles.empty(), "a point cloud with triangles");
        ModelStore store;
        store.points = points;
        fuzz::CheckStore(store);
    }
    // Then through the document, over a model on screen, and out in every format that takes it.
    fuzz::ImportExchangeAndExport(data, size, "pcd");

    // A buffer of exactly its room, so that a write beyond it is caught.
    std::vector<char> out(4 * size + 16);
    const LzfResult result = LzfDecompress(content, out.data(), out.size());
    Check(result.written <= out.size() && result.at <= size, "an LZF result beyond its buffers");
    Check((result.fault == LzfFault::None) == (result.written == out.size() && result.at == size),
          "an LZF stream told whole that is not, or the other way");
    return 0;
}
