// The Tessellation 2D command: the options dialog, the pipeline, the commit
// to the model store and the final report.
#include "tess2d/Tess2DCommand.h"

#include <optional>

#include "hrbf/ResourceCheck.h"
#include "tess2d/Pipeline.h"

namespace pavio {

namespace tess2d {

bool AskTess2DOptions(CPavio11Doc& doc, Tess2DOptions& options, bool hrbfRunning) {
    if (!doc.ui.RunTess2DOptions(options, hrbfRunning)) return false;
    if (hrbfRunning) options.filter = 0;  // the box is disabled then
    return true;
}

}  // namespace tess2d

bool CPavio11Doc::OnTessellation2D(bool hrbfRunning) {
    std::optional<WaitCursor> cursor;  // on from the options to the report, a failure's message included
    try {
        tess2d::CheckTess2DMemory(store.points.size(), hrbf::AvailableMemory());
        const WorkingDirectoryHold hold(*this);
        CheckNotImportedFile(workingDirectory, {tess2d::kNodeFile, tess2d::kVertexFile, tess2d::kElementFile}, store);
        Tess2DOptions options;
        if (!tess2d::AskTess2DOptions(*this, options, hrbfRunning)) return false;
        cursor.emplace(ui);
        tess2d::Tess2DResult result =
            tess2d::RunTessellation2D(store.points, options, store.tolerance, workingDirectory, ui);

        // Only a run that completed changes the model: its triangles with the point list they index.
        store.useFiltered = result.filteredPoints.has_value();
        if (result.filteredPoints) store.filteredPoints = std::move(*result.filteredPoints);
        store.triangles = std::move(result.triangles);
        store.MarkModelTessellated();

        if (!hrbfRunning) ShowReport(tess2d::ReportOf(result.figures, store.fileName, store.CurrentDirectory()));
        return true;
    } catch (const CommandError& error) {
        ui.ShowMessage(error.what());
    }
    return false;
}

}  // namespace pavio
