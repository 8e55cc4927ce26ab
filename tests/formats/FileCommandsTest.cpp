// The document's file commands and the frames they share, whatever the
// format: each format's good and bad files (the cases are in the format's own
// test file), files that cannot be opened, cancelled dialogs, failed writes,
// the filtered copy in exports, and exports that read back the same.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>

#include <sys/resource.h>
#include <unistd.h>

#include "formats/FileCommands.h"
#include "tests/formats/FormatFixtures.h"
#include "tests/support/BinaryBuilder.h"
#include "tests/support/Privileges.h"
#include "textio/AtomicTextWriter.h"
#include "textio/SystemErrors.h"

namespace pavio::testing {
namespace {

// Runs the document's import and export commands from dialog to disk and compares the store, the
// messages and the written files with what is expected. An answer has to be queued in ui before
// each command that opens a dialog; without one the dialog counts as cancelled. Tests of refusals
// first put a model on screen with LoadSomething, whose snapshot ExpectUnchanged later compares
// with the store. Round-trip tests keep their own copies of points and triangles and put them back
// after an import, because the import replaces the model that the next export needs.
TEST_P(GoodFileTest, ReadsToTheKnownPointsAndTriangles) {
    const GoodCase& c = GetParam();
    ASSERT_TRUE(Import(c.file, c.content())) << (ui.messages.empty() ? "" : ui.messages.back());
    EXPECT_EQ(PointsOf(store), c.points);
    EXPECT_EQ(TrianglesOf(store), c.triangles);
    EXPECT_EQ(store.pointsOnly, c.triangles.empty());
    EXPECT_TRUE(store.dataLoaded && store.modelChanged && store.resetViewPending);
    EXPECT_EQ(store.fileName, c.file);
    EXPECT_TRUE(ui.messages.empty());
    // Both are counts, so zero means that whatever the import put up was also taken down.
    EXPECT_EQ(ui.openWaitDialogs, 0);
    EXPECT_EQ(ui.waitCursorDepth, 0);
    // Bounds and centring as for a point file.
    BoundsTracker bounds;
    // The expected box, centre and scale come from the same tracker fed with the case's points, so
    // a case lists only its points and the floats can be compared exactly.
    for (const auto& p : c.points) bounds.Add(p[0], p[1], p[2]);
    ModelStore expected;
    bounds.Store(expected);
    EXPECT_EQ(store.bboxMin, expected.bboxMin);
    EXPECT_EQ(store.bboxMax, expected.bboxMax);
    EXPECT_EQ(store.centre, expected.centre);
    EXPECT_EQ(store.scale, expected.scale);
}

TEST_P(BadFileTest, IsRefusedWithItsMessageAndTheModelKept) {
    LoadSomething();
    const BadCase& c = GetParam();
    EXPECT_FALSE(Import(c.file, c.content()));
    ExpectUnchanged();
    ASSERT_EQ(ui.messages.size(), 1u);
    const std::string& message = ui.messages[0];
    // Searching backwards from position 0 can match only at the start, so this asks for a prefix;
    // the space after the name keeps a longer file name from passing.
    EXPECT_EQ(message.rfind("Errore!! Il file " + std::string(c.file) + " ", 0), 0u) << message;
    EXPECT_NE(message.find(c.expected), std::string::npos) << message;
}

TEST_P(MalformedTest, IsReportedAndLeavesTheStoreAlone) {
    LoadSomething();
    const Malformed& m = GetParam();
    // One table serves both formats: the flag picks the extension here and the import command
    // below, so a case's text must be written for the format its flag names.
    const std::string file = m.model ? "bad.mdl" : "bad.pnt";
    EXPECT_FALSE(m.model ? ImportModel(file, m.text) : ImportPoints(file, m.text));
    ExpectUnchanged();
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].find(file), std::string::npos) << ui.messages[0];
    EXPECT_NE(ui.messages[0].find(m.expected), std::string::npos) << ui.messages[0];
}

