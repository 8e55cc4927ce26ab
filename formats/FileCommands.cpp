// The document's file commands: the point, model and VRML files, and the
// exchange formats (PLY, OBJ, STL, XYZ, LAS, OFF and PCD in, by the file's
// extension; PLY, OBJ, STL and OFF out), each through the frames every one of
// them shares.
#include "formats/FileCommands.h"

#include <cerrno>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "formats/FormatTable.h"
#include "formats/ModelFile.h"
#include "formats/PcdFile.h"
#include "formats/PointFile.h"
#include "formats/VrmlReader.h"
#include "formats/VrmlWriter.h"
#include "model/CPavio11Doc.h"
#include "model/ProgressDialogs.h"
#include "textio/InputFile.h"
#include "textio/SystemErrors.h"

namespace pavio {

std::string SavedMessage(const std::string& path) { return "File " + path + ".\nSalvato correttamente"; }
std::string CannotCreateMessage(const std::string& path) { return "Errore!! Non riesco ad aprire il file\n " + path; }

std::optional<ChosenFile> ImportTextFile(UserInterface& ui, const FileDialogSpec& request, std::string_view cannotOpen,
                                         const std::function<void(std::string_view text, const ChosenFile&)>& read) {
    auto chosen = ui.ChooseFileToOpen(request);
    if (!chosen) return std::nullopt;
    WaitCursor cursor(ui);
    textio::InputFile content;
    if (!content.Open(chosen->path)) {
        cursor.End();
        ui.ShowMessage(std::string(cannotOpen) + "\n" + chosen->path + ": " + content.reason());
        return std::nullopt;
    }
    std::string failure;
    try {
        read(content.text(), *chosen);
        if (content.intact()) return chosen;
    } catch (const textio::TextFileError& error) {
        failure = error.what();
    } catch (const std::bad_alloc&) {
        failure = "Errore!! Memoria insufficiente per leggere il file " + chosen->name;
    }
    // What a file cut short meanwhile held is not its content, whatever it read as.
    if (!content.intact()) failure = textio::ShrankWhileReadMessage(chosen->name);
    cursor.End();
    ui.ShowMessage(failure);
    return std::nullopt;
}

bool ExportTextFile(UserInterface& ui, const FileDialogSpec& request,
                    const std::function<void(textio::AtomicTextWriter& out)>& write) {
    auto chosen = ui.ChooseFileToSave(request);
    if (!chosen) return false;
    textio::AtomicTextWriter out(chosen->path);
    if (!out.Open()) {
        ui.ShowMessage(CannotCreateMessage(chosen->path) + ": " + out.failure());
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
    ui.ShowMessage(written ? SavedMessage(chosen->path)
                           : textio::WriteFailedMessage(chosen->path, reason, out.direct()));
    return written;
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

// The point and the model import: the point list, then for a model its
// triangles; only a file read to its end replaces the model.
bool ImportPointsOrModel(UserInterface& ui, ModelStore& store, bool model) {
    BoundsTracker bounds;
    std::vector<ModelPoint> points;
    std::vector<ModelTriangle> triangles;
    std::optional<FileIdentity> identity;
    auto chosen = ImportTextFile(
        ui, DialogOf(FormatOf(model ? DocumentCommand::ImportModel : DocumentCommand::ImportPoints)),
        model ? "Errore!! Impossibile aprire il modello richiesto"
              : "Errore!! Impossibile aprire il file di punti richiesto",
        [&](std::string_view text, const ChosenFile& file) {
            identity = IdentityOf(file.path);
            textio::NumberScanner in(text, file.name);
            auto dialog = ui.OpenWaitDialog(model ? WaitDialogKind::ModelLoad : WaitDialogKind::PointsLoad);
            BarProgress pointsBar(*dialog, model ? wait::kModelPointsBar : wait::kPointsBar);
            points = ReadPointFile(in, bounds, &pointsBar);
            if (model) {
                BarProgress trianglesBar(*dialog, wait::kModelTrianglesBar);
                triangles = ReadModelTriangles(in, static_cast<std::int32_t>(points.size()), &trianglesBar);
            }
        });
    if (!chosen) return false;
    store.LoadModel(std::move(points), std::move(triangles), bounds, chosen->name, chosen->path, !model);
    // The file is the points only if it did not change while it was read.
    if (!model && identity && identity == IdentityOf(chosen->path)) store.pointFileIdentity = identity;
    return true;
}

}  // namespace

// ---- point and model files ----

bool CPavio11Doc::OnImportPoints() { return ImportPointsOrModel(ui, store, false); }

bool CPavio11Doc::OnExportPoints() {
    return ExportTextFile(ui, DialogOf(FormatOf(DocumentCommand::ExportPoints)), [&](textio::AtomicTextWriter& out) {
        auto dialog = OpenSavingDialog(ui, WaitDialogKind::PointsLoad, "Saving ...");
        BarProgress pointsBar(*dialog, wait::kPointsBar);
        auto points = store.ActivePoints();
        pointsBar.Range(static_cast<std::int64_t>(points.size()));
        WritePointFile(out, points, &pointsBar);
    });
}

bool CPavio11Doc::OnImportModel() { return ImportPointsOrModel(ui, store, true); }

bool CPavio11Doc::OnExportModel() {
    return ExportTextFile(ui, DialogOf(FormatOf(DocumentCommand::ExportModel)), [&](textio::AtomicTextWriter& out) {
        auto dialog = OpenSavingDialog(ui, WaitDialogKind::ModelLoad, "Saving Model ...");
        BarProgress pointsBar(*dialog, wait::kModelPointsBar);
        BarProgress trianglesBar(*dialog, wait::kModelTrianglesBar);
        trianglesBar.Range(store.triangleCount());
        auto points = store.ActivePoints();
        pointsBar.Range(static_cast<std::int64_t>(points.size()));
        WritePointFile(out, points, &pointsBar);
        WriteModelTriangles(out, store.triangles, &trianglesBar);
    });
}

// ---- VRML ----

bool CPavio11Doc::OnImportVrml() {
    std::optional<VrmlModel> model;
    auto chosen = ImportTextFile(ui, DialogOf(FormatOf(DocumentCommand::ImportVrml)),
                                 "Errore!! Impossibile aprire il file VRML richiesto",
                                 [&](std::string_view text, const ChosenFile& file) {
                                     auto dialog = ui.OpenWaitDialog(WaitDialogKind::Convert);
                                     model = ReadVrml(text, file.name);
                                 });
    if (!chosen) return false;
    // Only a file read to its last list replaces the model, its name and path.
    store.LoadModel(std::move(model->points), std::move(model->triangles), model->bounds, chosen->name, chosen->path,
                    false);
    return true;
}

bool CPavio11Doc::OnExportVrml() {
    return ExportTextFile(ui, DialogOf(FormatOf(DocumentCommand::ExportVrml)), [&](textio::AtomicTextWriter& out) {
        auto dialog = OpenSavingDialog(ui, WaitDialogKind::ModelLoad, "Saving Model ...");
        MeshBars bars(*dialog);
        bars.triangles.Range(store.triangleCount());
        WriteVrml(out, store.ActivePoints(), store.useFiltered, store.triangles, bars.progress());
    });
}

// ---- exchange formats ----

bool ExportExchange(CPavio11Doc& doc, DocumentCommand command, std::size_t variant) {
    const FormatCommand& exporter = ExportOf(command, variant);
    return ExportTextFile(doc.ui, DialogOf(FormatOf(command)), [&](textio::AtomicTextWriter& out) {
        auto dialog = OpenSavingDialog(doc.ui, WaitDialogKind::ModelLoad, "Saving Model ...");
        MeshBars bars(*dialog);
        exporter.writer(out, doc.store.ActivePoints(), doc.store.triangles, bars.progress());
    });
}

bool CPavio11Doc::OnImportExchange() {
    ExchangeMesh mesh;
    auto chosen = ImportTextFile(ui, ExchangeImportDialog(), "Errore!! Impossibile aprire il file richiesto",
                                 [&](std::string_view content, const ChosenFile& file) {
                                     const FileFormat* format = ExchangeFormatOf(file.name);
                                     if (!format) throw textio::TextFileError(UnknownFormatMessage(file.name));
                                     if (format->pointCloud) {
                                         auto dialog = ui.OpenWaitDialog(WaitDialogKind::PointsLoad);
                                         BarProgress points(*dialog, wait::kPointsBar);
                                         mesh = format->reader(content, file.name, {&points}, textio::kRoundBytes);
                                     } else {
                                         auto dialog = ui.OpenWaitDialog(WaitDialogKind::ModelLoad);
                                         MeshBars bars(*dialog);
                                         mesh =
                                             format->reader(content, file.name, bars.progress(), textio::kRoundBytes);
                                     }
                                 });
    if (!chosen) return false;
    // A file without faces is a point set, as a point file is.
    const bool pointsOnly = mesh.triangles.empty();
    store.LoadModel(std::move(mesh.points), std::move(mesh.triangles), mesh.bounds, chosen->name, chosen->path,
                    pointsOnly);
    // Points left out are no fault of the file: said on the message line, not in a box to close.
    if (mesh.skippedPoints > 0) ui.ShowStatus(chosen->name + ": " + SkippedPointsNote(mesh.skippedPoints));
    return true;
}

bool CPavio11Doc::OnExportPly(bool binary) { return ExportExchange(*this, DocumentCommand::ExportPly, binary ? 1 : 0); }
bool CPavio11Doc::OnExportObj() { return ExportExchange(*this, DocumentCommand::ExportObj); }
bool CPavio11Doc::OnExportStl() { return ExportExchange(*this, DocumentCommand::ExportStl); }

}  // namespace pavio
