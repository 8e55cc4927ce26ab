#include "formats/PointFile.h"

#include <cerrno>
#include <functional>
#include <new>

#include "model/CPavio11Doc.h"
#include "textio/InputFile.h"
#include "textio/PointList.h"
#include "textio/SystemErrors.h"

namespace pavio {

bool TriangleCodec::Parse(std::size_t field, const char* first, const char* last, ModelTriangle& t) const {
    std::int32_t& v = field == 0 ? t.vertexA : field == 1 ? t.vertexB : t.vertexC;
    return textio::ParseInt32(first, last, v) && v >= 0 && v < pointCount;
}

std::string_view TriangleCodec::Expected(std::size_t field) const {
    static constexpr std::string_view kNames[] = {
        "il primo vertice di un triangolo", "il secondo vertice di un triangolo", "il terzo vertice di un triangolo"};
    return kNames[field];
}

std::string TriangleCodec::Refusal(std::size_t field, std::string_view token) const {
    std::int32_t v;
    if (!textio::ParseInt32(token.data(), token.data() + token.size(), v))
        return std::string(Expected(field)) + " (un numero intero), trovato \"" + textio::Shown(token) + "\"";
    return "un indice di punto compreso tra 0 e " + std::to_string(pointCount - 1) + ", trovato " + std::to_string(v);
}

std::vector<ModelPoint> ReadPointList(textio::NumberScanner& in, BoundsTracker& bounds, WaitDialog* dialog, int bar) {
    std::vector<ModelPoint> points;
    BarFeed feed(dialog, bar);
    const std::int32_t count =
        textio::ReadCount(in, "il numero dei punti", "un numero di punti non negativo", textio::kMinPointBytes);
    points.resize(static_cast<std::size_t>(count));
    if (dialog) dialog->SetRange(bar, count);
    textio::ReadRecords(in, std::span<ModelPoint>(points), textio::XyzCodec<ModelPoint>{}, feed);
    AddBoundsInOrder(points, bounds);
    return points;
}

std::vector<ModelTriangle> ReadTriangleList(textio::NumberScanner& in, std::int32_t pointCount, WaitDialog* dialog,
                                            int bar) {
    const std::int32_t count =
        textio::ReadCount(in, "il numero dei triangoli", "un numero di triangoli non negativo", 6);
    std::vector<ModelTriangle> triangles(static_cast<std::size_t>(count));
    if (dialog) dialog->SetRange(bar, count);
    BarFeed feed(dialog, bar);
    textio::ReadRecords(in, std::span<ModelTriangle>(triangles), TriangleCodec{pointCount}, feed);
    return triangles;
}

void WritePointList(textio::AtomicTextWriter& out, std::span<const ModelPoint> points, WaitDialog* dialog, int bar) {
    textio::WritePointList(out, points, [&](std::size_t i) {
        if (dialog) dialog->SetPos(bar, static_cast<std::int64_t>(i));
    });
}

void WriteTriangleList(textio::AtomicTextWriter& out, std::span<const ModelTriangle> triangles, WaitDialog* dialog,
                       int bar) {
    out.PutInt(static_cast<std::int64_t>(triangles.size()));
    out.Put('\n');
    textio::WriteLines(
        out, triangles.size(), 3 * 12,
        [&](std::size_t j, char* p) {
            const ModelTriangle& t = triangles[j];
            p = textio::FormatInt(t.vertexA, p);
            *p++ = ' ';
            p = textio::FormatInt(t.vertexB, p);
            *p++ = ' ';
            p = textio::FormatInt(t.vertexC, p);
            *p++ = '\n';
            return p;
        },
        [&](std::size_t j) {
            if (dialog) dialog->SetPos(bar, static_cast<std::int64_t>(j));
        });
}

std::string SavedMessage(const std::string& path) { return "File " + path + ".\nSalvato correttamente"; }
std::string CannotCreateMessage(const std::string& path) { return "Errore!! Non riesco ad aprire il file\n " + path; }

// ---- document commands ----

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

namespace {
const FileDialogSpec kPointFiles{"pnt", "*.pnt"};
const FileDialogSpec kModelFiles{"mdl", "*.mdl"};
}  // namespace

// The waiting dialog of an export, with its text.
std::unique_ptr<WaitDialog> OpenSavingDialog(UserInterface& ui, WaitDialogKind kind, std::string_view text) {
    auto dialog = ui.OpenWaitDialog(kind);
    dialog->SetText(wait::kTextLine, text);
    dialog->Refresh();
    return dialog;
}

namespace {

// The point and the model import: the point list, then for a model its
// triangles; only a file read to its end replaces the model.
bool ImportPointsOrModel(UserInterface& ui, ModelStore& store, bool model) {
    BoundsTracker bounds;
    std::vector<ModelPoint> points;
    std::vector<ModelTriangle> triangles;
    auto chosen = ImportTextFile(
        ui, model ? kModelFiles : kPointFiles,
        model ? "Errore!! Impossibile aprire il modello richiesto"
              : "Errore!! Impossibile aprire il file di punti richiesto",
        [&](std::string_view text, const ChosenFile& file) {
            textio::NumberScanner in(text, file.name);
            auto dialog = ui.OpenWaitDialog(model ? WaitDialogKind::ModelLoad : WaitDialogKind::PointsLoad);
            points = ReadPointList(in, bounds, dialog.get(), model ? wait::kModelPointsBar : wait::kPointsBar);
            if (model)
                triangles = ReadTriangleList(in, static_cast<std::int32_t>(points.size()), dialog.get(),
                                             wait::kModelTrianglesBar);
        });
    if (!chosen) return false;
    store.LoadModel(std::move(points), std::move(triangles), bounds, chosen->name, chosen->path, !model);
    return true;
}

}  // namespace

bool CPavio11Doc::OnImportPoints() { return ImportPointsOrModel(ui, store, false); }

bool CPavio11Doc::OnExportPoints() {
    return ExportTextFile(ui, kPointFiles, [&](textio::AtomicTextWriter& out) {
        auto dialog = OpenSavingDialog(ui, WaitDialogKind::PointsLoad, "Saving ...");
        auto points = store.ActivePoints();
        dialog->SetRange(wait::kPointsBar, static_cast<std::int64_t>(points.size()));
        WritePointList(out, points, dialog.get(), wait::kPointsBar);
    });
}

bool CPavio11Doc::OnImportModel() { return ImportPointsOrModel(ui, store, true); }

bool CPavio11Doc::OnExportModel() {
    return ExportTextFile(ui, kModelFiles, [&](textio::AtomicTextWriter& out) {
        auto dialog = OpenSavingDialog(ui, WaitDialogKind::ModelLoad, "Saving Model ...");
        dialog->SetRange(wait::kModelTrianglesBar, store.triangleCount());
        auto points = store.ActivePoints();
        dialog->SetRange(wait::kModelPointsBar, static_cast<std::int64_t>(points.size()));
        WritePointList(out, points, dialog.get(), wait::kModelPointsBar);
        WriteTriangleList(out, store.triangles, dialog.get(), wait::kModelTrianglesBar);
    });
}

}  // namespace pavio
