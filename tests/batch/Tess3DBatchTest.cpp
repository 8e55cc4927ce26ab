#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/batch/BatchRun.h"
#include "tests/support/TempDir.h"

namespace pavio {
namespace {

// pavio-batch finds the tetrahedralizer beside itself or on the PATH; the tests run elsewhere.
void PutTetrahedralizerOnThePath() {
    const std::string directory = std::filesystem::path(PAVIO_DEWALL).parent_path().string();
    const char* path = std::getenv("PATH");
    setenv("PATH", (directory + ":" + (path ? path : "")).c_str(), 1);
}

TEST(Tess3DBatch, PrintsTheReportAndChecksTheGridSizeAsTheDialogDoes) {
    PutTetrahedralizerOnThePath();
    testing::ScopedTempDir dir;
    std::string points = "8\n";
    for (int k = 0; k < 8; ++k)
        points +=
            std::to_string(k & 1) + " " + std::to_string((k >> 1) & 1) + " " + std::to_string((k >> 2) & 1) + "\n";
    testing::WriteWholeFile("cube.pnt", points);
    const auto run = testing::RunPavioBatch({"--workdir", dir.path().string(), "--import-points", "cube.pnt",
                                             "--tess3d", "--grid", "4", "--no-tetra-check"});
    EXPECT_EQ(run.status, 0) << run.err;
    for (const char* row : {"Final Report - 3D Tessellation\n", "\nNumero Punti: 8\n", "\nNumero Tetraedri: ",
                            "\nNumero Triangoli Interni: ", "\nNumero Triangoli di Boudnary: 12\n"})
        EXPECT_NE(run.out.find(row), std::string::npos) << row << "\n" << run.out;
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "result.ttr"));

    for (const char* grid : {"0", "101", "x"}) {
        const auto bad = testing::RunPavioBatch({"--import-points", "cube.pnt", "--tess3d", "--grid", grid});
        EXPECT_EQ(bad.status, 1) << grid;
        EXPECT_NE(bad.err.find("Digitare"), std::string::npos) << bad.err;
    }
}

// The tetrahedralizer is given the very floats: a set a millionth wide or less
// is not flattened by six decimals, and a file of points only that is not a
// point file (XYZ) is written out as a dataset rather than handed over.
TEST(Tess3DBatch, SmallSetsAndOtherPointFormatsReachTheTetrahedralizerAsTheyAre) {
    PutTetrahedralizerOnThePath();
    testing::ScopedTempDir dir;
    std::string model = "8\n", xyz;
    for (int k = 0; k < 8; ++k) {
        const std::string corner =
            std::string(k & 1 ? "1e-07" : "0") + (k & 2 ? " 2e-07" : " 0") + (k & 4 ? " 3e-07" : " 0");
        model += corner + "\n";
        xyz += corner + "\n";
    }
    testing::WriteWholeFile("tiny.mdl", model + "1\n0 1 2\n");
    testing::WriteWholeFile("tiny.xyz", xyz);
    for (const char* file : {"tiny.mdl", "tiny.xyz"}) {
        const std::string option = std::string(file).ends_with(".mdl") ? "--import-model" : "--import";
        const auto run = testing::RunPavioBatch({"--workdir", dir.path().string(), option, file, "--tess3d"});
        EXPECT_EQ(run.status, 0) << file << ": " << run.err;
        EXPECT_NE(run.out.find("\nNumero Triangoli di Boudnary: 12\n"), std::string::npos) << file << "\n" << run.out;
    }
    EXPECT_NE(testing::ReadWholeFile((dir.path() / "dataset.tmp").string()).find("\n1e-07 2e-07 3e-07\n"),
              std::string::npos);
}

}  // namespace
}  // namespace pavio
