/*
 * Takes a set of points through the external tetrahedralizer and brings back the boundary
 * triangles with the figures of the run. RunTessellation3D wraps Run, which filters the points if
 * asked, settles which dataset file to use, clears old results, resets the handshake, runs the
 * child and reads its tetrahedra through ExtractBoundaryFaces. That order matters: the handshake
 * must be pending before the child starts, and the result is read only after a positive code.
 * Failures reach the caller mostly as Tess3DError, and a ScratchFiles object tracks the working
 * files until the run has succeeded.
 */
#include "tess3d/Pipeline.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <new>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "hrbf/ResourceCheck.h"
#include "model/Clock.h"
#include "model/ProgressDialogs.h"
#include "tess2d/NearPointFilter.h"
#include "tess3d/BoundaryFaces.h"
#include "tess3d/TetrahedraFile.h"
#include "textio/InputFile.h"
#include "textio/PointList.h"

namespace pavio::tess3d {

// The options come first and the two file names last: a grid size of 20 with the Delaunay check
// gives "-u", "20", "-c", the dataset, kTetrahedraFile. The result name is relative, so it lands
// in the child's working directory.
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
    // The table runs downwards from -100, so -103 picks entry 3. A code outside it leaves the bare
    // prefix, and Run compares against that to see that no text was found.
    if (code <= -100 && code >= -107) message += kTexts[-100 - code];
    return message;
}

Filter3DResult FilterNearPoints3D(std::span<const ModelPoint> points, double tolerance, WaitDialogSource& dialogs) {
    std::vector<std::uint8_t> removed;
    {
        // The inner scope closes the wait as soon as the mask is ready, before the points are
        // copied.
        FilterWait wait(dialogs);
        removed = tess2d::NearPointRemovedMask(points, tolerance, &wait.progress());
    }
    Filter3DResult result;
    for (std::uint8_t r : removed) result.kept += !r;
    // With nothing removed filteredPoints stays unset, which tells the caller to go on with the
    // points it already has and spares a copy.
    if (result.kept == static_cast<std::int32_t>(points.size())) return result;
    std::vector<ModelPoint> filtered(static_cast<std::size_t>(result.kept));
    std::size_t next = 0;
    for (std::size_t k = 0; k < points.size(); ++k)
        if (!removed[k]) filtered[next++] = {points[k].x, points[k].y, points[k].z};
    result.filteredPoints = std::move(filtered);
    return result;
}

std::uint64_t Tess3DMemoryNeeded(std::size_t points) {
    return kTess3DFixedBytes + kTess3DBytesPerPoint * static_cast<std::uint64_t>(points);
}

// Throws when MemoryShortfall finds something to report and returns quietly otherwise.
// RunTessellation3D does not make this check itself, so a caller that wants it must ask before
// starting.
void CheckTess3DMemory(std::size_t points, std::optional<std::uint64_t> available) {
    if (auto shortfall = hrbf::MemoryShortfall(Tess3DMemoryNeeded(points), available))
        throw Tess3DError("Errore!! La tessellazione 3D di " + hrbf::GroupedCount(static_cast<std::int64_t>(points)) +
                          " punti non può iniziare: " + *shortfall);
}

void WriteDatasetFile(const std::string& path, std::span<const ModelPoint> points) {
    textio::AtomicTextWriter out(path, textio::WriteTarget::ScratchFile);
    if (!out.Open()) throw Tess3DError("Errore!! Non posso aprire il file di punti\n" + path + ": " + out.failure());
    textio::WriteExactPointList(out, points);
    // The outcome of Commit matters as much as that of Open: a dataset that was not written in
    // full must stop the run before the tetrahedralizer reads it.
    if (!out.Commit())
        throw Tess3DError("Errore!! Il file di punti\n" + path + "\nnon è stato scritto per intero: " + out.failure());
}

namespace {

// The tetrahedralizer's files on their way into place that it never renamed:
// "result.ttr.pavio-XXXXXX", "swap.tmp.dewall-oom", ...
void RemoveUnfinishedFiles(const std::filesystem::path& workingDirectory) {
    // An empty path means the current directory, as it does when a file name is appended to it,
    // but the iterator needs it spelt out.
    const std::filesystem::path directory = workingDirectory.empty() ? std::filesystem::path(".") : workingDirectory;
    // The final dot keeps the result file and the handshake file themselves out of the match; only
    // longer names built on them are removed.
    const std::string prefixes[] = {std::string(kTetrahedraFile) + ".", std::string(kHandshakeFile) + "."};
    std::error_code ec;
    // Errors go to ec instead of being thrown, because this also runs from a destructor; a
    // directory that cannot be read just ends the sweep.
    for (std::filesystem::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        struct stat info {};
        if (std::any_of(std::begin(prefixes), std::end(prefixes),
                        [&](const std::string& prefix) { return name.rfind(prefix, 0) == 0; }) &&
            lstat(it->path().c_str(), &info) == 0 && S_ISREG(info.st_mode))
            unlink(it->path().c_str());
    }
}

}  // namespace

