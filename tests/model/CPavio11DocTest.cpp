/*
 * Runs the document's commands on a real ModelStore with a fake user interface. Queued answers
 * take the place of the settings dialog, and the properties that would be shown are recorded. The
 * tests then read the outcome from the store and from those records.
 */
#include <gtest/gtest.h>

#include "model/CPavio11Doc.h"
#include "tests/support/FakeUserInterface.h"

namespace pavio {
namespace {

TEST(DocumentTest, ConstructionAndNew) {
    ModelStore store;
    store.tolerance = 3;
    testing::FakeUserInterface ui;
    CPavio11Doc doc(store, ui);
    // The constructor replaces the 3 set above with the default.
    EXPECT_EQ(store.tolerance, 0.5);
    store.points.resize(2);
    store.dataLoaded = true;
    EXPECT_TRUE(doc.OnNewDocument());
    EXPECT_EQ(store.pointCount(), 0);
    EXPECT_FALSE(store.dataLoaded);
}

TEST(DocumentTest, SettingsAndProperties) {
    ModelStore store;
    testing::FakeUserInterface ui;
    CPavio11Doc doc(store, ui);
    // Changes the value and then declines, so the edit must not reach the store.
    ui.settingsAnswers.push_back([](double& t) {
        EXPECT_EQ(t, 0.5);
        t = 2;
        return false;
    });
    EXPECT_FALSE(doc.OnTesselSettings());
    EXPECT_EQ(store.tolerance, 0.5);  // Cancel changes nothing
    ui.settingsAnswers.push_back([](double& t) {
        t = 0.0001;
        return true;
    });
    EXPECT_TRUE(doc.OnTesselSettings());
    EXPECT_EQ(store.tolerance, 0.0001);

    store.points.resize(4);
    store.triangles.resize(2);
    store.SetCurrentFile("m.mdl", "/d/m.mdl");
    store.pointsOnly = true;
    doc.OnFileProperties();
    store.pointsOnly = false;
    doc.OnFileProperties();
    ASSERT_EQ(ui.properties.size(), 2u);
    // With pointsOnly set the two triangles are reported as none, though the store still holds
    // them.
    EXPECT_EQ(ui.properties[0].triangles, 0);
    EXPECT_EQ(ui.properties[1].triangles, 2);
    EXPECT_EQ(ui.properties[1].points, 4);
    EXPECT_EQ(ui.properties[1].name, "m.mdl");
    EXPECT_EQ(ui.properties[1].path, "/d/");
}

}  // namespace
}  // namespace pavio
