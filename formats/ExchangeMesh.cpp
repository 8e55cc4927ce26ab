/*
 * Gives mesh readers a common way to take in coordinates and to share corners. Text tokens pass
 * through ReadCoordinates, which moves the caller's pointer along and returns a fault for the
 * caller to report, while CheckItemCount reports through FailBinary itself. WeldCorners keys
 * points on the bits of their floats, looks them up in a hash table and writes the number found
 * into the triangle.
 */
#include "formats/ExchangeMesh.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "formats/StoredCoordinate.h"
#include "textio/BinaryData.h"
#include "textio/Numbers.h"

namespace pavio {

// Compared as a double, before any narrowing: 1e39 is finite here but would overflow a float, so
// it is refused.
bool IsFiniteCoordinate(double value) {
    return std::isfinite(value) && std::fabs(value) <= std::numeric_limits<float>::max();
}

std::string_view CoordinateName(int axis) {
    static constexpr std::string_view kNames[] = {"la coordinata x di un punto", "la coordinata y di un punto",
                                                  "la coordinata z di un punto"};
    return kNames[axis];
}

std::optional<textio::LineFault> ReadCoordinates(const char*& p, const char* lineEnd, const char* base,
                                                 ModelPoint& point, const Shift& shift) {
    float* fields[3] = {&point.x, &point.y, &point.z};
    for (int axis = 0; axis < 3; ++axis) {
        p = textio::SkipLineBlanks(p, lineEnd);
        if (p == lineEnd)
            return textio::LineFault{static_cast<std::size_t>(p - base),
                                     "atteso " + std::string(CoordinateName(axis)) + ", trovata la fine della riga"};
        const char* end = textio::TokenEnd(p, lineEnd);
        double value;
        // On a fault `p` still stands at the refused token, since it moves on only after success;
        // axes read earlier are already stored in `point`.
        if (!ParseCoordinateText(p, end, value) ||
            !StoreCoordinate(value, shift[static_cast<std::size_t>(axis)], *fields[axis]))
            return textio::LineFault{static_cast<std::size_t>(p - base),
                                     "atteso " + std::string(CoordinateName(axis)) + " (un numero finito), trovato \"" +
                                         textio::Shown(std::string_view(p, static_cast<std::size_t>(end - p))) + "\""};
        p = end;
    }
    return std::nullopt;
}

void CheckItemCount(const std::string& fileName, std::uint64_t count, std::string_view what) {
    if (count > kMaxItems)
        textio::FailBinary(
            fileName, std::string(what) + " (" + std::to_string(count) + ") è maggiore di quanto Pavio possa gestire");
}

namespace {

struct CornerKey {
    std::uint32_t x, y, z;
    bool operator==(const CornerKey&) const = default;
};

std::uint32_t Bits(float value) {
    if (value == 0.0f) return 0;  // -0 welds with 0
    return std::bit_cast<std::uint32_t>(value);
}

CornerKey KeyOf(const ModelPoint& p) { return {Bits(p.x), Bits(p.y), Bits(p.z)}; }

// The table index takes the low bits, so the last shift folds the high half down into them.
std::uint64_t HashOf(const CornerKey& k) {
    std::uint64_t h = (static_cast<std::uint64_t>(k.x) << 32 | k.y) * 0x9E3779B97F4A7C15ull;
    h ^= (h >> 29) + static_cast<std::uint64_t>(k.z) * 0xBF58476D1CE4E5B9ull;
    return h ^ (h >> 32);
}

}  // namespace

void WeldCorners(std::span<const ModelPoint> corners, ExchangeMesh& mesh) {
    // Open addressing over the numbers of the points made so far.
    constexpr std::uint32_t kEmpty = 0xffffffffu;
    // Stays a power of two, so that & (capacity - 1) can replace a modulo. 6000 corners call for
    // 3000 slots and start with 4096.
    std::size_t capacity = 1024;
    while (capacity < corners.size() / 2) capacity <<= 1;
    std::vector<std::uint32_t> table(capacity, kEmpty);
    // keys[n] belongs to mesh.points[n]; the two grow together.
    std::vector<CornerKey> keys;
    mesh.points.clear();
    // The corner count must be a multiple of three: a leftover corner would index past the last
    // triangle.
    mesh.triangles.assign(corners.size() / 3, ModelTriangle{});
    auto grow = [&] {
        capacity <<= 1;
        std::vector<std::uint32_t> bigger(capacity, kEmpty);
        for (std::uint32_t n = 0; n < keys.size(); ++n) {
            // The stored keys are all different, so the first free slot will do and no comparison
            // is needed.
            std::size_t at = HashOf(keys[n]) & (capacity - 1);
            while (bigger[at] != kEmpty) at = (at + 1) & (capacity - 1);
            bigger[at] = n;
        }
        table.swap(bigger);
    };
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const CornerKey key = KeyOf(corners[i]);
        std::size_t at = HashOf(key) & (capacity - 1);
        std::uint32_t number;
        for (;;) {
            const std::uint32_t slot = table[at];
            if (slot == kEmpty) {
                number = static_cast<std::uint32_t>(keys.size());
                table[at] = number;
                keys.push_back(key);
                mesh.points.push_back({corners[i].x, corners[i].y, corners[i].z});
                // Kept at most half full, the table always has an empty slot to end a probe; the
                // 513th point takes 1024 slots to 2048.
                if (keys.size() * 2 > capacity) grow();
                break;
            }
            if (keys[slot] == key) {
                number = slot;
                break;
            }
            at = (at + 1) & (capacity - 1);
        }
        // Corner 7 is vertexB of triangle 2.
        ModelTriangle& t = mesh.triangles[i / 3];
        (i % 3 == 0 ? t.vertexA : i % 3 == 1 ? t.vertexB : t.vertexC) = static_cast<std::int32_t>(number);
    }
}

}  // namespace pavio
