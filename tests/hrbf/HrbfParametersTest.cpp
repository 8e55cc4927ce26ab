/*
 * Checks the settings behind the HRBF dialog: the grid counts and spacing derived from the box,
 * sigma max and layer number, and the reading of the fields from text. InitOnOpen sets the
 * defaults and counts, TextsOf turns parameters into field texts, and ReadHrbfFields takes them
 * back in a given order up to the first one refused. RecountOnFocusLoss reads the inputs of the
 * counts before counting again. The layer geometry used in fitting is held to the same numbers.
 */
#include <gtest/gtest.h>

#include "hrbf/HrbfParameters.h"
#include "hrbf/LayerGeometry.h"

namespace pavio::hrbf {
namespace {

// The same text is expected for a count above the range and for one that could not be computed.
const std::string kCountRange = "Digitare un numero intero compreso tra 1 e 1000.";

// The box starts at the origin, so width and height are also its upper bounds.
HrbfBounds Box(float width, float height) { return {0.0f, width, 0.0f, height, 0.0f, 1.0f}; }

TEST(HrbfGridCountsTest, DefaultsOverAHundredByFifty) {
    HrbfParameters p;
    InitOnOpen(p, Box(100, 50));
    EXPECT_EQ(p.sigmaMax, 12.0f);
    EXPECT_EQ(p.layerCount, 3);
    EXPECT_EQ(p.errorThreshold, 0.6f);
    EXPECT_EQ(p.samplingStep, 2.0f);
    EXPECT_EQ(p.selectionMode, 0);
    EXPECT_EQ(p.fieldStrategy, 2);
    EXPECT_EQ(p.dxcMin, static_cast<float>(2.04778156996587));
    EXPECT_EQ(p.gaussiansX, 50);
    EXPECT_EQ(p.gaussiansY, 26);
    EXPECT_EQ(FormatCount(p.gaussiansX), "50");
}

// The spacing is proportional to sigma max and halves with each further layer. At half the spacing
// the width holds 97.7 steps, hence 98 + 1 = 99 centres; at double it holds 24.4, hence 26. The
// count does not simply double, because of the rounding and the extra centre.
TEST(HrbfGridCountsTest, MoreLayersHalveTheSpacingAWiderSigmaDoublesIt) {
    HrbfParameters p;
    InitOnOpen(p, Box(100, 50));
    const float dxc = p.dxcMin;
    p.layerCount = 4;
    // Changing layerCount or sigmaMax does not touch the derived values; they follow only when
    // this is called.
    ASSERT_TRUE(UpdateGridCounts(p, Box(100, 50)));
    EXPECT_EQ(p.dxcMin, dxc / 2);
    EXPECT_EQ(p.gaussiansX, 99);
    EXPECT_EQ(p.gaussiansY, 50);
    p.layerCount = 3;
    p.sigmaMax = 24.0f;
    ASSERT_TRUE(UpdateGridCounts(p, Box(100, 50)));
    EXPECT_EQ(p.dxcMin, dxc * 2);
    EXPECT_EQ(p.gaussiansX, 26);
    EXPECT_EQ(p.gaussiansY, 14);
}

TEST(HrbfGridCountsTest, CountsAboveAThousandAndUndefinedCountsAreRefused) {
    HrbfParameters p;
    InitOnOpen(p, Box(3000, 50));
    // 3000 divided by 2.048 is about 1465, well above the limit.
    EXPECT_GT(p.gaussiansX, 1000);
    EXPECT_EQ(CheckGaussianCount(p.gaussiansX), kCountRange);
    // An empty optional means accepted; both ends of the range belong to it.
    EXPECT_EQ(CheckGaussianCount(1000), std::nullopt);
    EXPECT_EQ(CheckGaussianCount(1), std::nullopt);

    // sigma max 0 passes its own check but leaves nothing to count with.
    p.sigmaMax = 0.0f;
    // A spacing of zero leaves no finite count. The call reports this by returning false, and the
    // counts are then shown as empty texts.
    EXPECT_FALSE(UpdateGridCounts(p, Box(100, 50)));
    EXPECT_EQ(p.dxcMin, 0.0f);
    EXPECT_EQ(FormatCount(p.gaussiansX), "");
    EXPECT_EQ(FormatCount(p.gaussiansY), "");
    EXPECT_EQ(CheckGaussianCount(p.gaussiansX), kCountRange);
    // The failure is reported on the count and not on sigma max, because zero is an allowed sigma
    // max.
    const auto failure = ReadHrbfFields(TextsOf(p), p, kExchangeOrder);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->field, HrbfField::GaussiansX);
    EXPECT_EQ(failure->message, kCountRange);

