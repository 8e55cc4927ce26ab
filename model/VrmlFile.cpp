// VRML import (1.0 and 2.0 indexed face sets) and VRML 2.0 export.
#include <new>
#include <optional>
#include <string>

#include "model/CPavio11Doc.h"
#include "model/PointFile.h"
#include "textio/TextFileError.h"
#include "model/VrmlReader.h"
#include "model/VrmlWriter.h"

namespace pavio {

namespace {
const FileDialogSpec kVrmlFiles{"wrl", "*.wrl"};
}  // namespace

// Returns false both when no file is chosen and when reading fails; only a failure shows a
// message.
bool CPavio11Doc::OnImportVrml() {
    auto chosen = ui.ChooseFileToOpen(kVrmlFiles);
    if (!chosen) return false;
    WaitCursor cursor(ui);
    std::optional<VrmlModel> model;
    {
        auto dialog = ui.OpenWaitDialog(WaitDialogKind::Convert);
        // Closes the dialog and ends the wait cursor first, so that the message box does not
        // appear under either. The cursor's destructor then does nothing more, as End acts once.
        auto fail = [&](const std::string& message) {
            dialog.reset();
            cursor.End();
            ui.ShowMessage(message);
            return false;
        };
        try {
            // The model is built apart from the store, so an exception here leaves the loaded
            // model as it was.
            model = ReadVrmlFile(chosen->path, chosen->name);
        } catch (const textio::TextFileError& error) {
            return fail(error.what());
        } catch (const std::bad_alloc&) {
            return fail("Errore!! Memoria insufficiente per leggere il file " + chosen->name);
        }
        if (!model) return fail("Errore!! Impossibile aprire il file VRML richiesto");
        // Only a file read to its last list replaces the model, its name and path.
        store.points = std::move(model->points);
        store.triangles = std::move(model->triangles);
        store.SetCurrentFile(chosen->name, chosen->path);
        model->bounds.Store(store);
    }
    // The inner scope has already closed the dialog.
    cursor.End();
    store.MarkModelLoaded(false);
    return true;
}

bool CPavio11Doc::OnExportVrml() {
    return ExportTextFile(ui, kVrmlFiles, [&](textio::AtomicTextWriter& out) {
        // Owned by this callback, so the dialog closes when the writing returns or throws.
        auto dialog = ui.OpenWaitDialog(WaitDialogKind::ModelLoad);
        dialog->SetText(wait::kTextLine, "Saving Model ...");
        dialog->Refresh();
        // The range counts triangles, and it is set before WriteVrml receives the dialog.
        dialog->SetRange(wait::kModelTrianglesBar, store.triangleCount());
        WriteVrml(out, store.ActivePoints(), store.useFiltered, store.triangles, dialog.get());
    });
}

}  // namespace pavio