TEST_F(FileCommandTest, OpenFailureShowsItsMessageAndChangesNothing) {
    LoadSomething();
    ui.AnswerOpen("missing.pnt");
    EXPECT_FALSE(doc.OnImportPoints());
    ui.AnswerOpen("missing.mdl");
    EXPECT_FALSE(doc.OnImportModel());
    ExpectUnchanged();
    // Comparing the whole list also shows that each failure gave exactly one message, in the order
    // of the commands. The dialog was answered with a bare name, yet the message carries the path
    // in the test's directory.
    EXPECT_EQ(ui.messages, (std::vector<std::string>{"Errore!! Impossibile aprire il file di punti richiesto\n" +
                                                         dir.File("missing.pnt") + ": file o cartella inesistente",
                                                     "Errore!! Impossibile aprire il modello richiesto\n" +
                                                         dir.File("missing.mdl") + ": file o cartella inesistente"}));
}

TEST_F(ExchangeTest, AFileThatCannotBeOpenedKeepsTheModel) {
    LoadSomething();
    ui.AnswerOpen("missing.ply");
    EXPECT_FALSE(doc.OnImportExchange());
    ExpectUnchanged();
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Errore!! Impossibile aprire il file richiesto\n" +
                                                    dir.File("missing.ply") + ": file o cartella inesistente"});
    EXPECT_FALSE(doc.OnImportExchange());  // cancelled: nothing said
    EXPECT_EQ(ui.messages.size(), 1u);
    // The dialog lists every type.
    ASSERT_FALSE(ui.fileDialogs.empty());
    // The combined entry has to come first in the dialog, and its text is compared whole, so a
    // format added or moved changes this string.
    EXPECT_EQ(ui.fileDialogs.back().filters.front(), "Formati di scambio (*.ply *.obj *.stl *.xyz *.las *.off *.pcd)");
}

