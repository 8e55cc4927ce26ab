// pavio-batch's VRML steps: an import, its export and the export read back.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "batch/Batch.h"
#include "tests/support/TempDir.h"

namespace pavio {
namespace {

struct BatchRun {
    int status;
    std::string out, err;
};

BatchRun RunArgs(std::vector<std::string> args) {
    args.insert(args.begin(), "pavio-batch");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    BatchRun run{batch::RunBatch(static_cast<int>(argv.size()), argv.data(), out, err), {}, {}};
    for (auto [file, text] : {std::pair{out, &run.out}, std::pair{err, &run.err}}) {
        std::rewind(file);
        char chunk[4096];
        std::size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) text->append(chunk, got);
        std::fclose(file);
    }
    return run;
}

TEST(VrmlBatch, ExportOfAnImportReadsBackToTheSameFile) {
    testing::ScopedTempDir dir;
    const std::string fixture = std::string(PAVIO_TEST_DATA) + "/vrml/v1_faceset.wrl";
    const BatchRun run = RunArgs({"--import-vrml", fixture, "--export-vrml", "first.wrl", "--import-vrml", "first.wrl",
                                  "--export-vrml", "second.wrl"});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string first = testing::ReadWholeFile("first.wrl");
    EXPECT_NE(first.find("         2.000000 4.000000 1.000000,\n"), std::string::npos);
    EXPECT_NE(first.find("        0, 1, 3, -1,\n"), std::string::npos);
    EXPECT_EQ(testing::ReadWholeFile("second.wrl"), first);
}

TEST(VrmlBatch, AFailedImportEndsTheRunWithItsMessage) {
    testing::ScopedTempDir dir;
    testing::WriteWholeFile("cut.wrl", "#VRML V2.0 utf8\npoint [\n1 2 3,\n");
    const BatchRun run = RunArgs({"--import-vrml", "cut.wrl", "--export-vrml", "never.wrl"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("Il file cut.wrl è terminato prima della fine della lista dei punti"), std::string::npos)
        << run.err;
    EXPECT_FALSE(std::filesystem::exists("never.wrl"));
}

}  // namespace
}  // namespace pavio
