/*
 * Runs the HRBF reconstruction through the batch program on a generated terrain, once with valid
 * options and then with one bad option at a time. The good run must print every row of the report;
 * each bad run must end with its own status and message. All runs read the same points file,
 * written first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/batch/BatchRun.h"
#include "tests/support/TempDir.h"

namespace pavio {
namespace {

// A 20 by 20 grid, so the count on the first line must stay 20 * 20 = 400. The heights wave along
// x and rise along y.
std::string Terrain() {
    std::string text = "400\n";
    for (int j = 0; j < 20; ++j)
        for (int i = 0; i < 20; ++i)
            text +=
                std::to_string(i) + " " + std::to_string(j) + " " + std::to_string(std::sin(i * 0.3) + j * 0.1) + "\n";
    return text;
}

TEST(HrbfBatch, PrintsTheReportAndChecksTheValuesAsTheDialogDoes) {
    testing::ScopedTempDir dir;
    testing::WriteWholeFile("t.pnt", Terrain());
    const auto run = testing::RunPavioBatch({"--import-points", "t.pnt", "--hrbf", "--sigma-max", "6", "--layers", "2",
                                             "--step", "0.5", "--field-strategy", "1", "--incremental"});
    EXPECT_EQ(run.status, 0) << run.err;
    // Only the labels are compared, since times and sampled counts vary; the leading line break
    // ties each label to the start of a line.
    for (const char* row :
         {"Final Report - HRBF\n", "\nNumero Punti: 400\n", "\nNumero Punti Campionati: ", "\nNumero Triangoli: ",
          "\nTempo di calcolo dei coeff.: ", "\nTempo Campionamento: ", "\nTempo Tessellazione: ", "\nTempo Totale: "})
        EXPECT_NE(run.out.find(row), std::string::npos) << row << "\n" << run.out;

    // Values out of range give status 1, a wrong or incomplete command line gives 2.
    struct Bad {
        std::vector<std::string> options;
        int status;
        const char* message;
    };
    const Bad bad[] = {
        {{"--sigma-max", "25"}, 1, "Digitare un numero compreso tra 0 e 24."},
        {{"--layers", "11"}, 1, "Digitare un numero intero compreso tra 0 e 10."},
        {{"--step", "0.001"}, 1, "Digitare un numero compreso tra 0.01 e 10."},
        {{"--sigma-max", "0.01"}, 1, "Digitare un numero intero compreso tra 1 e 1000."},  // counts beyond 1000
        {{"--field-strategy", "3"}, 2, "--field-strategy"},
        {{"--error"}, 2, "manca il valore di --error"},
    };
    for (const Bad& b : bad) {
        std::vector<std::string> args{"--import-points", "t.pnt", "--hrbf"};
        args.insert(args.end(), b.options.begin(), b.options.end());
        const auto failed = testing::RunPavioBatch(args);
        EXPECT_EQ(failed.status, b.status) << b.options[0];
        EXPECT_NE(failed.err.find(b.message), std::string::npos) << failed.err;
    }
}

}  // namespace
}  // namespace pavio
