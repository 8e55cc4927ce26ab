// Fuzz target: the HRBF command on point sets and settings the input makes
// (small integers at several scales, or any finite floats: duplicates, lines,
// planes, huge and tiny extents), so that the hull, the fitting, the sampling,
// "temp1.pnt" and the nested 2D tessellation meet whatever a person may
// load. Either the points become the samples of "temp1.pnt", tessellated,
// with the bounds of the points before; or one message in Italian and the
// store as it was. Settings the dialog refuses are cancelled, and so are
// grids beyond a few thousand Gaussians or samples, to keep each run short.
// Seeds: tests/data/hrbf/*.bin
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "hrbf/HrbfError.h"
#include "hrbf/HrbfParameters.h"
#include "hrbf/SampleFile.h"
#include "hrbf/Sampling.h"

namespace {

using namespace pavio;

constexpr std::size_t kMaxPoints = 2000;
constexpr std::int64_t kMaxGaussians = 48 * 48;
constexpr std::int64_t kMaxSamples = 1 << 14;

// Takes bytes from the front of the input, zeros once it is used up.
class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    std::uint8_t Next() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    std::size_t left() const { return m_size - m_pos; }
    template <typename T>
    T Take() {
        T value;
        std::uint8_t raw[sizeof(T)];
        for (std::uint8_t& b : raw) b = Next();
        std::memcpy(&value, raw, sizeof(T));
        return value;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

float Between(std::uint8_t b, float low, float high) { return low + (high - low) * static_cast<float>(b) / 255.0f; }

std::vector<ModelPoint> PointsOf(Bytes& in) {
    const std::uint8_t mode = in.Next();
    const float scale = std::pow(10.0f, static_cast<float>((mode / 3) % 9) - 4.0f);
    std::vector<ModelPoint> points;
    while (in.left() > 0 && points.size() < kMaxPoints) {
        ModelPoint p{};
        for (float* v : {&p.x, &p.y, &p.z}) {
            switch (mode % 3) {
                case 0: *v = static_cast<float>(in.Take<std::int8_t>()) * scale; break;
                case 1: *v = static_cast<float>(in.Take<std::int16_t>()) * scale; break;
                default: {
                    const float raw = in.Take<float>();
                    *v = std::isfinite(raw) ? raw : 0.0f;
                }
            }
        }
        points.push_back(p);
    }
    return points;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::Scratch scratch;
    scratch.Clear();
    Bytes in(data, size);
    std::uint8_t settings[7];
    for (std::uint8_t& b : settings) b = in.Next();
    const std::vector<ModelPoint> points = PointsOf(in);

    ModelStore store;
    fuzz::FuzzUserInterface ui;
    CPavio11Doc doc(store, ui);
    doc.workingDirectory = scratch.path();
    BoundsTracker bounds;
    for (const ModelPoint& p : points) bounds.Add(p.x, p.y, p.z);
    store.LoadModel(points, {}, bounds, "in.pnt", scratch.File("in.pnt"), true);
    store.triangles = {};
    store.modelChanged = store.resetViewPending = false;

    // What the settings dialog is closed with: its values in its ranges.
    const hrbf::HrbfBounds box = hrbf::BoundsOf(store);
    hrbf::HrbfParameters params;
    hrbf::InitOnOpen(params, box);
    params.sigmaMax = Between(settings[0], 0.1f, hrbf::kSigmaMaxMax);
    params.layerCount = settings[1] % (hrbf::kLayerCountMax + 1);
    params.errorThreshold = Between(settings[2], hrbf::kErrorThresholdMin, hrbf::kErrorThresholdMax);
    params.samplingStep =
        std::exp(Between(settings[3], std::log(hrbf::kSamplingStepMin), std::log(hrbf::kSamplingStepMax)));
    params.samplingStep = std::min(std::max(params.samplingStep, hrbf::kSamplingStepMin), hrbf::kSamplingStepMax);
    params.fieldStrategy = settings[4] % 3;
    ui.tess2d.method = settings[5] & 1;
    ui.tess2d.strategy = (settings[5] >> 1) & 1;
    const bool accepted = hrbf::UpdateGridCounts(params, box) && !hrbf::CheckGaussianCount(params.gaussiansX) &&
                          !hrbf::CheckGaussianCount(params.gaussiansY);
    bool small = static_cast<std::int64_t>(params.gaussiansX) * params.gaussiansY <= kMaxGaussians;
    try {
        small = small && hrbf::SamplingGridOf(box.minX, box.maxX, box.minY, box.maxY, params.samplingStep).count() <=
                             kMaxSamples;
    } catch (const hrbf::HrbfError&) {
        // The command refuses such a grid itself, before the fitting: let it.
    }
    if (accepted && small) ui.hrbf = params;
    if (settings[6] == 0xff) ui.hrbf.reset();  // Cancel whatever the values

    const fuzz::StoreSnapshot before(store);
    const Vec3f lowBefore = store.bboxMin, highBefore = store.bboxMax;
    const bool done = doc.OnHrbf();
    ui.CheckIdle();
    if (!done) {
        fuzz::Check(ui.messages.size() == (ui.hrbf || points.size() < 3 ? 1u : 0u),
                    "a failed or cancelled command without its one message");
        fuzz::Check(fuzz::StoreSnapshot(store) == before, "a failed command changed the store");
        return 0;
    }
    fuzz::Check(ui.messages.empty(), "a command that succeeded with a message");
    fuzz::CheckStore(store);
    fuzz::Check(!store.pointsOnly && !store.useFiltered, "a result still marked as points, or filtered");
    const std::vector<ModelPoint> samples = hrbf::ReadSampleFile(scratch.File(hrbf::kSampleFileName));
    fuzz::Check(samples == store.points, "points other than the samples of temp1.pnt");
    fuzz::Check(store.bboxMin == lowBefore && store.bboxMax == highBefore, "bounds other than those before");
    for (const char* name : {"tri.node", "tri.1.node", "tri.1.ele"})
        fuzz::Check(std::filesystem::is_regular_file(scratch.File(name)), std::string("no ") + name);
    return 0;
}
