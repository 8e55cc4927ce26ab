// The document file through the document: every field it holds back bit for
// bit, its known text, malformed documents refused at their line with the
// model kept, the stub's empty file, and when the document counts as modified.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "formats/FileCommands.h"
#include "formats/PvoFile.h"
#include "tests/formats/FormatFixtures.h"
#include "tests/support/ModelOnScreen.h"

namespace pavio::testing {
namespace {

class PvoFile : public DocumentTest {
protected:
    // Both helpers run the document's own Serialize, true to write and false to read, on a name
    // placed in the fixture's directory. The bool is the document's verdict; the reason for a
    // failure has to be looked for in ui.messages.
    bool Save(const std::string& name) { return doc.Serialize(true, dir.File(name)); }
    bool Open(const std::string& name) { return doc.Serialize(false, dir.File(name)); }
};

// The bytes of every float and double a document holds, so that -0 and 0 differ.
std::vector<std::uint64_t> Bits(const ModelStore& s) {
    // Equality on the values themselves would not do: 0.0f == -0.0f holds although their bits are
    // 0x00000000 and 0x80000000, and a NaN differs even from itself.
    std::vector<std::uint64_t> bits;
    auto add = [&](auto value) {
        // Starts at zero because a float fills just four of the eight bytes; without that the
        // other four would be indeterminate and equal floats could give unequal entries.
        std::uint64_t b = 0;
        std::memcpy(&b, &value, sizeof value);
        bits.push_back(b);
    };
    // The size goes in front of each list, so a point that slips from one list into the other
    // changes the sequence. For AwkwardModel this gives 2 sizes, 150 point coordinates, 9 bounds,
    // the scale, the tolerance and 3 shifts: 166 entries.
    for (const auto* list : {&s.points, &s.filteredPoints}) {
        add(list->size());
        for (const ModelPoint& p : *list)
            for (float f : {p.x, p.y, p.z}) add(f);
    }
    for (const Vec3f* v : {&s.bboxMin, &s.bboxMax, &s.centre})
        for (float f : *v) add(f);
    add(s.scale);
    add(s.tolerance);
    for (double d : s.shift) add(d);
    return bits;
}

// A model with what a document must keep exactly: awkward floats, a filtered
// copy in use, a scale that is not finite, names that need escaping.
void AwkwardModel(ModelStore& s) {
    // 16777217 is 2^24 + 1, which a float cannot hold, so the entry is really 16777216. The
    // subnormals and the largest float sit at the two ends of the range, where a decimal
    // conversion most easily loses a bit.
    const float awkward[] = {0.1f,
                             -0.0f,
                             1e-40f /* subnormal */,
                             std::numeric_limits<float>::max(),
                             -3.5e-7f,
                             123456.789f,
                             16777217.0f,
                             std::numeric_limits<float>::denorm_min()};
    for (int i = 0; i < 40; ++i) {
        // Steps of 3 through eight entries reach all of them, as 3 and 8 share no factor, so x and
        // y both run through the whole table in different pairings. For i = 1, x is entry 1
        // (-0.0f) and y is entry 4 with its sign turned, 3.5e-7f.
        const float a = awkward[i % 8], b = awkward[(i * 3 + 1) % 8] * (i % 2 ? -1.0f : 1.0f);
        s.points.push_back({a, b, static_cast<float>(i) / 7.0f});
    }
    // Ten of the forty points, so the two lists differ in length and a reader that mixed them up
    // would be noticed.
    s.filteredPoints.assign(s.points.begin(), s.points.begin() + 10);
    s.useFiltered = true;
    // With the filtered copy in use the indices must lie in 0 to 9, so {9, 8, 7} touches the last
    // one allowed. {3, 3, 4} has two equal corners and must come back all the same: a document
    // keeps triangles, it does not tidy them.
    s.triangles = {{0, 1, 2}, {9, 8, 7}, {3, 3, 4}};
    s.pointsOnly = false;
    s.dataLoaded = true;
    // These bounds are deliberately not those of the points above. A reader that computed them
    // again from the points, instead of taking them from the file, would fail the comparison.
    s.bboxMin = {-1.5f, 0.1f, -0.0f};
    s.bboxMax = {3.4e38f, 2.0f / 3.0f, 7.0f};
    s.centre = {std::numeric_limits<float>::infinity(), 0.383333355f, 3.5f};
    // Infinity has to pass here and in the centre, while the malformed cases show that "SCALE nan"
    // is refused and that a shift may not even be infinite.
    s.scale = std::numeric_limits<float>::infinity();
    // The names hold a tab, a line feed, backslashes and accented letters. The format gives each
    // name one line, so an unescaped line feed would split it and the reader would look for the
    // next keyword in its second half.
    s.SetCurrentFile("città\\con spazi\tnuova\nriga.mdl", "/percorso/ con\\ spazi/città\\con spazi\tnuova\nriga.mdl");
    // The double next above 0.3; it takes 17 significant digits to write, so fewer digits would
    // bring back a different tolerance.
    s.tolerance = 0.30000000000000004;
    s.shift = {1234567.891, -0.1, 6.02214076e23};
}

TEST_F(PvoFile, EveryFieldAndEveryReportComesBackBitForBit) {
    Report2D r2;
    r2.name = "a.pnt";
    r2.points = 10;
    r2.eliminated = 2;
    r2.triangulated = 8;
    r2.triangles = 9;
    r2.path = "/d/";
    r2.filterTime = 0.1f;
    r2.formatTime = 1e-3f;
    r2.tessTime = 2.5f;
    Report3D r3;
    r3.tetrahedra = 5;
    r3.boundaryTriangles = 4;
    r3.innerTriangles = 3;
    r3.triangulated = 7;
    r3.path = "\\\\server\\share";
    r3.tessTime = 1.0f / 3.0f;
    ReportHrbf rh;
    rh.samples = 400;
    rh.coefficientTime = 0.123456789f;
    rh.totalTime = 12.0f;
    // Runs once for each alternative of the report, the empty one included, since each writes a
    // different REPORT section after the same model.
    for (const DocumentReport& report :
         {DocumentReport{}, DocumentReport{r2}, DocumentReport{r3}, DocumentReport{rh}}) {
        AwkwardModel(store);
        doc.lastReport = report;
        ASSERT_TRUE(Save("a.pvo")) << ui.messages.back();
        const std::string text = ReadWholeFile("a.pvo");

        // A second store, user interface and document, so that nothing left in the first ones can
        // make the comparison succeed.
        ModelStore other;
        FakeUserInterface otherUi;
        CPavio11Doc reopened(other, otherUi);
        // Set beforehand so that the check further down proves that opening clears it, and not
        // merely that a new document starts unmodified.
        reopened.modified = true;
        ASSERT_TRUE(reopened.Serialize(false, dir.File("a.pvo"))) << otherUi.messages.back();
        EXPECT_TRUE(otherUi.messages.empty());
        EXPECT_EQ(Bits(other), Bits(store));
        store.modelChanged = store.resetViewPending = true;  // as the view is told of the model opened
        EXPECT_TRUE(SameStore(StoreState(store), other));    // flags, names, triangles
        EXPECT_EQ(other.shift, store.shift);
        // The index tells just which kind of report came back. Its figures are covered by the
        // second save: a lost or altered one would make b.pvo differ from a.pvo.
        EXPECT_EQ(reopened.lastReport.index(), report.index());
        EXPECT_FALSE(reopened.modified);
        EXPECT_TRUE(other.modelChanged && other.resetViewPending);  // the view draws it anew

        // Saved again, the reopened document is the very same file.
        ASSERT_TRUE(reopened.Serialize(true, dir.File("b.pvo")));
        EXPECT_EQ(ReadWholeFile("b.pvo"), text);
        // AwkwardModel appends to the points, so without this reset the second turn would hold 80
        // of them instead of 40.
        store = ModelStore();
    }
}

// Pavio's own fast reading of decimals against the shortest texts of floats of every magnitude.
TEST_F(PvoFile, FloatsOfEveryBitPatternComeBack) {
    // The fixed seed gives the same floats on every run, so a failure can be repeated.
    std::mt19937 rng(11);
    while (store.points.size() < 30000) {
        float c[3];
        for (float& v : c) {
            // Random bits rather than random values spread the floats evenly over the exponents,
            // subnormals included. An even spread over a range of values would almost never
            // produce tiny ones.
            const std::uint32_t bits = rng();
            std::memcpy(&v, &bits, sizeof v);
        }
        // Exponent bits all set mean infinity or NaN, about one pattern in 256. The reader refuses
        // such a coordinate in a point, so the whole triple is drawn again.
        if (std::isfinite(c[0]) && std::isfinite(c[1]) && std::isfinite(c[2]))
            store.points.push_back({c[0], c[1], c[2]});
    }
    ASSERT_TRUE(Save("many.pvo"));
    ModelStore other;
    CPavio11Doc reopened(other, ui);
    ASSERT_TRUE(reopened.Serialize(false, dir.File("many.pvo"))) << ui.messages.back();
    EXPECT_EQ(Bits(other), Bits(store));
}

// The format as the README describes it, for a small model after a 2D tessellation.
TEST_F(PvoFile, KnownText) {
    // The -0.0f must be written "-0" in its point line. The lower bound of z is still written "0":
    // the two zeros compare equal, so the later one does not replace the first.
    store.points = {{0, 0, 0}, {1.5f, 0, -0.0f}, {0, 0.1f, 2}};
    store.triangles = {{0, 1, 2}};
    BoundsTracker bounds;
    for (const ModelPoint& p : store.points) bounds.Add(p.x, p.y, p.z);
    bounds.Store(store);
    store.SetCurrentFile("tri.pnt", "/dati/tri.pnt");
    store.dataLoaded = true;
    Report2D report;
    report.name = "tri.pnt";
    report.points = report.triangulated = 3;
    report.triangles = 1;
    report.path = "/dati/";
    report.tessTime = 0.015f;
    doc.lastReport = report;
    ASSERT_TRUE(Save("tri.pvo"));
    // The tolerance, the shift, the two flags at 0 and the report's unset figures are not assigned
    // above; their lines show that a document writes every field, defaults included, in a fixed
    // order.
    EXPECT_EQ(ReadWholeFile("tri.pvo"),
              "PAVIO-DOCUMENT 1\n"
              "POINTS\n3\n0 0 0\n1.5 0 -0\n0 0.1 2\n"
              "FILTERED\n0\n"
              "USE-FILTERED 0\n"
              "TRIANGLES\n1\n0 1 2\n"
              "POINTS-ONLY 0\n"
              "DATA-LOADED 1\n"
              "BOUNDS-MIN 0 0 0\n"
              "BOUNDS-MAX 1.5 0.1 2\n"
              "CENTRE 0.75 0.05 1\n"
              "SCALE 1\n"
              "FILE-NAME tri.pnt\n"
              "FILE-PATH /dati/tri.pnt\n"
              "TOLERANCE 0.5\n"
              "SHIFT 0 0 0\n"
              "REPORT 2D\n"
              "name tri.pnt\npoints 3\neliminated 0\ntriangulated 3\ntriangles 1\npath /dati/\n"
              "filterTime 0\nformatTime 0\ntessTime 0.015\n"
              "END\n");
}

// The lines of KnownText's document, to break one at a time.
std::string GoodDocument() {
    return "PAVIO-DOCUMENT 1\nPOINTS\n3\n0 0 0\n1 0 0\n0 1 0\nFILTERED\n2\n0 0 0\n1 0 0\nUSE-FILTERED 0\n"
           "TRIANGLES\n1\n0 1 2\nPOINTS-ONLY 0\nDATA-LOADED 1\nBOUNDS-MIN 0 0 0\nBOUNDS-MAX 1 1 0\n"
           "CENTRE 0.5 0.5 0\nSCALE 2\nFILE-NAME a.mdl\nFILE-PATH /d/a.mdl\nTOLERANCE 0.5\nSHIFT 0 0 0\n"
           "REPORT NONE\nEND\n";
}

std::string Replaced(std::string text, const std::string& what, const std::string& with) {
    const std::size_t at = text.find(what);
    EXPECT_NE(at, std::string::npos) << what;
    return text.replace(at, what.size(), with);
}

TEST_F(PvoFile, MalformedDocumentsAreRefusedAtTheirLineAndKeepTheModel) {
    const std::string good = GoodDocument();
    const struct {
        const char* name;
        std::string text;
        const char* expected;
    } cases[] = {
        {"another format", "3\n0 0 0\n1 0 0\n0 1 0\n",
         "alla riga 1: atteso \"PAVIO-DOCUMENT 1\", la prima riga di un documento di Pavio, trovato \"3\""},
        {"a BOM", "\xEF\xBB\xBF" + good, "trovato \"<U+FEFF>PAVIO-DOCUMENT\" (il file inizia con il segno BOM"},
        {"another version", Replaced(good, "PAVIO-DOCUMENT 1", "PAVIO-DOCUMENT 2"),
         "Errore!! Il documento bad.pvo è nella versione 2 del formato dei documenti di Pavio; questa versione di "
         "Pavio legge solo la versione 1"},
        {"a misspelt section", Replaced(good, "TRIANGLES", "TRIANGOLI"),
         "alla riga 12: atteso TRIANGLES, trovato \"TRIANGOLI\""},
        {"an index of the other list", Replaced(good, "USE-FILTERED 0", "USE-FILTERED 1"),
         "alla riga 14: atteso un indice di punto compreso tra 0 e 1, trovato 2"},
        {"a flag that is neither", Replaced(good, "POINTS-ONLY 0", "POINTS-ONLY yes"),
         "alla riga 15: atteso 0 o 1 dopo POINTS-ONLY, trovato \"yes\""},
        {"a huge count", Replaced(good, "FILTERED\n2", "FILTERED\n2000000000"),
         "alla riga 8: il numero dei punti (2000000000) è maggiore di quanto il file possa contenere"},
        {"a coordinate that is not finite", Replaced(good, "1 0 0\nUSE", "1 nan 0\nUSE"),
         "alla riga 10: atteso la coordinata y di un punto (un numero finito"},
        {"bounds that are not a number", Replaced(good, "SCALE 2", "SCALE nan"), "alla riga 20: atteso la scala"},
        {"a tolerance Settings refuses", Replaced(good, "TOLERANCE 0.5", "TOLERANCE 20"),
         "alla riga 23: atteso la tolleranza (TOLERANCE) compresa tra 0.0001 e 10, trovato \"20\""},
        {"a shift that is not finite", Replaced(good, "SHIFT 0 0 0", "SHIFT 0 inf 0"),
         "alla riga 24: atteso la traslazione globale y (SHIFT) (un numero finito), trovato \"inf\""},
        {"a raw control byte in a name", Replaced(good, "a.mdl\nFILE-PATH", "a\x01.mdl\nFILE-PATH"),
         "alla riga 21: atteso dopo FILE-NAME un testo di caratteri visibili"},
        {"an escape of NUL", Replaced(good, "/d/a.mdl", "/d/a\\x00.mdl"), "alla riga 22: atteso dopo FILE-PATH"},
        {"an unknown escape", Replaced(good, "/d/a.mdl", "/d/a\\n.mdl"), "alla riga 22: atteso dopo FILE-PATH"},
        {"an unknown report", Replaced(good, "REPORT NONE", "REPORT 4D"),
         "alla riga 25: atteso il tipo del resoconto dopo REPORT (NONE, 2D, 3D o HRBF), trovato \"4D\""},
        {"a report's missing figures", Replaced(good, "REPORT NONE", "REPORT HRBF\nname a.mdl\npoints 3"),
         "alla riga 28: atteso samples, trovato \"END\""},
        {"a negative figure", Replaced(good, "REPORT NONE", "REPORT 3D\ntetrahedra -1"),
         "alla riga 26: atteso tetrahedra, un numero intero non negativo, trovato -1"},
        {"cut short", good.substr(0, good.find("REPORT")), "alla riga 25: atteso REPORT, trovata la fine del file"},
        {"text after the end", good + "POINTS\n", "alla riga 27: atteso la fine del documento dopo END, trovato"},
    };
    for (const auto& c : cases) {
        // The model and the modified flag are set up again for every case, so damage done by one
        // failed opening is not carried into the next.
        PutModelOnScreen(store);
        doc.modified = true;
        const StoreState before(store);
        WriteWholeFile("bad.pvo", c.text);
        ui.messages.clear();
        EXPECT_FALSE(Open("bad.pvo")) << c.name;
        EXPECT_TRUE(LeftAsItWas(before, store, ui)) << c.name;
        EXPECT_TRUE(doc.modified) << c.name;
        // Stops the test when the count is wrong, because the lines below read messages[0].
        ASSERT_EQ(ui.messages.size(), 1u) << c.name;
        EXPECT_NE(ui.messages[0].find(c.expected), std::string::npos) << c.name << "\n" << ui.messages[0];
        // A document of another version is sound but not readable here, so its message names the
        // version instead of a line. In the others rfind with position 0 asks whether the message
        // starts with this text.
        if (std::string(c.name) != "another version") {
            EXPECT_EQ(ui.messages[0].rfind("Errore!! Il file bad.pvo non è valido alla riga ", 0), 0u) << c.name;
        }
    }
    // The good one opens, CR LF line ends included.
    WriteWholeFile("good.pvo", good);
    EXPECT_TRUE(Open("good.pvo"));
    EXPECT_EQ(store.filePath, "/d/a.mdl");
    std::string crlf;
    // Turns each line feed into CR LF. FILE-PATH takes the rest of its line, so a carriage return
    // left in place would show up at the end of filePath below.
    for (char ch : good) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    WriteWholeFile("crlf.pvo", crlf);
    EXPECT_TRUE(Open("crlf.pvo"));
    EXPECT_EQ(store.filePath, "/d/a.mdl");
}

TEST_F(PvoFile, TheStubsEmptyFileOpensAsANewDocument) {
    PutModelOnScreen(store);
    doc.modified = true;
    // A report and a set modified flag are there beforehand, so that the checks below can see both
    // being cleared.
    doc.lastReport = Report2D{};
    WriteWholeFile("empty.pvo", "");
    EXPECT_TRUE(Open("empty.pvo"));
    EXPECT_EQ(ui.messages, (std::vector<std::string>{"Il documento empty.pvo è vuoto: si apre un documento nuovo"}));
    EXPECT_FALSE(store.dataLoaded);
    EXPECT_EQ(store.pointCount(), 0);
    EXPECT_TRUE(store.modelChanged && store.resetViewPending);
    EXPECT_FALSE(doc.modified);
    EXPECT_EQ(doc.lastReport.index(), 0u);
}

TEST_F(PvoFile, FilesThatCannotBeReadOrWritten) {
    PutModelOnScreen(store);
    const StoreState before(store);
    EXPECT_FALSE(Open("missing.pvo"));
    EXPECT_EQ(ui.messages.back(),
              "Impossibile aprire il documento.\n" + dir.File("missing.pvo") + ": file o cartella inesistente");
    // A directory under a document's name can be found but neither read nor replaced, which
    // reaches other failures than a missing file does.
    std::filesystem::create_directory(dir.File("folder.pvo"));
    EXPECT_FALSE(Open("folder.pvo"));
    EXPECT_TRUE(LeftAsItWas(before, store, ui));
    doc.modified = true;
    EXPECT_FALSE(Save("folder.pvo"));
    EXPECT_EQ(ui.messages.back(), "Impossibile salvare il documento.\n" + dir.File("folder.pvo") + ": è una cartella");
    EXPECT_TRUE(doc.modified);  // nothing was saved
    // One message for each of the three failures: the missing file, the folder opened and the
    // folder saved to.
    EXPECT_EQ(ui.messages.size(), 3u);
}

// Modified: by what changes the model or the tolerance, not by what only looks at them.
TEST_F(PvoFile, WhatMarksTheDocumentModified) {
    WriteWholeFile("a.pnt", "3\n0 0 0\n1 0 0\n0 1 0\n");
    ui.AnswerOpen("a.pnt");
    ASSERT_TRUE(doc.OnImportPoints());
    EXPECT_TRUE(doc.modified);
    EXPECT_EQ(doc.lastReport.index(), 0u);
    ASSERT_TRUE(Save("a.pvo"));
    EXPECT_FALSE(doc.modified);

    doc.OnFileProperties();
    ui.AnswerSave("copy.pnt");
    doc.OnExportPoints();
    // The answer returns true without touching the tolerance, so confirming the dialog is not
    // enough to mark the document: the value has to change, as in the next answer.
    ui.settingsAnswers.push_back([](double&) { return true; });  // OK with the same value
    doc.OnTesselSettings();
    EXPECT_FALSE(doc.modified);
    ui.settingsAnswers.push_back([](double& t) {
        t = 0.25;
        return true;
    });
    doc.OnTesselSettings();
    EXPECT_TRUE(doc.modified);

    // Clears the flag left by the new tolerance. The opening that follows must leave it clear too,
    // so that the tessellation alone accounts for the next change.
    doc.OnNewDocument();
    EXPECT_FALSE(doc.modified);
    ASSERT_TRUE(Open("a.pvo"));
    EXPECT_FALSE(doc.modified);
    ASSERT_TRUE(doc.OnTessellation2D());
    EXPECT_TRUE(doc.modified);
    EXPECT_EQ(doc.lastReport.index(), 1u);  // the 2D report, kept for the file
    EXPECT_EQ(std::get<Report2D>(doc.lastReport).triangles, 1);

    // The core's own Open and Save, as pavio-batch runs them: the dialog of ".pvo".
    ui.AnswerSave("b");
    // Forgets the dialogs asked so far, so that at(0) below is the one of this save.
    ui.fileDialogs.clear();
    ASSERT_TRUE(AskAndSaveDocument(doc));
    EXPECT_EQ(ui.fileDialogs.at(0).defaultExtension, "pvo");
    EXPECT_FALSE(doc.modified);
    ui.AnswerOpen("a.pvo");
    ASSERT_TRUE(AskAndOpenDocument(doc));
    // a.pvo was saved after the import and before the tessellation, so its model has points only;
    // this shows that the stored model has taken the place of the tessellated one.
    EXPECT_TRUE(store.pointsOnly);
}

// A shifted import saved and reopened is the same model in the same place:
// every export of the reopened document is the very file the import's gave.
TEST_F(PvoFile, AShiftedImportSavedAndReopenedExportsTheSameBytes) {
    // Near 5000000 floats lie 0.5 apart, so 5000017.891 cannot be stored as it is. Less the shift
    // it becomes 17.891, which a float holds closely enough to write the same decimals again.
    const std::string obj =
        "v 500012.345 5000017.891 201.234\nv 500002.001 5000001.999 215.5\nv 500020.75 5000009.125 208\n"
        "f 1 2 3\n";
    ASSERT_TRUE(ImportWith(&CPavio11Doc::OnImportExchange, "tile.obj", obj)) << ui.messages.back();
    ASSERT_EQ(store.shift, (Shift{500000, 5000000, 0}));
    const char* files[] = {"e.obj", "e.ply", "eb.ply", "e.pnt", "e.mdl", "e.wrl", "e.stl", "e.off"};
    // Runs every export on the document given and returns the files' bytes in the order of files,
    // so that two results can be compared index by index. The prefix keeps the second round from
    // overwriting the first.
    auto exportAll = [&](CPavio11Doc& d, FakeUserInterface& u, const std::string& prefix) {
        std::vector<std::string> bytes;
        for (const char* file : files) {
            const std::string name = prefix + file;
            // The answer must be queued before the export is called, as the export asks for its
            // file name while it runs.
            u.AnswerSave(name);
            const std::string f = file;
            const bool ok = f == "e.obj"    ? d.OnExportObj()
                            : f == "e.ply"  ? d.OnExportPly(false)
                            : f == "eb.ply" ? d.OnExportPly(true)
                            : f == "e.pnt"  ? d.OnExportPoints()
                            : f == "e.mdl"  ? d.OnExportModel()
                            : f == "e.wrl"  ? d.OnExportVrml()
                            : f == "e.stl"  ? d.OnExportStl()
                                            : ExportExchange(d, DocumentCommand::ExportOff);
            EXPECT_TRUE(ok) << name;
            bytes.push_back(ReadWholeFile(name));
        }
        return bytes;
    };
    const std::vector<std::string> before = exportAll(doc, ui, "before-");
    // The OBJ shows the coordinates of the imported file, with the shift added back. Without this
    // check both rounds could agree on wrong places.
    EXPECT_NE(before[0].find("v 500012.345 5000017.891 "), std::string::npos) << before[0];
    ASSERT_TRUE(Save("tile.pvo")) << ui.messages.back();

    ModelStore other;
    FakeUserInterface otherUi;
    CPavio11Doc reopened(other, otherUi);
    ASSERT_TRUE(reopened.Serialize(false, dir.File("tile.pvo"))) << otherUi.messages.back();
    EXPECT_EQ(other.shift, store.shift);
    const std::vector<std::string> after = exportAll(reopened, otherUi, "after-");
    for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(after[i], before[i]) << files[i];
}

}  // namespace
}  // namespace pavio::testing
