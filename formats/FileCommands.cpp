// The document's file commands: the point, model and VRML files, and the
// exchange formats (PLY, OBJ, STL, XYZ, LAS, OFF and PCD in, by the file's
// extension; PLY, OBJ, STL and OFF out), each through the frames every one of
// them shares.
#include "formats/FileCommands.h"

#include <cerrno>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "formats/FormatTable.h"
#include "formats/ModelFile.h"
#include "formats/PcdFile.h"
#include "formats/PointFile.h"
#include "formats/PvoFile.h"
#include "formats/StoredCoordinate.h"
#include "formats/VrmlReader.h"
#include "formats/VrmlWriter.h"
#include "model/CPavio11Doc.h"
#include "model/ProgressDialogs.h"
#include "textio/InputFile.h"
#include "textio/LineChunks.h"
#include "textio/SystemErrors.h"

namespace pavio {

std::string SavedMessage(const std::string& path) { return "File " + path + ".\nSalvato correttamente"; }
std::string CannotCreateMessage(const std::string& path) { return "Errore!! Non riesco ad aprire il file\n " + path; }

bool ReadTextFile(UserInterface& ui, const ChosenFile& file, std::string_view cannotOpen,
                  const std::function<void(std::string_view text)>& read) {
    WaitCursor cursor(ui);
    textio::InputFile content;
    if (!content.Open(file.path)) {
        cursor.End();
        ui.ShowMessage(std::string(cannotOpen) + "\n" + file.path + ": " + content.reason());
        return false;
    }
    std::string failure;
    try {
        read(content.text());
        if (content.intact()) return true;
    } catch (const textio::TextFileError& error) {
        failure = error.what();
    } catch (const std::bad_alloc&) {
        failure = "Errore!! Memoria insufficiente per leggere il file " + file.name;
    }
    // What a file cut short meanwhile held is not its content, whatever it read as.
    if (!content.intact()) failure = textio::ShrankWhileReadMessage(file.name);
    cursor.End();
    ui.ShowMessage(failure);
    return false;
}

std::optional<ChosenFile> ImportTextFile(UserInterface& ui, const FileDialogOptions& request,
                                         std::string_view cannotOpen,
                                         const std::function<void(std::string_view text, const ChosenFile&)>& read) {
    auto chosen = ui.ChooseFileToOpen(request);
    if (!chosen) return std::nullopt;
    if (!ReadTextFile(ui, *chosen, cannotOpen, [&](std::string_view text) { read(text, *chosen); }))
        return std::nullopt;
    return chosen;
}

bool WriteTextFile(UserInterface& ui, const std::string& path, std::string_view cannotCreate,
                   const std::function<void(textio::AtomicTextWriter& out)>& write) {
    textio::AtomicTextWriter out(path);
    if (!out.Open()) {
        ui.ShowMessage(std::string(cannotCreate) + ": " + out.failure());
        return false;
    }
    bool written = false;
    std::string reason;
    try {
        write(out);
        written = out.Commit();
        reason = out.failure();
    } catch (const std::bad_alloc&) {
        // The file beside the target goes with the writer; the target is untouched.
        reason = textio::ErrorText(ENOMEM);
    }
    if (!written) ui.ShowMessage(textio::WriteFailedMessage(path, reason, out.direct()));
    return written;
}

bool ExportTextFile(UserInterface& ui, const FileDialogOptions& request,
                    const std::function<void(textio::AtomicTextWriter& out)>& write) {
    auto chosen = ui.ChooseFileToSave(request);
    if (!chosen) return false;
    if (!WriteTextFile(ui, chosen->path, CannotCreateMessage(chosen->path), write)) return false;
    ui.ShowMessage(SavedMessage(chosen->path));
    return true;
}

std::unique_ptr<WaitDialog> OpenSavingDialog(UserInterface& ui, WaitDialogKind kind, std::string_view text) {
    auto dialog = ui.OpenWaitDialog(kind);
    dialog->SetText(wait::kTextLine, text);
    dialog->Refresh();
    return dialog;
}

namespace {

// The two bars of the ModelLoad dialog, as a mesh's reader or writer reports to them.
struct MeshBars {
    explicit MeshBars(WaitDialog& dialog)
        : points(dialog, wait::kModelPointsBar), triangles(dialog, wait::kModelTrianglesBar) {}
    MeshProgress progress() { return {&points, &triangles}; }
    BarProgress points;
    BarProgress triangles;
};

// Reads a file by `read(shift)` with the shift that `choice` gives and
// returns it. By the rule, the file is read less what the bounds of its
// header (`hint`, when it has them) call for, and the points read decide:
// when they call for another shift, the file is read again with it, since
// what a shift keeps of a coordinate is lost once it was stored without.
template <typename Read, typename Points>
Shift ReadWithChosenShift(const ShiftChoice& choice, const std::optional<CoordinateBounds>& hint, Read read,
                          Points points) {
    if (choice.mode == ShiftChoice::Mode::Off) {
        read(Shift{});
        return {};
    }
    if (choice.mode == ShiftChoice::Mode::Fixed) {
        read(choice.value);
        return choice.value;
    }
    const Shift first = hint ? ChooseShift(*hint) : Shift{};
    read(first);
    Shift wanted = ChooseShift(FileBoundsOf(points(), first));
    if (wanted == first) return first;
    if (!IsZeroShift(first)) {
        // The header's bounds are not its points': what was stored less their
        // shift may have lost the digits that decide, so the points decide as
        // read without one, as for a file without such bounds.
        read(Shift{});
        wanted = ChooseShift(FileBoundsOf(points(), Shift{}));
        if (IsZeroShift(wanted)) return wanted;
    }
    read(wanted);
    return wanted;
}

// What every import does once its file was read to the end: the model of
// the document is the file's, which no report describes yet; the status line
// tells what was left out (`note`, when anything was) and the shift taken off.
void LoadImported(CPavio11Doc& doc, std::vector<ModelPoint> points, std::vector<ModelTriangle> triangles,
                  const BoundsTracker& bounds, const ChosenFile& file, bool pointsOnlyModel, const Shift& shift,
                  std::string note = {}) {
    doc.store.LoadModel(std::move(points), std::move(triangles), bounds, file.name, file.path, pointsOnlyModel, shift);
    doc.lastReport = {};
    doc.modified = true;
    if (!IsZeroShift(shift)) {
        if (!note.empty()) note += "; ";
        note += "Coordinate traslate di " + FormatShift(shift) + " per conservarne la precisione";
    }
    if (!note.empty()) doc.ui.ShowStatus(note);
}

// The point and the model import: the point list, then for a model its
// triangles; only a file read to its end replaces the model.
bool ImportPointsOrModel(CPavio11Doc& doc, bool model) {
    UserInterface& ui = doc.ui;
    BoundsTracker bounds;
    std::vector<ModelPoint> points;
    std::vector<ModelTriangle> triangles;
    Shift shift{};
    std::optional<FileIdentity> identity;
    auto chosen = ImportTextFile(
        ui, DialogOf(FormatOf(model ? DocumentCommand::ImportModel : DocumentCommand::ImportPoints)),
        model ? "Errore!! Impossibile aprire il modello richiesto"
              : "Errore!! Impossibile aprire il file di punti richiesto",
        [&](std::string_view text, const ChosenFile& file) {
            identity = IdentityOf(file.path);
            textio::CheckTextHead(text, file.name);
            textio::WillReadWhole(text);
            auto dialog = ui.OpenWaitDialog(model ? WaitDialogKind::ModelLoad : WaitDialogKind::PointsLoad);
            BarProgress pointsBar(*dialog, model ? wait::kModelPointsBar : wait::kPointsBar);
            std::optional<BarProgress> trianglesBar;
            if (model) trianglesBar.emplace(*dialog, wait::kModelTrianglesBar);
            shift = ReadWithChosenShift(
                doc.store.shiftChoice, std::nullopt,
                [&](const Shift& with) {
                    points = {};
                    triangles = {};
                    bounds.Reset();
                    textio::NumberScanner in(text, file.name);
                    points = ReadPointFile(in, bounds, &pointsBar, with);
                    if (model)
                        triangles = ReadModelTriangles(in, static_cast<std::int32_t>(points.size()), &*trianglesBar);
                },
                [&] { return std::span<const ModelPoint>(points); });
        });
    if (!chosen) return false;
    LoadImported(doc, std::move(points), std::move(triangles), bounds, *chosen, !model, shift);
    // The file is the points only if it did not change while it was read, and
    // the tetrahedralizer reads its text as these points only when no shift was taken off them.
    if (!model && IsZeroShift(shift) && identity && identity == IdentityOf(chosen->path))
        doc.store.pointFileIdentity = identity;
    return true;
}

}  // namespace

// ---- point and model files ----

bool CPavio11Doc::OnImportPoints() { return ImportPointsOrModel(*this, false); }

bool CPavio11Doc::OnExportPoints() {
    return ExportTextFile(ui, DialogOf(FormatOf(DocumentCommand::ExportPoints)), [&](textio::AtomicTextWriter& out) {
        auto dialog = OpenSavingDialog(ui, WaitDialogKind::PointsLoad, "Saving ...");
        BarProgress pointsBar(*dialog, wait::kPointsBar);
        auto points = store.ActivePoints();
        pointsBar.Range(static_cast<std::int64_t>(points.size()));
        WritePointFile(out, points, &pointsBar, store.shift);
    });
}

bool CPavio11Doc::OnImportModel() { return ImportPointsOrModel(*this, true); }

bool CPavio11Doc::OnExportModel() {
    return ExportTextFile(ui, DialogOf(FormatOf(DocumentCommand::ExportModel)), [&](textio::AtomicTextWriter& out) {
        auto dialog = OpenSavingDialog(ui, WaitDialogKind::ModelLoad, "Saving Model ...");
        BarProgress pointsBar(*dialog, wait::kModelPointsBar);
        BarProgress trianglesBar(*dialog, wait::kModelTrianglesBar);
        trianglesBar.Range(store.triangleCount());
        auto points = store.ActivePoints();
        pointsBar.Range(static_cast<std::int64_t>(points.size()));
        WritePointFile(out, points, &pointsBar, store.shift);
        WriteModelTriangles(out, store.triangles, &trianglesBar);
    });
}

// ---- VRML ----

bool CPavio11Doc::OnImportVrml() {
    std::optional<VrmlModel> model;
    Shift shift{};
    auto chosen = ImportTextFile(ui, DialogOf(FormatOf(DocumentCommand::ImportVrml)),
                                 "Errore!! Impossibile aprire il file VRML richiesto",
                                 [&](std::string_view text, const ChosenFile& file) {
                                     textio::CheckTextHead(text, file.name);
                                     textio::WillReadWhole(text);
                                     auto dialog = ui.OpenWaitDialog(WaitDialogKind::Convert);
                                     shift = ReadWithChosenShift(
                                         store.shiftChoice, std::nullopt,
                                         [&](const Shift& with) {
                                             model.reset();
                                             model = ReadVrml(text, file.name, textio::kRoundBytes, with);
                                         },
                                         [&] { return std::span<const ModelPoint>(model->points); });
                                 });
    if (!chosen) return false;
    // Only a file read to its last list replaces the model, its name and path.
    LoadImported(*this, std::move(model->points), std::move(model->triangles), model->bounds, *chosen, false, shift);
    return true;
}

bool CPavio11Doc::OnExportVrml() {
    return ExportTextFile(ui, DialogOf(FormatOf(DocumentCommand::ExportVrml)), [&](textio::AtomicTextWriter& out) {
        auto dialog = OpenSavingDialog(ui, WaitDialogKind::ModelLoad, "Saving Model ...");
        MeshBars bars(*dialog);
        bars.triangles.Range(store.triangleCount());
        WriteVrml(out, store.ActivePoints(), store.useFiltered, store.triangles, bars.progress(), store.shift);
    });
}

// ---- exchange formats ----

bool ExportExchange(CPavio11Doc& doc, DocumentCommand command, std::size_t variant) {
    const FormatCommand& exporter = ExportOf(command, variant);
    return ExportTextFile(doc.ui, DialogOf(FormatOf(command)), [&](textio::AtomicTextWriter& out) {
        auto dialog = OpenSavingDialog(doc.ui, WaitDialogKind::ModelLoad, "Saving Model ...");
        MeshBars bars(*dialog);
        exporter.writer(out, doc.store.ActivePoints(), doc.store.triangles, bars.progress(), doc.store.shift);
    });
}

bool CPavio11Doc::OnImportExchange() {
    ExchangeMesh mesh;
    Shift shift{};
    auto chosen = ImportTextFile(
        ui, ExchangeImportDialog(), "Errore!! Impossibile aprire il file richiesto",
        [&](std::string_view content, const ChosenFile& file) {
            const FileFormat* format = ExchangeFormatOf(file.name);
            if (!format) throw textio::TextFileError(UnknownFormatMessage(file.name));
            if (!format->binaryStart) textio::CheckTextHead(content, file.name);
            // What fails here is left to the reader to refuse, in its own words.
            if (!format->binaryStart || format->binaryStart(content)) textio::WillReadWhole(content);
            auto dialog =
                ui.OpenWaitDialog(format->pointCloud ? WaitDialogKind::PointsLoad : WaitDialogKind::ModelLoad);
            std::optional<BarProgress> points;
            std::optional<MeshBars> bars;
            if (format->pointCloud) points.emplace(*dialog, wait::kPointsBar);
            else bars.emplace(*dialog);
            const MeshProgress progress = points ? MeshProgress{&*points} : bars->progress();
            shift = ReadWithChosenShift(
                store.shiftChoice, format->boundsHint ? format->boundsHint(content) : std::nullopt,
                [&](const Shift& with) {
                    mesh = {};
                    mesh = format->reader(content, file.name, progress, textio::kRoundBytes, with);
                },
                [&] { return std::span<const ModelPoint>(mesh.points); });
        });
    if (!chosen) return false;
    // A file without faces is a point set, as a point file is.
    const bool pointsOnly = mesh.triangles.empty();
    // Points left out are no fault of the file: said on the message line, not in a box to close.
    LoadImported(*this, std::move(mesh.points), std::move(mesh.triangles), mesh.bounds, *chosen, pointsOnly, shift,
                 mesh.skippedPoints > 0 ? chosen->name + ": " + SkippedPointsNote(mesh.skippedPoints) : "");
    return true;
}

bool CPavio11Doc::OnExportPly(bool binary) { return ExportExchange(*this, DocumentCommand::ExportPly, binary ? 1 : 0); }
bool CPavio11Doc::OnExportObj() { return ExportExchange(*this, DocumentCommand::ExportObj); }
bool CPavio11Doc::OnExportStl() { return ExportExchange(*this, DocumentCommand::ExportStl); }

// ---- the document file ----

namespace {

constexpr std::string_view kCannotOpenDocument = "Impossibile aprire il documento.";

std::string EmptyDocumentMessage(const std::string& name) {
    return "Il documento " + name + " è vuoto: si apre un documento nuovo";
}

}  // namespace

bool CPavio11Doc::Serialize(bool storing, const std::string& path) {
    if (storing) {
        const bool saved =
            WriteTextFile(ui, path, "Impossibile salvare il documento.\n" + path, [&](textio::AtomicTextWriter& out) {
                auto dialog = OpenSavingDialog(ui, WaitDialogKind::ModelLoad, "Saving ...");
                MeshBars bars(*dialog);
                WritePvo(out, store, lastReport, bars.progress());
            });
        if (saved) modified = false;
        return saved;
    }
    const ChosenFile file{std::filesystem::path(path).filename().string(), path};
    std::optional<PvoDocument> loaded;
    bool empty = false;
    if (!ReadTextFile(ui, file, kCannotOpenDocument, [&](std::string_view text) {
            // What the program wrote before it could save anything: nothing to restore.
            empty = text.empty();
            if (empty) return;
            textio::CheckTextHead(text, file.name);
            textio::WillReadWhole(text);
            auto dialog = ui.OpenWaitDialog(WaitDialogKind::ModelLoad);
            MeshBars bars(*dialog);
            loaded = ReadPvo(text, file.name, bars.progress());
        }))
        return false;
    if (empty) {
        OnNewDocument();
        store.modelChanged = store.resetViewPending = true;  // as for any document opened
        ui.ShowMessage(EmptyDocumentMessage(file.name));
        return true;
    }
    // Only a document read to its end replaces the model, every field it holds.
    ModelStore& m = loaded->model;
    store.points = std::move(m.points);
    store.filteredPoints = std::move(m.filteredPoints);
    store.useFiltered = m.useFiltered;
    store.triangles = std::move(m.triangles);
    store.pointsOnly = m.pointsOnly;
    store.dataLoaded = m.dataLoaded;
    store.bboxMin = m.bboxMin;
    store.bboxMax = m.bboxMax;
    store.centre = m.centre;
    store.scale = m.scale;
    store.SetCurrentFile(std::move(m.fileName), std::move(m.filePath));
    // The points came from the document, not from the point file it names.
    store.pointFileIdentity.reset();
    store.tolerance = m.tolerance;
    store.shift = m.shift;
    store.modelChanged = true;
    store.resetViewPending = true;
    lastReport = std::move(loaded->report);
    modified = false;
    return true;
}

bool AskAndOpenDocument(CPavio11Doc& doc) {
    auto chosen = doc.ui.ChooseFileToOpen(DialogOf(FormatOf(DocumentCommand::OpenDocument)));
    return chosen && doc.Serialize(false, chosen->path);
}

bool AskAndSaveDocument(CPavio11Doc& doc) {
    auto chosen = doc.ui.ChooseFileToSave(DialogOf(FormatOf(DocumentCommand::SaveDocument)));
    return chosen && doc.Serialize(true, chosen->path);
}

}  // namespace pavio
