// The Tessellation 2D command: the options dialog, the pipeline, the commit
// to the model store and the final report.
#include "model/CPavio11Doc.h"
#include "tess2d/Pipeline.h"

namespace pavio {

bool CPavio11Doc::OnTessellation2D(bool hrbfRunning) {
    Tess2DOptions options;
    if (!ui.RunTess2DOptions(options, hrbfRunning)) return false;
    WaitCursor cursor(ui);
    tess2d::Tess2DResult result;
    try {
        result = tess2d::RunTessellation2D(store.points, options, store.tolerance, workingDirectory, ui);
    } catch (const tess2d::Tess2DError& error) {
        ui.ShowMessage(error.what());
        return false;
    }
    // Only a run that completed changes the model: its triangles with the
    // point list they index.
    store.useFiltered = result.filteredPoints.has_value();
    if (result.filteredPoints) store.filteredPoints = std::move(*result.filteredPoints);
    store.triangles = std::move(result.triangles);
    store.MarkModelTessellated();
    if (!hrbfRunning) ui.ShowReport2D(tess2d::ReportOf(result.figures, store.fileName, store.CurrentDirectory()));
    return true;
}

}  // namespace pavio
