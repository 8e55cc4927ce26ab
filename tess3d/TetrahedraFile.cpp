#include "tess3d/TetrahedraFile.h"

#include <filesystem>
#include <functional>

#include "model/ParallelScan.h"
#include "model/TextIO.h"

namespace pavio::tess3d {

std::vector<Tetrahedron> ParseTetrahedra(std::string_view text, const std::string& fileName, std::int32_t pointCount,
                                         BoundaryProgress* progress) {
    NumberScanner in(text, fileName);
    const std::int32_t count = in.Int("il numero dei tetraedri");
    if (count < 0) in.Fail("un numero di tetraedri non negativo, trovato " + std::to_string(count));
    in.CheckRoom(count, 8, "il numero dei tetraedri");  // "0 0 0 0" and a separator
    std::vector<Tetrahedron> tetrahedra(static_cast<std::size_t>(count));
    std::int64_t reported = 0;
    auto reach = [&](std::int64_t upTo) {
        if (!progress) return;
        for (; reported < upTo; ++reported) progress->Reached(BoundaryStage::ReadTetrahedra, reported);
    };

    const std::size_t start = in.position();
    if (in.Remaining() >= kParallelScanMinBytes) {
        auto parse = [pointCount](const char* first, const char* last, std::int32_t& v) {
            return ParseIntToken(first, last, v) && v >= 0 && v < pointCount;
        };
        auto sink = [&tetrahedra](std::size_t t, std::int32_t v) { tetrahedra[t / 4][t % 4] = v; };
        auto done = [&](std::size_t tokens) { reach(static_cast<std::int64_t>(tokens / 4)); };
        auto end = ScanTokensParallel<std::int32_t>(text, start, std::size_t{4} * static_cast<std::size_t>(count),
                                                    parse, sink, done);
        if (end) return tetrahedra;
        in.SetPosition(start);  // read again one by one, to name the fault
    }
    const std::string range = pointCount > 0
                                  ? "un indice di punto compreso tra 0 e " + std::to_string(pointCount - 1)
                                  : std::string("nessun indice (il dataset non ha punti)");
    static const char* const kWhat[4] = {"il primo vertice di un tetraedro", "il secondo vertice di un tetraedro",
                                         "il terzo vertice di un tetraedro", "il quarto vertice di un tetraedro"};
    for (std::size_t t = 0; t < tetrahedra.size(); ++t) {
        for (std::size_t k = 0; k < 4; ++k) {
            const std::int32_t v = in.Int(kWhat[k]);
            if (v < 0 || v >= pointCount) in.Fail(range + ", trovato " + std::to_string(v));
            tetrahedra[t][k] = v;
        }
        reach(static_cast<std::int64_t>(t) + 1);
    }
    return tetrahedra;
}

std::optional<std::vector<Tetrahedron>> ReadTetrahedraFile(const std::string& path, std::int32_t pointCount,
                                                           BoundaryProgress* progress) {
    FileContent content;
    if (!content.Open(path)) return std::nullopt;
    return ParseTetrahedra(content.text(), std::filesystem::path(path).filename().string(), pointCount, progress);
}

}  // namespace pavio::tess3d
