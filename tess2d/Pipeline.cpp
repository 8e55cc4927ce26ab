#include "tess2d/Pipeline.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <system_error>

#include "hrbf/ResourceCheck.h"
#include "model/Clock.h"
#include "model/ProgressDialogs.h"
#include "model/WorkingDirectory.h"
#include "parallel/Threads.h"
#include "tess2d/DelaunayLibrary.h"
#include "tess2d/ExchangeFiles.h"
#include "tess2d/NearPointFilter.h"
#include "textio/SystemErrors.h"

namespace pavio::tess2d {
namespace {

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

// Runs `work` on another thread while this one keeps `message` painted.
template <typename Work>
void WhileRefreshing(MessageWait& message, Work work) {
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
        message.Refresh();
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

// The filter's marks; the kept points (when any) and the count removed go into `result`.
std::vector<std::uint8_t> FilterStage(std::span<const ModelPoint> points, double tolerance, WaitDialogSource& dialogs,
                                      Tess2DResult& result) {
    return Guarded(kNoRoomForData, [&] {
        std::vector<std::uint8_t> removed;
        {
            FilterWait wait(dialogs);
            removed = NearPointRemovedMask(points, tolerance, &wait.progress());
        }
        std::int64_t kept = 0;
        for (std::uint8_t r : removed) kept += !r;
        result.figures.eliminated = static_cast<std::int32_t>(result.figures.points - kept);
        // With nothing kept the triangles go on indexing the points.
        if (kept < 1) return removed;
        std::vector<ModelPoint> filtered(static_cast<std::size_t>(kept));
        std::size_t next = 0;
        for (std::size_t k = 0; k < points.size(); ++k)
            if (!removed[k]) filtered[next++] = {points[k].x, points[k].y, points[k].z};
        result.filteredPoints = std::move(filtered);
        return removed;
    });
}

// "tri.node", and what the triangulator is given: the points' own floats, not
// their six decimals, which would merge near points and flatten small sets.
// The file is a record of the run, formatted and written on its own thread
// while the library works.
class NodeFile {
public:
    // `vertices` are the points not removed, in order: what the vertex file lists.
    NodeFile(const std::string& path, std::span<const ModelPoint> points, std::span<const std::uint8_t> removed,
             std::span<const ModelPoint> vertices, ScratchFiles& files)
        : m_out(path, textio::WriteTarget::ScratchFile),
          m_files(files),
          m_points(points),
          m_removed(removed),
          m_vertices(vertices) {
        if (!m_out.Open()) throw Tess2DError(CannotWrite(kCannotWriteNodes, m_out));
        m_xy = Coordinates();
        Guarded(kNoRoomForData, [&] {
            m_write.emplace(m_out,
                            [points, removed](textio::AtomicTextWriter& out) { PutNodeFile(out, points, removed); });
        });
    }
    const std::vector<double>& xy() const { return m_xy; }
    std::vector<double> Coordinates() const {
        return Guarded(kNoRoomForData, [&] { return NodeCoordinates(m_points, m_removed); });
    }
    // The coordinates for the library, which frees them once it has its own copy.
    std::vector<double> TakeXy() { return std::move(m_xy); }
    std::span<const ModelPoint> vertices() const { return m_vertices; }
    // Waits for the file; throws when it was not written whole.
    void Finish() {
        if (m_finished) return;
        m_finished = true;
        if (!m_write->Finish(kNoRoomForData)) throw Tess2DError(CannotWrite(kCannotWriteNodes, m_out));
        m_files.Written(m_out.target());
    }

private:
    textio::AtomicTextWriter m_out;
    ScratchFiles& m_files;
    bool m_finished = false;
    std::span<const ModelPoint> m_points;
    std::span<const std::uint8_t> m_removed;
    std::span<const ModelPoint> m_vertices;
    std::vector<double> m_xy;
    std::optional<BackgroundWrite> m_write;  // last: it writes m_out
};

// What the library cannot take, refused once "tri.node" is written: fewer than
// three vertices, more than it can size, a coordinate that is not finite (its
// geometry has no answer for one, and crashes on NaN).
void CheckVertices(NodeFile& nodes) {
    const std::vector<double>& xy = nodes.xy();
    const auto vertexCount = static_cast<std::int64_t>(xy.size() / 2);
    if (vertexCount < 3) {
        nodes.Finish();
        throw Tess2DError("Error:  Input must have at least three input points.");
    }
    if (vertexCount > kMaxDelaunayVertices) {
        nodes.Finish();
        throw Tess2DError(kOutOfMemory);
    }
    for (std::size_t i = 0; i < xy.size(); ++i)
        if (!std::isfinite(xy[i])) {
            nodes.Finish();
            throw Tess2DError("Errore!! Il vertice " + std::to_string(i / 2 + 1) +
                              " di tri.node ha una coordinata non finita: non posso triangolare");
        }
}

// The triangulator's vertex and element files. Both are created before the
// library spends its time. The vertex file depends on the triangles only for
// its hull markers: it is written ahead while the library works and the
// markers are set in place afterwards (not where the file cannot be rewound:
// a FIFO). The element file goes to disk on its own thread.
class OutputFiles {
public:
    OutputFiles(const std::string& vertexPath, const std::string& elementPath, NodeFile& nodes, ScratchFiles& files)
        : m_vertexOut(vertexPath, textio::WriteTarget::ScratchFile),
          m_elementOut(elementPath, textio::WriteTarget::ScratchFile),
          m_vertexAgain(vertexPath, textio::WriteTarget::ScratchFile),
          m_files(files) {
        const bool vertexOpen = m_vertexOut.Open();
        const bool elementOpen = vertexOpen && m_elementOut.Open();
        if (!vertexOpen || !elementOpen) {
            nodes.Finish();
            throw Tess2DError(vertexOpen ? CannotCreate(kCannotCreateElements, m_elementOut)
                                         : CannotCreate(kCannotCreateVertices, m_vertexOut));
        }
    }

    void StartVerticesAhead(std::span<const ModelPoint> vertices) {
        if (!m_vertexOut.seekable()) return;
        m_writeAhead.emplace([this, vertices] {
            try {
                m_ahead.emplace();
                m_ahead->Put(m_vertexOut, vertices);
                m_verticesAhead = true;
            } catch (const std::bad_alloc&) {}
        });
    }
    void WaitVerticesAhead() { m_writeAhead.reset(); }

    // The element file started, the vertex file completed with the mesh's
    // markers (found here when the mesh came without them).
    void Write(std::span<const ModelPoint> vertices, DelaunayMesh& mesh) {
        Guarded(kOutOfMemory, [&] {
            m_elementWrite.emplace(m_elementOut, [&mesh](textio::AtomicTextWriter& out) {
                PutElementFile(out, mesh.corners.get(), mesh.triangleCount);
            });
        });
        // The hull markers while the element file is written: only the vertex file needs them.
        if (mesh.hullMarkers.empty())
            Guarded(kOutOfMemory, [&] {
                mesh.hullMarkers = BoundaryMarkers(mesh.corners.get(), mesh.triangleCount, vertices.size());
            });
        if (m_verticesAhead && m_ahead->SetMarkers(m_vertexOut, mesh.hullMarkers)) {
            m_verticesOk = m_vertexOut.Commit();
        } else if (!m_verticesAhead && !m_vertexOut.seekable()) {
            Guarded(kOutOfMemory, [&] { PutVertexFile(m_vertexOut, vertices, mesh.hullMarkers); });
            m_verticesOk = m_vertexOut.Commit();
        } else {
            m_vertices = &m_vertexAgain;
            if (m_vertexAgain.Open()) {
                Guarded(kOutOfMemory, [&] { PutVertexFile(m_vertexAgain, vertices, mesh.hullMarkers); });
                m_verticesOk = m_vertexAgain.Commit();
            }
        }
    }

    // Waits for the element file; throws for a file that was not written whole.
    void Finish() {
        const bool elementsOk = m_elementWrite->Finish(kOutOfMemory);
        if (m_verticesOk) m_files.Written(m_vertices->target());
        if (elementsOk) m_files.Written(m_elementOut.target());
        if (!m_verticesOk) throw Tess2DError(CannotCreate(kCannotCreateVertices, *m_vertices));
        if (!elementsOk) throw Tess2DError(CannotCreate(kCannotCreateElements, m_elementOut));
    }

private:
    textio::AtomicTextWriter m_vertexOut;
    textio::AtomicTextWriter m_elementOut;
    textio::AtomicTextWriter m_vertexAgain;  // where the vertex file is written again, whole, if need be
    ScratchFiles& m_files;
    textio::AtomicTextWriter* m_vertices = &m_vertexOut;
    std::optional<VertexFileAhead> m_ahead;
    bool m_verticesAhead = false;
    bool m_verticesOk = false;
    std::optional<parallel::BackgroundTask> m_writeAhead;  // these two last: they write the files above
    std::optional<BackgroundWrite> m_elementWrite;
};

// The library's run on another thread while this one keeps `message` painted
// and the vertex file is written ahead; its failures in the product's words.
DelaunayMesh TriangulateWhileWriting(NodeFile& nodes, OutputFiles& outputs, const Tess2DOptions& options,
                                     MessageWait& message) {
    outputs.StartVerticesAhead(nodes.vertices());
    DelaunayMesh mesh;
    std::exception_ptr failure;
    WhileRefreshing(message, [&] {
        try {
            mesh = Triangulate(nodes.TakeXy(), options, [&nodes] { return nodes.Coordinates(); });
        } catch (...) {
            failure = std::current_exception();
        }
    });
    outputs.WaitVerticesAhead();
    nodes.Finish();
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
    return mesh;
}

// The model's triangles: vertex k (from 1) is the k-th line of "tri.node",
// which lists the active points. False when there is no room for them.
bool MakeTriangles(const DelaunayMesh& mesh, std::vector<ModelTriangle>& triangles) {
    const int* corners = mesh.corners.get();
    try {
        triangles.resize(mesh.triangleCount);
        parallel::ForEachChunk(
            mesh.triangleCount, parallel::ParallelSlots(mesh.triangleCount, 1 << 16),
            [&](std::size_t, std::size_t begin, std::size_t end) {
                for (std::size_t t = begin; t < end; ++t)
                    triangles[t] = {corners[3 * t] - 1, corners[3 * t + 1] - 1, corners[3 * t + 2] - 1};
            });
    } catch (...) {
        return false;
    }
    return true;
}

}  // namespace

Tess2DResult RunTessellation2D(std::span<const ModelPoint> points, const Tess2DOptions& options, double tolerance,
                               const std::filesystem::path& workingDirectory, WaitDialogSource& dialogs) {
    ScratchFiles files;  // what the run wrote goes again if it fails
    Tess2DResult result;
    Tess2DFigures& figures = result.figures;
    figures.points = static_cast<std::int32_t>(points.size());
    auto path = [&](const char* name) { return (workingDirectory / name).string(); };

    std::int64_t mark = ClockMilliseconds();
    const std::vector<std::uint8_t> removed =
        options.filtered() ? FilterStage(points, tolerance, dialogs, result) : std::vector<std::uint8_t>();
    figures.filterTime = SecondsSince(mark);

    // Preparation: the dialog shown while the triangulator runs, and "tri.node".
    mark = ClockMilliseconds();
    MessageWait message(dialogs, "Tessellation in progress");
    NodeFile nodes(path(kNodeFile), points, removed,
                   result.filteredPoints ? std::span<const ModelPoint>(*result.filteredPoints) : points, files);
    figures.preparationTime = SecondsSince(mark);

    // The triangulator's run: the library and its two output files, the time
    // spent waiting for the element file after the triangles are made included.
    mark = ClockMilliseconds();
    CheckVertices(nodes);
    DelaunayMesh mesh;  // before the files: the element file is written from it
    OutputFiles outputs(path(kVertexFile), path(kElementFile), nodes, files);
    mesh = TriangulateWhileWriting(nodes, outputs, options, message);
    outputs.Write(nodes.vertices(), mesh);
    const std::int64_t readingMark = ClockMilliseconds();
    std::int64_t triangulationMs = readingMark - mark;

    // Reading back: the model's triangles, from the same corners.
    const bool trianglesMade = MakeTriangles(mesh, result.triangles);
    figures.readingTime = SecondsSince(readingMark);

    mark = ClockMilliseconds();
    outputs.Finish();
    triangulationMs += ClockMilliseconds() - mark;
    figures.triangulationTime = SecondsFromMilliseconds(triangulationMs);
    figures.elements = static_cast<std::int64_t>(mesh.triangleCount);
    std::fprintf(stderr, "\tNumber of triangles = %ld\n", static_cast<long>(figures.elements));
    if (!trianglesMade) throw Tess2DError(kNoRoomForTriangles);
    files.Keep();
    return result;
}

std::uint64_t Tess2DMemoryNeeded(std::size_t points) {
    return kTess2DFixedBytes + kTess2DBytesPerPoint * static_cast<std::uint64_t>(points);
}

void CheckTess2DMemory(std::size_t points, std::optional<std::uint64_t> available) {
    if (auto shortfall = hrbf::MemoryShortfall(Tess2DMemoryNeeded(points), available))
        throw Tess2DError("Errore!! La tessellazione 2D di " + hrbf::GroupedCount(static_cast<std::int64_t>(points)) +
                          " punti non può iniziare: " + *shortfall);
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
