/*
 * Reads and writes point lists and triangle lists as text, and runs the document's import and
 * export commands on them. An import command passes a callback to ImportTextFile, which picks and
 * opens the file; the callback scans the text into local arrays, and the store is changed after
 * that has succeeded. Long lists go through the parallel scan first and fall back to the
 * sequential loop when it gives up. Exports run the other way: ExportTextFile opens a writer, the
 * callback fills it from the store, and Commit decides which message appears.
 */
#include "model/PointFile.h"

#include <functional>
#include <new>

#include "model/CPavio11Doc.h"
#include "model/ParallelScan.h"

namespace pavio {

namespace {

// Long lists are parsed on several threads; a list that does not parse there is
// read again sequentially, which names the first fault exactly.
bool WorthParallel(const NumberScanner& in) {
    // The second test repeats the split ScanTokensParallel will make: 1 MiB left at 256 KiB a slot
    // allows up to four slots, but a single hardware thread gives one. The scan goes over the text
    // twice, to count and to parse, so with one slot the plain loop is preferred.
    return in.Remaining() >= kParallelScanMinBytes && ParallelSlots(in.Remaining(), kParallelScanMinBytes / 4) > 1;
}

// Positions after every item, as the sequential loop gives them, for the items done so far.
struct ProgressFeed {
    WaitDialog* dialog;
    int bar;
    std::size_t width;
    // First position not yet given. It carries over between calls: with width 3, 10 tokens give
    // positions 0 to 2, and a later call with 18 gives 3 to 5.
    std::int64_t next = 0;
    void operator()(std::size_t tokens) {
        if (!dialog) return;
        const auto items = static_cast<std::int64_t>(tokens / width);
        for (; next < items; ++next) dialog->SetPos(bar, next);
    }
};

// A second pass over points already parsed, because the parallel sink runs on several threads and
// could not share one tracker. Each slice has a tracker of its own, for at least 65536 points when
// there are several: 200000 points make three slices at most.
void AddBounds(std::span<const ModelPoint> points, BoundsTracker& bounds) {
    std::vector<BoundsTracker> parts(ParallelSlots(points.size(), 1 << 16));
    ForEachChunk(points.size(), parts.size(), [&](std::size_t k, std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) parts[k].Add(points[i].x, points[i].y, points[i].z);
    });
    // Merging in order keeps the sequential result, down to which of two equal zeros is kept.
    for (const auto& part : parts) bounds.Merge(part);
}

}  // namespace

// Expects the scanner at the count and leaves it just past the last point, where a model file goes
// on with its triangles. The points are added to whatever `bounds` already holds.
std::vector<ModelPoint> ReadPointList(NumberScanner& in, BoundsTracker& bounds, WaitDialog* dialog, int bar) {
    const std::int32_t count = in.Int("il numero dei punti");
    if (count < 0) in.Fail("un numero di punti non negativo");
    // Has to come before the allocation, so that the count is held against the text before memory
    // is taken for it: 1000 points need some 6000 characters.
    in.CheckRoom(count, 6, "il numero dei punti");  // "0 0 0" and a separator
    std::vector<ModelPoint> points(static_cast<std::size_t>(count));
    if (dialog) dialog->SetRange(bar, count);
    const std::size_t start = in.position();
    if (WorthParallel(in)) {
        float* base = &points.data()->x;
        // Token 7 is the y of point 2: 7 / 3 picks the point, 7 % 3 the coordinate. The stride
        // comes from sizeof, so a point may carry more than its coordinates, but x, y and z must
        // be adjacent floats.
        auto sink = [base](std::size_t t, float v) { base[(t / 3) * (sizeof(ModelPoint) / sizeof(float)) + t % 3] = v; };
        ProgressFeed feed{dialog, bar, 3};
        // The product is formed in size_t because three times a large 32-bit count would overflow
        // an int.
        auto end = ScanTokensParallel<float>(in.text(), start, std::size_t{3} * static_cast<std::size_t>(count),
                                             ParseFloatToken, sink, std::ref(feed));
        if (end) {
            // The parallel scan works on the text itself and does not move the scanner, so the end
            // it found is handed over here.
            in.SetPosition(*end);
            AddBounds(points, bounds);
            return points;
        }
        // Back to the first coordinate; the loop below overwrites what the threads stored.
        // `bounds` has not been touched yet, so nothing is counted twice.
        in.SetPosition(start);
        dialog = nullptr;  // the positions already given stand
    }
    for (std::int32_t i = 0; i < count; ++i) {
        ModelPoint& p = points[static_cast<std::size_t>(i)];
        p.x = in.Float("la coordinata x di un punto");
        p.y = in.Float("la coordinata y di un punto");
        p.z = in.Float("la coordinata z di un punto");
        bounds.Add(p.x, p.y, p.z);
        if (dialog) dialog->SetPos(bar, i);
    }
    return points;
}

