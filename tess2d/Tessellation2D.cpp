// The Tessellation 2D command: options, near-point filter, triangulator, report.
#include <cmath>
#include <cstdio>
#include <future>
#include <new>
#include <system_error>
#include <sys/stat.h>

#include "model/CPavio11Doc.h"
#include "model/TextIO.h"
#include "tess2d/DelaunayLibrary.h"
#include "tess2d/ExchangeFiles.h"
#include "tess2d/NearPointFilter.h"

namespace pavio {
namespace {

constexpr const char* kNodeFile = "tri.node";
constexpr const char* kVertexFile = "tri.1.node";
constexpr const char* kElementFile = "tri.1.ele";

// What a failed run must put back so that the old triangles keep indexing
// the list ActivePoints() returns.
struct FilteredState {
    bool useFiltered;
    std::vector<ModelPoint> filteredPoints;
};

// A target that is a directory cannot be replaced by a file: refuse it when
// opening, before any work is spent on its content.
bool OpenReplacing(AtomicTextWriter& out, const char* path) {
    struct stat info {};
    if (stat(path, &info) == 0 && S_ISDIR(info.st_mode)) return false;
    return out.Open();
}

}  // namespace

bool CPavio11Doc::OnTessellation2D() {
    filterEnabled = false;
    eliminatedCount = 0;
    triangulator = TriangulatorSettings{};

    Tess2DOptions options;
    if (!ui.RunTess2DOptions(options, store.hrbfRunning)) return false;

    // The flag is cleared for the run; a failed run puts it back with the copy
    // it referred to.
    FilteredState previous{store.useFiltered, {}};
    bool filteredSaved = false;
    store.useFiltered = false;
    WaitCursor cursor(ui);
    if (options.method == 1) triangulator.incremental = true;
    if (options.strategy == 0) triangulator.verticalCuts = true;
    if (options.filter) filterEnabled = true;

    // A stage that runs out of memory or threads fails like any other: with a
    // message, and the store put back below.
    auto stage = [this](bool (CPavio11Doc::*run)()) {
        try {
            return (this->*run)();
        } catch (const std::bad_alloc&) {
            ui.ShowMessage("ERRORE!!\nNon posso allocare lo spazio per i dati");
        } catch (const std::system_error& error) {
            ui.ShowMessage(std::string("Errore!! ") + error.what());
        }
        return false;
    };

    startClock = ClockMilliseconds();
    bool ok = stage(&CPavio11Doc::PrepareTessPoints);
    const std::int64_t preparationMs = ClockMilliseconds() - startClock;

    startClock = ClockMilliseconds();
    if (ok && filterEnabled) {
        try {
            previous.filteredPoints = store.filteredPoints;
            filteredSaved = true;
        } catch (const std::bad_alloc&) {
            ui.ShowMessage("ERRORE!!\nNon posso allocare lo spazio per i dati");
            ok = false;
        }
        if (ok) ok = stage(&CPavio11Doc::FilterNearPoints);
    }
    filterTime = SecondsSinceMark();

    startClock = ClockMilliseconds();
    auto dialog = ui.OpenWaitDialog(WaitDialogKind::Message);
    dialog->SetText(wait::kMessageText, "Tessellation in progress");
    dialog->Refresh();
    if (ok) ok = stage(&CPavio11Doc::WriteNodeFile);
    preparationTime = static_cast<float>(preparationMs + (ClockMilliseconds() - startClock)) * 0.001f;

    // Without a fresh "tri.node" there is nothing to triangulate.
    startClock = ClockMilliseconds();
    if (ok) ok = stage(&CPavio11Doc::RunTriangulator);
    triangulationTime = SecondsSinceMark();

    startClock = ClockMilliseconds();
    if (ok) ok = stage(&CPavio11Doc::CheckElementFile);
    if (ok) ok = stage(&CPavio11Doc::ReadElementFile);
    ReleaseTessPoints();
    readingTime = SecondsSinceMark();
    dialog.reset();

    if (!ok) {
        store.useFiltered = previous.useFiltered;
        if (filteredSaved) store.filteredPoints = std::move(previous.filteredPoints);
        return false;
    }
    store.MarkModelTessellated();
    if (!store.hrbfRunning) {
        Report2D report;
        report.name = store.fileName;
        report.path = store.CurrentDirectory();
        report.points = tessPointCount;
        report.eliminated = eliminatedCount;
        report.triangulated = tessPointCount - eliminatedCount;
        report.triangles = static_cast<std::int32_t>(elementCount);
        report.filterTime = filterTime;
        report.formatTime = preparationTime + readingTime;
        report.tessTime = triangulationTime;
        ui.ShowReport2D(report);
    }
    return true;
}

// ---- working point list and near-point filter ----

bool CPavio11Doc::PrepareTessPoints() {
    ReleaseTessPoints();
    tessPointCount = store.pointCount();
    try {
        tessPoints.resize(static_cast<std::size_t>(tessPointCount));
    } catch (const std::bad_alloc&) {
        ReleaseTessPoints();
        ui.ShowMessage("ERRORE!!\nNon posso allocare lo spazio per i dati");
        return false;
    }
    for (std::size_t i = 0; i < tessPoints.size(); ++i) {
        const ModelPoint& p = store.points[i];
        tessPoints[i] = {p.x, p.y, p.z, 0};
    }
    return true;
}

long double CPavio11Doc::PointDistance(const TessPoint& a, const TessPoint& b) { return tess2d::Distance(a, b); }

bool CPavio11Doc::FilterNearPoints() {
    const std::int64_t n = tessPointCount;
    auto dialog = ui.OpenWaitDialog(WaitDialogKind::Filter);
    dialog->SetText(wait::kFilterPercent, PercentText(0, 1));
    dialog->Refresh();
    dialog->SetRange(wait::kFilterBar, n);
    const auto removed = tess2d::NearPointRemovedMask(tessPoints, store.tolerance, [&](std::int64_t i) {
        dialog->SetPos(wait::kFilterBar, i);
        dialog->SetText(wait::kFilterPercent, PercentText(i, n));
        dialog->Refresh();
    });
    std::int64_t kept = n;
    for (std::size_t k = 0; k < removed.size(); ++k)
        if (removed[k]) {
            tessPoints[k].removed = 1;
            ++eliminatedCount;
            --kept;
        }
    if (kept < 1) {
        store.useFiltered = false;
    } else {
        std::vector<ModelPoint> filtered(static_cast<std::size_t>(kept));
        std::size_t next = 0;
        for (std::size_t k = 0; k < tessPoints.size(); ++k)
            if (!tessPoints[k].removed) {
                const ModelPoint& p = store.points[k];
                filtered[next++] = {p.x, p.y, p.z, 0};
            }
        store.filteredPoints = std::move(filtered);
        store.useFiltered = true;
    }
    return true;
}

void CPavio11Doc::ReleaseTessPoints() { std::vector<TessPoint>().swap(tessPoints); }

// ---- triangulator exchange ----

bool CPavio11Doc::WriteNodeFile() {
    AtomicTextWriter out(kNodeFile);
    if (!OpenReplacing(out, kNodeFile)) {
        ui.ShowMessage("ERRORE!! Non posso aprire il file tri.node");
        return false;
    }
    tess2d::PutNodeFile(out, tessPoints, static_cast<std::int64_t>(tessPointCount) - eliminatedCount);
    if (!out.Commit()) {
        ui.ShowMessage("ERRORE!! Non posso aprire il file tri.node");
        return false;
    }
    return true;
}

bool CPavio11Doc::RunTriangulator() {
    static constexpr const char* kCannotCreateVertices = "  Error:  Cannot create file";
    static constexpr const char* kCannotCreateElements = "  Error:  Cannot create file ";
    static constexpr const char* kOutOfMemory = "Error:  Out of memory.";

    std::string text;
    if (!ReadWholeFile(kNodeFile, text)) {
        ui.ShowMessage("ERRORE!! Non posso accedere al file .node");
        return false;
    }
    std::vector<double> xy;
    try {
        const tess2d::NodeHeader header = tess2d::ParseNodeHeader(text);
        if (header.count < 3) {
            ui.ShowMessage("Error:  Input must have at least three input points.");
            return false;
        }
        if (header.count > tess2d::kMaxDelaunayVertices) {
            ui.ShowMessage(kOutOfMemory);
            return false;
        }
        xy = tess2d::ParseNodeVertices(text, header);
    } catch (const tess2d::NodeFileError& error) {
        ui.ShowMessage(error.what());
        return false;
    } catch (const std::bad_alloc&) {
        ui.ShowMessage(kOutOfMemory);
        return false;
    }
    std::string().swap(text);
    // The library's geometry has no answer for an infinite or undefined
    // coordinate (it crashes on NaN): refuse such a vertex here.
    for (std::size_t i = 0; i < xy.size(); ++i)
        if (!std::isfinite(xy[i])) {
            ui.ShowMessage("Errore!! Il vertice " + std::to_string(i / 2 + 1) +
                           " di tri.node ha una coordinata non finita: non posso triangolare");
            return false;
        }

    // Both outputs must be creatable before the library spends its time.
    AtomicTextWriter vertexOut(kVertexFile);
    if (!OpenReplacing(vertexOut, kVertexFile)) {
        ui.ShowMessage(kCannotCreateVertices);
        return false;
    }
    AtomicTextWriter elementOut(kElementFile);
    if (!OpenReplacing(elementOut, kElementFile)) {
        ui.ShowMessage(kCannotCreateElements);
        return false;
    }

    // The vertex file does not depend on the triangles but for its hull
    // markers: format it on another thread while the library works.
    auto vertexText = std::async(std::launch::async, [&xy] { return tess2d::VertexFileText(xy); });
    tess2d::DelaunayMesh mesh;
    try {
        mesh = tess2d::Triangulate(xy, {triangulator.incremental, triangulator.verticalCuts});
    } catch (const tess2d::DelaunayError& error) {
        ui.ShowMessage(error.kind == tess2d::DelaunayError::Kind::OutOfMemory
                           ? kOutOfMemory
                           : "Errore!! Il triangolatore si è fermato per un errore interno");
        return false;
    } catch (const std::bad_alloc&) {
        ui.ShowMessage(kOutOfMemory);
        return false;
    }

    try {
        tess2d::VertexFileText ahead = vertexText.get();
        if (ahead.SetMarkers(mesh.hullMarkers.get()))
            ahead.Put(vertexOut);
        else
            tess2d::PutVertexFile(vertexOut, xy, mesh.hullMarkers.get());
        if (!vertexOut.Commit()) {
            ui.ShowMessage(kCannotCreateVertices);
            return false;
        }
        tess2d::PutElementFile(elementOut, mesh.corners.get(), mesh.triangleCount);
        if (!elementOut.Commit()) {
            ui.ShowMessage(kCannotCreateElements);
            return false;
        }
    } catch (const std::bad_alloc&) {
        ui.ShowMessage(kOutOfMemory);
        return false;
    }
    return true;
}

bool CPavio11Doc::CheckElementFile() {
    std::FILE* file = std::fopen(kElementFile, "r");
    if (!file) {
        ui.ShowMessage("ERRORE!!\nFile tri.1.ele inesistente");
        return false;
    }
    long count = 0, corners = 0, attributes = 0;
    const int read = std::fscanf(file, "%ld %ld %ld", &count, &corners, &attributes);
    std::fclose(file);
    if (read != 3) {
        ui.ShowMessage("ERRORE!!\nNon posso allocare lo spazio per i triangoli");
        return false;
    }
    elementCount = count;
    std::fprintf(stderr, "\tNumber of triangles = %ld\n", count);
    return true;
}

bool CPavio11Doc::ReadElementFile() {
    std::string text;
    if (!ReadWholeFile(kElementFile, text)) {
        ui.ShowMessage("Errore!! Impossibile aprire il file tri.1.ele");
        return false;
    }
    // Vertex numbers count the lines of "tri.node", which lists the active points.
    const std::int64_t vertexCount = static_cast<std::int64_t>(tessPointCount) - eliminatedCount;
    try {
        auto triangles = tess2d::ParseElementFile(text, vertexCount, kElementFile);
        elementCount = static_cast<std::int64_t>(triangles.size());
        store.triangles = std::move(triangles);
    } catch (const FileFormatError& error) {
        ui.ShowMessage(error.what());
        return false;
    } catch (const std::bad_alloc&) {
        ui.ShowMessage("ERRORE!!\nNon posso allocare lo spazio per i triangoli");
        return false;
    }
    return true;
}

}  // namespace pavio
