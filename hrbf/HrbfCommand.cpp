// The HRBF command: the settings dialog, the reconstruction's samples, their
// 2D tessellation run nested as under the 2D command, the commit to the store
// and the report.
#include <optional>

#include "hrbf/Pipeline.h"
#include "hrbf/SampleFile.h"
#include "model/CPavio11Doc.h"
#include "model/Clock.h"
#include "tess2d/Pipeline.h"
#include "tess2d/Tess2DCommand.h"

namespace pavio {

bool CPavio11Doc::OnHrbf() {
    std::optional<WaitCursor> cursor;  // on from the settings to the report, a failure's message included
    try {
        // Too few points are refused before the settings are asked for.
        if (store.pointCount() < 3)
            throw hrbf::HrbfError(hrbf::HrbfError::Kind::TooFewPoints, hrbf::kTooFewPointsMessage);
        const WorkingDirectoryHold hold(*this);  // the nested 2D tessellation's too
        CheckNotImportedFile(workingDirectory,
                             {hrbf::kSampleFileName, tess2d::kNodeFile, tess2d::kVertexFile, tess2d::kElementFile},
                             store);
        const hrbf::HrbfBounds bounds = hrbf::BoundsOf(store);
        hrbf::HrbfParameters params;
        if (!ui.RunHrbfSettings(params, bounds)) return false;
        cursor.emplace(ui);
        hrbf::HrbfResult result = hrbf::RunHrbf(store.points, bounds, params, workingDirectory, ui);
        ScratchFiles samples;  // written: they go again if the tessellation fails
        samples.Written((workingDirectory / hrbf::kSampleFileName).string());

        // The samples' 2D tessellation, with its filter and Cancel disabled
        // and no report of its own. A failure leaves the points as they were.
        const std::int64_t startClock = ClockMilliseconds();
        Tess2DOptions options;
        if (!tess2d::AskTess2DOptions(*this, options, true)) return false;
        tess2d::Tess2DResult mesh =
            tess2d::RunTessellation2D(result.samples, options, store.tolerance, workingDirectory, ui);
        result.figures.tessTime = SecondsSince(startClock);

        samples.Keep();
        // The bounds, centre and scale stay those of the points loaded before.
        store.points = std::move(result.samples);
        store.pointFileIdentity.reset();  // the points are no longer the file's
        store.triangles = std::move(mesh.triangles);
        store.useFiltered = false;
        store.MarkModelTessellated();

        result.figures.triangles = store.triangleCount();
        ShowReport(hrbf::ReportOf(result.figures, store.fileName, store.CurrentDirectory()));
        return true;
    } catch (const CommandError& error) {
        ui.ShowMessage(error.what());
    }
    return false;
}

}  // namespace pavio
