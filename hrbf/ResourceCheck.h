// What an HRBF run is checked against before its fitting starts: a hull that
// has an inside, and room for what its samples will take (the sample file and
// the 2D tessellation's exchange files in the working directory, the memory
// of the samples' 2D tessellation) on the machine as it is now. A run that
// could not end well is refused before the person waits for its fitting.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "hrbf/ConvexHull.h"
#include "hrbf/HrbfParameters.h"

namespace pavio::hrbf {

inline constexpr std::string_view kFlatHullMessage =
    "Errore!! Il convex hull dei punti non ha area (nel piano XY i punti sono allineati o coincidono): nessun passo "
    "di campionamento fa cadere dentro di esso campioni da tessellare";

// What the samples' 2D tessellation holds at its peak per sample: the samples, the triangulator's
// vertices and triangles (two per sample), the triangle list it hands over and the model's
// triangles. Measured with /usr/bin/time (maximum resident set) on pavio-batch --hrbf over 1,000
// points in a 100 x 100 square at steps 0.1, 0.07 and 0.05 (0.98, 2.0 and 3.9 million samples):
// the peak grew by 159 and 167 bytes per sample between each pair; a fifth more for what the
// measure leaves out. bench/hrbf_bench measures it again.
inline constexpr std::uint64_t kTess2DBytesPerSample = 200;

// Refuses (HrbfError FlatHull) a hull whose width across its longest extent
// is within the rounding of its coordinates: points on a line or on one spot.
void CheckHullHasArea(const HullPolygon& hull);

// At most this much is what a run with `params` takes.
struct RunNeeds {
    std::int64_t samples = 0;         // inside the hull
    std::uint64_t sampleFile = 0;     // "temp1.pnt"
    std::uint64_t exchangeFiles = 0;  // "tri.node", "tri.1.node" and "tri.1.ele" together
    std::uint64_t largestFile = 0;    // the largest of those four
    std::string largestFileName;      // and its name
    std::uint64_t memory = 0;         // the sampling's peak or the 2D tessellation's, the larger
};

// The samples are bounded by the hull's area over step^2 plus its perimeter
// over step plus one (at most the whole grid); each file by its longest line
// for the coordinates of the grid and for the heights the layers can reach.
RunNeeds EstimateRun(const HullPolygon& hull, const HrbfBounds& bounds, const HrbfParameters& params);

// What the machine has left, where it can be told.
struct MachineRoom {
    std::optional<std::uint64_t> disk;           // for an unprivileged writer in the working directory
    std::uint64_t replacedSampleFile = 0;        // the "temp1.pnt" there now, which the new one replaces
    std::optional<std::uint64_t> fileSizeLimit;  // of this process
    std::optional<std::uint64_t> memory;         // available, less where a limit of this process leaves less
};

MachineRoom RoomOf(const std::filesystem::path& workingDirectory);

// The memory this process can still take: what the system has available
// (MemAvailable), less where a limit of this process (its address space, its
// data) leaves less; nothing where neither can be told. The 2D and 3D
// tessellations ask it too.
std::optional<std::uint64_t> AvailableMemory();

// The shortfall's words, "servono 2,4 GB di memoria, ne restano 1,1 GB",
// when `needed` is more than `available`; nothing when it fits or the
// memory left cannot be told.
std::optional<std::string> MemoryShortfall(std::uint64_t needed, std::optional<std::uint64_t> available);

// Refuses (HrbfError NotEnoughRoom) a run that needs more than there is,
// naming the samples and each shortfall.
void CheckRoom(const RunNeeds& needs, const MachineRoom& room);

// The hull and the room, in the order above: the pipeline's one call before the fitting.
void CheckBeforeFitting(const HullPolygon& hull, const HrbfBounds& bounds, const HrbfParameters& params,
                        const std::filesystem::path& workingDirectory);

// A count with the thousands grouped by points ("1.234.567") and a size in
// B, kB, MB or GB (powers of 1000, a decimal comma), rounded up or down.
std::string GroupedCount(std::int64_t count);
std::string ShownBytes(std::uint64_t bytes, bool roundUp);

}  // namespace pavio::hrbf