    // A point set without extent still has one centre per axis.
    p.sigmaMax = 12.0f;
    // No spacing fits into a zero extent, and the extra centre alone remains.
    EXPECT_TRUE(UpdateGridCounts(p, Box(0, 0)));
    EXPECT_EQ(p.gaussiansX, 1);
}

// Width and spacing halve from one layer to the next, starting at sigma max. The receptive radius
// is twice the spacing: 16.38 in the first layer, or about 268.4 squared.
TEST(HrbfGridCountsTest, LayerWidthsAndSpacingsForSigmaTwelveAndThreeLayers) {
    const HrbfBounds box = Box(100, 50);
    const float widths[] = {12.0f, 6.0f, 3.0f};
    const double spacings[] = {8.191125869750977, 4.095562934875488, 2.047781467437744};
    for (int l = 0; l < 3; ++l) {
        const LayerGeometry layer = FittingLayer(box, 12.0f, l);
        EXPECT_EQ(layer.sigma, widths[l]);
        EXPECT_EQ(static_cast<double>(layer.dxc), spacings[l]);
        EXPECT_EQ(layer.receptiveRadiusSquared, (2 * layer.dxc) * (2 * layer.dxc));
    }
    // The finest layer is the dialog's grid; its margins are equal on both sides.
    HrbfParameters p;
    InitOnOpen(p, box);
    const LayerGeometry finest = FittingLayer(box, 12.0f, 2);
    EXPECT_EQ(finest.nX, p.gaussiansX);
    EXPECT_EQ(finest.nY, p.gaussiansY);
    // The 50 centres span 49 x 2.0478 = 100.34, and the surplus over 100 is shared between the
    // ends, about 0.17 each. The far end carries the rounding of the positions, so the next line
    // allows a small tolerance.
    EXPECT_EQ(finest.gx.front(), -finest.offX);
    EXPECT_NEAR(finest.gx.back() - 100.0f, finest.offX, 1e-4);
    // Six values for the box, four of header for each layer, then one coefficient per centre of
    // the 14 x 8, 26 x 14 and 50 x 26 grids: 1794 in all.
    EXPECT_EQ(CoefficientStoreLength(box, 12.0f, 3), 6 + 3 * 4 + 14 * 8 + 26 * 14 + 50 * 26);
}

struct FieldCase {
    HrbfField field;
    const char* text;
    bool accepted;
    const char* message;
};

// Each row puts one text into otherwise default fields and reads that field alone, so no other
// field can be the cause of a failure. A number too large for a float, such as 1e40, gets the
// range message, while text that is no number gets its own.
TEST(HrbfFieldsTest, RangesAndMessages) {
    const FieldCase cases[] = {
        {HrbfField::SigmaMax, "24", true, ""},
        {HrbfField::SigmaMax, "0", true, ""},
        {HrbfField::SigmaMax, "24.5", false, "Digitare un numero compreso tra 0 e 24."},
        {HrbfField::SigmaMax, "1e40", false, "Digitare un numero compreso tra 0 e 24."},
        {HrbfField::SigmaMax, "dodici", false, "Digitare un numero."},
        {HrbfField::LayerCount, "0", true, ""},
        {HrbfField::LayerCount, "11", false, "Digitare un numero intero compreso tra 0 e 10."},
        {HrbfField::LayerCount, "2.5", false, "Digitare un numero intero."},
        {HrbfField::ErrorThreshold, "0.001", true, ""},
        {HrbfField::ErrorThreshold, "10", true, ""},
        {HrbfField::ErrorThreshold, "0.0009", false, "Digitare un numero compreso tra 0.001 e 10."},
        // Compared as 32-bit floats: this rounds to the bound itself.
        {HrbfField::ErrorThreshold, "0.00099999999", true, ""},
        {HrbfField::SamplingStep, "0.0099999999", true, ""},
        {HrbfField::SamplingStep, "0.0099", false, "Digitare un numero compreso tra 0.01 e 10."},
        {HrbfField::SamplingStep, "10.5", false, "Digitare un numero compreso tra 0.01 e 10."},
    };
    for (const FieldCase& c : cases) {
        HrbfParameters p;
        HrbfFieldTexts texts = TextsOf(p);
        switch (c.field) {
            case HrbfField::SigmaMax: texts.sigmaMax = c.text; break;
            case HrbfField::LayerCount: texts.layerCount = c.text; break;
            case HrbfField::ErrorThreshold: texts.errorThreshold = c.text; break;
            // Stands for SamplingStep, the one other field in the table; a row for a further field
            // needs its own case here.
            default: texts.samplingStep = c.text; break;
        }
        const HrbfField only[] = {c.field};
        const auto failure = ReadHrbfFields(texts, p, only);
        EXPECT_EQ(!failure, c.accepted) << c.text;
        if (failure) {
            EXPECT_EQ(failure->message, c.message) << c.text;
        }
    }
}

TEST(HrbfFieldsTest, OkReadsInTheExchangeOrderAndStopsAtTheFirstFailure) {
    HrbfParameters p;
    InitOnOpen(p, Box(100, 50));
    HrbfFieldTexts texts = TextsOf(p);
    // This text and the next are both out of range, so the field reported shows which is read
    // first.
    texts.errorThreshold = "20";  // 1063 comes before 1065 and 1064
    texts.sigmaMax = "30";
    texts.samplingStep = "5";
    auto failure = ReadHrbfFields(texts, p, kExchangeOrder);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->field, HrbfField::ErrorThreshold);
    EXPECT_EQ(p.samplingStep, 2.0f);  // after the failure: not read

