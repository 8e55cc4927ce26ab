/*
 * Checks the table of wait dialogs and the percent text through direct function calls, with no
 * dialog opened and no state shared between the tests.
 */
#include <gtest/gtest.h>

#include <set>

#include "model/WaitDialogs.h"

namespace pavio {
namespace {

TEST(WaitDialogTableTest, EveryDialogOnceWithItsControls) {
    std::set<int> resources;
    for (const auto& layout : AllWaitDialogLayouts()) {
        EXPECT_TRUE(resources.insert(layout.resource).second);
        // Compares addresses, so the lookup must return the table's own entry and not an equal
        // copy.
        EXPECT_EQ(&LayoutOf(layout.kind), &layout);
        EXPECT_FALSE(layout.controls.empty());
    }
    EXPECT_EQ(resources, (std::set<int>{130, 131, 133, 136, 141, 142, 151, 152}));
    EXPECT_EQ(LayoutOf(WaitDialogKind::PointsLoad).caption, "Pavio - Waiting");
    EXPECT_EQ(LayoutOf(WaitDialogKind::Filter).controls[2].text, "     ");
}

TEST(WaitDialogTableTest, PercentTextTruncatesAndNeverDividesByZero) {
    EXPECT_EQ(PercentText(0, 3), "0%");
    EXPECT_EQ(PercentText(1, 3), "33%");
    EXPECT_EQ(PercentText(2, 3), "66%");
    EXPECT_EQ(PercentText(99999, 100000), "99%");
    EXPECT_EQ(PercentText(0, 0), "0%");
    // Both counts are beyond a signed 32-bit integer, so the division has to be done in 64 bits.
    EXPECT_EQ(PercentText(3'000'000'000LL, 4'000'000'000LL), "75%");
}

}  // namespace
}  // namespace pavio
