#include "hrbf/Pipeline.h"

#include <new>

#include "hrbf/ConvexHull.h"
#include "hrbf/LayerFitting.h"
#include "hrbf/ResourceCheck.h"
#include "hrbf/SampleFile.h"
#include "hrbf/Sampling.h"
#include "model/Clock.h"
#include "model/ProgressDialogs.h"
#include "model/WorkingDirectory.h"
#include "textio/TextFileError.h"

namespace pavio::hrbf {
namespace {

// Fitting and sampling, each with its waiting dialog; the samples read back.
HrbfResult Run(std::span<const ModelPoint> points, const HrbfBounds& bounds, const HrbfParameters& params,
               const std::filesystem::path& workingDirectory, WaitDialogSource& dialogs, ScratchFiles& files) {
    HrbfResult result;
    HrbfFigures& figures = result.figures;
    figures.points = static_cast<std::int32_t>(points.size());

    std::int64_t startClock = ClockMilliseconds();
    // A grid too large for the sample file is refused before the fitting is waited for.
    SamplingGridOf(bounds.minX, bounds.maxX, bounds.minY, bounds.maxY, params.samplingStep);
    HullPolygon hull;
    CoefficientStore coefficients;
    {
        HrbfFitWait wait(dialogs, params.layerCount);
        hull = HullOfPoints(points);
        // A hull without inside, or samples there is no room for, before the person waits for the fitting.
        CheckBeforeFitting(hull, bounds, params, workingDirectory);
        coefficients = FitHrbfLayers(points, bounds, params, hull, &wait.progress());
    }
    figures.coefficientTime = SecondsSince(startClock);

    startClock = ClockMilliseconds();
    const std::string samplePath = (workingDirectory / kSampleFileName).string();
    {
        HrbfSampleWait wait(dialogs);
        SampleHrbfSurface(hull, params.samplingStep, coefficients, params.layerCount, samplePath, &wait.progress());
    }
    files.Written(samplePath);
    try {
        result.samples = ReadSampleFile(samplePath);
    } catch (const textio::TextFileError& error) {
        throw HrbfError(HrbfError::Kind::SampleFileInvalid, error.what());
    }
    // A step as wide as the hull: the nested tessellation would only say,
    // in the triangulator's words, that it needs three points.
    if (result.samples.size() < 3) throw HrbfError(HrbfError::Kind::TooFewSamples, kTooFewSamplesMessage);
    figures.samples = static_cast<std::int32_t>(result.samples.size());
    figures.samplingTime = SecondsSince(startClock);
    return result;
}

}  // namespace

HrbfResult RunHrbf(std::span<const ModelPoint> points, const HrbfBounds& bounds, const HrbfParameters& params,
                   const std::filesystem::path& workingDirectory, WaitDialogSource& dialogs) {
    ScratchFiles files;  // the samples go again if the run fails
    try {
        HrbfResult result = Run(points, bounds, params, workingDirectory, dialogs, files);
        files.Keep();
        return result;
    } catch (const std::bad_alloc&) {
        throw HrbfError(HrbfError::Kind::OutOfMemory, kOutOfMemoryMessage);
    }
}

ReportHrbf ReportOf(const HrbfFigures& figures, std::string name, std::string path) {
    ReportHrbf report;
    report.name = std::move(name);
    report.path = std::move(path);
    report.points = figures.points;
    report.samples = figures.samples;
    report.triangles = figures.triangles;
    report.coefficientTime = figures.coefficientTime;
    report.samplingTime = figures.samplingTime;
    report.tessTime = figures.tessTime;
    report.totalTime = figures.coefficientTime + figures.samplingTime + figures.tessTime;
    return report;
}

}  // namespace pavio::hrbf
