// The desktop program adopts the person's locale, where the C library's
// number conversions use a decimal comma: every file must still read and
// write exactly as in the C locale.
#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <map>
#include <string>

#include "tests/batch/BatchRun.h"
#include "tests/support/TempDir.h"

namespace pavio {
namespace {

using testing::ReadWholeFile;
using testing::WriteWholeFile;

// Every file one run writes, by name, from the same inputs.
std::map<std::string, std::string> FilesOfARun(const char* locale) {
    testing::ScopedTempDir dir;
    const char* previous = std::setlocale(LC_ALL, nullptr);
    const std::string restore = previous ? previous : "C";
    EXPECT_NE(std::setlocale(LC_ALL, locale), nullptr) << locale << " is not installed (scripts/setup.sh makes it)";
    // Decimals of every kind the readers take, some only through the C library's own conversion.
    WriteWholeFile("in.pnt", "5\n0.5 1,5e0 2\n1e40 -3.25 0x1p3\n4 0.000001 -0\n3.5e-3 7 8.125\n2 2 2\n");
    WriteWholeFile("points.pnt", "5\n0.5 1.5 2\n1.25 -3.25 8\n4 0.000001 -0\n3.5e-3 7 1.5e-50\n2 2.5 2\n");
    WriteWholeFile("in.wrl", "#VRML V2.0 utf8\npoint [\n0.5 1.5 2,\n1e-3 -2.75 0x1.8p-2,\n4 4 4.5,\n]\n"
                             "coordIndex [\n0, 1, 2, -1,\n]\n");
    std::vector<std::string> runs[] = {
        {"--import-points", "in.pnt", "--export-points", "bad.pnt"},
        {"--import-points", "points.pnt", "--tess2d", "--export-points", "out.pnt", "--export-model", "out.mdl",
         "--export-vrml", "out.wrl"},
        {"--import-model", "out.mdl", "--export-model", "again.mdl"},
        {"--import-vrml", "in.wrl", "--export-vrml", "again.wrl", "--export-points", "vrml.pnt"},
    };
    std::map<std::string, std::string> files;
    for (auto& args : runs) {
        const testing::BatchRun run = testing::RunPavioBatch(args);
        std::string err = run.err;  // the messages name the run's own directory
        for (std::size_t at; (at = err.find(dir.path().string())) != std::string::npos;)
            err.replace(at, dir.path().string().size(), "DIR");
        files["status " + args[1]] = std::to_string(run.status) + " " + err;
    }
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        files[entry.path().filename().string()] = ReadWholeFile(entry.path().string());
    std::setlocale(LC_ALL, restore.c_str());
    return files;
}

TEST(Locale, EveryFileReadsAndWritesInTheItalianLocaleAsInTheCLocale) {
    const auto c = FilesOfARun("C");
    const auto italian = FilesOfARun("it_IT.UTF-8");
    EXPECT_EQ(c.size(), italian.size());
    for (const auto& [name, text] : c) {
        ASSERT_TRUE(italian.count(name)) << name;
        EXPECT_EQ(italian.at(name), text) << name;
    }
    // What the files hold, to be sure the runs did their work.
    for (const char* name : {"tri.node", "tri.1.node", "tri.1.ele", "out.pnt", "out.mdl", "out.wrl", "again.mdl",
                             "again.wrl", "vrml.pnt"})
        EXPECT_TRUE(c.count(name)) << name;
    EXPECT_EQ(c.at("out.pnt").substr(0, 29), "5\n0.500000 1.500000 2.000000\n");
    EXPECT_EQ(c.at("vrml.pnt"), "3\n0.500000 1.500000 2.000000\n0.001000 -2.750000 0.375000\n4.000000 4.000000 4.500000\n");
    EXPECT_NE(c.at("out.pnt").find("0.003500 7.000000 0.000000"), std::string::npos);
    EXPECT_EQ(c.at("again.mdl"), c.at("out.mdl"));
}

}  // namespace
}  // namespace pavio
