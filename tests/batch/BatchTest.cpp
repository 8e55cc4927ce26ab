/*
 * Runs pavio-batch in the test process, one argument list at a time, and checks its exit status,
 * the text on its two output streams and the files it leaves. The tests go through RunArgs, which
 * returns those three things for a single run. Input and output files are mostly named relative to
 * a ScopedTempDir, so that object has to exist before the first file is written and stay until the
 * last is read. The expected status is 0 for a finished run, 1 for one that failed on the way and
 * 2 for a command line refused as malformed. Messages are compared in their Italian wording, so
 * rewording one means changing the text here too.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/batch/BatchRun.h"
#include "tests/support/TempDir.h"

namespace pavio {
namespace {

using testing::ReadWholeFile;
using testing::ScopedTempDir;
using testing::WriteWholeFile;

using testing::BatchRun;

// The list holds only what follows the program name: RunPavioBatch puts "pavio-batch" in front, so
// even an empty list gives an argc of 1. Each call has its own temporary streams, so out and err
// hold the text of that run alone.
BatchRun RunArgs(std::vector<std::string> args) { return testing::RunPavioBatch(std::move(args)); }

// Four steps in one run work on the same document: what the import loads is what the report counts
// and both exports write.
TEST(BatchTest, ImportPropertiesExportPipeline) {
    ScopedTempDir dir;
    WriteWholeFile("a.mdl", "3\n0 0 0\n1 0 0\n0 1 0\n1\n0 1 2\n");
    // "b" has no extension and no such file exists yet, so the model lands in b.mdl; "c.pnt" is
    // already complete and is kept.
    BatchRun run =
        RunArgs({"--import-model", "a.mdl", "--properties", "--export-model", "b", "--export-points", "c.pnt"});
    EXPECT_EQ(run.status, 0) << run.err;
    // The whole of stdout is compared, not a part of it, so messages about importing or saving
    // must go to stderr or this fails.
    EXPECT_EQ(run.out, "Proprietà...\nNome: a.mdl\nPath: " + dir.path().string() + "/\nPunti: 3\nTriangoli: 1\n");
    EXPECT_EQ(ReadWholeFile("b.mdl"),
              "3\n0.000000 0.000000 0.000000\n1.000000 0.000000 0.000000\n0.000000 1.000000 0.000000\n1\n0 1 2\n");
    // The same three points as in b.mdl, without the triangle count and the triangle that end the
    // model file.
    EXPECT_EQ(ReadWholeFile("c.pnt"),
              "3\n0.000000 0.000000 0.000000\n1.000000 0.000000 0.000000\n0.000000 1.000000 0.000000\n");
    // The message names the file actually written, with its directory and the added extension, not
    // the bare "b" of the command line.
    EXPECT_NE(run.err.find("File " + dir.File("b.mdl") + ". Salvato correttamente"), std::string::npos);
}

// A new name without an extension gets the format's, as the save dialog gives it; a name that is there
// already, such as a device, is written as it is.
TEST(BatchTest, ExportsAddTheExtensionOnlyToANewName) {
    ScopedTempDir dir;
    WriteWholeFile("a.pnt", "1\n0 0 0\n");
    WriteWholeFile("kept", "old");
    // One run covers the three cases: "new" does not exist, "kept" is a plain file and /dev/null
    // is a device.
    BatchRun run = RunArgs({"--import-points", "a.pnt", "--export-points", "new", "--export-points", "kept",
                            "--export-points", "/dev/null"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadWholeFile("new.pnt"), "1\n0.000000 0.000000 0.000000\n");
    // The old content is gone: an export replaces an existing file rather than adding to it.
    EXPECT_EQ(ReadWholeFile("kept"), "1\n0.000000 0.000000 0.000000\n");
    EXPECT_FALSE(std::filesystem::exists("kept.pnt"));
    EXPECT_FALSE(std::filesystem::exists("/dev/null.pnt"));
}

// With --json the report becomes a single object on one line. Its keys are the labels of the plain
// report, the title goes under "report", and the counts are bare numbers rather than strings.
TEST(BatchTest, JsonReport) {
    ScopedTempDir dir;
    WriteWholeFile("a.pnt", "1\n0 0 0\n");
    BatchRun run = RunArgs({"--json", "--import-points", "a.pnt", "--properties"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "{\"report\":\"Proprietà...\",\"Nome\":\"a.pnt\",\"Path\":\"" + dir.path().string() +
                           "/\",\"Punti\":1,\"Triangoli\":0}\n");
}

TEST(BatchTest, FirstFailedStepEndsTheRun) {
    ScopedTempDir dir;
    BatchRun run = RunArgs({"--import-points", "missing.pnt", "--properties"});
    EXPECT_EQ(run.status, 1);
    // Nothing on stdout: the --properties step after the failed import printed no report.
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("Errore!! Impossibile aprire il file di punti richiesto"), std::string::npos);
    // 20 is a readable number above the limit of 10. It is refused as a failed step, with status
    // 1, and not as a usage error with status 2.
    BatchRun bad = RunArgs({"--tolerance", "20"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("Digitare un numero compreso tra 0.0001 e 10."), std::string::npos);
}

// Steps follow the menu's enabling rules: nothing to export before an import, no model without triangles.
TEST(BatchTest, StepsNeedWhatTheirMenuItemsNeed) {
    ScopedTempDir dir;
    WriteWholeFile("a.pnt", "3\n0 0 0\n1 0 0\n0 1 0\n");
    // a.pnt is on disk but these runs do not import it, so each step meets an empty document.
    for (const char* step : {"--export-points", "--properties", "--tess2d"}) {
        std::vector<std::string> args{step};
        // rfind with position 0 tests for a prefix. Only the export step takes a file name;
        // without one it would end with status 2 for a missing value and never reach the rule
        // tested here.
        if (std::string(step).rfind("--export", 0) == 0) args.push_back("x.pnt");
        BatchRun run = RunArgs(args);
        EXPECT_EQ(run.status, 1) << step;
        EXPECT_NE(run.err.find("nessun modello caricato"), std::string::npos) << run.err;
    }
    // Here points are loaded but no triangles, so the refusal has its own message, different from
    // that of an empty document.
    for (const char* step : {"--export-model", "--export-vrml"}) {
        BatchRun run = RunArgs({"--import-points", "a.pnt", step, "x"});
        EXPECT_EQ(run.status, 1) << step;
        EXPECT_NE(run.err.find("il modello non ha triangoli"), std::string::npos) << run.err;
        // The extension would have been added to "x", so both possible names are checked: a
        // refused export must not leave a file behind.
        EXPECT_FALSE(std::filesystem::exists("x.mdl") || std::filesystem::exists("x.wrl"));
    }
    // Where the command line deliberately differs: a tolerance before the import holds for the filter after it.
    WriteWholeFile("b.pnt", "4\n0 0 0\n4 0 0\n0 4 0\n0.2 0 0\n");
    // The points (0,0,0) and (0.2,0,0) are 0.2 apart, within the tolerance of 0.3, while every
    // other pair is at least 3.8 apart. Exactly one point is therefore removed.
    BatchRun run = RunArgs({"--tolerance", "0.3", "--import-points", "b.pnt", "--tess2d", "--filter"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Numero Punti Eliminati: 1"), std::string::npos) << run.out;
}

// No temporary directory is needed, as none of these runs gets as far as reading or writing a
// file.
TEST(BatchTest, UsageErrorsAndHelp) {
    EXPECT_EQ(RunArgs({}).status, 2);
    EXPECT_EQ(RunArgs({"--frobnicate"}).status, 2);
    EXPECT_EQ(RunArgs({"--import-points"}).status, 2);
    // An empty file name differs from a missing one: the argument is there, so the parser takes it
    // as the value and must refuse it itself.
    for (const char* step : {"--import-points", "--export-model", "--export-vrml"}) {
        BatchRun empty = RunArgs({step, ""});
        EXPECT_EQ(empty.status, 2) << step;
        EXPECT_NE(empty.err.find("è vuoto"), std::string::npos) << empty.err;
    }
    BatchRun help = RunArgs({"--help"});
    EXPECT_EQ(help.status, 0);
    // Only the presence of these options is checked here; HelpIsTheKnownText compares the full
    // text.
    for (const char* option :
         {"--import-points", "--import-model", "--import-vrml", "--export-points", "--export-model", "--export-vrml",
          "--properties", "--tolerance", "--tess2d", "--workdir", "--json"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
}

// Scripts read the help and the usage errors: both keep their exact text.
TEST(BatchTest, HelpIsTheKnownText) {
    const std::string expected =
        "Uso: pavio-batch [--workdir DIR] [--shift auto|none|X,Y,Z] [--json] STEP...\n"
        "\n"
        "Esegue i passi da sinistra a destra su un solo documento; le opzioni di un passo\n"
        "lo seguono e valgono per esso solo.\n"
        "\n"
        "  --open FILE              apre un documento di Pavio (.pvo) al posto del modello\n"
        "  --import-points FILE     importa un file di punti (.pnt)\n"
        "  --import-model FILE      importa un file modello (.mdl)\n"
        "  --import-vrml FILE       importa un file VRML 1.0 o 2.0 (.wrl)\n"
        "  --import FILE            importa un file PLY, OBJ, STL, XYZ, LAS, OFF o PCD, secondo l'estensione\n"
        "                           (.ply, .obj, .stl, .xyz, .las, .off, .pcd)\n"
        "  --tolerance T            tolleranza dei filtri dei punti vicini (0.0001 ... 10)\n"
        "  --tess2d [--incremental] [--vertical-cuts] [--filter]\n"
        "                           tessellazione 2D (Divide & Conquer, tagli alternati)\n"
        "  --tess3d [--no-delaunay-check] [--no-tetra-check] [--grid N] [--filter]\n"
        "                           tessellazione 3D (tetraedralizzatore dewall, griglia 1 ... 100),\n"
        "                           poi le facce di bordo dei tetraedri\n"
        "  --hrbf [--sigma-max S] [--layers L] [--error E] [--step S] [--field-strategy 0|1|2]\n"
        "         [--incremental] [--vertical-cuts]\n"
        "                           ricostruzione HRBF (sigma max 0 ... 24, strati 0 ... 10,\n"
        "                           errore 0.001 ... 10, passo 0.01 ... 10), poi tessellazione 2D\n"
        "                           dei campioni\n"
        "  --save FILE              salva il documento (.pvo)\n"
        "  --export-points FILE     esporta i punti (.pnt)\n"
        "  --export-model FILE      esporta il modello (.mdl)\n"
        "  --export-vrml FILE       esporta il modello in VRML 2.0 (.wrl)\n"
        "  --export-ply FILE [--binary]\n"
        "                           esporta il modello in PLY (testo, o binario little-endian)\n"
        "  --export-obj FILE        esporta il modello in Wavefront OBJ (.obj)\n"
        "  --export-stl FILE        esporta il modello in STL binario (.stl)\n"
        "  --export-off FILE        esporta il modello in OFF (.off), anche di soli punti\n"
        "  --properties             stampa cio' che mostra la finestra Proprieta'\n"
        "\n"
        "  --workdir DIR            cartella dei file di scambio (predefinita: quella corrente)\n"
        "  --shift auto|none|X,Y,Z  traslazione globale delle coordinate importate: secondo la regola\n"
        "                           (auto, predefinita), mai (none) o esattamente X,Y,Z\n"
        "  --json                   stampa ogni resoconto come un oggetto JSON su una riga\n"
        "  --help                   mostra questo aiuto\n"
        "\n"
        "I messaggi vanno su stderr; il primo passo fallito termina con stato 1.\n";
    for (const char* option : {"--help", "-h"}) {
        // Arguments are taken from left to right. Help ends the run where it stands, so the
        // unknown option after it is not reported, and the --json before it does not change the
        // text.
        BatchRun run = RunArgs({"--json", option, "--frobnicate"});
        EXPECT_EQ(run.status, 0) << option;
        EXPECT_EQ(run.out, expected) << option;
        EXPECT_EQ(run.err, "") << option;
    }
}

// The refused value is appended after "non ". An empty value is shown as a pair of quotes, so that
// the message does not seem to break off.
const std::string kShiftWanted = "--shift vuole auto, none o X,Y,Z (tre numeri finiti separati da virgole), non ";

TEST(BatchTest, UsageErrorsKeepTheirMessages) {
    // The message is kept without the "pavio-batch: " in front and the hint about --help behind;
    // the loop adds both.
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // Where a line has two faults, the leftmost is reported: --frobnicate wins over a later
    // --help, and an empty name over a later --frobnicate. An option counts only after its own
    // step, so --grid is unknown after --tess2d, and --binary is unknown alone. --json and
    // --workdir are settings, so without a step there is nothing to run. 1e39 fits a double but
    // exceeds the largest float, about 3.4e38, and is refused like nan.
    const Case cases[] = {
        {{}, "nessun passo da eseguire"},
        {{"--json", "--workdir", "w"}, "nessun passo da eseguire"},
        {{"--frobnicate", "--help"}, "opzione sconosciuta: --frobnicate"},
        {{"--binary"}, "opzione sconosciuta: --binary"},
        {{"--tess2d", "--grid", "3"}, "opzione sconosciuta: --grid"},
        {{"--workdir"}, "manca il valore di --workdir"},
        {{"--import-points"}, "manca il valore di --import-points"},
        {{"--import"}, "manca il valore di --import"},
        {{"--export-ply"}, "manca il valore di --export-ply"},
        {{"--tolerance"}, "manca il valore di --tolerance"},
        {{"--import", ""}, "il nome del file di --import è vuoto"},
        {{"--export-ply", "", "--binary"}, "il nome del file di --export-ply è vuoto"},
        {{"--export-stl", "", "--frobnicate"}, "il nome del file di --export-stl è vuoto"},
        {{"--tess3d", "--filter", "--grid"}, "manca il valore di --grid"},
        {{"--hrbf", "--layers"}, "manca il valore di --layers"},
        {{"--hrbf", "--field-strategy"}, "manca il valore di --field-strategy"},
        {{"--hrbf", "--step", "1", "--field-strategy", "3", "--frobnicate"}, "--field-strategy vuole 0, 1 o 2, non 3"},
        {{"--shift"}, "manca il valore di --shift"},
        {{"--shift", "1,2", "--properties"}, kShiftWanted + "1,2"},
        {{"--shift", "1,2,x", "--properties"}, kShiftWanted + "1,2,x"},
        {{"--shift", "nan,0,0", "--properties"}, kShiftWanted + "nan,0,0"},
        {{"--shift", "1e39,0,0", "--properties"}, kShiftWanted + "1e39,0,0"},
        {{"--shift", "", "--properties"}, kShiftWanted + "\"\""},
    };
    for (const Case& c : cases) {
        BatchRun run = RunArgs(c.args);
        // Calling front() on an empty vector is undefined, so the case without arguments needs a
        // label of its own.
        const std::string shown = c.args.empty() ? "(none)" : c.args.front();
        EXPECT_EQ(run.status, 2) << shown;
        EXPECT_EQ(run.out, "") << shown;
        // Exact equality also shows that only one fault is reported per run and that the hint
        // follows each of them.
        EXPECT_EQ(run.err, "pavio-batch: " + c.message + "\nUsare --help per l'elenco delle opzioni.\n") << shown;
    }
}

// --shift: by the rule, never, or exactly the one given; --properties and the
// status line on stderr tell which, and every export adds it back.
TEST(BatchTest, ShiftChoosesTheGlobalShiftOfEveryImport) {
    ScopedTempDir dir;
    // The x and y values are too large for a float to keep their decimals, which makes the effect
    // of the shift visible. small.pnt has the six decimals of an export, so that it can later be
    // compared byte for byte.
    WriteWholeFile("tile.xyz", "500012.345 5000017.891 201.234\n500002.001 5000001.999 215.5\n");
    WriteWholeFile("small.pnt", "2\n1.500000 -2.000000 0.000000\n3.250000 7.000000 1.000000\n");
    const std::string told = "Coordinate traslate di (500000, 5000000, 0) per conservarne la precisione\n";
    BatchRun run = RunArgs({"--import", "tile.xyz", "--properties", "--export-points", "auto.pnt"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("\nTraslazione: (500000, 5000000, 0)\n"), std::string::npos) << run.out;
    // Position 0: the notice of the shift comes first on stderr, ahead of the message about the
    // saved file.
    EXPECT_EQ(run.err.find(told), 0u) << run.err;
    // The shift leaves 12.345 and 17.891, small enough for a float to hold to six decimals, and
    // the export adds it back. The height has a shift of 0, so 201.234 shows its float rounding as
    // 201.233994.
    EXPECT_EQ(ReadWholeFile("auto.pnt"),
              "2\n500012.345000 5000017.891000 201.233994\n500002.001000 5000001.999000 215.500000\n");

    run = RunArgs({"--shift", "none", "--import", "tile.xyz", "--properties", "--export-points", "none.pnt"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.find("Traslazione"), std::string::npos) << run.out;
    EXPECT_EQ(run.err.find("traslate"), std::string::npos) << run.err;
    // Unshifted, floats near 500000 are 1/32 apart and near 5000000 they are 0.5 apart. So
    // 500012.345 becomes 500012.34375 and 5000017.891 becomes 5000018.
    EXPECT_EQ(ReadWholeFile("none.pnt"),
              "2\n500012.343750 5000018.000000 201.233994\n500002.000000 5000002.000000 215.500000\n");

    // A given shift is used even where the coordinates are small. 1.5 is held as -998.5 and 3.25
    // as -996.75, both exact in a float, so adding the shift back restores the file unchanged.
    run = RunArgs({"--shift", "1000,-2,0.5", "--json", "--import-points", "small.pnt", "--properties",
                   "--export-points", "given.pnt"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("\"Traslazione\":\"(1000, -2, 0.5)\""), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("Coordinate traslate di (1000, -2, 0.5)"), std::string::npos) << run.err;
    EXPECT_EQ(ReadWholeFile("given.pnt"), ReadWholeFile("small.pnt"));
}

TEST(BatchTest, WorkdirIsWhereRelativeFilesAreNotResolved) {
    ScopedTempDir dir;
    std::filesystem::create_directory("work");
    WriteWholeFile("a.pnt", "1\n0 0 0\n");
    // Files named on the command line are taken from where pavio-batch was started.
    BatchRun run = RunArgs({"--workdir", "work", "--import-points", "a.pnt", "--export-points", "b.pnt"});
    EXPECT_EQ(run.status, 0) << run.err;
    // Both relative names belong to the starting directory, so b.pnt appears there although
    // --workdir names another one.
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "b.pnt"));
    EXPECT_EQ(RunArgs({"--workdir", "nowhere", "--properties"}).status, 1);
}

// A value a dialog refuses names the option and the value that gave it, before the dialog's own text.
TEST(BatchTest, RefusedValuesNameTheirOption) {
    ScopedTempDir dir;
    WriteWholeFile("a.pnt", "4\n0 0 0\n40 0 1\n0 40 2\n40 40 3\n");
    WriteWholeFile("wide.pnt", "3\n0 0 0\n3000 0 1\n0 10 2\n");
    // Ends the refusals of a number that was not typed but computed from two options, so the
    // message says where it came from.
    const std::string counts = " (\"Lungo X\", calcolato da --sigma-max e --layers)";
    struct Case {
        std::vector<std::string> args;
        std::string refusal;  // the line before "pavio-batch: STEP non riuscito"
    };
    // The first seven cases are refused for the typed value itself. In the last three the options
    // are within their own ranges, such as 0 in 0 ... 24 or 10 in 0 ... 10, and only the computed
    // count falls outside 1 ... 1000. Only the options given are named, or both with their
    // defaults when neither was.
    const Case cases[] = {
        {{"--tolerance", "20"}, "--tolerance 20: Digitare un numero compreso tra 0.0001 e 10."},
        {{"--tolerance", "due"}, "--tolerance due: Digitare un numero."},
        {{"--import-points", "a.pnt", "--tess3d", "--grid", "0"},
         "--grid 0: Digitare un numero intero compreso tra 1 e 100."},
        {{"--import-points", "a.pnt", "--hrbf", "--sigma-max", "25"},
         "--sigma-max 25: Digitare un numero compreso tra 0 e 24."},
        {{"--import-points", "a.pnt", "--hrbf", "--layers", "11"},
         "--layers 11: Digitare un numero intero compreso tra 0 e 10."},
        {{"--import-points", "a.pnt", "--hrbf", "--error", "0"},
         "--error 0: Digitare un numero compreso tra 0.001 e 10."},
        {{"--import-points", "a.pnt", "--hrbf", "--step", ""}, "--step \"\": Digitare un numero."},
        // The counts the dialog computes: the options that gave them, or both left as they were.
        {{"--import-points", "a.pnt", "--hrbf", "--sigma-max", "0"},
         "--sigma-max 0: Digitare un numero intero compreso tra 1 e 1000." + counts},
        {{"--import-points", "a.pnt", "--hrbf", "--layers", "10", "--step", "1"},
         "--layers 10: Digitare un numero intero compreso tra 1 e 1000." + counts},
        {{"--import-points", "wide.pnt", "--hrbf"},
         "--sigma-max 12 (predefinito), --layers 3 (predefinito): Digitare un numero intero compreso tra 1 e 1000." +
             counts},
    };
    for (const Case& c : cases) {
        const BatchRun run = RunArgs(c.args);
        // Lists of more than two arguments start with an import and its file, so the failing step
        // is the third; the shorter ones start with the step itself.
        const std::string step = c.args.size() > 2 ? c.args[2] : c.args[0];
        EXPECT_EQ(run.status, 1) << c.refusal;
        // The full text is compared, so the import before the refused step must not print anything
        // on stderr for these clouds.
        EXPECT_EQ(run.err, "pavio-batch: " + c.refusal + "\npavio-batch: " + step + " non riuscito\n");
    }
}

}  // namespace
}  // namespace pavio
