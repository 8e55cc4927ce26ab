// The Tessellation 3D command: the options and grid size dialogs, the
// pipeline, the commit to the model store and the final report.
#include <array>
#include <optional>

#include "hrbf/ResourceCheck.h"
#include "model/CPavio11Doc.h"
#include "tess3d/Pipeline.h"
#include "tess3d/TetrahedraFile.h"

namespace pavio {
namespace {

// The options dialog, then the grid size when the options ask for one. False
// unless both were closed with OK.
bool AskTess3DOptions(UserInterface& ui, tess3d::Tess3DSettings& settings) {
    if (!ui.RunTess3DOptions(settings.options)) return false;
    if (settings.options.gridScale) {
        std::int32_t size = 0;
        if (!ui.RunGridSize(size)) return false;  // closed without OK: nothing is started
        settings.gridSize = size;
    }
    return true;
}

}  // namespace

bool CPavio11Doc::OnTessellation3D() {
    std::optional<WaitCursor> cursor;  // on while the pipeline runs
    try {
        tess3d::CheckTess3DMemory(store.points.size(), hrbf::AvailableMemory());
        const WorkingDirectoryHold hold(*this);
        const std::string handshake = (workingDirectory / tess3d::kHandshakeFile).string();
        CheckNotImportedFile(workingDirectory, {tess3d::kHandshakeFile, tess3d::kTetrahedraFile}, store);
        tess3d::ResetHandshake(workingDirectory);  // before anything is asked, as every run begins
        ScratchFiles files;                        // the handshake goes again if the run fails
        files.Owned(handshake);
        tess3d::Tess3DSettings settings;
        if (!AskTess3DOptions(ui, settings)) {
            files.Keep();
            return false;
        }
        settings.tolerance = store.tolerance;
        // The point file itself is the dataset only while it holds exactly the
        // points on screen: unchanged since its import, and read without a shift.
        const bool unshifted = store.shift == std::array<double, 3>{0.0, 0.0, 0.0};
        if (store.pointsOnly && unshifted && store.pointFileIdentity &&
            IdentityOf(store.filePath) == store.pointFileIdentity) {
            settings.pointFile = store.filePath;
            settings.pointFileIdentity = store.pointFileIdentity;
        }
        if (settings.options.filter || !settings.pointFile)
            CheckNotImportedFile(workingDirectory, {tess3d::kDatasetFile}, store);
        settings.program = tetrahedralizerProgram;
        settings.lockDescriptor = hold.descriptor();
        cursor.emplace(ui);
        tess3d::Tess3DResult result = tess3d::RunTessellation3D(store.points, settings, workingDirectory, ui);
        cursor.reset();
        files.Keep();

        // The filter's copy and flag become the store's only with the triangles that index them.
        store.useFiltered = result.filteredPoints.has_value();
        if (result.filteredPoints) store.filteredPoints = std::move(*result.filteredPoints);
        store.triangles = std::move(result.triangles);
        store.MarkModelTessellated();

        ShowReport(tess3d::ReportOf(result.figures, store.fileName, store.CurrentDirectory()));
        return true;
    } catch (const CommandError& error) {
        cursor.reset();  // the message comes once the busy cursor is gone
        ui.ShowMessage(error.what());
    }
    return false;
}

}  // namespace pavio
