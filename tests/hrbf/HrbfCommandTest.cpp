// The HRBF command on the document: from the settings dialog to the report,
// with the store changed only by a run that completed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>

#include "hrbf/HrbfError.h"
#include "hrbf/HrbfParameters.h"
#include "hrbf/Pipeline.h"
#include "model/CPavio11Doc.h"
#include "tests/support/FakeUserInterface.h"
#include "tests/support/ModelOnScreen.h"
#include "tests/support/TempDir.h"
#include "textio/InputFile.h"
#include "textio/PointList.h"

namespace pavio {
namespace {

using testing::FakeUserInterface;

// The document is built from store and ui, so it is declared after them and destroyed before them.
// The tests reach the working files both by bare name and through dir, so they count on dir being
// the current directory.
struct Fixture {
    testing::ScopedTempDir dir;
    ModelStore store;
    FakeUserInterface ui;
    CPavio11Doc doc{store, ui};

    // A gentle terrain of n × n points over 0 … extent.
    void LoadTerrain(int n, float extent) {
        // The fixed seed gives the same terrain in every run, which the exact messages and counts
        // below depend on.
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> jitter(-0.2f, 0.2f);
        std::vector<ModelPoint> points;
        BoundsTracker bounds;
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                // Needs n of at least 2, as the spacing divides by n - 1. With 25 points over 40
                // the spacing is about 1.67, so a jitter of 0.2 cannot make neighbours swap or
                // meet.
                const float x = extent * static_cast<float>(i) / static_cast<float>(n - 1) + jitter(rng);
                const float y = extent * static_cast<float>(j) / static_cast<float>(n - 1) + jitter(rng);
                const float z = 3.0f * std::sin(x / 7.0f) + 2.0f * std::cos(y / 5.0f);
                points.push_back({x, y, z});
                bounds.Add(x, y, z);
            }
        store.LoadModel(points, {}, bounds, "terrain.pnt", dir.File("terrain.pnt"), true);
        // Cleared after loading, so that a test can tell whether the command itself raised these
        // flags.
        store.modelChanged = store.resetViewPending = false;
    }
};

// The pipeline alone on the fixture's points, with the settings dialog's defaults as `change` leaves them.
hrbf::HrbfResult RunPipeline(const Fixture& f, const std::function<void(hrbf::HrbfParameters&)>& change = {}) {
    // The change is applied after InitOnOpen, which would otherwise overwrite it. The grid counts
    // are not worked out again afterwards.
    const hrbf::HrbfBounds bounds = hrbf::BoundsOf(f.store);
    hrbf::HrbfParameters params;
    hrbf::InitOnOpen(params, bounds);
    if (change) change(params);
    QuietDialogs dialogs;
    return hrbf::RunHrbf(f.store.points, bounds, params, {}, dialogs);
}

// Reads the sample file back through the program's own point reader, so its numbers are rounded
// just as the text rounds them.
std::vector<ModelPoint> SampleFileContent(const std::string& path) {
    textio::InputFile file;
    EXPECT_TRUE(file.Open(path));
    textio::NumberScanner in(file.text(), "temp1.pnt");
    return textio::ReadCountedPoints<ModelPoint>(in);
}

TEST(RunHrbf, TheSamplesAreThoseOfTheSampleFileInsideTheBox) {
    Fixture f;
    f.LoadTerrain(25, 40.0f);
    const hrbf::HrbfResult result = RunPipeline(f);
    // The samples are what "temp1.pnt" holds, inside the hull.
    const auto samples = SampleFileContent(f.dir.File("temp1.pnt"));
    // Exact equality holds only if the pipeline returns the samples as the file's text gives them,
    // and not the unrounded values it computed.
    EXPECT_EQ(result.samples, samples);
    // Keeps the box checks below from passing on an empty or nearly empty list.
    EXPECT_GT(samples.size(), 300u);
    for (const ModelPoint& p : samples) {
        EXPECT_GE(p.x, f.store.bboxMin[0]);
        EXPECT_LE(p.x, f.store.bboxMax[0]);
    }
    // 25 rows of 25 points.
    EXPECT_EQ(result.figures.points, 625);
    EXPECT_EQ(result.figures.samples, static_cast<std::int32_t>(samples.size()));
}

TEST(RunHrbf, NoLayersGiveThePlaneAtTheLowestHeight) {
    Fixture f;
    f.LoadTerrain(12, 20.0f);
    // As the sample file holds it: six decimals.
    char text[64];
    // FormatFixed6 fills the buffer and returns the length, from which the string is then built.
    // Writing and parsing the lowest height this way rounds it as the samples were rounded, so
    // they can be compared exactly.
    const float minZ = std::strtof(std::string(text, textio::FormatFixed6(f.store.bboxMin[2], text)).c_str(), nullptr);
    const hrbf::HrbfResult result = RunPipeline(f, [](hrbf::HrbfParameters& p) { p.layerCount = 0; });
    for (const ModelPoint& p : result.samples) ASSERT_EQ(p.z, minZ);
}

TEST(HrbfCommand, ReplacesThePointsBySamplesAndTessellatesThem) {
    Fixture f;
    f.LoadTerrain(25, 40.0f);
    // A full copy, because the command replaces the points in the store while the box and scale
    // must stay as they were.
    const ModelStore before = f.store;
    ASSERT_TRUE(f.doc.OnHrbf());

    const auto samples = SampleFileContent(f.dir.File("temp1.pnt"));
    EXPECT_EQ(f.store.points, samples);
    // Bounds, centre and scale stay those of the points loaded before; the triangles index the samples.
    EXPECT_EQ(f.store.bboxMin, before.bboxMin);
    EXPECT_EQ(f.store.bboxMax, before.bboxMax);
    EXPECT_EQ(f.store.scale, before.scale);
    EXPECT_FALSE(f.store.triangles.empty());
    // A vertex index left over from the old points could lie beyond the end of the new list.
    for (const ModelTriangle& t : f.store.triangles)
        for (int v : {t.vertexA, t.vertexB, t.vertexC}) ASSERT_LT(v, f.store.pointCount());
    EXPECT_FALSE(f.store.useFiltered);
    EXPECT_FALSE(f.store.pointsOnly);
    // LoadTerrain cleared both flags, so the command must have set them.
    EXPECT_TRUE(f.store.modelChanged && f.store.resetViewPending);
    EXPECT_EQ(f.store.fileName, "terrain.pnt");

    // The nested 2D tessellation: its dialog under HRBF, no report of its own.
    EXPECT_EQ(f.ui.tess2dOpenedWithHrbf, std::vector<bool>{true});
    EXPECT_TRUE(f.ui.reports2D.empty());
    // One text in all, equal to the default number of layers.
    EXPECT_EQ(f.ui.Texts(wait::kLayerNumber), std::vector<std::string>{"3"});
    ASSERT_EQ(f.ui.reportsHrbf.size(), 1u);
    const ReportHrbf& r = f.ui.reportsHrbf[0];
    EXPECT_EQ(r.points, 625);
    EXPECT_EQ(r.samples, static_cast<std::int32_t>(samples.size()));
    EXPECT_EQ(r.triangles, f.store.triangleCount());
    // Compared exactly, so the total must be the sum of the three reported times and not a
    // separate measurement.
    EXPECT_EQ(r.totalTime, r.coefficientTime + r.samplingTime + r.tessTime);
    // Zero shows that each wait cursor begun was also ended; the dialogs are checked likewise.
    EXPECT_EQ(f.ui.waitCursorDepth, 0);
    EXPECT_EQ(f.ui.openWaitDialogs, 0);
}

// An answer of false stands for Cancel. The store is compared before the 2D run, which changes it,
// and that run then shows that the cancelled command left no HRBF mode behind: its dialog opens
// with false and it makes its own report.
TEST(HrbfCommand, CancelChangesNothingAndTheNext2DRunIsAnOrdinaryOne) {
    Fixture f;
    f.LoadTerrain(10, 20.0f);
    const testing::StoreState before(f.store);
    f.ui.hrbfAnswers.push_back([](hrbf::HrbfParameters&) { return false; });
    EXPECT_FALSE(f.doc.OnHrbf());
    EXPECT_TRUE(testing::LeftAsItWas(before, f.store, f.ui));
    EXPECT_FALSE(std::filesystem::exists("temp1.pnt"));
    ASSERT_TRUE(f.doc.OnTessellation2D());
    EXPECT_EQ(f.ui.tess2dOpenedWithHrbf, std::vector<bool>{false});
    EXPECT_EQ(f.ui.reports2D.size(), 1u);
}

// Every failure shows its message and leaves points, triangles and flags as they were.
TEST(HrbfCommand, EveryFailureLeavesTheStoreAsItWas) {
    // n = 0 means that no terrain is loaded. The arrange step runs after loading and brings about
    // the failure that message describes.
    struct Case {
        const char* name;
        int n;
        float extent;
        std::function<void(Fixture&)> arrange;
        std::string message;
    };
    // A directory with the name of a file to be written makes opening that file fail. The one
    // called tri.node strikes late, when the samples already exist, and so shows that the points
    // are not replaced until the tessellation has succeeded.
    const std::vector<Case> cases = {
        {"two points", 0, 0, [](Fixture& f) { f.store.points.resize(2); }, std::string(hrbf::kTooFewPointsMessage)},
        {"temp1.pnt cannot be written", 10, 20, [](Fixture&) { std::filesystem::create_directory("temp1.pnt"); },
         std::string(hrbf::kSampleFileNotOpenedMessage) + "\ntemp1.pnt: è una cartella"},
        {"the nested 2D tessellation fails", 10, 20, [](Fixture&) { std::filesystem::create_directory("tri.node"); },
         "ERRORE!! Non posso aprire il file tri.node\ntri.node: è una cartella"},
        {"a sampling grid beyond what the sample file counts", 10, 20,
         [](Fixture& f) {
             // Stretches the box alone and leaves the points where they are. About 1e6 divided by
             // a step of 0.01 gives some 1e8 lines on each axis, or about 1e16 samples.
             f.store.bboxMax[0] = f.store.bboxMax[1] = 1e6f;
             f.ui.hrbfAnswers.push_back([](hrbf::HrbfParameters& p) {
                 p.samplingStep = 0.01f;
                 return true;
             });
         },
         "Errore!! La griglia di campionamento di 100000025 x 100000025 punti è troppo grande: aumentare il passo "
         "di campionamento"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each case, so that a directory made to block one file does not get in
        // the way of the next case.
        Fixture f;
        if (c.n > 0) f.LoadTerrain(c.n, c.extent);
        // A known triangle list, so that clearing or replacing it would be noticed.
        f.store.triangles = {{0, 1, 2}};
        c.arrange(f);
        // Taken after arrange, whose own changes to the store must not count as changes made by
        // the command.
        const testing::StoreState before(f.store);
        EXPECT_FALSE(f.doc.OnHrbf());
        // Must stop on failure, since the next line reads the first message.
        ASSERT_EQ(f.ui.messages.size(), 1u);
        EXPECT_EQ(f.ui.messages[0], c.message);
        EXPECT_TRUE(testing::LeftAsItWas(before, f.store, f.ui));
        EXPECT_TRUE(f.ui.reportsHrbf.empty());
        // A grid too large is refused before the fitting is waited for.
        if (c.name == std::string("a sampling grid beyond what the sample file counts")) {
            for (const auto& e : f.ui.waitEvents) EXPECT_NE(e.kind, WaitDialogKind::HrbfFit);
        }
    }
}

}  // namespace
}  // namespace pavio