void RemoveTetrahedralizerLeftovers(const std::filesystem::path& workingDirectory) {
    const std::string result = (workingDirectory / kTetrahedraFile).string();
    struct stat info {};
    // lstat looks at the link and not at its target, so a link left under this name is removed
    // while the file it points to stays. A directory of that name is left alone.
    if (lstat(result.c_str(), &info) == 0 && (S_ISREG(info.st_mode) || S_ISLNK(info.st_mode))) unlink(result.c_str());
    RemoveUnfinishedFiles(workingDirectory);
}

namespace {

// The dataset's first number, as "%d" reads it.
std::int32_t DatasetCount(const std::string& path) {
    textio::InputFile file;
    if (!file.Open(path)) throw Tess3DError("ERRORE!!! File di punti inesistente.\n" + path + ": " + file.reason());
    try {
        textio::NumberScanner in(file.text(), std::filesystem::path(path).filename().string());
        const std::int32_t count = in.Int("il numero dei punti");
        // Whether the file stayed whole is asked after the parse, since it may shrink during it. A
        // number read from a shrunken file is dropped, and a parse error there is reported as the
        // shrinking that explains it.
        if (file.intact()) return count;
    } catch (const textio::TextFileError& error) {
        if (file.intact()) throw Tess3DError(error.what());
    }
    throw Tess3DError(textio::ShrankWhileReadMessage(path));
}

}  // namespace

// Reads the tetrahedra, checks their indices against the points and keeps the faces on the
// boundary. Both times are measured from startClock, so formattingSeconds includes
// tessellationSeconds.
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
        // The count is read ahead only to size the wait dialog; ParseTetrahedra then gets the
        // whole text again, from its start.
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
        // When the file has shrunk nothing is thrown here, and the check after the handlers gives
        // the message instead.
        if (file.intact()) throw Tess3DError(error.what());
    } catch (const std::bad_alloc&) {
        throw Tess3DError("Errore!! Memoria insufficiente per le facce dei tetraedri");
    } catch (const std::length_error&) {
        // A container asked for more elements than it can ever hold throws this instead of
        // bad_alloc; to the user it is the same lack of memory.
        throw Tess3DError("Errore!! Memoria insufficiente per le facce dei tetraedri");
    }
    if (!file.intact()) throw Tess3DError(textio::ShrankWhileReadMessage(name));
    result.formattingSeconds = SecondsSince(startClock);
    return result;
}