// `pointCount` must be the size of the list these triangles refer to, since valid indices run from
// 0 to pointCount - 1.
std::vector<ModelTriangle> ReadTriangleList(NumberScanner& in, std::int32_t pointCount, WaitDialog* dialog,
                                            int bar) {
    const std::int32_t count = in.Int("il numero dei triangoli");
    if (count < 0) in.Fail("un numero di triangoli non negativo");
    in.CheckRoom(count, 6, "il numero dei triangoli");
    std::vector<ModelTriangle> triangles(static_cast<std::size_t>(count));
    if (dialog) dialog->SetRange(bar, count);
    const std::size_t start = in.position();
    if (WorthParallel(in)) {
        std::int32_t* base = &triangles.data()->vertexA;
        // The range check is part of the parse, so an index out of range also ends the parallel
        // scan and the sequential loop gets to report it with its value.
        auto parse = [pointCount](const char* first, const char* last, std::int32_t& v) {
            return ParseIntToken(first, last, v) && v >= 0 && v < pointCount;
        };
        // Token t can go straight to slot t because a triangle is exactly three integers, as the
        // assertion below enforces: token 7 is vertexB of triangle 2.
        auto sink = [base](std::size_t t, std::int32_t v) { base[t] = v; };
        static_assert(sizeof(ModelTriangle) == 3 * sizeof(std::int32_t));
        ProgressFeed feed{dialog, bar, 3};
        auto end = ScanTokensParallel<std::int32_t>(in.text(), start, std::size_t{3} * static_cast<std::size_t>(count),
                                                    parse, sink, std::ref(feed));
        if (end) {
            in.SetPosition(*end);
            return triangles;
        }
        in.SetPosition(start);
        // Keeps the bar from running back to zero during the second reading.
        dialog = nullptr;
    }
    const std::string range = "un indice di punto compreso tra 0 e " + std::to_string(pointCount - 1);
    auto index = [&](const char* what) {
        const std::int32_t v = in.Int(what);
        if (v < 0 || v >= pointCount) in.Fail(range + ", trovato " + std::to_string(v));
        return v;
    };
    for (std::int32_t j = 0; j < count; ++j) {
        ModelTriangle& t = triangles[static_cast<std::size_t>(j)];
        t.vertexA = index("il primo vertice di un triangolo");
        t.vertexB = index("il secondo vertice di un triangolo");
        t.vertexC = index("il terzo vertice di un triangolo");
        if (dialog) dialog->SetPos(bar, j);
    }
    return triangles;
}

// Leaves the line open; the caller ends it.
void PutPointLine(AtomicTextWriter& out, const ModelPoint& p) {
    out.PutFixed6(p.x);
    out.Put(' ');
    out.PutFixed6(p.y);
    out.Put(' ');
    out.PutFixed6(p.z);
}

// Writes the layout ReadPointList takes: the count, then one point a line. It moves the bar but
// does not set its range, so a caller with a dialog must do that first.
void WritePointList(AtomicTextWriter& out, std::span<const ModelPoint> points, WaitDialog* dialog, int bar) {
    out.PutInt(static_cast<std::int64_t>(points.size()));
    out.Put('\n');
    for (std::size_t i = 0; i < points.size(); ++i) {
        PutPointLine(out, points[i]);
        out.Put('\n');
        if (dialog) dialog->SetPos(bar, static_cast<std::int64_t>(i));
    }
}

void WriteTriangleList(AtomicTextWriter& out, std::span<const ModelTriangle> triangles, WaitDialog* dialog,
                       int bar) {
    out.PutInt(static_cast<std::int64_t>(triangles.size()));
    out.Put('\n');
    for (std::size_t j = 0; j < triangles.size(); ++j) {
        const ModelTriangle& t = triangles[j];
        out.PutInt(t.vertexA);
        out.Put(' ');
        out.PutInt(t.vertexB);
        out.Put(' ');
        out.PutInt(t.vertexC);
        out.Put('\n');
        if (dialog) dialog->SetPos(bar, static_cast<std::int64_t>(j));
    }
}

std::string SavedMessage(const std::string& path) { return "File " + path + ".\nSalvato correttamente"; }
std::string CannotCreateMessage(const std::string& path) { return "Errore!! Non riesco ad aprire il file\n " + path; }

// ---- document commands ----

std::optional<ChosenFile> ImportTextFile(UserInterface& ui, const FileDialogSpec& request, std::string_view cannotOpen,
                                         const std::function<void(std::string_view text, const ChosenFile&)>& read) {
    auto chosen = ui.ChooseFileToOpen(request);
    if (!chosen) return std::nullopt;
    WaitCursor cursor(ui);
    FileContent content;
    if (!content.Open(chosen->path)) {
        // The wait cursor is ended before any message, so that it does not stay up while the
        // person reads it.
        cursor.End();
        ui.ShowMessage(cannotOpen);
        return std::nullopt;
    }
    // The text is copied out of the handler and shown after the try block. By then the callback's
    // locals, its wait dialog among them, are gone.
    std::string failure;
    try {
        read(content.text(), *chosen);
        return chosen;
    } catch (const FileFormatError& error) {
        failure = error.what();
    } catch (const std::bad_alloc&) {
        failure = "Errore!! Memoria insufficiente per leggere il file " + chosen->name;
    }
    cursor.End();
    ui.ShowMessage(failure);
    return std::nullopt;
}

