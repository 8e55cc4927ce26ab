/*
 * Reads and writes a count followed by one line per point. The loops over records and lines belong
 * to textio; what is supplied here is how one coordinate becomes a stored float and back, with the
 * shift taken off or added.
 */
#include "formats/PointFile.h"

#include "formats/StoredCoordinate.h"
#include "textio/FloatText.h"
#include "textio/PointList.h"

namespace pavio {
namespace {

// The point list's codec with each coordinate read as a double and stored
// less the shift; its messages are the plain codec's.
struct StoredPointCodec : textio::XyzCodec<ModelPoint> {
    Shift shift;

    bool Parse(std::size_t field, const char* first, const char* last, ModelPoint& p) const {
        // A double, because a float would round a large coordinate before the shift is taken off:
        // near 5000000 floats are 0.5 apart, so 5000000.25 would already have lost its decimals.
        double value;
        return ParseCoordinateText(first, last, value) && StoreCoordinate(value, shift[field], Field(field, p));
    }
};

}  // namespace

std::vector<ModelPoint> ReadPointFile(textio::NumberScanner& in, BoundsTracker& bounds, parallel::Progress* progress,
                                      const Shift& shift) {
    const std::int32_t count =
        textio::ReadCount(in, "il numero dei punti", "un numero di punti non negativo", textio::kMinPointBytes);
    std::vector<ModelPoint> points(static_cast<std::size_t>(count));
    if (progress) progress->Range(count);
    StoredPointCodec codec;
    codec.shift = shift;
    textio::ReadRecords(in, std::span<ModelPoint>(points), codec, progress);
    AddBoundsInOrder(points, bounds);
    return points;
}

void WritePointFile(textio::AtomicTextWriter& out, std::span<const ModelPoint> points, parallel::Progress* progress,
                    const Shift& shift) {
    // With nothing to add, the plain list writer is used, which formats the stored floats
    // themselves.
    if (IsZeroShift(shift)) {
        textio::WritePointList(out, points, progress);
        return;
    }
    out.PutInt(static_cast<std::int64_t>(points.size()));
    out.Put('\n');
    // The room for a line must cover its longest text; the last 3 are the two blanks and the line
    // feed.
    textio::WriteLines(
        out, points.size(), 3 * (textio::kMaxShiftedFloat + 7) + 3,
        [&](std::size_t i, char* p) {
            const ModelPoint& point = points[i];
            p = textio::FormatShiftedFixed6(point.x, shift[0], p);
            *p++ = ' ';
            p = textio::FormatShiftedFixed6(point.y, shift[1], p);
            *p++ = ' ';
            p = textio::FormatShiftedFixed6(point.z, shift[2], p);
            *p++ = '\n';
            return p;
        },
        progress);
}

}  // namespace pavio
