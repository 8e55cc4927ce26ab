// LAS through the document: every version and point format read with its
// scale and offset, headers that disagree with themselves refused.
#include <gtest/gtest.h>

#include <limits>

#include "tests/formats/FormatFixtures.h"
#include "tests/support/BinaryBuilder.h"

namespace pavio::testing {
namespace {

class Las : public ExchangeTest {};

LasLayout ThreeLasPoints() {
    LasLayout las;
    las.minor = 4;
    las.format = 6;
    las.points = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    return las;
}

INSTANTIATE_TEST_SUITE_P(Las, GoodFileTest,
                         ::testing::Values(GoodCase{
                             "LasFormat1",
                             "k.las",
                             [] {
                                 LasLayout las;
                                 las.format = 1;
                                 las.points = {{0, 0, 0}, {100, 0, 0}, {100, 100, 50}, {0, 100, -25}};
                                 las.vlrPayloads = {10, 0};
                                 return MakeLas(las);
                             },
                             kSquare,
                             {}}),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Las, BadFileTest,
    ::testing::Values(BadCase{"LasCount", "a.las",
                              [] {
                                  LasLayout las = ThreeLasPoints();
                                  las.count = 4;
                                  return MakeLas(las);
                              },
                              "il numero dei punti (4) è maggiore di quanto il file possa contenere"},
                      BadCase{"LasTooShort", "a.las", [] { return std::string("LASF") + std::string(100, '\0'); },
                              "è troppo corto per l'intestazione LAS (104 byte)"},
                      BadCase{"LasRecordTooShort", "a.las",
                              [] {
                                  LasLayout las = ThreeLasPoints();
                                  las.recordBytes = 29;
                                  return MakeLas(las);
                              },
                              "la lunghezza dei punti (29 byte) è minore di quella del formato 6 (30 byte)"},
                      BadCase{"LasOffsetInsideHeader", "a.las",
                              [] {
                                  LasLayout las = ThreeLasPoints();
                                  las.pointOffset = 300;
                                  return MakeLas(las);
                              },
                              "l'inizio dei punti (byte 300) cade dentro l'intestazione o i suoi 0 record VLR"},
                      BadCase{"LasOffsetInsideVlr", "a.las",
                              [] {
                                  LasLayout las = ThreeLasPoints();
                                  las.vlrPayloads = {100};
                                  las.pointOffset = 375 + 54 + 50;
                                  return MakeLas(las);
                              },
                              "l'inizio dei punti (byte 479) cade dentro l'intestazione o i suoi 1 record VLR"},
                      BadCase{"LasHeaderSize", "a.las",
                              [] {
                                  LasLayout las = ThreeLasPoints();
                                  las.headerBytes = 235;
                                  return MakeLas(las);
                              },
                              "la dimensione dell'intestazione (235 byte) non è quella della versione 1.4 (375 byte)"},
                      BadCase{"LasFormatOfALaterVersion", "a.las",
                              [] {
                                  LasLayout las = ThreeLasPoints();
                                  las.minor = 2;
                                  las.headerBytes = 375;
                                  return MakeLas(las);
                              },
                              "il formato dei punti 6 richiede la versione 1.4, il file è della 1.2"},
                      BadCase{"LasCompressed", "a.las",
                              [] {
                                  LasLayout las = ThreeLasPoints();
                                  std::string bytes = MakeLas(las);
                                  bytes[104] = static_cast<char>(0x80 | 6);
                                  return bytes;
                              },
                              "i punti sono compressi (LAZ)"},
                      BadCase{"LasUnknownFormat", "a.las",
                              [] {
                                  std::string bytes = MakeLas(ThreeLasPoints());
                                  bytes[104] = 11;
                                  return bytes;
                              },
                              "il formato dei punti 11 è sconosciuto"},
                      BadCase{"LasSignature", "a.las", [] { return std::string("LASX") + std::string(400, '\0'); },
                              "manca la firma \"LASF\""},
                      BadCase{"LasBeyondFloat", "a.las",
                              [] {
                                  LasLayout las = ThreeLasPoints();
                                  las.offset = {0, 0, 1e39};
                                  return MakeLas(las);
                              },
                              "non è valido: la coordinata z del punto 0 non è un numero finito a 32 bit"},
                      BadCase{"LasNanScale", "a.las",
                              [] {
                                  LasLayout las = ThreeLasPoints();
                                  las.scale = {0.01, std::numeric_limits<double>::quiet_NaN(), 0.01};
                                  return MakeLas(las);
                              },
                              "la scala y dell'intestazione non è un numero finito diverso da zero"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Las, EveryVersionAndPointFormatAppliesScaleAndOffset) {
    store.shiftChoice.mode = ShiftChoice::Mode::Off;  // the floats nearest the file's coordinates themselves
    for (int minor = 0; minor <= 4; ++minor) {
        for (int format = 0; format <= 10; ++format) {
            if ((format >= 6 && minor < 4) || (format >= 4 && minor < 3) || (format >= 2 && minor < 2)) continue;
            LasLayout las;
            las.minor = minor;
            las.format = format;
            las.points = {{1000, -2000, 3}, {-7, 0, 123456}};
            las.scale = {0.001, 0.01, 0.5};
            las.offset = {500000.0, 4000000.0, -10.0};
            ASSERT_TRUE(Import("t.las", MakeLas(las))) << minor << " " << format << " " << ui.messages.back();
            const Points expected = {
                {static_cast<float>(1000 * 0.001 + 500000.0), static_cast<float>(-2000 * 0.01 + 4000000.0),
                 static_cast<float>(3 * 0.5 - 10.0)},
                {static_cast<float>(-7 * 0.001 + 500000.0), 4000000.0f, static_cast<float>(123456 * 0.5 - 10.0)}};
            EXPECT_EQ(PointsOf(store), expected) << minor << " " << format;
            EXPECT_TRUE(store.pointsOnly);
        }
    }
}

TEST_F(Las, ImportShowsThePointsWaitingDialog) {
    ASSERT_TRUE(Import("a.las", MakeLas(ThreeLasPoints())));
    EXPECT_EQ(ui.waitEvents.front().kind, WaitDialogKind::PointsLoad);
    EXPECT_EQ(ui.Positions(wait::kPointsBar), (std::vector<std::int64_t>{0, 1, 2}));
}

}  // namespace
}  // namespace pavio::testing
