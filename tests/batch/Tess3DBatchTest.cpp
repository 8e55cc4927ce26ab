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

}  // namespace
}  // namespace pavio
