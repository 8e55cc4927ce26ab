// XYZ through the document: points a line, comments and further columns
// skipped, bad lines refused at their line, a long file read in rounds with
// its first fault named.
#include <gtest/gtest.h>

#include "tests/formats/FormatFixtures.h"

namespace pavio::testing {
namespace {

class Xyz : public ExchangeTest {};

INSTANTIATE_TEST_SUITE_P(
    Xyz, GoodFileTest,
    ::testing::Values(GoodCase{
        "Xyz",
        "j.xyz",
        [] { return std::string("# x y z intensity\n0 0 0 17\n1 0 0\n\n  1\t1  0.5 0 0 0\r\n0 1 -0.25"); },
        kSquare,
        {}}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Xyz, BadFileTest,
    ::testing::Values(BadCase{"XyzShortLine", "a.xyz", [] { return std::string("1 2 3\n\n4 5\n"); },
                              "riga 3: atteso la coordinata z di un punto, trovata la fine della riga"},
                      BadCase{"XyzDecimalComma", "a.xyz", [] { return std::string("1.5 2 3\n1,5 2,5 3,5\n"); },
                              "riga 2: atteso la coordinata x di un punto (un numero finito), trovato \"1,5\""},
                      BadCase{"XyzHeaderLine", "a.xyz", [] { return std::string("X Y Z\n1 2 3\n"); },
                              "riga 1: atteso la coordinata x di un punto (un numero finito), trovato \"X\""},
                      BadCase{"XyzOverflow", "a.xyz", [] { return std::string("1 2 3\n4 1e40 6\n"); },
                              "riga 2: atteso la coordinata y di un punto (un numero finito), trovato \"1e40\""}),
    [](const auto& info) { return std::string(info.param.name); });

// Some three rounds of text, each cut into several pieces.
TEST_F(Xyz, LongFilesReadAsLineAfterLineWithTheirFirstFaultNamed) {
    const int n = 700000;
    std::string xyz;
    Points expected;
    for (int i = 0; i < n; ++i) xyz += CloudLine(i, expected);
    ASSERT_TRUE(Import("long.xyz", xyz));
    EXPECT_EQ(PointsOf(store), expected);
    // Two faults: the first in file order is the one told, wherever the pieces were cut.
    for (std::size_t line : {3u, 400001u, 699999u}) {
        std::string bad = xyz;
        std::size_t at = 0;
        for (std::size_t k = 1; k < line; ++k) at = bad.find('\n', at) + 1;
        bad.insert(at, "1 2\n");
        bad.insert(bad.size() - 3, "x");
        EXPECT_FALSE(Import("bad.xyz", bad));
        EXPECT_NE(ui.messages.back().find("riga " + std::to_string(line) + ": atteso la coordinata z"),
                  std::string::npos)
            << ui.messages.back();
    }
}

}  // namespace
}  // namespace pavio::testing
