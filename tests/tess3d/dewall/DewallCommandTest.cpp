#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

#include "tess3d/ChildProcess.h"
#include "tess3d/dewall/DewallCommand.h"
#include "tests/support/TempDir.h"
#include "tests/tess3d/dewall/DewallPoints.h"
#include "textio/SystemErrors.h"

namespace pavio::dewall {
namespace {

namespace fs = std::filesystem;
using pavio::testing::Lattice;
using pavio::testing::RandomPoints;
using pavio::testing::ReadWholeFile;
using pavio::testing::ScopedTempDir;
using pavio::testing::WriteWholeFile;

TEST(DewallArguments, TheListPavioPassesAndWhatIsRefused) {
    struct Case {
        std::vector<std::string> args;
        bool ok;
        int cells;
        bool delaunay, structure;
        const char* dataset;
    };
    const Case cases[] = {
        {{"-c", "-t", "dataset.tmp", "result.ttr"}, true, 0, true, true, "dataset.tmp"},
        {{"dataset.tmp", "result.ttr"}, true, 0, false, false, "dataset.tmp"},
        {{"-u", "25", "-c", "-t", "dataset.tmp", "result.ttr"}, true, 25, true, true, "dataset.tmp"},
        {{"-u", "7", "-t", "/home/a b/p;q.pnt", "result.ttr"}, true, 7, false, true, "/home/a b/p;q.pnt"},
        {{"-u", "0", "dataset.tmp", "result.ttr"}, true, 0, false, false, "dataset.tmp"},
        {{"--", "-odd name", "result.ttr"}, true, 0, false, false, "-odd name"},
        {{"-u", "x", "dataset.tmp", "result.ttr"}, false, 0, false, false, ""},
        {{"-u"}, false, 0, false, false, ""},
        {{"-x", "dataset.tmp", "result.ttr"}, false, 0, false, false, ""},
        {{"dataset.tmp"}, false, 0, false, false, ""},
        {{"a", "b", "c"}, false, 0, false, false, ""},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto parsed = ParseDewallArguments(c.args, error);
        ASSERT_EQ(parsed.has_value(), c.ok) << c.args.front() << ": " << error;
        if (!parsed) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        EXPECT_EQ(parsed->options.lockGridCells, c.cells);
        EXPECT_EQ(parsed->options.checkDelaunay, c.delaunay);
        EXPECT_EQ(parsed->options.checkStructure, c.structure);
        EXPECT_EQ(parsed->dataset, c.dataset);
        EXPECT_EQ(parsed->result, "result.ttr");
    }
    std::string error;
    EXPECT_TRUE(ParseDewallArguments({"-c", "--help"}, error)->help);
}

// ---- the program itself ----

struct DewallRun {
    int status = -1;
    std::string out, err;
};

// Through a shell only to catch the output streams, set limits (`setup`) or
// start it through another program (`launcher`); the arguments reach dewall
// untouched.
DewallRun RunProgram(const fs::path& dir, const std::vector<std::string>& args, const std::string& setup = "",
                     const std::string& launcher = "") {
    std::vector<std::string> shellArgs{"-c", setup + "exec " + launcher + " \"$0\" \"$@\" > out.txt 2> err.txt",
                                       PAVIO_DEWALL};
    shellArgs.insert(shellArgs.end(), args.begin(), args.end());
    tess3d::ChildProcess child("/bin/sh", shellArgs, dir.string());
    while (child.Running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    DewallRun run;
    run.status = child.Exit()->signalled ? 128 + child.Exit()->status : child.Exit()->status;
    run.out = ReadWholeFile((dir / "out.txt").string());
    run.err = ReadWholeFile((dir / "err.txt").string());
    return run;
}

std::string PointFile(const std::vector<ModelPoint>& points) {
    std::string text = std::to_string(points.size()) + "\n";
    for (const auto& p : points)
        text += std::to_string(p.x) + " " + std::to_string(p.y) + " " + std::to_string(p.z) + "\n";
    return text;
}

TEST(DewallProgram, WritesTheTetrahedraThenTheCodeBesideThem) {
    ScopedTempDir dir;
    const std::vector<ModelPoint> points{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}, {0, 0, 0}};
    WriteWholeFile(dir.File("punti con spazi.pnt"), PointFile(points));
    fs::create_directories(dir.path() / "out dir");
    const DewallRun run = RunProgram(dir.path(), {"-c", "-t", dir.File("punti con spazi.pnt"), "out dir/result.ttr"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(ReadWholeFile(dir.File("out dir/result.ttr")), "2\n0 1 2 3\n1 2 3 4\n");
    EXPECT_EQ(ReadWholeFile(dir.File("out dir/swap.tmp")), "1");
    EXPECT_FALSE(fs::exists(dir.path() / "swap.tmp"));
    // Nothing left beside them under a temporary name.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path() / "out dir"), fs::directory_iterator()), 2);
}

TEST(DewallProgram, WritesEachErrorCodeWithItsReason) {
    ScopedTempDir dir;
    WriteWholeFile(dir.File("flat.pnt"), PointFile({{0, 0, 5}, {1, 0, 5}, {0, 1, 5}, {1, 1, 5}}));
    WriteWholeFile(dir.File("bad.pnt"), "3\n0 0 0\n1 x 0\n2 2 2\n");
    WriteWholeFile(dir.File("short.pnt"), "9\n0 0 0\n");
    struct Case {
        const char* dataset;
        const char* code;
        const char* reason;
    };
    const Case cases[] = {
        {"flat.pnt", "-105", "dewall: codice -105: 4 punti distinti"},
        {"missing.pnt", "-107",
         "dewall: codice -107: Errore!! Impossibile aprire il file di punti "
         "missing.pnt"},
        {"bad.pnt", "-107",
         "non è valido alla riga 3: atteso la coordinata y di un punto (un "
         "numero)"},
        {"short.pnt", "-107", "il numero dei punti (9) è maggiore di quanto il file possa contenere"},
    };
    for (const Case& c : cases) {
        WriteWholeFile(dir.File("result.ttr"), "old");
        const DewallRun run = RunProgram(dir.path(), {"-c", "-t", c.dataset, "result.ttr"});
        EXPECT_EQ(run.status, 1) << c.dataset;
        EXPECT_EQ(ReadWholeFile(dir.File("swap.tmp")), c.code) << c.dataset;
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << c.dataset << ": " << run.err;
        EXPECT_EQ(ReadWholeFile(dir.File("result.ttr")), "old") << c.dataset;
    }
}

// The result is written under another name and renamed into place: named as
// the dataset, by any path to the same file, it would replace the points.
TEST(DewallProgram, RefusesAResultThatIsItsOwnDataset) {
    ScopedTempDir dir;
    const std::string points = PointFile({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
    WriteWholeFile(dir.File("punti.pnt"), points);
    fs::create_symlink("punti.pnt", dir.path() / "collegamento.pnt");
    fs::create_hard_link(dir.path() / "punti.pnt", dir.path() / "stesso.pnt");
    for (const char* result : {"punti.pnt", "collegamento.pnt", "stesso.pnt", "./punti.pnt"}) {
        const DewallRun run = RunProgram(dir.path(), {"-c", "-t", "punti.pnt", result});
        EXPECT_EQ(run.status, 1) << result;
        EXPECT_EQ(ReadWholeFile(dir.File("swap.tmp")), "0") << result;
        EXPECT_EQ(run.err, std::string("dewall: codice 0: RESULT e DATASET sono lo stesso file (") + result +
                               "): il file di punti non viene sovrascritto\n")
            << result;
        EXPECT_EQ(ReadWholeFile(dir.File("punti.pnt")), points) << result;
        EXPECT_TRUE(fs::is_symlink(dir.path() / "collegamento.pnt"));
    }
}

TEST(DewallProgram, AResultThatCannotBeWrittenSaysWhy) {
    ScopedTempDir dir;
    WriteWholeFile(dir.File("punti.pnt"), PointFile({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}));
    fs::create_directories(dir.path() / "result.ttr");
    const DewallRun run = RunProgram(dir.path(), {"punti.pnt", "result.ttr"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(ReadWholeFile(dir.File("swap.tmp")), "0");
    // The last line is the one Pavio shows.
    EXPECT_EQ(run.err, "dewall: codice 0: impossibile scrivere result.ttr: " + textio::ErrorText(EISDIR) + "\n");
}

// AddressSanitizer reserves terabytes of address space for its shadow memory
// at start, so under it no program starts within a limit of address space.
#if defined(__SANITIZE_ADDRESS__)
#define PAVIO_ADDRESS_LIMIT_UNUSABLE 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PAVIO_ADDRESS_LIMIT_UNUSABLE 1
#endif
#endif

TEST(DewallProgram, RunningOutOfMemoryIsItsCode) {
#ifdef PAVIO_ADDRESS_LIMIT_UNUSABLE
    GTEST_SKIP() << "a limit of address space cannot be set under AddressSanitizer";
#endif
    ScopedTempDir dir;
    WriteWholeFile(dir.File("many.pnt"), PointFile(RandomPoints(200000, 3)));
    const DewallRun run = RunProgram(dir.path(), {"many.pnt", "result.ttr"}, "ulimit -v 100000; ");
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(ReadWholeFile(dir.File("swap.tmp")), "-102") << run.err;
    // Told before the work starts: the points need more than the whole limit.
    EXPECT_NE(run.err.find("dewall: codice -102: memoria insufficiente: per "
                           "200000 punti servono circa"),
              std::string::npos)
        << run.err;
}

TEST(DewallProgram, HelpAndArgumentErrors) {
    ScopedTempDir dir;
    const DewallRun help = RunProgram(dir.path(), {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, kUsage);
    for (const std::string code : {"-101", "-102", "-105", "-106", "-107"})
        EXPECT_NE(help.out.find(code), std::string::npos);

    const DewallRun wrong = RunProgram(dir.path(), {"-u", "many", "a.pnt", "result.ttr"});
    EXPECT_EQ(wrong.status, 2);
    EXPECT_NE(wrong.err.find("dewall: -u vuole un numero intero"), std::string::npos) << wrong.err;
    EXPECT_FALSE(fs::exists(dir.path() / "swap.tmp"));
}

TEST(DewallProgram, SameFileOnOneCoreAndOnAll) {
    if (!fs::exists("/usr/bin/taskset")) GTEST_SKIP() << "no taskset";
    ScopedTempDir dir;
    auto points = Lattice(9);
    const auto random = RandomPoints(20000, 12);
    points.insert(points.end(), random.begin(), random.end());
    WriteWholeFile(dir.File("points.pnt"), PointFile(points));
    ASSERT_EQ(RunProgram(dir.path(), {"-c", "-t", "points.pnt", "all.ttr"}).status, 0);
    ASSERT_EQ(RunProgram(dir.path(), {"-c", "-t", "points.pnt", "one.ttr"}, "", "/usr/bin/taskset -c 0").status, 0);
    EXPECT_EQ(ReadWholeFile(dir.File("all.ttr")), ReadWholeFile(dir.File("one.ttr")));
}

}  // namespace
}  // namespace pavio::dewall
