// The Tessellation 3D command on the document, with our tetrahedralizer and
// with stand-ins written by the tests that misbehave in every way it could.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <thread>

#include <sys/stat.h>

#include "model/CPavio11Doc.h"
#include "tess3d/Handshake.h"
#include "tess3d/Pipeline.h"
#include "tests/support/FakeUserInterface.h"
#include "tests/support/ModelOnScreen.h"
#include "tests/support/TempDir.h"

namespace pavio {
namespace {

using testing::FakeUserInterface;
using testing::ReadWholeFile;
using testing::WriteWholeFile;

// One document with its store, a scripted user interface and a temporary directory. The order of
// the members matters: doc is built from store and ui, so both must be declared before it, and the
// directory outlives them all.
struct Fixture {
    testing::ScopedTempDir dir;
    ModelStore store;
    FakeUserInterface ui;
    CPavio11Doc doc{store, ui};

    Fixture() { doc.tetrahedralizerProgram = PAVIO_DEWALL; }
    void Load(std::vector<ModelPoint> points, bool pointsOnly = false) {
        BoundsTracker bounds;
        // The bounds are taken before the next line moves the points away.
        for (const auto& p : points) bounds.Add(p.x, p.y, p.z);
        store.LoadModel(std::move(points), {}, bounds, "set.mdl", dir.File("set.mdl"), pointsOnly);
        // Loading may set these flags. They are cleared so that a test can tell whether the
        // command itself sets them.
        store.modelChanged = store.resetViewPending = false;
    }
    // A stand-in tetrahedralizer: a shell script run in the working directory.
    void StandIn(const std::string& body) {
        const std::string path = dir.File("stand-in.sh");
        WriteWholeFile(path, "#!/bin/sh\n" + body + "\n");
        // The script is run as a program, so it needs the execute bits.
        chmod(path.c_str(), 0755);
        doc.tetrahedralizerProgram = path;
    }
    // Queues one answer to the options dialog. It is given later, when the command asks, so the
    // values are captured by copy. Returning true confirms the dialog, and a grid of 1 makes the
    // command ask for the grid size next.
    void Answer(int delaunay, int tetra, int grid, int filter) {
        ui.tess3dAnswers.push_back([=](Tess3DOptions& o) {
            o.delaunayCheck = delaunay;
            o.tetraCheck = tetra;
            o.gridScale = grid;
            o.filter = filter;
            return true;
        });
    }
};

// The same count and seed give the same points again. Coordinates lie between -10 and 10, which
// other tests use to pick tolerances and scales.
std::vector<ModelPoint> RandomPoints(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-10.0f, 10.0f);
    std::vector<ModelPoint> points(n);
    for (auto& p : points) p = {u(rng), u(rng), u(rng)};
    return points;
}

TEST(Tessellation3D, ArgumentListsOfTheOptions) {
    struct Case {
        int delaunay, tetra;
        std::optional<std::int32_t> grid;
        std::vector<std::string> arguments;
    };
    // The order is fixed: -u with the grid size, then -c for the Delaunay check, -t for the
    // tetrahedron check, the dataset and the result. Without a grid size the -u is left out
    // together with its number.
    const Case cases[] = {
        {1, 1, std::nullopt, {"-c", "-t", "dataset.tmp", "result.ttr"}},
        {0, 0, std::nullopt, {"dataset.tmp", "result.ttr"}},
        {1, 1, 25, {"-u", "25", "-c", "-t", "dataset.tmp", "result.ttr"}},
        {0, 1, 7, {"-u", "7", "-t", "dataset.tmp", "result.ttr"}},
    };
    for (const Case& c : cases) {
        Tess3DOptions options;
        options.delaunayCheck = c.delaunay;
        options.tetraCheck = c.tetra;
        EXPECT_EQ(tess3d::TetrahedralizerArguments(options, c.grid, "dataset.tmp"), c.arguments);
    }
}

TEST(Tessellation3D, ResultCodesHaveTheTablesMessages) {
    // Codes -100 to -107 each have a text. The last three lie outside that range, two of them
    // right beside its ends, and give the bare prefix.
    const std::pair<int, const char*> codes[] = {
        {-100, "ERRORE!!! Calcolo centro della sfera fallito"},
        {-101, "ERRORE!!! Tetraedro non di Delaunay"},
        {-102, "ERRORE!!! Memoria insufficiente"},
        {-103, "ERRORE!!! Faccia con vertici collineari"},
        {-104, "ERRORE!!! Cinque punti cocircolari"},
        {-105, "ERRORE!!! Impossibile calcolare il primo tetraedro perchè dataset planare"},
        {-106, "ERRORE!!! Creazione di tetraedri ciclica"},
        {-107, "ERRORE!!! Impossibilità ad aprire il file di punti"},
        {0, "ERRORE!!! "},
        {-99, "ERRORE!!! "},
        {-108, "ERRORE!!! "},
    };
    for (const auto& [code, message] : codes) EXPECT_EQ(tess3d::TetrahedralizerErrorMessage(code), message) << code;
}

// A run of the pipeline alone, with our tetrahedralizer unless `program` names a stand-in.
tess3d::Tess3DResult RunPipeline(std::span<const ModelPoint> points, tess3d::Tess3DSettings settings = {}) {
    if (settings.program == tess3d::kTetrahedralizerProgram) settings.program = PAVIO_DEWALL;
    QuietDialogs dialogs;
    return tess3d::RunTessellation3D(points, settings, {}, dialogs);
}

TEST(RunTessellation3D, TheBoundaryOfARandomSetIsItsClosedConvexHull) {
    testing::ScopedTempDir dir;
    const std::vector<ModelPoint> points = RandomPoints(300, 1);
    const tess3d::Tess3DResult result = RunPipeline(points);
    // The pending value and the error codes are negative, so a file that does not start with a
    // minus sign holds a success.
    EXPECT_EQ(ReadWholeFile("swap.tmp").substr(0, 1) != "-", true);
    const tess3d::Tess3DFigures& figures = result.figures;
    EXPECT_EQ(figures.points, 300);
    EXPECT_EQ(figures.datasetCount, 300);
    // Each tetrahedron contributes four face entries, and each entry is either shared or on the
    // boundary.
    EXPECT_EQ(figures.sharedEntries + figures.boundaryTriangles, 4 * figures.tetrahedra);
    EXPECT_EQ(figures.boundaryTriangles, static_cast<std::int32_t>(result.triangles.size()));
    EXPECT_EQ(figures.filterTime, 0.0f);
    EXPECT_GE(figures.formatTime, figures.tessTime);
    EXPECT_FALSE(result.filteredPoints);
    // Closed: every edge in exactly two faces; Euler: V - E + F = 2 on the hull's vertices.
    std::map<std::pair<int, int>, int> edges;
    std::set<int> vertices;
    for (const ModelTriangle& t : result.triangles) {
        const int v[3] = {t.vertexA, t.vertexB, t.vertexC};
        for (int k = 0; k < 3; ++k) {
            ASSERT_LT(v[k], 300);
            vertices.insert(v[k]);
            // The edge is stored with its smaller index first, so the two triangles that share it
            // raise the same counter whatever their winding.
            edges[std::minmax(v[k], v[(k + 1) % 3])] += 1;
        }
    }
    for (const auto& [edge, count] : edges) ASSERT_EQ(count, 2);
    // On a closed surface of triangles three faces make two edges' worth: 50 hull vertices would
    // give 96 faces and 144 edges, and 50 - 144 + 96 = 2.
    EXPECT_EQ(
        static_cast<int>(vertices.size()) - static_cast<int>(edges.size()) + static_cast<int>(result.triangles.size()),
        2);
}

// A set 0.00015 wide, far finer than six decimals: the tetrahedralizer gets its
// very floats, so its hull is that of the same set 2^17 times wider (the same
// floats but for their exponents).
TEST(RunTessellation3D, ASetNarrowerThanSixDecimalsKeepsItsWholeHull) {
    testing::ScopedTempDir dir;
    const std::vector<ModelPoint> wide = RandomPoints(500, 7);
    // Dividing by 2^17 = 131072 changes only the exponent of each float. Six decimals would turn
    // 10 / 131072 into 0.000076 and leave about 153 different values per axis, so many of the 500
    // points would shift or merge.
    std::vector<ModelPoint> narrow;
    for (const ModelPoint& p : wide)
        narrow.push_back({std::ldexp(p.x, -17), std::ldexp(p.y, -17), std::ldexp(p.z, -17)});
    const tess3d::Tess3DResult expected = RunPipeline(wide);
    const tess3d::Tess3DResult result = RunPipeline(narrow);
    EXPECT_EQ(result.figures.tetrahedra, expected.figures.tetrahedra);
    // Equal lists mean the same faces with the same indices in the same order, not just the same
    // number of them.
    EXPECT_EQ(result.triangles, expected.triangles);
}

TEST(Tessellation3D, CommitsTheBoundaryAndReportsIt) {
    Fixture f;
    f.Load(RandomPoints(300, 1));
    // An old filtered copy lies in the store. A run without the filter must index the points
    // themselves, which the check of useFiltered below confirms.
    f.store.filteredPoints = {{9, 9, 9}};
    ASSERT_TRUE(f.doc.OnTessellation3D()) << (f.ui.messages.empty() ? "" : f.ui.messages.back());
    ASSERT_EQ(f.ui.reports3D.size(), 1u);
    const Report3D& r = f.ui.reports3D[0];
    EXPECT_EQ(r.points, 300);
    EXPECT_EQ(r.eliminated, 0);
    EXPECT_EQ(r.triangulated, 300);
    EXPECT_EQ(r.triangles, 4 * r.tetrahedra);
    EXPECT_EQ(r.innerTriangles + r.boundaryTriangles, r.triangles);
    EXPECT_EQ(r.boundaryTriangles, f.store.triangleCount());
    EXPECT_EQ(r.filterTime, 0.0f);
    EXPECT_GE(r.formatTime, r.tessTime);
    // The command must store just what the pipeline gives alone for the same points, which also
    // needs two runs on one set to agree.
    EXPECT_EQ(f.store.triangles, RunPipeline(f.store.points).triangles);
    EXPECT_FALSE(f.store.useFiltered);
    EXPECT_FALSE(f.store.pointsOnly);
    // Load() cleared both flags, so they can only have been set by the command.
    EXPECT_TRUE(f.store.modelChanged && f.store.resetViewPending);
    EXPECT_EQ(f.ui.Texts(wait::kMessageText), std::vector<std::string>{"Tessellation in progress"});
    // Zero means that each wait cursor and wait dialog opened on the way was closed again.
    EXPECT_EQ(f.ui.waitCursorDepth, 0);
    EXPECT_EQ(f.ui.openWaitDialogs, 0);
}

// Dialog 142: each bar at i after item i, its percentage set only when its
// number changes and never at 100, the dialog refreshed at every step; the
// third bar gets its range as its loop starts.
TEST(Tessellation3D, TheBoundaryFacesDialogFollowsItsThreeLoops) {
    Fixture f;
    f.Load(RandomPoints(6, 7));
    // The result holds the number of tetrahedra and then one line of four indices for each. The
    // code goes into swap.tmp last: it ends the wait, so the result must be complete by then.
    f.StandIn("printf '2\\n0 1 2 3\\n1 2 3 4\\n' > result.ttr; printf 1 > swap.tmp");
    ASSERT_TRUE(f.doc.OnTessellation3D()) << f.ui.messages.back();
    std::vector<testing::WaitEvent> events;
    // Only the dialog of this stage is followed, without its opening, so the list starts with the
    // first texts.
    for (const auto& e : f.ui.waitEvents)
        if (e.kind == WaitDialogKind::Format && e.op != testing::WaitEvent::Op::Open) events.push_back(e);
    using Op = testing::WaitEvent::Op;
    // Events become short strings, so a mismatch prints as readable lines.
    auto describe = [](const testing::WaitEvent& e) {
        switch (e.op) {
            case Op::Text: return "text " + std::to_string(e.control) + " " + e.text;
            case Op::Range: return "range " + std::to_string(e.control) + " " + std::to_string(e.value);
            case Op::Pos: return "pos " + std::to_string(e.control) + " " + std::to_string(e.value);
            case Op::Refresh: return std::string("refresh");
            default: return std::string("close");
        }
    };
    std::vector<std::string> got;
    for (const auto& e : events) got.push_back(describe(e));
    // Two tetrahedra give eight face entries: the first bar runs over 2, the second and third over
    // 8. The first bar at position 1 shows 1 of 2, or 50%.
    std::vector<std::string> expected = {"text 1035 0%", "text 1036 0%",  "text 1037 0%", "refresh",
                                         "range 1030 2", "range 1031 8",  "pos 1030 0",   "refresh",
                                         "pos 1030 1",   "text 1035 50%", "refresh"};
    // The percentage is position * 100 / 8 cut to a whole number: 1 gives 12 and 3 gives 37. Entry
    // 0 is unused, because the text already reads 0%. Pairing stops at position 6, one before the
    // last face.
    const char* pairing[] = {"", "12%", "25%", "37%", "50%", "62%", "75%"};
    for (int i = 0; i < 7; ++i) {
        expected.push_back("pos 1031 " + std::to_string(i));
        if (i > 0) expected.push_back(std::string("text 1036 ") + pairing[i]);
        expected.push_back("refresh");
    }
    expected.push_back("range 1032 8");
    // Writing visits all eight faces, so it goes one step further, to 7 * 100 / 8 = 87.
    const char* writing[] = {"", "12%", "25%", "37%", "50%", "62%", "75%", "87%"};
    for (int i = 0; i < 8; ++i) {
        expected.push_back("pos 1032 " + std::to_string(i));
        if (i > 0) expected.push_back(std::string("text 1037 ") + writing[i]);
        expected.push_back("refresh");
    }
    expected.push_back("close");
    EXPECT_EQ(got, expected);
}

TEST(Tessellation3D, CancelOrNoGridSizeStartsNothing) {
    for (const bool gridDialog : {false, true}) {
        Fixture f;
        f.Load(RandomPoints(10, 2));
        // Leaves a file behind if it is ever run, which is how a start that should not happen
        // would show.
        f.StandIn("touch started");
        if (gridDialog) {
            // The options are confirmed here, and only the grid size dialog that follows is
            // refused.
            f.Answer(1, 1, 1, 0);
            f.ui.gridSizeAnswers.push_back([](std::int32_t&) { return false; });
        } else {
            f.ui.tess3dAnswers.push_back([](Tess3DOptions&) { return false; });
        }
        EXPECT_FALSE(f.doc.OnTessellation3D());
        // The pending code is in place even though nothing was started, so it is written before
        // the dialogs have their final answer.
        EXPECT_EQ(ReadWholeFile("swap.tmp"), "-999");
        EXPECT_FALSE(std::filesystem::exists("started"));
        EXPECT_FALSE(std::filesystem::exists("dataset.tmp"));
        // Cancelling is not an error and shows no message.
        EXPECT_TRUE(f.ui.messages.empty());
    }
}

TEST(RunTessellation3D, APointFileIsHandedOverItselfAndFilteredPointsAreWritten) {
    testing::ScopedTempDir dir;
    WriteWholeFile(dir.File("set.pnt"), "5\n0 0 0\n4 0 0\n0 4 0\n0 0 4\n4 4 4\n");
    const std::vector<ModelPoint> five{{0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {0, 0, 4}, {4, 4, 4}};
    tess3d::Tess3DSettings settings;
    settings.options.delaunayCheck = 1;
    settings.options.tetraCheck = 0;
    settings.pointFile = dir.File("set.pnt");
    settings.program = dir.File("stand-in.sh");
    WriteWholeFile(settings.program,
                   "#!/bin/sh\nprintf '%s\\n' \"$@\" > arguments; printf '1\\n0 1 2 3\\n' > "
                   "result.ttr; printf 1 > swap.tmp\n");
    chmod(settings.program.c_str(), 0755);
    const tess3d::Tess3DResult handedOver = RunPipeline(five, settings);
    // With only the Delaunay check on, -c is the single option, and the path of the point file
    // stands where dataset.tmp would.
    EXPECT_EQ(ReadWholeFile("arguments"), "-c\n" + dir.File("set.pnt") + "\nresult.ttr\n");
    EXPECT_FALSE(std::filesystem::exists("dataset.tmp"));
    EXPECT_EQ(handedOver.triangles, (std::vector<ModelTriangle>{{0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {1, 2, 3}}));

    // A, B, C a tolerance apart in a row: B goes, C stays; the dataset holds what is kept.
    settings.options = {};
    // The point file is still set, but the kept points are no longer the ones in it, so they have
    // to be written to dataset.tmp.
    settings.options.filter = 1;
    settings.tolerance = 1.0;
    const tess3d::Tess3DResult filtered =
        RunPipeline(std::vector<ModelPoint>{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 5, 0}, {0, 0, 5}}, settings);
    EXPECT_EQ(ReadWholeFile("dataset.tmp"),
              "4\n0.000000 0.000000 0.000000\n2.000000 0.000000 0.000000\n0.000000 5.000000 0.000000\n"
              "0.000000 0.000000 5.000000\n");
    // Checked with ASSERT because the next line dereferences it.
    ASSERT_TRUE(filtered.filteredPoints);
    EXPECT_EQ(filtered.filteredPoints->size(), 4u);
    const Report3D report = tess3d::ReportOf(filtered.figures, "set.mdl", "/d/");
    // Five points came in and four were kept, so one was eliminated.
    EXPECT_EQ(report.eliminated, 1);
    EXPECT_EQ(report.triangulated, 4);
}

// The point file is the dataset only while it is the very file imported, as
// it was then; otherwise the points on screen are written out.
TEST(Tessellation3D, HandsOverThePointFileOnlyWhileItIsTheOneImported) {
    const std::string points = "5\n0 0 0\n4 0 0\n0 4 0\n0 0 4\n1 1 1\n";
    struct Case {
        const char* name;
        std::function<void()> change;  // what happens to the file after its import
        bool handedOver;
    };
    // "Touched" and "replaced by a copy" leave the same bytes under the same name and still must
    // not be handed over: equal content is not enough, it has to be the file as it was at import.
    const Case cases[] = {
        {"unchanged", [] {}, true},
        {"touched",
         [] {
             std::filesystem::last_write_time("set.pnt",
                                              std::filesystem::file_time_type::clock::now() + std::chrono::seconds(5));
         },
         false},
        {"replaced by a copy",
         [&] {
             WriteWholeFile("copy.pnt", points);
             std::filesystem::rename("copy.pnt", "set.pnt");
         },
         false},
        {"deleted", [] { std::filesystem::remove("set.pnt"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        WriteWholeFile("set.pnt", points);
        f.ui.AnswerOpen(f.dir.File("set.pnt"));
        ASSERT_TRUE(f.doc.OnImportPoints());
        // The change comes after the import has noted the file and before the command looks at it
        // again.
        c.change();
        f.StandIn("printf '%s\\n' \"$@\" > arguments; printf '1\\n0 1 2 3\\n' > result.ttr; printf 1 > swap.tmp");
        f.Answer(0, 0, 0, 0);
        ASSERT_TRUE(f.doc.OnTessellation3D()) << f.ui.messages.back();
        EXPECT_EQ(ReadWholeFile("arguments"),
                  (c.handedOver ? f.dir.File("set.pnt") : "dataset.tmp") + "\nresult.ttr\n");
        EXPECT_EQ(std::filesystem::exists("dataset.tmp"), !c.handedOver);
        if (!c.handedOver) {
            // The dataset is written from the points in the store, so it comes out right even when
            // the point file has been deleted.
            EXPECT_EQ(ReadWholeFile("dataset.tmp"),
                      "5\n0.000000 0.000000 0.000000\n4.000000 0.000000 0.000000\n0.000000 4.000000 0.000000\n"
                      "0.000000 0.000000 4.000000\n1.000000 1.000000 1.000000\n");
        }
    }

    // Changed while the tetrahedralizer read it: what it made is not of the points on screen.
    Fixture f;
    WriteWholeFile("set.pnt", points);
    f.ui.AnswerOpen(f.dir.File("set.pnt"));
    ASSERT_TRUE(f.doc.OnImportPoints());
    f.StandIn("touch -d '+1 hour' set.pnt; printf '1\\n0 1 2 3\\n' > result.ttr; printf 1 > swap.tmp");
    EXPECT_FALSE(f.doc.OnTessellation3D());
    ASSERT_EQ(f.ui.messages.size(), 1u);
    EXPECT_EQ(f.ui.messages[0], "Errore!! Il file di punti " + f.dir.File("set.pnt") +
                                    " è cambiato mentre veniva tetraedralizzato: riprovare");
    // The tetrahedra that were made are dropped and do not reach the store.
    EXPECT_TRUE(f.store.triangles.empty());
}

TEST(Tessellation3D, AFilteredRunIndexesTheFilteredCopy) {
    Fixture g;
    g.store.tolerance = 1.0;
    // The points at x = 0, 1 and 2 are one tolerance apart, so the middle one goes. Index 1 of the
    // result then means (2, 0, 0) in the filtered copy and not (1, 0, 0) in the loaded set.
    g.Load({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 5, 0}, {0, 0, 5}});
    g.StandIn("printf '1\\n0 1 2 3\\n' > result.ttr; printf 1 > swap.tmp");
    g.Answer(0, 0, 0, 1);
    ASSERT_TRUE(g.doc.OnTessellation3D()) << g.ui.messages.back();
    // Tells the store that its triangles index the filtered points. Without it they would be read
    // against the five loaded ones.
    EXPECT_TRUE(g.store.useFiltered);
    EXPECT_EQ(g.store.filteredCount(), 4);
    ASSERT_EQ(g.ui.reports3D.size(), 1u);
    EXPECT_EQ(g.ui.reports3D[0].eliminated, 1);
    EXPECT_EQ(g.ui.reports3D[0].triangulated, 4);
    EXPECT_EQ(g.ui.Positions(wait::kFilterBar), (std::vector<std::int64_t>{0, 1, 2, 3}));
}

// Every failure shows its message and ends the command with the store as it was.
TEST(Tessellation3D, EveryFailureLeavesTheStoreAsItWas) {
    struct Case {
        const char* name;
        std::string standIn;  // empty: our own tetrahedralizer
        int filter;
        std::function<void(Fixture&)> arrange;
        std::string message;  // a part of it
    };
    // Each case breaks one step: the filter, the dataset, the start, the wait, the code, or the
    // reading of the result. The points lie in a cube 20 wide with a diagonal of about 34.6, so a
    // tolerance of 100 takes in all of them. The bad result files come with a success code, so
    // only the reader can catch them. Six points make 5 the highest index. `printf --` is needed
    // where the text starts with a minus sign.
    const std::vector<Case> cases = {
        {"the filter keeps fewer than four", "", 1, [](Fixture& f) { f.store.tolerance = 100; },
         "ERRORE!! Il filtraggio ha ridotto i punti\nad un numero inferiore a 4"},
        {"the dataset cannot be written", "", 0, [](Fixture&) { std::filesystem::create_directory("dataset.tmp"); },
         "Errore!! Non posso aprire il file di punti\ndataset.tmp: è una cartella"},
        {"no tetrahedralizer", "", 0, [](Fixture& f) { f.doc.tetrahedralizerProgram = "no-such-program-here"; },
         "no-such-program-here"},
        {"it crashes", "kill -SEGV $$", 0, [](Fixture&) {}, "senza scrivere il codice di risultato"},
        {"it exits without a code", "exit 0", 0, [](Fixture&) {}, "senza scrivere il codice di risultato"},
        {"an error code", "printf -- -104 > swap.tmp", 0, [](Fixture&) {}, "ERRORE!!! Cinque punti cocircolari"},
        {"no result file", "rm -f result.ttr; printf 1 > swap.tmp", 0, [](Fixture&) {},
         "ERRORE!!! File di tetraedri inesistente.\nresult.ttr: file o cartella inesistente"},
        {"a negative index", "printf '1\\n0 1 -2 3\\n' > result.ttr; printf 1 > swap.tmp", 0, [](Fixture&) {},
         "result.ttr non è valido alla riga 2"},
        {"an index beyond the dataset", "printf '1\\n0 1 2 6\\n' > result.ttr; printf 1 > swap.tmp", 0, [](Fixture&) {},
         "compreso tra 0 e 5, trovato 6"},
        {"a count beyond its content", "printf '3\\n0 1 2 3\\n' > result.ttr; printf 1 > swap.tmp", 0, [](Fixture&) {},
         "maggiore di quanto il file possa contenere"},
        {"a record cut short", "printf '2\n0 1 2 3\n0 1 2\n' > result.ttr; printf 1 > swap.tmp", 0, [](Fixture&) {},
         "trovata la fine del file"},
        {"a first number of -1", "printf -- '-1\\n' > result.ttr; printf 1 > swap.tmp", 0, [](Fixture&) {},
         "un numero di tetraedri non negativo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.Load(RandomPoints(6, 3));
        if (!c.standIn.empty()) f.StandIn(c.standIn);
        f.Answer(1, 1, 0, c.filter);
        c.arrange(f);
        // Marker values that no case would produce: clearing or replacing the triangles or the
        // filtered points before the failure would show against the state recorded below.
        f.store.triangles = {{0, 1, 2}};
        f.store.filteredPoints = {{7, 7, 7}};
        const testing::StoreState before(f.store);
        EXPECT_FALSE(f.doc.OnTessellation3D());
        // Exactly one message per failure. ASSERT guards the access to the first one below.
        ASSERT_EQ(f.ui.messages.size(), 1u);
        EXPECT_NE(f.ui.messages[0].find(c.message), std::string::npos) << f.ui.messages[0];
        EXPECT_TRUE(testing::LeftAsItWas(before, f.store, f.ui));
        EXPECT_TRUE(f.ui.reports3D.empty());
    }
}

// A tetrahedralizer that hangs is not waited for once it is gone: killed
// from outside, it is reported like any other end without a code.
TEST(RunTessellation3D, AHangingTetrahedralizerKilledFromOutsideEndsTheRun) {
    testing::ScopedTempDir dir;
    tess3d::Tess3DSettings settings;
    settings.program = dir.File("stand-in.sh");
    // The shell writes its own number and then becomes the sleep under that same number, so
    // killing it ends the program the pipeline waits for.
    WriteWholeFile(settings.program, "#!/bin/sh\necho $$ > pid; exec sleep 60\n");
    chmod(settings.program.c_str(), 0755);
    std::thread killer([] {
        // RunPipeline blocks this thread, so the kill has to come from another one. It tries for
        // up to 500 * 10 ms = 5 s until the number can be read.
        for (int i = 0; i < 500; ++i) {
            std::ifstream in("pid");
            int pid = 0;
            // The file can exist before the number is in it, and reading then gives 0. kill() with
            // 0 would signal the whole process group, the test included.
            if (in >> pid && pid > 0) {
                kill(pid, SIGKILL);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    const auto start = std::chrono::steady_clock::now();
    try {
        RunPipeline(RandomPoints(6, 4), settings);
        ADD_FAILURE() << "no error";
    } catch (const tess3d::Tess3DError& error) {
        // The message has to say how the program ended, here by signal 9.
        EXPECT_NE(std::string(error.what()).find("segnale 9"), std::string::npos) << error.what();
    }
    // The thread must be joined before it is destroyed, or the program would be terminated. The
    // catch above lets both outcomes reach this line.
    killer.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

}  // namespace
}  // namespace pavio
