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

using testing::WriteWholeFile;

// Every file the runs write, by name, from the same inputs.
std::map<std::string, std::string> FilesOfARun(const char* locale) {
    const auto prepare = [] {
        // Decimals of every kind the readers take, some only through the C library's own conversion.
        WriteWholeFile("in.pnt", "5\n0.5 1,5e0 2\n1e40 -3.25 0x1p3\n4 0.000001 -0\n3.5e-3 7 8.125\n2 2 2\n");
        WriteWholeFile("points.pnt", "5\n0.5 1.5 2\n1.25 -3.25 8\n4 0.000001 -0\n3.5e-3 7 1.5e-50\n2 2.5 2\n");
        WriteWholeFile("in.wrl",
                       "#VRML V2.0 utf8\npoint [\n0.5 1.5 2,\n1e-3 -2.75 0x1.8p-2,\n4 4 4.5,\n]\n"
                       "coordIndex [\n0, 1, 2, -1,\n]\n");
    };
    return testing::FilesOfRuns(
        locale, prepare,
        {{"--import-points", "in.pnt", "--export-points", "bad.pnt"},
         {"--import-points", "points.pnt", "--tess2d", "--export-points", "out.pnt", "--export-model", "out.mdl",
          "--export-vrml", "out.wrl"},
         {"--import-model", "out.mdl", "--export-model", "again.mdl"},
         {"--import-vrml", "in.wrl", "--export-vrml", "again.wrl", "--export-points", "vrml.pnt"}});
}

TEST(Locale, EveryFileReadsAndWritesInTheItalianLocaleAsInTheCLocale) {
    const auto c = FilesOfARun("C");
    testing::ExpectSameFiles(c, FilesOfARun("it_IT.UTF-8"));
    // What the files hold, to be sure the runs did their work.
    for (const char* name :
         {"tri.node", "tri.1.node", "tri.1.ele", "out.pnt", "out.mdl", "out.wrl", "again.mdl", "again.wrl", "vrml.pnt"})
        EXPECT_TRUE(c.count(name)) << name;
    EXPECT_EQ(c.at("out.pnt").substr(0, 29), "5\n0.500000 1.500000 2.000000\n");
    EXPECT_EQ(c.at("vrml.pnt"),
              "3\n0.500000 1.500000 2.000000\n0.001000 -2.750000 0.375000\n4.000000 4.000000 4.500000\n");
    EXPECT_NE(c.at("out.pnt").find("0.003500 7.000000 0.000000"), std::string::npos);
    EXPECT_EQ(c.at("again.mdl"), c.at("out.mdl"));
}

}  // namespace
}  // namespace pavio
