// The HRBF command: the settings dialog, the hull and the layer fitting, the
// samples of the fitted surface inside the hull written to "temp1.pnt" and
// read back, their 2D tessellation, the commit to the store and the report.
#include <new>

#include "hrbf/ConvexHull.h"
#include "hrbf/HrbfError.h"
#include "hrbf/LayerFitting.h"
#include "hrbf/SampleFile.h"
#include "hrbf/Sampling.h"
#include "model/CPavio11Doc.h"
#include "model/Clock.h"
#include "model/ProgressDialogs.h"
#include "tess2d/Tess2DCommand.h"
#include "textio/TextFileError.h"

namespace pavio {
namespace {

constexpr const char* kOutOfMemory = "Errore!! Memoria insufficiente per la ricostruzione HRBF";

}  // namespace

bool CPavio11Doc::OnHrbf() {
    const std::int32_t pointsBefore = store.pointCount();
    if (pointsBefore < 3) {
        ui.ShowMessage(hrbf::kTooFewPointsMessage);
        return false;
    }
    const hrbf::HrbfBounds bounds = hrbf::BoundsOf(store);
    hrbf::HrbfParameters params;
    if (!ui.RunHrbfSettings(params, bounds)) return false;

    WaitCursor cursor(ui);
    ReportHrbf report;
    std::vector<ModelPoint> samples;
    std::optional<tess2d::Tess2DResult> mesh;
    try {
        startClock = ClockMilliseconds();
        // A grid too large for the sample file is refused before the fitting is waited for.
        hrbf::SamplingGridOf(bounds.minX, bounds.maxX, bounds.minY, bounds.maxY, params.samplingStep);
        hrbf::HullPolygon hull;
        hrbf::CoefficientStore coefficients;
        {
            HrbfFitWait wait(ui, params.layerCount);
            hull = hrbf::HullOfPoints(store.points);
            coefficients = hrbf::FitHrbfLayers(store.points, bounds, params, hull, &wait.progress());
        }
        report.coefficientTime = SecondsSince(startClock);

        startClock = ClockMilliseconds();
        const std::string samplePath = (workingDirectory / hrbf::kSampleFileName).string();
        {
            HrbfSampleWait wait(ui);
            hrbf::SampleHrbfSurface(hull, params.samplingStep, coefficients, params.layerCount, samplePath,
                                    &wait.progress());
        }
        samples = hrbf::ReadSampleFile(samplePath);
        // Points on a line, or a step as wide as their hull: the nested
        // tessellation would only say, in the triangulator's words, that it
        // needs three points.
        if (samples.size() < 3)
            throw hrbf::HrbfError(hrbf::HrbfError::Kind::TooFewSamples, hrbf::kTooFewSamplesMessage);
        report.samplingTime = SecondsSince(startClock);
    } catch (const hrbf::HrbfError& error) {
        ui.ShowMessage(error.what());
        return false;
    } catch (const textio::TextFileError& error) {
        ui.ShowMessage(error.what());
        return false;
    } catch (const std::bad_alloc&) {
        ui.ShowMessage(kOutOfMemory);
        return false;
    }

    // The 2D tessellation of the samples, nested: its filter and Cancel are
    // disabled and it shows no report. A failure leaves the points as they were.
    startClock = ClockMilliseconds();
    Tess2DOptions options;
    if (!tess2d::AskTess2DOptions(*this, options, true)) return false;
    mesh = tess2d::TriangulateOrTell(*this, samples, options);
    if (!mesh) return false;
    report.tessTime = SecondsSince(startClock);

    // The bounds, centre and scale stay those of the points loaded before.
    store.points = std::move(samples);
    store.triangles = std::move(mesh->triangles);
    store.useFiltered = false;
    store.MarkModelTessellated();

    report.name = store.fileName;
    report.path = store.CurrentDirectory();
    report.points = pointsBefore;
    report.samples = store.pointCount();
    report.triangles = store.triangleCount();
    report.totalTime = report.coefficientTime + report.samplingTime + report.tessTime;
    ui.ShowReportHrbf(report);
    return true;
}

}  // namespace pavio