TEST_F(FileCommandTest, CancelChangesNothing) {
    LoadSomething();
    // No answer is queued, so each of the four dialogs comes back cancelled. A false result
    // therefore does not by itself mean an error: here it must come without a message.
    EXPECT_FALSE(doc.OnImportPoints());
    EXPECT_FALSE(doc.OnImportModel());
    EXPECT_FALSE(doc.OnExportPoints());
    EXPECT_FALSE(doc.OnExportModel());
    ExpectUnchanged();
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(FileCommandTest, ExportWritesTheFilteredCopyWhenInUse) {
    ASSERT_TRUE(ImportModel("a.mdl", "3\n0 0 0\n1 0 0\n0 1 0\n1\n0 1 2\n"));
    // One filtered point against three loaded ones shows in the count which list was written. The
    // triangles still come from store.triangles, and with a single point the only index they can
    // use is 0.
    store.filteredPoints = {{5, 6, 7}};
    store.triangles = {{0, 0, 0}};
    store.useFiltered = true;
    ui.AnswerSave("f.pnt");
    ASSERT_TRUE(doc.OnExportPoints());
    EXPECT_EQ(ReadWholeFile("f.pnt"), "1\n5.000000 6.000000 7.000000\n");
    ui.AnswerSave("f.mdl");
    ASSERT_TRUE(doc.OnExportModel());
    EXPECT_EQ(ReadWholeFile("f.mdl"), "1\n5.000000 6.000000 7.000000\n1\n0 0 0\n");
}

TEST_F(FileCommandTest, ExportFailures) {
    ASSERT_TRUE(ImportPoints("a.pnt", "1\n1 2 3\n"));
    ui.AnswerSave("no/such/dir/x.pnt");
    EXPECT_FALSE(doc.OnExportPoints());
    EXPECT_EQ(ui.messages.back(), "Errore!! Non riesco ad aprire il file\n " + dir.File("no/such/dir/x.pnt") +
                                      ": file o cartella inesistente");
    // The early return on a failed open must not leave a wait dialog up.
    EXPECT_EQ(ui.openWaitDialogs, 0);
}

TEST_F(ExportTest, AFailedWriteIsToldAndLeavesNoFile) {
    ui.AnswerSave(dir.File("no-such-directory/a.ply"));
    EXPECT_FALSE(doc.OnExportPly(true));
    EXPECT_EQ(ui.messages.back(), "Errore!! Non riesco ad aprire il file\n " + dir.File("no-such-directory/a.ply") +
                                      ": file o cartella inesistente");
    ui.AnswerCancel();
    EXPECT_FALSE(doc.OnExportStl());
    // SetUp cleared the messages, so the one counted here is the failed PLY export's; the
    // cancelled STL export added none.
    EXPECT_EQ(ui.messages.size(), 1u);
}

// A write that cannot complete (here: past the file-size limit, as on a full disk)
// is reported instead of the confirmation, and the old file is kept whole.
TEST_F(FileCommandTest, FailedWriteIsReportedAndKeepsTheOldFile) {
    std::string text = "20000\n";
    for (int i = 0; i < 20000; ++i) text += "1 2 3\n";
    // The import's file is written before the limit is lowered, since it is itself about 120000
    // bytes. The export writes each point as 27 bytes, "1.000000 2.000000 3.000000" and a newline,
    // so 20000 of them make some 540000 bytes and run into 4096 early.
    ASSERT_TRUE(ImportPoints("a.pnt", text));
    WriteWholeFile("keep.pnt", "old");
    rlimit previous{};
    getrlimit(RLIMIT_FSIZE, &previous);
    rlimit small = previous;
    // Only the soft limit goes down. A process may raise that again up to its hard limit without
    // privileges, which is what the restoring call relies on. A write past the limit returns EFBIG
    // only where SIGXFSZ is ignored or handled; its default action ends the process.
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    ui.AnswerSave("keep.pnt");
    // The result is kept and checked after the limit is back, so that the checks and any report
    // they write do not run under it.
    const bool written = doc.OnExportPoints();
    setrlimit(RLIMIT_FSIZE, &previous);
    EXPECT_FALSE(written);
    EXPECT_EQ(ui.messages.back(), textio::WriteFailedMessage(dir.File("keep.pnt"), textio::ErrorText(EFBIG), false));
    EXPECT_EQ(ReadWholeFile("keep.pnt"), "old");
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++files;
    EXPECT_EQ(files, 2);  // a.pnt and keep.pnt: no temporary left behind
}

TEST_F(FileCommandTest, ReadOnlyTargetIsRefusedAndKept) {
    ASSERT_TRUE(ImportPoints("a.pnt", "1\n1 2 3\n"));
    WriteWholeFile("ro.pnt", "old");
    // Replacing a file by renaming another over it needs write permission on the directory, not on
    // the file, so the target's own mode has to be looked at for this export to be refused.
    chmod("ro.pnt", 0444);
    // Root ignores permissions (CI runs as root): the export runs in a child
    // process without that power.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The exit code tells the cases apart: 2 when the child could still write the file, so nothing
    // would be tested, 1 when the export succeeded or the old text changed, and 0 when it was
    // refused and the text kept.
    EXPECT_EXIT(
        {
            if (!testing::DropPermissionOverride() || access("ro.pnt", W_OK) == 0) std::_Exit(2);
            ui.AnswerSave("ro.pnt");
            const bool exported = doc.OnExportPoints();
            std::_Exit(!exported && ReadWholeFile("ro.pnt") == "old" ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(ExportTest, EveryExportReadsBackToTheSameFloats) {
    std::mt19937 rng(9);
    std::uniform_int_distribution<std::uint32_t> bits;
    store.points.clear();
    for (int i = 0; i < 3000; ++i) {
        ModelPoint p;
        for (float* v : {&p.x, &p.y, &p.z}) {
            do {
                // Random bit patterns reach tiny, huge and negative values that a range of
                // decimals would hardly touch. Infinities and NaNs are drawn again, as a NaN would
                // not even equal itself.
                const std::uint32_t b = bits(rng);
                std::memcpy(v, &b, 4);
            } while (!std::isfinite(*v));
        }
        store.points.push_back(p);
    }
    store.triangles.clear();
    // The last two corners are swapped so that a lost corner order shows. With i up to 2997 there
    // are 2998 triangles, and together they use all 3000 points, which the STL round trip needs
    // because a point outside every triangle is not in that file.
    for (int i = 0; i + 2 < 3000; ++i) store.triangles.push_back({i, i + 2, i + 1});
    const std::vector<ModelPoint> points = store.points;
    const std::vector<ModelTriangle> triangles = store.triangles;
    // The originals are put back at the end so that each export starts from them and not from what
    // the previous format read. A failed ASSERT leaves only this lambda, not the test.
    auto expectSame = [&](const char* file) {
        ui.AnswerOpen(file);
        ASSERT_TRUE(doc.OnImportExchange()) << ui.messages.back();
        EXPECT_EQ(store.points, points) << file;
        EXPECT_EQ(store.triangles, triangles) << file;
        store.points = points;
        store.triangles = triangles;
    };
    ui.AnswerSave("r.ply");
    ASSERT_TRUE(doc.OnExportPly(false));
    expectSame("r.ply");
    ui.AnswerSave("rb.ply");
    ASSERT_TRUE(doc.OnExportPly(true));
    expectSame("rb.ply");
    ui.AnswerSave("r.obj");
    ASSERT_TRUE(doc.OnExportObj());
    expectSame("r.obj");
    ui.AnswerSave("r.off");
    ASSERT_TRUE(ExportExchange(doc, DocumentCommand::ExportOff));
    expectSame("r.off");
    ui.AnswerSave("r.stl");
    ASSERT_TRUE(doc.OnExportStl());
    // STL holds corners, not points: read back, the points come in the order of their first use.
    ui.AnswerOpen("r.stl");
    ASSERT_TRUE(doc.OnImportExchange());
    ASSERT_EQ(store.triangles.size(), triangles.size());
    // The numbering changes, so corners are compared by their coordinates. Triangle 0 is written
    // with points 0, 2, 1 and, numbered by first use, reads back as 0, 1, 2.
    for (std::size_t i = 0; i < triangles.size(); ++i) {
        const ModelTriangle& t = store.triangles[i];
        const ModelTriangle& u = triangles[i];
        EXPECT_TRUE(store.points[t.vertexA] == points[u.vertexA] && store.points[t.vertexB] == points[u.vertexB] &&
                    store.points[t.vertexC] == points[u.vertexC])
            << i;
    }
    // Points with equal coordinates would be welded into one, so the full count also says that no
    // two different points were merged.
    EXPECT_EQ(store.pointCount(), 3000);
}

// ---- the global shift ----

// A 20 m tile of survey points in UTM, to the millimetre: the file's text and
// the coordinates it means.
struct SurveyTile {
    // The three lists run in parallel: entry i of each describes the same point.
    std::vector<std::array<std::string, 3>> texts;
    std::vector<std::array<double, 3>> values;
    std::vector<std::array<std::int32_t, 3>> millimetres;  // from (500000, 5000000, 0)

    explicit SurveyTile(int n) {
        std::mt19937 rng(21);
        std::uniform_int_distribution<std::int32_t> u(0, 20000);
        for (int i = 0; i < n; ++i) {
            const std::array<std::int32_t, 3> mm{u(rng), u(rng), 200000 + u(rng)};
            // The base is in millimetres, and 5000000000 does not fit in 32 bits. Adding whole
            // millimetres keeps the decimal text exact: an offset of 7 on the first axis gives
            // 500000007, printed as 500000.007, where the padding to three digits keeps the zeros.
            const std::int64_t base[3] = {500000000, 5000000000, 0};
            std::array<std::string, 3> text;
            std::array<double, 3> value{};
            for (std::size_t a = 0; a < 3; ++a) {
                const std::int64_t whole = base[a] + mm[a];
                char buffer[32];
                std::snprintf(buffer, sizeof buffer, "%lld.%03lld", static_cast<long long>(whole / 1000),
                              static_cast<long long>(whole % 1000));
                text[a] = buffer;
                // The value is parsed from the text, so it is the double nearest to what the file
                // says and not the result of a separate calculation.
                value[a] = std::strtod(buffer, nullptr);
            }
            texts.push_back(text);
            values.push_back(value);
            millimetres.push_back(mm);
        }
    }
    // The two strings wrap each line for its format, such as "v " in front for OBJ or a comma
    // behind for VRML.
    std::string Lines(const char* before, const char* after) const {
        std::string out;
        for (const auto& t : texts) out += before + t[0] + " " + t[1] + " " + t[2] + after + "\n";
        return out;
    }
    // Each point gives three doubles, 24 bytes, in the machine's own byte order, which matches the
    // little-endian header only on a little-endian machine.
    std::string Binary(std::size_t count) const {
        std::string out;
        for (std::size_t i = 0; i < count; ++i)
            for (double v : values[i]) out.append(reinterpret_cast<const char*>(&v), sizeof v);
        return out;
    }
};

// Survey coordinates come in less a round shift in every format, so that the
// floats keep their millimetres (at 5,000,000 a float's spacing is half a
// metre); the status line says so and Properties shows it.
TEST_F(ExchangeTest, SurveyCoordinatesKeepTheirMillimetresInEveryFormat) {
    const SurveyTile tile(60);
    const std::string n = std::to_string(tile.texts.size());
    const std::string plyHeader = "ply\nformat ascii 1.0\nelement vertex " + n +
                                  "\nproperty double x\nproperty double y\nproperty double z\nelement face 1\n"
                                  "property list uchar int vertex_indices\nend_header\n";
    std::string binaryPly = plyHeader;
    binaryPly.replace(binaryPly.find("ascii"), 5, "binary_little_endian");
    // The header declares a uchar count and int indices, so the face takes 1 + 3 × 4 = 13 bytes.
    // The length is spelled out because the literal contains zero bytes, and std::string would
    // otherwise stop at the first.
    binaryPly += tile.Binary(tile.texts.size()) + std::string("\x03\0\0\0\0\x01\0\0\0\x02\0\0\0", 13);
    std::string stl = "solid tile\n";
    // Each facet takes the next three points and shares none, so corner i of the file is point i
    // of the tile, which the comparison below depends on.
    for (std::size_t i = 0; i + 2 < tile.texts.size(); i += 3) {
        stl += "facet normal 0 0 1\nouter loop\n";
        for (std::size_t k = i; k < i + 3; ++k)
            stl += "vertex " + tile.texts[k][0] + " " + tile.texts[k][1] + " " + tile.texts[k][2] + "\n";
        stl += "endloop\nendfacet\n";
    }
    stl += "endsolid tile\n";
    LasLayout las;
    // With this scale and offset the stored integers are the tile's millimetres themselves: 12345
    // on the first axis means 500000 + 12.345.
    las.scale = {0.001, 0.001, 0.001};
    las.offset = {500000, 5000000, 0};
    for (const auto& mm : tile.millimetres) las.points.push_back(mm);
    const std::string lasBytes = MakeLas(las);
    struct Case {
        const char* file;
        bool (CPavio11Doc::*import)();
        std::string bytes;
    };
    // The .xyz row has two more columns after the coordinates, which must neither add points nor
    // disturb their values.
    const Case cases[] = {
        {"tile.pnt", &CPavio11Doc::OnImportPoints, n + "\n" + tile.Lines("", "")},
        {"tile.mdl", &CPavio11Doc::OnImportModel, n + "\n" + tile.Lines("", "") + "1\n0 1 2\n"},
        {"tile.wrl", &CPavio11Doc::OnImportVrml,
         "#VRML V2.0 utf8\nShape {\ngeometry IndexedFaceSet {\ncoord Coordinate {\npoint [\n" + tile.Lines("", ",") +
             "]\n}\ncoordIndex [\n0, 1, 2, -1,\n]\n}\n}\n"},
        {"tile.ply", &CPavio11Doc::OnImportExchange, plyHeader + tile.Lines("", "") + "3 0 1 2\n"},
        {"binary.ply", &CPavio11Doc::OnImportExchange, binaryPly},
        {"tile.obj", &CPavio11Doc::OnImportExchange, tile.Lines("v ", "") + "f 1 2 3\n"},
        {"tile.xyz", &CPavio11Doc::OnImportExchange, tile.Lines("", " 17 0.5")},
        {"tile.stl", &CPavio11Doc::OnImportExchange, stl},
        {"tile.las", &CPavio11Doc::OnImportExchange, lasBytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Cleared for each case, so that the comparison below sees this import's line alone.
        ui.statusLines.clear();
        ASSERT_TRUE(ImportWith(c.import, c.file, c.bytes)) << ui.messages.back();
        ASSERT_EQ(store.shift, (Shift{500000, 5000000, 0}));
        EXPECT_EQ(
            ui.statusLines,
            (std::vector<std::string>{"Coordinate traslate di (500000, 5000000, 0) per conservarne la precisione"}));
        // STL gives its corners in triangles; every other format its points in order.
        const bool corners = std::string(c.file).ends_with(".stl");
        const std::size_t count = corners ? 3 * store.triangles.size() : store.points.size();
        ASSERT_EQ(count, corners ? tile.texts.size() / 3 * 3 : tile.texts.size());
        // For STL, i counts corners: i = 4 is vertexB of triangle 1, whose index leads to the
        // welded point. For the other formats i is the point's own index.
        for (std::size_t i = 0; i < count; ++i) {
            const ModelTriangle& t = corners ? store.triangles[i / 3] : ModelTriangle{};
            const int index = corners ? (i % 3 == 0   ? t.vertexA
                                         : i % 3 == 1 ? t.vertexB
                                                      : t.vertexC)
                                      : static_cast<int>(i);
            const ModelPoint& p = store.points[static_cast<std::size_t>(index)];
            const double stored[3] = {p.x, p.y, p.z};
            // The sum is made in double; in float it would lose the millimetres again. The largest
            // stored values are heights up to 220, where floats lie about 0.000015 apart, well
            // within the tolerance of a tenth of a millimetre.
            for (std::size_t a = 0; a < 3; ++a)
                ASSERT_NEAR(stored[a] + store.shift[a], tile.values[i][a], 1e-4) << i << " " << a;
        }
    }
    ASSERT_TRUE(doc.OnFileProperties());
    const ReportLayout rows = RowsOf(ui.properties.back());
    EXPECT_EQ(rows.statRows.back().label, "Traslazione");
    EXPECT_EQ(rows.statRows.back().value, "(500000, 5000000, 0)");
    // Small coordinates are not shifted, and say nothing.
    ui.statusLines.clear();
    // The store still holds the last tile's shift here, so this also checks that an import resets
    // it.
    ASSERT_TRUE(Import("small.xyz", "1.5 2 3\n4 5 6\n"));
    EXPECT_EQ(store.shift, (Shift{0, 0, 0}));
    EXPECT_TRUE(ui.statusLines.empty());
    ASSERT_TRUE(doc.OnFileProperties());
    // The Traslazione row is gone, not shown with zeros.
    EXPECT_EQ(RowsOf(ui.properties.back()).statRows.size(), 2u);
}

// Exports add the shift back: the text formats in the digits that give the
// floats back, PLY in doubles, STL (floats only) rounded to its floats.
TEST_F(ExchangeTest, ExportsAddTheShiftBackAndReadBackToTheSameModel) {
    const SurveyTile tile(30);
    std::string obj = tile.Lines("v ", "");
    // OBJ counts from 1, so the faces are 1 2 3, 4 5 6 and so on to 28 29 30: ten triangles that
    // share no point.
    for (int i = 1; i + 2 <= 30; i += 3)
        obj += "f " + std::to_string(i) + " " + std::to_string(i + 1) + " " + std::to_string(i + 2) + "\n";
    ASSERT_TRUE(Import("tile.obj", obj));
    const std::vector<ModelPoint> points = store.points;
    const std::vector<ModelTriangle> triangles = store.triangles;
    const Shift shift = store.shift;
    ASSERT_EQ(shift, (Shift{500000, 5000000, 0}));
    struct Case {
        const char* file;
        bool (CPavio11Doc::*exporter)();
        bool (CPavio11Doc::*import)();
        double within;  // of the stored floats, once read back
    };
    // A tolerance of 0 asks for identical floats. STL gets 0.5 because floats near 5000000 are 0.5
    // apart: 5000012.3 is stored as 5000012.5 and comes back as 12.5 instead of 12.3.
    const Case cases[] = {
        {"e.obj", &CPavio11Doc::OnExportObj, &CPavio11Doc::OnImportExchange, 0.0},
        {"e.pnt", &CPavio11Doc::OnExportPoints, &CPavio11Doc::OnImportPoints, 1e-6},
        {"e.mdl", &CPavio11Doc::OnExportModel, &CPavio11Doc::OnImportModel, 1e-6},
        {"e.wrl", &CPavio11Doc::OnExportVrml, &CPavio11Doc::OnImportVrml, 1e-6},
        {"e.stl", &CPavio11Doc::OnExportStl, &CPavio11Doc::OnImportExchange, 0.5},
    };
    auto readBack = [&](const char* file, bool (CPavio11Doc::*import)(), double within) {
        SCOPED_TRACE(file);
        ui.AnswerOpen(file);
        ASSERT_TRUE((doc.*import)()) << ui.messages.back();
        EXPECT_EQ(store.shift, shift);
        if (std::string(file).ends_with(".stl")) {
            // Corners welded back into points, in the order of their first use: the triangles' corners compared.
            ASSERT_EQ(store.triangles.size(), triangles.size());
            for (std::size_t t = 0; t < triangles.size(); ++t)
                for (int k = 0; k < 3; ++k) {
                    const ModelPoint& a = store.points[static_cast<std::size_t>((&store.triangles[t].vertexA)[k])];
                    const ModelPoint& b = points[static_cast<std::size_t>((&triangles[t].vertexA)[k])];
                    // The second axis has the largest shift and so the coarsest floats in the
                    // file.
                    EXPECT_NEAR(a.y, b.y, within);
                }
        } else {
            ASSERT_EQ(store.points.size(), points.size());
            for (std::size_t i = 0; i < points.size(); ++i) {
                if (within == 0.0) {
                    ASSERT_EQ(store.points[i], points[i]) << i;
                    continue;
                }
                ASSERT_NEAR(store.points[i].x, points[i].x, within) << i;
                ASSERT_NEAR(store.points[i].y, points[i].y, within) << i;
                ASSERT_NEAR(store.points[i].z, points[i].z, within) << i;
            }
        }
        store.points = points;
        store.triangles = triangles;
        store.shift = shift;
        // The points-only import leaves a model without triangles; the flag goes back with the
        // lists so that the next export sees the original model.
        store.pointsOnly = false;
    };
    for (const Case& c : cases) {
        ui.AnswerSave(c.file);
        ASSERT_TRUE((doc.*c.exporter)()) << c.file;
        readBack(c.file, c.import, c.within);
    }
    // PLY stays out of the table because its exporter takes an argument. Reading back exactly is
    // possible in doubles: 12.345 as a float has steps of 2^-20, and added to 5000000 it needs 43
    // of a double's 53 bits.
    for (const bool binary : {false, true}) {
        const char* file = binary ? "eb.ply" : "e.ply";
        ui.AnswerSave(file);
        ASSERT_TRUE(doc.OnExportPly(binary));
        // The header is text in the binary form too, so one search serves both files.
        EXPECT_NE(ReadWholeFile(file).find("property double x\nproperty double y\nproperty double z\n"),
                  std::string::npos);
        readBack(file, &CPavio11Doc::OnImportExchange, 0.0);
    }
    // The text carries the file's coordinates themselves.
    EXPECT_NE(ReadWholeFile("e.obj").find("v " + tile.texts[0][0] + " " + tile.texts[0][1] + " "), std::string::npos)
        << ReadWholeFile("e.obj").substr(0, 200);
}

}  // namespace
}  // namespace pavio::testing
