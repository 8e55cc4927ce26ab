// VRML import (1.0 and 2.0 indexed face sets) and VRML 2.0 export.
#include <optional>
#include <string>

#include "formats/PointFile.h"
#include "formats/VrmlReader.h"
#include "formats/VrmlWriter.h"
#include "model/CPavio11Doc.h"

namespace pavio {

namespace {
const FileDialogSpec kVrmlFiles{"wrl", "*.wrl"};
}  // namespace

bool CPavio11Doc::OnImportVrml() {
    std::optional<VrmlModel> model;
    auto chosen = ImportTextFile(ui, kVrmlFiles, "Errore!! Impossibile aprire il file VRML richiesto",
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
    return ExportTextFile(ui, kVrmlFiles, [&](textio::AtomicTextWriter& out) {
        auto dialog = OpenSavingDialog(ui, WaitDialogKind::ModelLoad, "Saving Model ...");
        dialog->SetRange(wait::kModelTrianglesBar, store.triangleCount());
        WriteVrml(out, store.ActivePoints(), store.useFiltered, store.triangles, dialog.get());
    });
}

}  // namespace pavio