    texts.errorThreshold = "1";
    failure = ReadHrbfFields(texts, p, kExchangeOrder);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->field, HrbfField::SigmaMax);
    // Values read before the failure are kept, so a refused reading can still have changed part of
    // the parameters.
    EXPECT_EQ(p.errorThreshold, 1.0f);
    EXPECT_EQ(p.samplingStep, 2.0f);

    texts.sigmaMax = "12";
    texts.fieldStrategy = 1;
    EXPECT_FALSE(ReadHrbfFields(texts, p, kExchangeOrder));
    EXPECT_EQ(p.samplingStep, 5.0f);
    EXPECT_EQ(p.fieldStrategy, 1);
    EXPECT_EQ(p.dxcMin, static_cast<float>(2.04778156996587));  // kept at full precision
}

// A sigma max of 12 over a width of 3000 gives too many centres, and 24 halves them to about 734.
// That new value can be taken only if it is read before the old count is checked.
TEST(HrbfFieldsTest, LeavingSigmaMaxReadsItBeforeTheCountsSoTheyCanComeBack) {
    const HrbfBounds wide = Box(3000, 50);
    HrbfParameters p;
    InitOnOpen(p, wide);
    ASSERT_GT(p.gaussiansX, 1000);
    HrbfFieldTexts texts = TextsOf(p);
    texts.sigmaMax = "24";

    // In the exchange order the stale count stops the reading before sigma max.
    HrbfParameters stuck = p;
    ASSERT_TRUE(ReadHrbfFields(texts, stuck, kExchangeOrder));
    EXPECT_EQ(stuck.sigmaMax, 12.0f);

    EXPECT_FALSE(RecountOnFocusLoss(texts, p, wide));
    EXPECT_EQ(p.sigmaMax, 24.0f);
    EXPECT_LE(p.gaussiansX, 1000);
    // The texts are made again from p, because the old ones still hold the count that was too
    // large.
    EXPECT_FALSE(ReadHrbfFields(TextsOf(p), p, kExchangeOrder));

    // A value out of range is refused, kept as it was, and the counts follow the old one.
    texts = TextsOf(p);
    // Above the limit of 10 layers, so the counts are worked out again from the 3 layers kept and
    // the sigma max of 24.
    texts.layerCount = "12";
    const auto failure = RecountOnFocusLoss(texts, p, wide);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->field, HrbfField::LayerCount);
    EXPECT_EQ(failure->message, "Digitare un numero intero compreso tra 0 e 10.");
    EXPECT_EQ(p.layerCount, 3);
    EXPECT_LE(p.gaussiansX, 1000);
}

}  // namespace
}  // namespace pavio::hrbf
