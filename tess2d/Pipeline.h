// The 2D tessellation from points to triangles: the optional near-point
// filter, the exchange files in the working directory and the triangulation,
// timed as the final report shows it. It changes nothing but those files:
// the command that calls it commits the result to the model store.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "model/CommandError.h"
#include "model/DialogData.h"
#include "model/ModelStore.h"
#include "model/UserInterface.h"

namespace pavio::tess2d {

// The exchange files, in the working directory: the node file written, the
// vertex and element files that record the triangulation.
inline constexpr const char* kNodeFile = "tri.node";
inline constexpr const char* kVertexFile = "tri.1.node";
inline constexpr const char* kElementFile = "tri.1.ele";

// What the final report shows of a run, the times in seconds as 32-bit floats.
struct Tess2DFigures {
    std::int32_t points = 0;      // tessPointCount: the points given
    std::int32_t eliminated = 0;  // eliminatedCount: removed by the filter
    std::int64_t elements = 0;    // triangles written to the element file
    float filterTime = 0.0f;
    float preparationTime = 0.0f;    // the working list and "tri.node"
    float triangulationTime = 0.0f;  // the triangulator and its two output files
    float readingTime = 0.0f;        // the model's triangles
};

struct Tess2DResult {
    // Counterclockwise; they index `filteredPoints` when it is set, else the points given.
    std::vector<ModelTriangle> triangles;
    // The points the filter kept, in order, when it ran and kept at least one.
    std::optional<std::vector<ModelPoint>> filteredPoints;
    Tess2DFigures figures;
};

// A run that failed; what() is the message the person sees.
class Tess2DError : public CommandError {
public:
    using CommandError::CommandError;
};

// The most the 2D tessellation of `points` points holds at once: the
// triangulator's vertices and triangles (two a point), the triangle list it
// hands over, the points themselves and the writers' buffers. Measured with
// bench/scale_bench (peak resident memory of pavio-batch --import-points F
// --tess2d): 158 to 172 bytes a point from 1 to 10 million points, random or
// terrain; a fifth more for what the measure leaves out (other libraries'
// allocators, a filter's copy of the points).
inline constexpr std::uint64_t kTess2DBytesPerPoint = 200;
inline constexpr std::uint64_t kTess2DFixedBytes = 64ull << 20;
std::uint64_t Tess2DMemoryNeeded(std::size_t points);

// Refuses (Tess2DError) the tessellation of `points` points when it needs
// more memory than is `available` (where that can be told): before anything
// is written or asked.
void CheckTess2DMemory(std::size_t points, std::optional<std::uint64_t> available);

// Triangulates `points` projected on XY. The filter runs when the options
// say so, with `tolerance`; "tri.node", "tri.1.node" and "tri.1.ele" are
// written in `workingDirectory`; `dialogs` gives the filter's waiting dialog
// and the one shown while the triangulator runs. Throws Tess2DError; a run
// that fails removes the exchange files it wrote.
Tess2DResult RunTessellation2D(std::span<const ModelPoint> points, const Tess2DOptions& options, double tolerance,
                               const std::filesystem::path& workingDirectory, WaitDialogSource& dialogs);

// The report of a run on the file `name` in the directory `path`.
Report2D ReportOf(const Tess2DFigures& figures, std::string name, std::string path);

}  // namespace pavio::tess2d
