#include "tess2d/Pipeline.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <new>
#include <system_error>

#include "model/Clock.h"
#include "model/ProgressDialogs.h"
#include "parallel/Threads.h"
#include "tess2d/DelaunayLibrary.h"
#include "tess2d/ExchangeFiles.h"
#include "tess2d/NearPointFilter.h"
#include "textio/SystemErrors.h"

namespace pavio::tess2d {
namespace {

constexpr const char* kNodeFile = "tri.node";
constexpr const char* kVertexFile = "tri.1.node";
constexpr const char* kElementFile = "tri.1.ele";

constexpr const char* kNoRoomForData = "ERRORE!!\nNon posso allocare lo spazio per i dati";
constexpr const char* kNoRoomForTriangles = "ERRORE!!\nNon posso allocare lo spazio per i triangoli";
constexpr const char* kCannotWriteNodes = "ERRORE!! Non posso aprire il file tri.node";
constexpr const char* kCannotCreateVertices = "  Error:  Cannot create file";
constexpr const char* kCannotCreateElements = "  Error:  Cannot create file ";
constexpr const char* kOutOfMemory = "Error:  Out of memory.";

// The product's text for a file that could not be written, with the file and the reason.
std::string CannotWrite(const char* text, const textio::AtomicTextWriter& out) {
    return std::string(text) + "\n" + out.target() + ": " + out.failure();
}
std::string CannotCreate(const char* text, const textio::AtomicTextWriter& out) {
    std::string message = text;
    if (message.back() != ' ') message += ' ';
    return message + out.target() + ": " + out.failure();
}

// Runs one stage; its running out of memory or threads becomes `outOfMemory`.
template <typename Stage>
auto Guarded(const char* outOfMemory, Stage stage) {
    try {
        return stage();
    } catch (const std::bad_alloc&) {
        throw Tess2DError(outOfMemory);
    } catch (const std::system_error& error) {
        throw Tess2DError("Errore!! Risorse del sistema insufficienti per la tessellazione (" +
                          textio::ErrorText(error.code().value()) + ")");
    }
}

// Runs `work` on another thread while this one keeps `dialog` painted.
template <typename Work>
void WhileRefreshing(WaitDialog& dialog, Work work) {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    parallel::BackgroundTask task([&] {
        work();
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
        finished.notify_one();
    });
    std::unique_lock<std::mutex> lock(mutex);
    while (!finished.wait_for(lock, std::chrono::milliseconds(30), [&] { return done; })) {
        lock.unlock();
        dialog.Refresh();
        lock.lock();
    }
}

// A file written on its own thread; Finish() tells whether it was written whole.
class BackgroundWrite {
public:
    template <typename Write>
    BackgroundWrite(textio::AtomicTextWriter& out, Write write)
        : m_task([this, &out, write] {
              try {
                  write(out);
                  m_ok = out.Commit();
              } catch (const std::bad_alloc&) {
                  m_outOfMemory = true;
              }
          }) {}
    // False when the file could not be written; throws Tess2DError(outOfMemory) when memory ran out.
    bool Finish(const char* outOfMemory) {
        m_task.Wait();
        if (m_outOfMemory) throw Tess2DError(outOfMemory);
        return m_ok;
    }

private:
    bool m_ok = false;
    bool m_outOfMemory = false;
    parallel::BackgroundTask m_task;  // last: it starts once the flags exist
};

}  // namespace

Tess2DResult RunTessellation2D(std::span<const ModelPoint> points, const Tess2DOptions& options, double tolerance,
                               const std::filesystem::path& workingDirectory, WaitDialogSource& dialogs) {
    Tess2DResult result;
    Tess2DFigures& figures = result.figures;
    figures.points = static_cast<std::int32_t>(points.size());

    // Working list: the points themselves, and the filter's marks.
    std::int64_t mark = ClockMilliseconds();
    std::vector<std::uint8_t> removed;
    const std::int64_t preparationMs = ClockMilliseconds() - mark;

    mark = ClockMilliseconds();
    if (options.filtered()) {
        Guarded(kNoRoomForData, [&] {
            FilterWait wait(dialogs);
            removed = NearPointRemovedMask(points, tolerance, &wait.progress());
            std::int64_t kept = 0;
            for (std::uint8_t r : removed) kept += !r;
            figures.eliminated = static_cast<std::int32_t>(figures.points - kept);
            // With nothing kept the triangles go on indexing the points.
            if (kept < 1) return;
            std::vector<ModelPoint> filtered(static_cast<std::size_t>(kept));
            std::size_t next = 0;
            for (std::size_t k = 0; k < points.size(); ++k)
                if (!removed[k]) filtered[next++] = {points[k].x, points[k].y, points[k].z};
            result.filteredPoints = std::move(filtered);
        });
    }
    figures.filterTime = SecondsSince(mark);

    mark = ClockMilliseconds();
    auto dialog = dialogs.OpenWaitDialog(WaitDialogKind::Message);
    dialog->SetText(wait::kMessageText, "Tessellation in progress");
    dialog->Refresh();
    auto path = [&](const char* name) { return (workingDirectory / name).string(); };
    textio::AtomicTextWriter nodeOut(path(kNodeFile));
    if (!nodeOut.Open()) throw Tess2DError(CannotWrite(kCannotWriteNodes, nodeOut));
    // What the triangulator is given is what reading "tri.node" back gives;
    // the file itself is formatted and written while the library works.
    const std::vector<double> xy = Guarded(kNoRoomForData, [&] { return NodeCoordinates(points, removed); });
    std::optional<BackgroundWrite> nodeWrite;
    Guarded(kNoRoomForData, [&] {
        nodeWrite.emplace(nodeOut,
                          [&points, &removed](textio::AtomicTextWriter& out) { PutNodeFile(out, points, removed); });
    });
    figures.preparationTime = SecondsFromMilliseconds(preparationMs + (ClockMilliseconds() - mark));

    mark = ClockMilliseconds();
    const auto vertexCount = static_cast<std::int64_t>(xy.size() / 2);
    auto nodesWritten = [&] {
        if (!nodeWrite->Finish(kNoRoomForData)) throw Tess2DError(CannotWrite(kCannotWriteNodes, nodeOut));
    };
    if (vertexCount < 3) {
        nodesWritten();
        throw Tess2DError("Error:  Input must have at least three input points.");
    }
    if (vertexCount > kMaxDelaunayVertices) {
        nodesWritten();
        throw Tess2DError(kOutOfMemory);
    }
    // The library's geometry has no answer for an infinite or undefined
    // coordinate (it crashes on NaN): refuse such a vertex here.
    for (std::size_t i = 0; i < xy.size(); ++i)
        if (!std::isfinite(xy[i])) {
            nodesWritten();
            throw Tess2DError("Errore!! Il vertice " + std::to_string(i / 2 + 1) +
                              " di tri.node ha una coordinata non finita: non posso triangolare");
        }
    // Both outputs must be creatable before the library spends its time.
    textio::AtomicTextWriter vertexOut(path(kVertexFile));
    textio::AtomicTextWriter elementOut(path(kElementFile));
    const bool vertexOpen = vertexOut.Open();
    const bool elementOpen = vertexOpen && elementOut.Open();
    if (!vertexOpen || !elementOpen) {
        nodesWritten();
        throw Tess2DError(vertexOpen ? CannotCreate(kCannotCreateElements, elementOut)
                                     : CannotCreate(kCannotCreateVertices, vertexOut));
    }

    // While the library works, "tri.node" is written, and so is the vertex
    // file, which depends on the triangles only for its hull markers (set
    // afterwards in place, so not where the file cannot be rewound: a FIFO).
    bool verticesAhead = false;
    std::optional<parallel::BackgroundTask> writeVertices;
    std::optional<VertexFileAhead> vertexAhead;
    if (vertexOut.seekable())
        writeVertices.emplace([&] {
            try {
                vertexAhead.emplace(xy);
                vertexAhead->Put(vertexOut);
                verticesAhead = true;
            } catch (const std::bad_alloc&) {}
        });
    DelaunayMesh mesh;
    std::exception_ptr failure;
    WhileRefreshing(*dialog, [&] {
        try {
            mesh = Triangulate(xy, options);
        } catch (...) {
            failure = std::current_exception();
        }
    });
    writeVertices.reset();
    nodesWritten();
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const DelaunayError& error) {
            throw Tess2DError(error.kind == DelaunayError::Kind::OutOfMemory
                                  ? kOutOfMemory
                                  : "Errore!! Il triangolatore si è fermato per un errore interno");
        } catch (const std::bad_alloc&) {
            throw Tess2DError(kOutOfMemory);
        }
    }
    // The vertex file gets its markers; the element file goes to disk on
    // its own thread while the model's triangles are made here from the same corners.
    textio::AtomicTextWriter vertexAgain(path(kVertexFile));
    textio::AtomicTextWriter* vertices = &vertexOut;
    bool verticesOk = false;
    if (verticesAhead && vertexAhead->SetMarkers(vertexOut, mesh.hullMarkers.get())) {
        verticesOk = vertexOut.Commit();
    } else if (!verticesAhead && !vertexOut.seekable()) {
        Guarded(kOutOfMemory, [&] { PutVertexFile(vertexOut, xy, mesh.hullMarkers.get()); });
        verticesOk = vertexOut.Commit();
    } else {
        vertices = &vertexAgain;
        if (vertexAgain.Open()) {
            Guarded(kOutOfMemory, [&] { PutVertexFile(vertexAgain, xy, mesh.hullMarkers.get()); });
            verticesOk = vertexAgain.Commit();
        }
    }
    std::optional<BackgroundWrite> elementWrite;
    Guarded(kOutOfMemory, [&] {
        elementWrite.emplace(elementOut, [&](textio::AtomicTextWriter& out) {
            PutElementFile(out, mesh.corners.get(), mesh.triangleCount);
        });
    });

    // The triangulator's run ends once its two files are written: its time is
    // this part and the wait for the files after the model's triangles are made.
    const std::int64_t readingMark = ClockMilliseconds();
    std::int64_t triangulationMs = readingMark - mark;
    // Vertex k (from 1) is the k-th line of "tri.node", which lists the active points.
    const int* corners = mesh.corners.get();
    std::exception_ptr trianglesFailure;
    try {
        result.triangles.resize(mesh.triangleCount);
        parallel::ForEachChunk(
            mesh.triangleCount, parallel::ParallelSlots(mesh.triangleCount, 1 << 16),
            [&](std::size_t, std::size_t begin, std::size_t end) {
                for (std::size_t t = begin; t < end; ++t)
                    result.triangles[t] = {corners[3 * t] - 1, corners[3 * t + 1] - 1, corners[3 * t + 2] - 1};
            });
    } catch (...) {
        trianglesFailure = std::current_exception();
    }
    figures.readingTime = SecondsSince(readingMark);

    mark = ClockMilliseconds();
    const bool elementsOk = elementWrite->Finish(kOutOfMemory);
    triangulationMs += ClockMilliseconds() - mark;
    figures.triangulationTime = SecondsFromMilliseconds(triangulationMs);
    if (!verticesOk) throw Tess2DError(CannotCreate(kCannotCreateVertices, *vertices));
    if (!elementsOk) throw Tess2DError(CannotCreate(kCannotCreateElements, elementOut));
    figures.elements = static_cast<std::int64_t>(mesh.triangleCount);
    std::fprintf(stderr, "\tNumber of triangles = %ld\n", static_cast<long>(figures.elements));
    if (trianglesFailure) throw Tess2DError(kNoRoomForTriangles);
    return result;
}

Report2D ReportOf(const Tess2DFigures& figures, std::string name, std::string path) {
    Report2D report;
    report.name = std::move(name);
    report.path = std::move(path);
    report.points = figures.points;
    report.eliminated = figures.eliminated;
    report.triangulated = figures.points - figures.eliminated;
    report.triangles = static_cast<std::int32_t>(figures.elements);
    report.filterTime = figures.filterTime;
    report.formatTime = figures.preparationTime + figures.readingTime;
    report.tessTime = figures.triangulationTime;
    return report;
}

}  // namespace pavio::tess2d
