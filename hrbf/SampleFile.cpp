#include "hrbf/SampleFile.h"

#include <vector>

#include "hrbf/HrbfError.h"
#include "textio/PointList.h"

namespace pavio::hrbf {

void WriteSampleFile(const std::string& path, std::span<const float> xs, std::span<const float> ys,
                     std::span<const float> heights, const InsideSamples& inside, ProgressSink* progress,
                     std::int64_t& position) {
    textio::AtomicTextWriter out(path);
    if (!out.Open()) throw HrbfError(HrbfError::Kind::SampleFileNotOpened, kSampleFileNotOpenedMessage);
    const std::size_t nx = xs.size();
    std::vector<std::size_t> cells;  // grid index of every sample inside the hull, in sample order
    cells.reserve(static_cast<std::size_t>(inside.count));
    for (std::size_t j = 0; j < ys.size(); ++j)
        for (std::size_t r = inside.rowStart[j]; r < inside.rowStart[j + 1]; r += 2)
            for (auto i = static_cast<std::size_t>(inside.runs[r]); i < static_cast<std::size_t>(inside.runs[r + 1]); ++i)
                cells.push_back(j * nx + i);
    // The bar moves once per sample of the grid, inside the hull or not, in grid order.
    std::size_t told = 0;
    auto tell = [&](std::size_t upTo) {
        if (progress)
            for (; told < upTo; ++told) progress->SetPos(++position);
    };
    out.PutInt(inside.count);
    out.Put('\n');
    textio::WriteLines(
        out, cells.size(), textio::kMaxPointLine,
        [&](std::size_t k, char* p) {
            const std::size_t c = cells[k];
            return textio::FormatPointLine(ModelPoint{xs[c % nx], ys[c / nx], heights[c], 0}, p);
        },
        [&](std::size_t k) { tell(cells[k] + 1); });
    tell(nx * ys.size());
    if (!out.Commit()) throw HrbfError(HrbfError::Kind::SampleFileNotOpened, kSampleFileNotOpenedMessage);
}

}  // namespace pavio::hrbf
