/*
 * Runs the batch program's 2D triangulation from an import to the files it leaves, once on a good
 * point set and once on one too small to triangulate. Each test works inside its own temporary
 * directory, so the relative file names it writes and passes on mean files there. Row picks the
 * measured times out of the output, which lets the rest of the report be compared word for word.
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

using Outcome = testing::BatchRun;
using testing::RunPavioBatch;

// The value printed after "label: ", up to the end of its line.
std::string Row(const std::string& out, const std::string& label) {
    const std::size_t at = out.find("\n" + label + ": ");
    if (at == std::string::npos) return "(missing)";
    // Skips the newline, the colon and the space around the label: "Tempo filtraggio" has 16
    // characters, so its value starts 19 after the match.
    const std::size_t start = at + label.size() + 3;
    return out.substr(start, out.find('\n', start) - start);
}

TEST(Tess2DBatch, PrintsTheReportRowsAndLeavesTheExchangeFilesInTheWorkdir) {
    ScopedTempDir dir;
    std::filesystem::create_directory("work");
    // The first two points lie 0.1 apart, under the tolerance of 0.5, so one of six goes. Five
    // stay, four of them corners around the last, which gives four triangles.
    WriteWholeFile("set.pnt", "6\n0 0 0\n0.1 0 0\n4 0 1\n0 4 2\n4 4 3\n2 2.5 4\n");
    const std::string path = std::filesystem::absolute("set.pnt").string();
    auto r = RunPavioBatch({"--workdir", "work", "--import-points", "set.pnt", "--tolerance", "0.5", "--tess2d",
                            "--incremental", "--vertical-cuts", "--filter"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "Final Report - 2D Tessellation\n"
              "Nome: set.pnt\n"
              "Path: " +
                  dir.path().string() +
                  "/\n"
                  "Numero Punti: 6\n"
                  "Numero Punti Eliminati: 1\n"
                  "Numero Punti Triangolati: 5\n"
                  "Numero Triangoli: 4\n"
                  "Tempo filtraggio: " +
                  Row(r.out, "Tempo filtraggio") +
                  "\n"
                  "Tempo Formattazione Dati: " +
                  Row(r.out, "Tempo Formattazione Dati") +
                  "\n"
                  "Tempo Tessellazione: " +
                  Row(r.out, "Tempo Tessellazione") + "\n");
    // A missing row would read "(missing)", on which stod throws.
    for (const char* time : {"Tempo filtraggio", "Tempo Formattazione Dati", "Tempo Tessellazione"})
        EXPECT_LT(std::stod(Row(r.out, time)), 5.0) << time;
    EXPECT_EQ(ReadWholeFile(dir.File("work/tri.node")).substr(0, 8), "5 2 0 0\n");
    EXPECT_TRUE(std::filesystem::exists(dir.File("work/tri.1.node")));
    EXPECT_EQ(ReadWholeFile(dir.File("work/tri.1.ele")).substr(0, 8), "4  3  0\n");
}

TEST(Tess2DBatch, TooFewPointsFailsTheStepWithTheMessage) {
    ScopedTempDir dir;
    WriteWholeFile("two.pnt", "2\n0 0 0\n1 1 1\n");
    auto r = RunPavioBatch({"--import-points", "two.pnt", "--tess2d", "--export-model", "out.mdl"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Error:  Input must have at least three input points.\npavio-batch: --tess2d non riuscito\n");
    EXPECT_FALSE(std::filesystem::exists("out.mdl"));
}

}  // namespace
}  // namespace pavio
