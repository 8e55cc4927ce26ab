#include "formats/PointFile.h"

#include "textio/PointList.h"

namespace pavio {

std::vector<ModelPoint> ReadPointFile(textio::NumberScanner& in, BoundsTracker& bounds, parallel::Progress* progress) {
    std::vector<ModelPoint> points = textio::ReadCountedPoints<ModelPoint>(in, progress);
    AddBoundsInOrder(points, bounds);
    return points;
}

void WritePointFile(textio::AtomicTextWriter& out, std::span<const ModelPoint> points, parallel::Progress* progress) {
    textio::WritePointList(out, points, progress);
}

}  // namespace pavio
