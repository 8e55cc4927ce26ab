// The 3D tessellation from points to boundary faces: the optional 3D
// near-point filter, the dataset file, the tetrahedralizer started as a child
// process and waited for through the handshake file, and the faces that bound
// the tetrahedra it wrote, timed as the final report shows it. It changes
// nothing but the exchange files in the working directory: the command that
// calls it commits the result to the model store.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "model/CommandError.h"
#include "model/DialogData.h"
#include "model/ModelStore.h"
#include "model/UserInterface.h"
#include "model/WorkingDirectory.h"
#include "tess3d/Handshake.h"

namespace pavio::tess3d {

inline constexpr const char* kDatasetFile = "dataset.tmp";

// A run that failed; what() is the message the person sees.
class Tess3DError : public CommandError {
public:
    using CommandError::CommandError;
};

// How a run goes, as the options dialogs and the document set it.
struct Tess3DSettings {
    Tess3DOptions options;
    std::optional<std::int32_t> gridSize;  // "-u" with it, when the grid scale was asked for
    double tolerance = 0.5;                // the filter's
    // The point file the points were loaded from, handed over as the dataset
    // itself when the filter does not run; when its identity is given, a file
    // that changed before the tetrahedralizer's code came ends the run.
    std::optional<std::string> pointFile;
    std::optional<FileIdentity> pointFileIdentity;
    std::string program = kTetrahedralizerProgram;  // found beside Pavio, then on the PATH, unless a path
    // The working directory's lock, which the tetrahedralizer holds too as long as it runs (-1: none).
    int lockDescriptor = -1;
};

// What the final report shows of a run, the times in seconds as 32-bit floats.
struct Tess3DFigures {
    std::int32_t points = 0;        // the points given
    std::int32_t datasetCount = 0;  // the dataset's first number: the points triangulated
    std::int32_t tetrahedra = 0;
    std::int64_t sharedEntries = 0;  // two per face two tetrahedra have in common
    std::int32_t boundaryTriangles = 0;
    float filterTime = 0.0f;
    float formatTime = 0.0f;  // from before the dataset to the faces written
    float tessTime = 0.0f;    // from before the dataset to the tetrahedra's count
};

struct Tess3DResult {
    // The faces shared by no other, in face-list order; they index
    // `filteredPoints` when it is set, else the points given.
    std::vector<ModelTriangle> triangles;
    // The points the filter kept, in order, when it removed at least one.
    std::optional<std::vector<ModelPoint>> filteredPoints;
    Tess3DFigures figures;
};

// The handshake file of `workingDirectory` set to "not done yet", as every
// run begins, even one cancelled afterwards. Throws Tess3DError.
void ResetHandshake(const std::filesystem::path& workingDirectory);

// Tetrahedralizes `points` with the tetrahedralizer of `settings` and keeps
// the faces that bound the tetrahedra; the exchange files are named in
// `workingDirectory`; `dialogs` gives the filter's waiting dialog, the one
// shown while the tetrahedralizer runs and the boundary faces' one. Throws
// Tess3DError, its running out of memory and the tetrahedralizer's failing to
// start or to give a code included.
Tess3DResult RunTessellation3D(std::span<const ModelPoint> points, const Tess3DSettings& settings,
                               const std::filesystem::path& workingDirectory, WaitDialogSource& dialogs);

// The report of a run on the file `name` in the directory `path`.
Report3D ReportOf(const Tess3DFigures& figures, std::string name, std::string path);

// ---- the stages ----

// The arguments after the program's name: "-u" and the grid size when one is
// given, "-c", "-t" as the options say, then the dataset and "result.ttr".
std::vector<std::string> TetrahedralizerArguments(const Tess3DOptions& options, std::optional<std::int32_t> gridSize,
                                                  const std::string& dataset);

// "ERRORE!!! " and the text of the result-code table for a code not greater than 0.
std::string TetrahedralizerErrorMessage(int code);

struct Filter3DResult {
    std::int32_t kept = 0;
    // The kept points, in order, when the filter removed at least one.
    std::optional<std::vector<ModelPoint>> filteredPoints;
};

// The 3D near-point filter with its waiting dialog: the greedy thinning of
// the 2D filter, in x, y and z.
Filter3DResult FilterNearPoints3D(std::span<const ModelPoint> points, double tolerance, WaitDialogSource& dialogs);

// The most the 3D tessellation of `points` points holds at once, this
// process and the tetrahedralizer together: at its peak, the tetrahedra read
// back (about six and a half a point) and their boundary faces. Measured with
// bench/scale_bench (peak resident memory of pavio-batch --import-points F
// --tess3d): 724 to 794 bytes a point from 1 to 10 million points, random or
// terrain; a fifth more for what the measure leaves out.
inline constexpr std::uint64_t kTess3DBytesPerPoint = 950;
inline constexpr std::uint64_t kTess3DFixedBytes = 64ull << 20;
std::uint64_t Tess3DMemoryNeeded(std::size_t points);

// Refuses (Tess3DError) the tessellation of `points` points when it needs
// more memory than is `available` (where that can be told): before anything
// is written or asked.
void CheckTess3DMemory(std::size_t points, std::optional<std::uint64_t> available);

// The points as a point file whose every coordinate reads back to its very
// float ("%f" where six decimals do), in place of whatever stood at `path` (a link
// is replaced, not followed). Throws Tess3DError saying whether the file
// could not be made or not be written whole.
void WriteDatasetFile(const std::string& path, std::span<const ModelPoint> points);

// Removes what a tetrahedralizer that did not finish may have left in
// `workingDirectory`: "result.ttr" (a link there too) and its files that
// were never renamed into place.
void RemoveTetrahedralizerLeftovers(const std::filesystem::path& workingDirectory);

struct BoundaryResult {
    std::vector<ModelTriangle> triangles;  // the faces shared by no other, in face-list order
    std::int32_t datasetCount = 0;         // the dataset's first number
    std::int32_t tetrahedra = 0;
    std::int64_t sharedEntries = 0;    // two per face two tetrahedra have in common
    float tessellationSeconds = 0.0f;  // from `startClock` to the tetrahedra's count
    float formattingSeconds = 0.0f;    // from `startClock` to the faces written
};

// Reads the dataset's count and the tetrahedra of `resultPath`, every index
// below both the dataset's count and `activePoints`, with the boundary faces'
// waiting dialog, and pairs off their shared faces. Throws Tess3DError.
BoundaryResult ExtractBoundaryFaces(const std::string& datasetPath, const std::string& resultPath,
                                    std::int32_t activePoints, std::int64_t startClock, WaitDialogSource& dialogs);

}  // namespace pavio::tess3d
