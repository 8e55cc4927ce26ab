#include "formats/PointFile.h"

#include "textio/PointList.h"

namespace pavio {

std::vector<ModelPoint> ReadPointFile(textio::NumberScanner& in, BoundsTracker& bounds, WaitDialog* dialog, int bar) {
    std::vector<ModelPoint> points;
    BarFeed feed(dialog, bar);
    const std::int32_t count =
        textio::ReadCount(in, "il numero dei punti", "un numero di punti non negativo", textio::kMinPointBytes);
    points.resize(static_cast<std::size_t>(count));
    if (dialog) dialog->SetRange(bar, count);
    textio::ReadRecords(in, std::span<ModelPoint>(points), textio::XyzCodec<ModelPoint>{}, feed);
    AddBoundsInOrder(points, bounds);
    return points;
}

void WritePointFile(textio::AtomicTextWriter& out, std::span<const ModelPoint> points, WaitDialog* dialog, int bar) {
    textio::WritePointList(out, points, [&](std::size_t i) {
        if (dialog) dialog->SetPos(bar, static_cast<std::int64_t>(i));
    });
}

}  // namespace pavio
