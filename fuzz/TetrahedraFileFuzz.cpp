// Fuzz target: "result.ttr" as the 3D command reads it back after the
// tetrahedralizer: the dataset's count from "dataset.tmp", the tetrahedra,
// every index below that count and the model's, and their boundary faces,
// held against the described pairing of faces (first match first) for small
// files; or one message in Italian that names the file. The counts come from
// a hash of the input, so the same text meets datasets of several sizes.
// Seeds: tests/data/tess3d/*.ttr
#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "model/Clock.h"
#include "tess3d/Pipeline.h"
#include "tess3d/TetrahedraFile.h"
#include "textio/TextFileError.h"

namespace {

using namespace pavio;

// The loop as described: faces in order, each not yet shared against every
// later one not yet shared, the first on the same three points taken.
tess3d::BoundaryFaces LiteralPairing(const std::vector<tess3d::Tetrahedron>& tetrahedra) {
    std::vector<ModelTriangle> faces;
    for (const tess3d::Tetrahedron& t : tetrahedra)
        for (int k = 0; k < 4; ++k) faces.push_back(tess3d::FaceOf(t, k));
    std::vector<char> shared(faces.size(), 0);
    tess3d::BoundaryFaces result;
    for (std::size_t i = 0; i + 1 < faces.size(); ++i) {
        if (shared[i]) continue;
        for (std::size_t j = i + 1; j < faces.size(); ++j)
            if (!shared[j] && tess3d::SameVertexSet(faces[i], faces[j])) {
                shared[i] = shared[j] = 1;
                result.sharedEntries += 2;
                break;
            }
    }
    for (std::size_t i = 0; i < faces.size(); ++i)
        if (!shared[i]) result.triangles.push_back(faces[i]);
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::Scratch scratch;
    scratch.Clear();
    scratch.Write(tess3d::kTetrahedraFile, data, size);
    std::uint32_t hash = 2166136261u;
    for (std::size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
    static constexpr std::int32_t kCounts[] = {0, 1, 4, 5, 6, 9, 100, 70000, INT32_MAX};
    const std::int32_t datasetCount = kCounts[hash % std::size(kCounts)];
    const std::int32_t activePoints = (hash >> 8) % 4 == 0 ? kCounts[(hash >> 12) % std::size(kCounts)] : datasetCount;
    const std::string dataset = std::to_string(datasetCount) + "\n";
    scratch.Write(tess3d::kDatasetFile, reinterpret_cast<const std::uint8_t*>(dataset.data()), dataset.size());
    const std::int32_t limit = std::max(0, std::min(datasetCount, activePoints));

    // The reader alone, on the limit the command gives it.
    std::vector<tess3d::Tetrahedron> read;
    std::string readFault;
    try {
        const auto tetrahedra = tess3d::ReadTetrahedraFile(scratch.File(tess3d::kTetrahedraFile), limit, nullptr);
        fuzz::Check(tetrahedra.has_value(), "a tetrahedra file in a private directory that cannot be read");
        read = *tetrahedra;
    } catch (const textio::TextFileError& error) {
        readFault = error.what();
        fuzz::CheckMessage(readFault);
        fuzz::Check(readFault.find(tess3d::kTetrahedraFile) != std::string::npos, "a fault that names no file");
    }
    for (const tess3d::Tetrahedron& t : read)
        for (std::int32_t v : t) fuzz::Check(v >= 0 && v < limit, "an index outside the dataset");

    // As the command reads it, with its waiting dialog.
    fuzz::FuzzUserInterface ui;
    try {
        const tess3d::BoundaryResult result =
            tess3d::ExtractBoundaryFaces(scratch.File(tess3d::kDatasetFile), scratch.File(tess3d::kTetrahedraFile),
                                         activePoints, ClockMilliseconds(), ui);
        ui.CheckIdle();
        fuzz::Check(readFault.empty(), "the command read a file the reader refuses: " + readFault);
        fuzz::Check(result.datasetCount == datasetCount, "another dataset count");
        fuzz::Check(result.tetrahedra == static_cast<std::int32_t>(read.size()), "another tetrahedra count");
        fuzz::Check(static_cast<std::int64_t>(result.triangles.size()) + result.sharedEntries ==
                        4 * static_cast<std::int64_t>(read.size()),
                    "faces lost or made up");
        for (const ModelTriangle& t : result.triangles)
            for (std::int32_t v : {t.vertexA, t.vertexB, t.vertexC})
                fuzz::Check(v >= 0 && v < limit, "a boundary face outside the points");
        if (read.size() <= 400) {
            const tess3d::BoundaryFaces literal = LiteralPairing(read);
            fuzz::Check(result.triangles == literal.triangles && result.sharedEntries == literal.sharedEntries,
                        "other boundary faces than the described pairing");
        }
    } catch (const tess3d::Tess3DError& error) {
        ui.CheckIdle();
        fuzz::CheckMessage(error.what());
        fuzz::Check(error.what() == readFault, "the command and the reader fault differently: \"" +
                                                   std::string(error.what()) + "\" / \"" + readFault + "\"");
    }
    return 0;
}
