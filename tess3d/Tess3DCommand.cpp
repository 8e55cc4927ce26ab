// The Tessellation 3D command: the options and grid size dialogs, the
// pipeline, the commit to the model store and the final report.
#include <optional>

#include "model/CPavio11Doc.h"
#include "tess3d/Pipeline.h"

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
        tess3d::ResetHandshake(workingDirectory);  // before anything is asked, as every run begins
        tess3d::Tess3DSettings settings;
        if (!AskTess3DOptions(ui, settings)) return false;
        settings.tolerance = store.tolerance;
        if (store.pointsOnly) settings.pointFile = store.filePath;
        settings.program = tetrahedralizerProgram;
        cursor.emplace(ui);
        tess3d::Tess3DResult result = tess3d::RunTessellation3D(store.points, settings, workingDirectory, ui);
        cursor.reset();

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
