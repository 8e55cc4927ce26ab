// The exchange formats in the Italian locale, whose decimal comma the C
// library's conversions would use: every file reads and writes as in the C locale.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/batch/BatchRun.h"
#include "tests/support/TempDir.h"

namespace pavio {
namespace {

using testing::WriteWholeFile;

// Returns what one locale's runs left behind, keyed by name; "status in.ply" style entries hold
// what a run reported. Both locales go through the same inputs and arguments, so a difference
// between two maps can only come from the runs.
std::map<std::string, std::string> FilesOfARun(const char* locale) {
    const auto prepare = [] {
        const std::string header =
            "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty double y\nproperty float z\n"
            "element face 1\nproperty list uchar int vertex_indices\nend_header\n";
        WriteWholeFile("in.ply", header + "0.5 1.25e1 -2.75\n1,5 0 0\n0 0.001 7.5\n3 0 1 2\n");
        WriteWholeFile("ok.ply", header + "0.5 1.25e1 -2.75\n1.5 0 0\n0 0.001 7.5\n3 0 1 2\n");
        WriteWholeFile("in.obj", "v 0.5 0.25 0.125\nv 1.5e2 -3.75 0\nv 0.1 0.2 0.3\nf 1 2 3\n");
        WriteWholeFile("in.stl",
                       "solid s\nfacet normal 0 0 1\nouter loop\nvertex 0.5 0 0\nvertex 1.25 0 0\n"
                       "vertex 0 2.5e-1 0\nendloop\nendfacet\nendsolid s\n");
        WriteWholeFile("in.xyz", "0.5 0.25 0.125\n1,5 2,5 3,5\n");
        WriteWholeFile("in.off", "OFF\n3 1 0\n0.5 0.25 0.125\n1.5e2 -3.75 0\n0.1 0.2 0.3\n3 0 1 2\n");
        WriteWholeFile("in.pcd",
                       "VERSION 0.7\nFIELDS x y z\nSIZE 4 4 4\nTYPE F F F\nWIDTH 2\nHEIGHT 1\nPOINTS 2\n"
                       "DATA ascii\n0.5 0.25 0.125\n1.5e2 -3.75 nan\n");
    };
    // Each inner list is one run's arguments. in.ply and in.xyz are given no exports, because
    // their decimal commas must make the import fail.
    return testing::FilesOfRuns(
        locale, prepare,
        {{"--import", "in.ply"},
         {"--import", "ok.ply", "--export-ply", "ply.ply", "--export-obj", "ply.obj", "--export-points", "ply.pnt"},
         {"--import", "in.obj", "--export-ply", "obj.ply", "--export-obj", "obj.obj"},
         {"--import", "in.stl", "--export-ply", "stl.ply", "--export-stl", "stl.stl"},
         {"--import", "in.xyz"},
         {"--import", "in.off", "--export-off", "off.off"},
         {"--import", "in.pcd", "--export-points", "pcd.pnt"}});
}

TEST(ExchangeLocale, EveryExchangeFileReadsAndWritesInTheItalianLocaleAsInTheCLocale) {
    const auto c = FilesOfARun("C");
    // Equality alone would also hold if both locales failed alike, so the checks below pin the
    // contents of the C runs.
    testing::ExpectSameFiles(c, FilesOfARun("it_IT.UTF-8"));
    // A decimal comma is no number in either.
    EXPECT_NE(
        c.at("status in.ply").find("riga 11: atteso la coordinata x di un punto (un numero finito), trovato \"1,5\""),
        std::string::npos)
        << c.at("status in.ply");
    EXPECT_NE(
        c.at("status in.xyz").find("riga 2: atteso la coordinata x di un punto (un numero finito), trovato \"1,5\""),
        std::string::npos)
        << c.at("status in.xyz");
    // Points files carry six fixed decimals, so 1.25e1 comes out as 12.500000.
    EXPECT_EQ(c.at("ply.pnt"),
              "3\n0.500000 12.500000 -2.750000\n1.500000 0.000000 0.000000\n0.000000 0.001000 7.500000\n");
    // Nine significant digits show the stored float: 0.1 appears as 0.100000001, while 1.5e2 is
    // exact and appears as 150.
    EXPECT_NE(c.at("obj.obj").find("v 150 -3.75 0\nv 0.100000001 0.200000003 0.300000012\n"), std::string::npos);
    EXPECT_NE(c.at("stl.ply").find("end_header\n0.5 0 0\n1.25 0 0\n0 0.25 0\n3 0 1 2\n"), std::string::npos);
    EXPECT_EQ(c.at("off.off"),
              "OFF\n3 1 0\n0.5 0.25 0.125\n150 -3.75 0\n0.100000001 0.200000003 0.300000012\n3 0 1 2\n");
    // The second point's z is nan, so one of the two points remains.
    EXPECT_EQ(c.at("pcd.pnt"), "1\n0.500000 0.250000 0.125000\n");
}

}  // namespace
}  // namespace pavio
