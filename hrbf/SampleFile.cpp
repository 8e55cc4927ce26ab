/*
 * Writes the grid samples inside the hull as text, a count and then a line per point, and reads
 * such a file back. The writer flattens the inside runs into a list of grid indices, formats the
 * lines from it while reporting progress over the whole grid, and commits last. The reader passes
 * format errors on as TextFileError, but a file that shrank under it is reported as that instead.
 */
#include "hrbf/SampleFile.h"

#include <vector>

#include "hrbf/HrbfError.h"
#include "textio/InputFile.h"
#include "textio/PointList.h"

namespace pavio::hrbf {

void WriteSampleFile(const std::string& path, std::span<const float> xs, std::span<const float> ys,
                     std::span<const float> heights, const InsideSamples& inside, parallel::Progress* progress,
                     std::int64_t& position) {
    textio::AtomicTextWriter out(path, textio::WriteTarget::ScratchFile);
    // The product's text, then the file and the system's reason.
    if (!out.Open())
        throw HrbfError(HrbfError::Kind::SampleFileNotOpened,
                        std::string(kSampleFileNotOpenedMessage) + "\n" + path + ": " + out.failure());
    const std::size_t nx = xs.size();
    std::vector<std::size_t> cells;  // grid index of every sample inside the hull, in sample order
    cells.reserve(static_cast<std::size_t>(inside.count));
    // Each pair in runs is a first column and the column past the last; rowStart[j] and rowStart[j
    // + 1] bound row j's pairs, so rowStart needs one entry more than ys. With nx 10, the pair 3,
    // 5 in row 2 gives cells 23 and 24.
    for (std::size_t j = 0; j < ys.size(); ++j)
        for (std::size_t r = inside.rowStart[j]; r < inside.rowStart[j + 1]; r += 2)
            for (auto i = static_cast<std::size_t>(inside.runs[r]); i < static_cast<std::size_t>(inside.runs[r + 1]);
                 ++i)
                cells.push_back(j * nx + i);
    // One position per sample of the grid, inside the hull or not, in grid order.
    std::size_t told = 0;
    auto tell = [&](std::size_t upTo) {
        if (progress)
            for (; told < upTo; ++told) progress->AdvanceTo(++position);
    };
    out.PutInt(inside.count);
    out.Put('\n');
    textio::WriteLines(
        out, cells.size(), textio::kMaxPointLine,
        [&](std::size_t k, char* p) {
            const std::size_t c = cells[k];
            return textio::FormatPointLine(ModelPoint{xs[c % nx], ys[c / nx], heights[c]}, p);
        },
        [&](std::size_t k) { tell(cells[k] + 1); });
    // Covers the cells after the last inside sample, or the whole grid when none is inside.
    tell(nx * ys.size());
    // Opened but not written whole (a full disk): said as such.
    if (!out.Commit())
        throw HrbfError(HrbfError::Kind::SampleFileNotOpened, "Errore!! Il file dei punti campionati\n" + path +
                                                                  "\nnon è stato scritto per intero: " + out.failure());
}

std::vector<ModelPoint> ReadSampleFile(const std::string& path) {
    textio::InputFile file;
    if (!file.Open(path))
        throw HrbfError(HrbfError::Kind::SampleFileMissing,
                        std::string(kSampleFileMissingMessage) + "\n" + path + ": " + file.reason());
    std::vector<ModelPoint> samples;
    try {
        textio::NumberScanner in(file.text(), kSampleFileName);
        samples = textio::ReadCountedPoints<ModelPoint>(in);
    } catch (const textio::TextFileError&) {
        // A file cut short during the read can look malformed, so the parse error is dropped here
        // and the check below names the cause.
        if (file.intact()) throw;
    }
    if (!file.intact()) throw textio::TextFileError(textio::ShrankWhileReadMessage(kSampleFileName));
    return samples;
}

}  // namespace pavio::hrbf