bool ExportTextFile(UserInterface& ui, const FileDialogSpec& request,
                    const std::function<void(AtomicTextWriter& out)>& write) {
    auto chosen = ui.ChooseFileToSave(request);
    if (!chosen) return false;
    AtomicTextWriter out(chosen->path);
    if (!out.Open()) {
        ui.ShowMessage(CannotCreateMessage(chosen->path));
        return false;
    }
    // Stays false when `write` runs out of memory, since Commit is then skipped and the failure
    // message is chosen.
    bool written = false;
    try {
        write(out);
        written = out.Commit();
    } catch (const std::bad_alloc&) {
        // The file beside the target goes with the writer; the target is untouched.
    }
    ui.ShowMessage(written ? SavedMessage(chosen->path) : WriteFailedMessage(chosen->path));
    return written;
}

namespace {
const FileDialogSpec kPointFiles{"pnt", "*.pnt"};
const FileDialogSpec kModelFiles{"mdl", "*.mdl"};
}  // namespace

bool CPavio11Doc::OnImportPoints() {
    BoundsTracker bounds;
    std::vector<ModelPoint> points;
    auto chosen = ImportTextFile(ui, kPointFiles, "Errore!! Impossibile aprire il file di punti richiesto",
                                 [&](std::string_view text, const ChosenFile& file) {
                                     // Everything is read into the locals outside the callback, so
                                     // a file that fails halfway leaves the present model as it
                                     // was.
                                     NumberScanner in(text, file.name);
                                     auto dialog = ui.OpenWaitDialog(WaitDialogKind::PointsLoad);
                                     points = ReadPointList(in, bounds, dialog.get(), wait::kPointsBar);
                                 });
    if (!chosen) return false;
    // Only a file read to the end replaces the model.
    std::vector<ModelTriangle>().swap(store.triangles);
    store.points = std::move(points);
    store.SetCurrentFile(chosen->name, chosen->path);
    bounds.Store(store);
    store.MarkModelLoaded(true);
    return true;
}

bool CPavio11Doc::OnExportPoints() {
    return ExportTextFile(ui, kPointFiles, [&](AtomicTextWriter& out) {
        auto dialog = ui.OpenWaitDialog(WaitDialogKind::PointsLoad);
        dialog->SetText(wait::kTextLine, "Saving ...");
        dialog->Refresh();
        // Exports the filtered points when the filter is in use, otherwise the full list. This is
        // a view into the store, which must not change until the list is written.
        auto points = store.ActivePoints();
        dialog->SetRange(wait::kPointsBar, static_cast<std::int64_t>(points.size()));
        WritePointList(out, points, dialog.get(), wait::kPointsBar);
    });
}

bool CPavio11Doc::OnImportModel() {
    BoundsTracker bounds;
    std::vector<ModelPoint> points;
    std::vector<ModelTriangle> triangles;
    auto chosen = ImportTextFile(ui, kModelFiles, "Errore!! Impossibile aprire il modello richiesto",
                                 [&](std::string_view text, const ChosenFile& file) {
                                     NumberScanner in(text, file.name);
                                     auto dialog = ui.OpenWaitDialog(WaitDialogKind::ModelLoad);
                                     points = ReadPointList(in, bounds, dialog.get(), wait::kModelPointsBar);
                                     // Indices are checked against the points just read from this
                                     // file, not those still in the store.
                                     triangles = ReadTriangleList(in, static_cast<std::int32_t>(points.size()),
                                                                  dialog.get(), wait::kModelTrianglesBar);
                                 });
    if (!chosen) return false;
    store.points = std::move(points);
    store.triangles = std::move(triangles);
    store.SetCurrentFile(chosen->name, chosen->path);
    bounds.Store(store);
    store.MarkModelLoaded(false);
    return true;
}

bool CPavio11Doc::OnExportModel() {
    return ExportTextFile(ui, kModelFiles, [&](AtomicTextWriter& out) {
        auto dialog = ui.OpenWaitDialog(WaitDialogKind::ModelLoad);
        dialog->SetText(wait::kTextLine, "Saving Model ...");
        dialog->Refresh();
        // Both ranges are set up front because the list writers only advance their bars.
        dialog->SetRange(wait::kModelTrianglesBar, store.triangleCount());
        auto points = store.ActivePoints();
        dialog->SetRange(wait::kModelPointsBar, static_cast<std::int64_t>(points.size()));
        WritePointList(out, points, dialog.get(), wait::kModelPointsBar);
        WriteTriangleList(out, store.triangles, dialog.get(), wait::kModelTrianglesBar);
    });
}

}  // namespace pavio
