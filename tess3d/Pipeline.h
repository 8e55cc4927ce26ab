// The Tessellation 3D command's stages as functions over plain data: the 3D
// near-point filter, the dataset file, the tetrahedralizer's argument list
// and result codes, and the boundary faces read back from its result.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "model/CommandError.h"
#include "model/DialogData.h"
#include "model/ModelStore.h"
#include "model/UserInterface.h"

namespace pavio::tess3d {

inline constexpr const char* kDatasetFile = "dataset.tmp";

// A stage that failed; what() is the message the person sees.
class Tess3DError : public CommandError {
public:
    using CommandError::CommandError;
};

// The arguments after the program's name: "-u" and the grid size when one is
// given, "-c", "-t" as the options say, then the dataset and "result.ttr".
std::vector<std::string> TetrahedralizerArguments(const Tess3DOptions& options, std::optional<std::int32_t> gridSize,
                                                  const std::string& dataset);

// "ERRORE!!! " and the text of the result-code table for a code not greater than 0.
std::string TetrahedralizerErrorMessage(int code);
void ShowTetrahedralizerError(UserInterface& ui, int code);

struct Filter3DResult {
    std::int32_t kept = 0;
    // The kept points, in order, when the filter removed at least one.
    std::optional<std::vector<ModelPoint>> filteredPoints;
};

// The 3D near-point filter with its waiting dialog: the greedy thinning of
// the 2D filter, in x, y and z.
Filter3DResult FilterNearPoints3D(std::span<const ModelPoint> points, double tolerance, WaitDialogSource& dialogs);

// The points as a point file; false when it cannot be written, with
// `failure` (when given) telling why in Italian.
bool WriteDatasetFile(const std::string& path, std::span<const ModelPoint> points, std::string* failure = nullptr);

struct BoundaryResult {
    std::vector<ModelTriangle> triangles;  // the faces shared by no other, in face-list order
    std::int32_t datasetCount = 0;         // the dataset's first number
    std::int32_t tetrahedra = 0;
    std::int64_t sharedEntries = 0;    // two per face two tetrahedra have in common
    float tessellationSeconds = 0.0f;  // from `startClock` to the tetrahedra's count
    float formattingSeconds = 0.0f;    // from `startClock` to the faces written
};

// Reads the dataset's count and the tetrahedra of `resultPath`, every index
// below both the dataset's count and `activePoints`, with waiting dialog 142,
// and pairs off their shared faces. Throws Tess3DError.
BoundaryResult ExtractBoundaryFaces(const std::string& datasetPath, const std::string& resultPath,
                                    std::int32_t activePoints, std::int64_t startClock, WaitDialogSource& dialogs);

}  // namespace pavio::tess3d
