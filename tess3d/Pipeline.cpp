// The Tessellation 3D command: options, the 3D filter, the dataset, the
// tetrahedralizer started as a child process and waited for through the
// handshake file, the boundary faces of its tetrahedra, the commit and the report.
#include "tess3d/Pipeline.h"

#include <filesystem>
#include <new>

#include "model/CPavio11Doc.h"
#include "model/Clock.h"
#include "model/ProgressDialogs.h"
#include "tess2d/NearPointFilter.h"
#include "tess3d/BoundaryFaces.h"
#include "tess3d/Handshake.h"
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

void ShowTetrahedralizerError(UserInterface& ui, int code) { ui.ShowMessage(TetrahedralizerErrorMessage(code)); }

Filter3DResult FilterNearPoints3D(std::span<const ModelPoint> points, double tolerance, WaitDialogSource& dialogs) {
    FilterWait wait(dialogs);
    const std::vector<std::uint8_t> removed = tess2d::NearPointRemovedMask(points, tolerance, &wait.progress());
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
        textio::WritePointList(out, points, nullptr);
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

}  // namespace pavio::tess3d

namespace pavio {

bool CPavio11Doc::OnTessellation3D() {
    auto path = [this](const std::string& name) { return (workingDirectory / name).string(); };
    // A handshake reset to "not done yet" before anything is asked, as every run begins.
    std::string failure;
    if (!tess3d::WriteHandshake(path(tess3d::kHandshakeFile), tess3d::kPendingCode, &failure)) {
        ui.ShowMessage("File di interscambio non trovato!!!\n" + path(tess3d::kHandshakeFile) + ": " + failure);
        return false;
    }
    Tess3DOptions options;
    if (!ui.RunTess3DOptions(options)) return false;
    std::optional<std::int32_t> gridSize;
    if (options.gridScale) {
        std::int32_t size = 0;
        if (!ui.RunGridSize(size)) return false;  // closed without OK: nothing is started
        gridSize = size;
    }

    WaitCursor cursor(ui);
    try {
        // The filter's copy and flag become the store's only with the triangles that index them.
        std::optional<std::vector<ModelPoint>> filteredPoints;
        float filterSeconds = 0.0f;
        std::string dataset = tess3d::kDatasetFile;
        startClock = ClockMilliseconds();
        if (options.filter) {
            tess3d::Filter3DResult filter = tess3d::FilterNearPoints3D(store.points, store.tolerance, ui);
            if (filter.kept < 4)
                throw tess3d::Tess3DError("ERRORE!! Il filtraggio ha ridotto i punti\nad un numero inferiore a 4");
            filteredPoints = std::move(filter.filteredPoints);
            filterSeconds = SecondsSince(startClock);
            startClock = ClockMilliseconds();
        } else if (store.pointsOnly) {
            dataset = store.filePath;  // the point file itself is a dataset
        }
        const std::span<const ModelPoint> active =
            filteredPoints ? std::span<const ModelPoint>(*filteredPoints) : std::span<const ModelPoint>(store.points);
        if (dataset == tess3d::kDatasetFile && !tess3d::WriteDatasetFile(path(dataset), active, &failure))
            throw tess3d::Tess3DError("Errore!! Non posso aprire il file di punti\n" + path(dataset) + ": " + failure);

        int code = tess3d::kPendingCode;
        {
            auto dialog = ui.OpenWaitDialog(WaitDialogKind::Message);
            dialog->SetText(wait::kMessageText, "Tessellation in progress");
            dialog->Refresh();
            tess3d::ChildProcess child =
                tess3d::StartTetrahedralizer(tess3d::TetrahedralizerArguments(options, gridSize, dataset),
                                             workingDirectory.string(), tetrahedralizerProgram);
            code = tess3d::WaitForResultCode(child, path(tess3d::kHandshakeFile), [&] { dialog->Refresh(); });
        }
        if (code <= 0) {
            cursor.End();
            tess3d::ShowTetrahedralizerError(ui, code);
            return false;
        }

        const std::string datasetPath = std::filesystem::path(dataset).is_absolute() ? dataset : path(dataset);
        tess3d::BoundaryResult boundary = tess3d::ExtractBoundaryFaces(
            datasetPath, path(tess3d::kTetrahedraFile), static_cast<std::int32_t>(active.size()), startClock, ui);
        cursor.End();
        store.useFiltered = filteredPoints.has_value();
        if (filteredPoints) store.filteredPoints = std::move(*filteredPoints);
        store.triangles = std::move(boundary.triangles);
        store.MarkModelTessellated();

        Report3D report;
        report.name = store.fileName;
        report.path = store.CurrentDirectory();
        report.points = store.pointCount();
        report.eliminated =
            boundary.datasetCount == store.pointCount() ? 0 : store.pointCount() - boundary.datasetCount;
        report.triangulated = boundary.datasetCount;
        report.tetrahedra = boundary.tetrahedra;
        report.triangles = static_cast<std::int32_t>(4 * static_cast<std::int64_t>(boundary.tetrahedra));
        report.innerTriangles = static_cast<std::int32_t>(boundary.sharedEntries);
        report.boundaryTriangles = store.triangleCount();
        report.filterTime = filterSeconds;
        report.formatTime = boundary.formattingSeconds;
        report.tessTime = boundary.tessellationSeconds;
        ui.ShowReport3D(report);
        return true;
    } catch (const tess3d::Tess3DError& error) {
        cursor.End();
        ui.ShowMessage(error.what());
    } catch (const tess3d::TetrahedralizerError& error) {
        cursor.End();
        ui.ShowMessage(std::string("Errore!! ") + error.what());
    } catch (const std::bad_alloc&) {
        cursor.End();
        ui.ShowMessage("ERRORE!!\nNon posso allocare lo spazio per i dati");
    }
    return false;
}

}  // namespace pavio
