// The Tessellation 2D command: the options dialog, the pipeline, the commit
// to the model store and the final report.
#include "tess2d/Tess2DCommand.h"

namespace pavio {

namespace tess2d {

bool AskTess2DOptions(CPavio11Doc& doc, Tess2DOptions& options, bool hrbfRunning) {
    if (!doc.ui.RunTess2DOptions(options, hrbfRunning)) return false;
    if (hrbfRunning) options.filter = 0;  // the box is disabled then
    return true;
}

std::optional<Tess2DResult> TriangulateOrTell(CPavio11Doc& doc, std::span<const ModelPoint> points,
                                              const Tess2DOptions& options) {
    try {
        return RunTessellation2D(points, options, doc.store.tolerance, doc.workingDirectory, doc.ui);
    } catch (const Tess2DError& error) {
        doc.ui.ShowMessage(error.what());
    }
    return std::nullopt;
}

}  // namespace tess2d

bool CPavio11Doc::OnTessellation2D(bool hrbfRunning) {
    Tess2DOptions options;
    if (!tess2d::AskTess2DOptions(*this, options, hrbfRunning)) return false;
    WaitCursor cursor(ui);  // on until the report has been seen
    auto result = tess2d::TriangulateOrTell(*this, store.points, options);
    if (!result) return false;
    // Only a run that completed changes the model: its triangles with the
    // point list they index.
    store.useFiltered = result->filteredPoints.has_value();
    if (result->filteredPoints) store.filteredPoints = std::move(*result->filteredPoints);
    store.triangles = std::move(result->triangles);
    store.MarkModelTessellated();
    if (!hrbfRunning) ui.ShowReport2D(tess2d::ReportOf(result->figures, store.fileName, store.CurrentDirectory()));
    return true;
}

}  // namespace pavio
