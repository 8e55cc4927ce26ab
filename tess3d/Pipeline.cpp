#include "tess3d/Pipeline.h"

#include <filesystem>
#include <new>

#include "model/Clock.h"
#include "model/ProgressDialogs.h"
#include "tess2d/NearPointFilter.h"
#include "tess3d/BoundaryFaces.h"
#include "tess3d/TetrahedraFile.h"
#include "textio/InputFile.h"
#include "textio/PointList.h"

namespace pavio::tess3d {

std::vector<std::string> TetrahedralizerArguments(const Tess3DOptions& options, std::optional<std::int32_t> gridSize,
                                                  const std::string& dataset) {
    std::vector<std::string> arguments;
    if (gridSize) {
        arguments.push_back("-u");
        arguments.push_back(std::to_string(*gridSize));
    }
    if (options.delaunayCheck) arguments.push_back("-c");
    if (options.tetraCheck) arguments.push_back("-t");
    arguments.push_back(dataset);
    arguments.push_back(kTetrahedraFile);
    return arguments;
}

std::string TetrahedralizerErrorMessage(int code) {
    static constexpr const char* kTexts[] = {
        "Calcolo centro della sfera fallito",                               // -100
        "Tetraedro non di Delaunay",                                        // -101
        "Memoria insufficiente",                                            // -102
        "Faccia con vertici collineari",                                    // -103
        "Cinque punti cocircolari",                                         // -104
        "Impossibile calcolare il primo tetraedro perchè dataset planare",  // -105
        "Creazione di tetraedri ciclica",                                   // -106
        "Impossibilità ad aprire il file di punti",                         // -107
    };
    std::string message = "ERRORE!!! ";
    if (code <= -100 && code >= -107) message += kTexts[-100 - code];
    return message;
}

Filter3DResult FilterNearPoints3D(std::span<const ModelPoint> points, double tolerance, WaitDialogSource& dialogs) {
    std::vector<std::uint8_t> removed;
    {
        FilterWait wait(dialogs);
        removed = tess2d::NearPointRemovedMask(points, tolerance, &wait.progress());
    }
    Filter3DResult result;
    for (std::uint8_t r : removed) result.kept += !r;
    if (result.kept == static_cast<std::int32_t>(points.size())) return result;
    std::vector<ModelPoint> filtered(static_cast<std::size_t>(result.kept));
    std::size_t next = 0;
    for (std::size_t k = 0; k < points.size(); ++k)
        if (!removed[k]) filtered[next++] = {points[k].x, points[k].y, points[k].z};
    result.filteredPoints = std::move(filtered);
    return result;
}

bool WriteDatasetFile(const std::string& path, std::span<const ModelPoint> points, std::string* failure) {
    textio::AtomicTextWriter out(path);
    if (out.Open()) {
        textio::WriteExactPointList(out, points);
        if (out.Commit()) return true;
    }
    if (failure) *failure = out.failure();
    return false;
}

namespace {

// The dataset's first number, as "%d" reads it.
std::int32_t DatasetCount(const std::string& path) {
    textio::InputFile file;
    if (!file.Open(path)) throw Tess3DError("ERRORE!!! File di punti inesistente.\n" + path + ": " + file.reason());
    try {
        textio::NumberScanner in(file.text(), std::filesystem::path(path).filename().string());
        const std::int32_t count = in.Int("il numero dei punti");
        if (file.intact()) return count;
    } catch (const textio::TextFileError& error) {
        if (file.intact()) throw Tess3DError(error.what());
    }
    throw Tess3DError(textio::ShrankWhileReadMessage(path));
}

}  // namespace

BoundaryResult ExtractBoundaryFaces(const std::string& datasetPath, const std::string& resultPath,
                                    std::int32_t activePoints, std::int64_t startClock, WaitDialogSource& dialogs) {
    BoundaryResult result;
    result.datasetCount = DatasetCount(datasetPath);
    textio::InputFile file;
    if (!file.Open(resultPath))
        throw Tess3DError("ERRORE!!! File di tetraedri inesistente.\n" + resultPath + ": " + file.reason());
    const std::string name = std::filesystem::path(resultPath).filename().string();
    try {
        // An index must name a point of the dataset and of the model: a point
        // file changed on disk since its import must not reach beyond either.
        const std::int32_t limit = std::max(0, std::min(result.datasetCount, activePoints));
        textio::NumberScanner counter(file.text(), name);
        const std::int32_t count = counter.Int("il numero dei tetraedri");
        result.tessellationSeconds = SecondsSince(startClock);
        FormatWait wait(dialogs, std::max(0, count));
        const std::vector<Tetrahedron> tetrahedra = ParseTetrahedra(file.text(), name, limit, &wait.reading());
        result.tetrahedra = static_cast<std::int32_t>(tetrahedra.size());
        BoundaryFaces faces = FindBoundaryFaces(tetrahedra, &wait.pairing(), &wait.writing());
        result.triangles = std::move(faces.triangles);
        result.sharedEntries = faces.sharedEntries;
    } catch (const textio::TextFileError& error) {
        if (file.intact()) throw Tess3DError(error.what());
    } catch (const std::bad_alloc&) {
        throw Tess3DError("Errore!! Memoria insufficiente per le facce dei tetraedri");
    } catch (const std::length_error&) {
        throw Tess3DError("Errore!! Memoria insufficiente per le facce dei tetraedri");
    }
    if (!file.intact()) throw Tess3DError(textio::ShrankWhileReadMessage(name));
    result.formattingSeconds = SecondsSince(startClock);
    return result;
}

namespace {

constexpr const char* kNoRoomForData = "ERRORE!!\nNon posso allocare lo spazio per i dati";

// The tetrahedralizer started on `dataset`, with the message dialog kept
// painted while its result code is waited for.
int RunTetrahedralizer(const Tess3DSettings& settings, const std::string& dataset,
                       const std::filesystem::path& workingDirectory, WaitDialogSource& dialogs) {
    MessageWait message(dialogs, "Tessellation in progress");
    ChildProcess child = StartTetrahedralizer(TetrahedralizerArguments(settings.options, settings.gridSize, dataset),
                                              workingDirectory.string(), settings.program);
    return WaitForResultCode(child, (workingDirectory / kHandshakeFile).string(), [&] { message.Refresh(); });
}

Tess3DResult Run(std::span<const ModelPoint> points, const Tess3DSettings& settings,
                 const std::filesystem::path& workingDirectory, WaitDialogSource& dialogs) {
    auto path = [&](const std::string& name) { return (workingDirectory / name).string(); };
    Tess3DResult result;
    Tess3DFigures& figures = result.figures;
    figures.points = static_cast<std::int32_t>(points.size());

    // The filter's copy becomes the store's only with the triangles that index it.
    std::string dataset = kDatasetFile;
    std::int64_t startClock = ClockMilliseconds();
    if (settings.options.filter) {
        Filter3DResult filter = FilterNearPoints3D(points, settings.tolerance, dialogs);
        if (filter.kept < 4) throw Tess3DError("ERRORE!! Il filtraggio ha ridotto i punti\nad un numero inferiore a 4");
        result.filteredPoints = std::move(filter.filteredPoints);
        figures.filterTime = SecondsSince(startClock);
        startClock = ClockMilliseconds();
    } else if (settings.pointFile) {
        dataset = *settings.pointFile;  // the point file itself is a dataset
    }
    const std::span<const ModelPoint> active =
        result.filteredPoints ? std::span<const ModelPoint>(*result.filteredPoints) : points;
    std::string failure;
    if (dataset == kDatasetFile && !WriteDatasetFile(path(dataset), active, &failure))
        throw Tess3DError("Errore!! Non posso aprire il file di punti\n" + path(dataset) + ": " + failure);

    const int code = RunTetrahedralizer(settings, dataset, workingDirectory, dialogs);
    if (code <= 0) throw Tess3DError(TetrahedralizerErrorMessage(code));

    const std::string datasetPath = std::filesystem::path(dataset).is_absolute() ? dataset : path(dataset);
    BoundaryResult boundary = ExtractBoundaryFaces(datasetPath, path(kTetrahedraFile),
                                                   static_cast<std::int32_t>(active.size()), startClock, dialogs);
    result.triangles = std::move(boundary.triangles);
    figures.datasetCount = boundary.datasetCount;
    figures.tetrahedra = boundary.tetrahedra;
    figures.sharedEntries = boundary.sharedEntries;
    figures.boundaryTriangles = static_cast<std::int32_t>(result.triangles.size());
    figures.formatTime = boundary.formattingSeconds;
    figures.tessTime = boundary.tessellationSeconds;
    return result;
}

}  // namespace

void ResetHandshake(const std::filesystem::path& workingDirectory) {
    const std::string path = (workingDirectory / kHandshakeFile).string();
    std::string failure;
    if (!WriteHandshake(path, kPendingCode, &failure))
        throw Tess3DError("File di interscambio non trovato!!!\n" + path + ": " + failure);
}

Tess3DResult RunTessellation3D(std::span<const ModelPoint> points, const Tess3DSettings& settings,
                               const std::filesystem::path& workingDirectory, WaitDialogSource& dialogs) {
    try {
        return Run(points, settings, workingDirectory, dialogs);
    } catch (const TetrahedralizerError& error) {
        throw Tess3DError(std::string("Errore!! ") + error.what());
    } catch (const std::bad_alloc&) {
        throw Tess3DError(kNoRoomForData);
    }
}

Report3D ReportOf(const Tess3DFigures& figures, std::string name, std::string path) {
    Report3D report;
    report.name = std::move(name);
    report.path = std::move(path);
    report.points = figures.points;
    report.eliminated = figures.datasetCount == figures.points ? 0 : figures.points - figures.datasetCount;
    report.triangulated = figures.datasetCount;
    report.tetrahedra = figures.tetrahedra;
    report.triangles = static_cast<std::int32_t>(4 * static_cast<std::int64_t>(figures.tetrahedra));
    report.innerTriangles = static_cast<std::int32_t>(figures.sharedEntries);
    report.boundaryTriangles = figures.boundaryTriangles;
    report.filterTime = figures.filterTime;
    report.formatTime = figures.formatTime;
    report.tessTime = figures.tessTime;
    return report;
}

}  // namespace pavio::tess3d