namespace {

constexpr const char* kNoRoomForData = "ERRORE!!\nNon posso allocare lo spazio per i dati";

// The code the tetrahedralizer wrote, and the last line it wrote on its standard error.
struct TetrahedralizerRun {
    // Positive means success; zero and below are failures, and only then is reason filled in.
    int code = 0;
    std::string reason;
};

// The tetrahedralizer started on `dataset`, with the message dialog kept
// painted while its result code is waited for; gone when this returns, and
// what it left unfinished with it.
TetrahedralizerRun RunTetrahedralizer(const Tess3DSettings& settings, const std::string& dataset,
                                      const std::filesystem::path& workingDirectory, WaitDialogSource& dialogs) {
    // Being a destructor, the sweep also happens when the start or the wait throws.
    struct Leftovers {
        const std::filesystem::path& directory;
        ~Leftovers() { RemoveUnfinishedFiles(directory); }
    };
    MessageWait message(dialogs, "Tessellation in progress");
    ChildOptions options;
    options.captureErrors = true;
    // A negative descriptor means there is no lock to hand on.
    if (settings.lockDescriptor >= 0) options.inherited.push_back(settings.lockDescriptor);
    const Leftovers leftovers{workingDirectory};  // once the child below is gone
    ChildProcess child = StartTetrahedralizer(TetrahedralizerArguments(settings.options, settings.gridSize, dataset),
                                              workingDirectory.string(), settings.program, options);
    TetrahedralizerRun run;
    run.code = WaitForResultCode(child, (workingDirectory / kHandshakeFile).string(), [&] { message.Refresh(); });
    if (run.code <= 0) {
        // Its reason may follow the code: it is given a moment to end.
        for (int round = 0; round < 100 && child.Running(); ++round)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        run.reason = child.lastErrorLine();
    }
    return run;
}

// Does the work of one run and enters in files what must go if it fails. It throws at the first
// step that cannot be completed, so the figures are returned only when complete.
Tess3DResult Run(std::span<const ModelPoint> points, const Tess3DSettings& settings,
                 const std::filesystem::path& workingDirectory, WaitDialogSource& dialogs, ScratchFiles& files) {
    auto path = [&](const std::string& name) { return (workingDirectory / name).string(); };
    Tess3DResult result;
    Tess3DFigures& figures = result.figures;
    figures.points = static_cast<std::int32_t>(points.size());

    // The filter's copy becomes the store's only with the triangles that index it.
    std::string dataset = kDatasetFile;
    std::int64_t startClock = ClockMilliseconds();
    if (settings.options.filter) {
        Filter3DResult filter = FilterNearPoints3D(points, settings.tolerance, dialogs);
        // One tetrahedron already takes four points.
        if (filter.kept < 4) throw Tess3DError("ERRORE!! Il filtraggio ha ridotto i punti\nad un numero inferiore a 4");
        result.filteredPoints = std::move(filter.filteredPoints);
        figures.filterTime = SecondsSince(startClock);
        // The clock starts again so that the filter's time is not counted in the tessellation's.
        startClock = ClockMilliseconds();
    } else if (settings.pointFile) {
        // Used only without the filter: filtered points no longer match the file, so they need a
        // dataset of their own.
        dataset = *settings.pointFile;  // the point file itself is a dataset
    }
    // This view may look into result.filteredPoints, which must therefore stay unchanged until the
    // faces have been extracted.
    const std::span<const ModelPoint> active =
        result.filteredPoints ? std::span<const ModelPoint>(*result.filteredPoints) : points;
    // Only a dataset under the default name is written here and entered in files; a point file
    // under another name is neither rewritten nor entered.
    if (dataset == kDatasetFile) {
        WriteDatasetFile(path(dataset), active);
        files.Written(path(dataset));
    }

    // A result or a code left from an earlier run is never taken for this one's.
    RemoveTetrahedralizerLeftovers(workingDirectory);
    ResetHandshake(workingDirectory);
    // Both names are entered before the start, so whatever the child makes is covered if a later
    // step throws.
    files.Owned(path(kHandshakeFile));
    files.Owned(path(kTetrahedraFile));
    const TetrahedralizerRun run = RunTetrahedralizer(settings, dataset, workingDirectory, dialogs);
    if (run.code <= 0) {
        std::string message = TetrahedralizerErrorMessage(run.code);
        // The table has no text for it: the tetrahedralizer's own reason says what happened.
        if (message == TetrahedralizerErrorMessage(0) && !run.reason.empty()) message += "\n" + run.reason;
        throw Tess3DError(message);
    }
    // Compared once the child has finished, so a change at any moment since the identity was taken
    // is noticed. Otherwise the triangles could index points other than those of the model.
    if (settings.pointFile && settings.pointFileIdentity &&
        IdentityOf(*settings.pointFile) != settings.pointFileIdentity)
        throw Tess3DError("Errore!! Il file di punti " + *settings.pointFile +
                          " è cambiato mentre veniva tetraedralizzato: riprovare");

    // A relative dataset name was resolved by the child in its working directory, so it must be
    // resolved there here too.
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

// Must come before the child starts: afterwards it could overwrite a code already written, and the
// wait would miss it.
void ResetHandshake(const std::filesystem::path& workingDirectory) {
    const std::string path = (workingDirectory / kHandshakeFile).string();
    std::string failure;
    if (!WriteHandshake(path, kPendingCode, &failure))
        throw Tess3DError("File di interscambio non trovato!!!\n" + path + ": " + failure);
}

Tess3DResult RunTessellation3D(std::span<const ModelPoint> points, const Tess3DSettings& settings,
                               const std::filesystem::path& workingDirectory, WaitDialogSource& dialogs) {
    // Declared outside the try block, so it is destroyed after Run has returned or thrown, when
    // the child is already gone and cannot make the files again.
    ScratchFiles files;  // removed unless the run succeeds
    try {
        Tess3DResult result = Run(points, settings, workingDirectory, dialogs, files);
        files.Keep();
        return result;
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
    // With 1000 points and a dataset of 940 this gives 60.
    report.eliminated = figures.datasetCount == figures.points ? 0 : figures.points - figures.datasetCount;
    report.triangulated = figures.datasetCount;
    report.tetrahedra = figures.tetrahedra;
    // Counts four faces for each tetrahedron, so a face shared by two is counted twice: 250
    // tetrahedra give 1000. The product is made in 64 bits before it is narrowed.
    report.triangles = static_cast<std::int32_t>(4 * static_cast<std::int64_t>(figures.tetrahedra));
    report.innerTriangles = static_cast<std::int32_t>(figures.sharedEntries);
    report.boundaryTriangles = figures.boundaryTriangles;
    report.filterTime = figures.filterTime;
    report.formatTime = figures.formatTime;
    report.tessTime = figures.tessTime;
    return report;
}

}  // namespace pavio::tess3d
