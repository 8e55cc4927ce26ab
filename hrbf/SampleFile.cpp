#include "hrbf/SampleFile.h"

#include "hrbf/HrbfError.h"
#include "model/PointFile.h"
#include "model/TextIO.h"

namespace pavio::hrbf {

// The one place that formats the sample file, with the point files' own writer.
void WriteSampleFile(const std::string& path, std::span<const float> xs, std::span<const float> ys,
                     std::span<const float> heights, const InsideSamples& inside, ProgressSink* progress,
                     std::int64_t& position) {
    AtomicTextWriter out(path);
    if (!out.Open()) throw HrbfError(HrbfError::Kind::SampleFileNotOpened, kSampleFileNotOpenedMessage);
    out.PutInt(inside.count);
    out.Put('\n');
    const std::size_t nx = xs.size();
    for (std::size_t j = 0; j < ys.size(); ++j) {
        std::size_t i = 0;
        for (std::size_t r = inside.rowStart[j]; r < inside.rowStart[j + 1]; r += 2) {
            const auto begin = static_cast<std::size_t>(inside.runs[r]);
            const auto end = static_cast<std::size_t>(inside.runs[r + 1]);
            if (progress)
                for (; i < begin; ++i) progress->SetPos(++position);
            for (i = begin; i < end; ++i) {
                PutPointLine(out, ModelPoint{xs[i], ys[j], heights[j * nx + i], 0});
                out.Put('\n');
                if (progress) progress->SetPos(++position);
            }
        }
        if (progress)
            for (; i < nx; ++i) progress->SetPos(++position);
    }
    if (!out.Commit()) throw HrbfError(HrbfError::Kind::SampleFileNotOpened, kSampleFileNotOpenedMessage);
}

}  // namespace pavio::hrbf
