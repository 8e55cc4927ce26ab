// pavio-batch's VRML steps: an import, its export and the export read back.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/batch/BatchRun.h"
#include "tests/support/TempDir.h"

namespace pavio {
namespace {

using testing::BatchRun;

BatchRun RunArgs(std::vector<std::string> args) { return testing::RunPavioBatch(std::move(args)); }

TEST(VrmlBatch, ExportOfAnImportReadsBackToTheSameFile) {
    testing::ScopedTempDir dir;
    const std::string fixture = std::string(PAVIO_TEST_DATA) + "/vrml/v1_faceset.wrl";
    // The steps run in the order given, so the second import reads the file the first export has
    // just written.
    const BatchRun run = RunArgs({"--import-vrml", fixture, "--export-vrml", "first.wrl", "--import-vrml", "first.wrl",
                                  "--export-vrml", "second.wrl"});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string first = testing::ReadWholeFile("first.wrl");
    EXPECT_NE(first.find("         2.000000 4.000000 1.000000,\n"), std::string::npos);
    EXPECT_NE(first.find("        0, 1, 3, -1,\n"), std::string::npos);
    // Comparing the second export with the first, not with the fixture, lets the layout differ
    // from the source file but demands that nothing shifts on a further round trip.
    EXPECT_EQ(testing::ReadWholeFile("second.wrl"), first);
}

TEST(VrmlBatch, AFailedImportEndsTheRunWithItsMessage) {
    testing::ScopedTempDir dir;
    // The list is left open after one point, on the third and last line, which is the line number
    // the message must give.
    testing::WriteWholeFile("cut.wrl", "#VRML V2.0 utf8\npoint [\n1 2 3,\n");
    const BatchRun run = RunArgs({"--import-vrml", "cut.wrl", "--export-vrml", "never.wrl"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("Il file cut.wrl è terminato alla riga 3, prima della fine della lista dei punti"),
              std::string::npos)
        << run.err;
    // The export comes after the failed import in the arguments, so a file here would mean the run
    // had carried on.
    EXPECT_FALSE(std::filesystem::exists("never.wrl"));
}

}  // namespace
}  // namespace pavio
