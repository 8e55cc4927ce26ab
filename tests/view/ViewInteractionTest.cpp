/*
 * Checks how mouse and key events become camera, light, pan and dolly drags, and how far each drag
 * moves its value. A parameterised table first plays event sequences and compares the flags left
 * at the end. The Drag tests then press, move and read back numbers: the model's angles and pan
 * land in the shared ViewState, while the light angles, camera distance and drag flags stay in
 * ViewInteraction. Rotation and dolly gains depend on the client size, so those tests need a
 * successful Resize first.
 */
#include "view/ViewInteraction.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pavio {
namespace {

// The four drag flags as one word, in the order camera, light, pan, dolly.
std::string Flags(const ViewInteraction& v) {
    std::string s;
    if (v.rotatingCamera) s += "camera ";
    if (v.rotatingLight) s += "light ";
    if (v.panning) s += "pan ";
    if (v.dollying) s += "dolly ";
    // Each word is appended with a trailing space, so the last character is cut: "light pan "
    // becomes "light pan".
    return s.empty() ? "idle" : s.substr(0, s.size() - 1);
}

enum class Ev { CtrlDown, CtrlUp, LDown, LUp, RDown, RUp };

// The press coordinates are arbitrary, since the table checks flags and no case moves the mouse.
// The true passed to the key handlers means the key is CTRL.
void Apply(ViewInteraction& v, Ev e) {
    switch (e) {
        case Ev::CtrlDown: v.OnKeyDown(true); break;
        case Ev::CtrlUp: v.OnKeyUp(true); break;
        case Ev::LDown: v.OnLButtonDown(10, 20); break;
        case Ev::LUp: v.OnLButtonUp(); break;
        case Ev::RDown: v.OnRButtonDown(30, 40); break;
        case Ev::RUp: v.OnRButtonUp(); break;
    }
}

struct Transition {
    const char* name;
    std::vector<Ev> events;
    const char* flags;  // after the last event
};

class DragStateMachine : public ::testing::TestWithParam<Transition> {};

TEST_P(DragStateMachine, EndsInExpectedState) {
    ViewState state;
    ViewInteraction v(state);
    ASSERT_TRUE(v.Resize(200, 100));
    for (Ev e : GetParam().events) Apply(v, e);
    EXPECT_EQ(Flags(v), GetParam().flags);
}

using enum Ev;
// The row's name becomes part of the gtest test name, so it must be unique and contain only
// letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Table, DragStateMachine,
    ::testing::Values(
        Transition{"IdleLeftPress", {LDown}, "camera"}, Transition{"IdleCtrlLeftPress", {CtrlDown, LDown}, "light"},
        Transition{"IdleRightPress", {RDown}, "pan"}, Transition{"IdleReleasesChangeNothing", {LUp, RUp}, "idle"},
        Transition{"CameraThenRightIsDolly", {LDown, RDown}, "dolly"},
        Transition{"CameraLeftRelease", {LDown, LUp}, "idle"},
        Transition{"CameraRightReleaseNoChange", {LDown, RUp}, "camera"},
        Transition{"LightThenRightAddsPan", {CtrlDown, LDown, RDown}, "light pan"},
        Transition{"LightLeftRelease", {CtrlDown, LDown, LUp}, "idle"},
        Transition{"PanThenLeftIsDolly", {RDown, LDown}, "dolly"},
        Transition{"PanThenCtrlLeftAddsLight", {RDown, CtrlDown, LDown}, "light pan"},
        Transition{"PanRightRelease", {RDown, RUp}, "idle"}, Transition{"PanLeftReleaseNoChange", {RDown, LUp}, "pan"},
        Transition{"LightPanLeftRelease", {CtrlDown, LDown, RDown, LUp}, "pan"},
        Transition{"LightPanRightRelease", {CtrlDown, LDown, RDown, RUp}, "light"},
        Transition{"DollyGoesOnAfterRightRelease", {LDown, RDown, RUp}, "dolly"},
        Transition{"DollyEndsAtLeftRelease", {LDown, RDown, RUp, LUp}, "idle"},
        Transition{"DollyFromPanEndsAtLeftRelease", {RDown, LDown, LUp}, "idle"},
        Transition{"CtrlAfterPressDoesNotTurnIntoLight", {LDown, CtrlDown}, "camera"},
        Transition{"CtrlReleasedBeforePressRotatesCamera", {CtrlDown, CtrlUp, LDown}, "camera"}),
    [](const auto& info) { return std::string(info.param.name); });

// The state is declared before v because v is constructed on it and writes its results there. At
// 640 x 480, 64 pixels across is a tenth of the width: 18 degrees of rotation or 1 unit of dolly.
class Drag : public ::testing::Test {
protected:
    ViewState state;
    ViewInteraction v{state};
    void SetUp() override { ASSERT_TRUE(v.Resize(640, 480)); }
};

TEST_F(Drag, FullWidthAndFullHeightTurnTheCameraBy180Exactly) {
    state.angleX = 12.5f;
    state.angleY = -30.0f;
    v.OnLButtonDown(0, 0);
    EXPECT_EQ(v.OnMouseMove(640, 0), 1);
    EXPECT_EQ(state.angleY, 150.0f);
    EXPECT_EQ(state.angleX, 12.5f);
    // Back at x = 0 the horizontal offset is zero, so angleY returns to its value at the press,
    // while 480 / 480 * 180 adds 180 to 12.5.
    v.OnMouseMove(0, 480);
    EXPECT_EQ(state.angleY, -30.0f);  // absolute from the press, not incremental
    EXPECT_EQ(state.angleX, 192.5f);
    v.OnLButtonUp();
    EXPECT_EQ(v.OnMouseMove(100, 100), 0);
    EXPECT_EQ(state.angleX, 192.5f);
}

TEST_F(Drag, LightFollowsTheMouseWithItsXAngleNegated) {
    v.OnKeyDown(true);
    v.OnLButtonDown(100, 100);
    v.OnKeyUp(true);  // only the press moment counts
    // Half the width and half the height give 90 degrees each: 180 + 90 for Y, and 0 - 90 for X.
    v.OnMouseMove(100 + 320, 100 + 240);
    EXPECT_EQ(v.lightAngleY, 180.0f + 90.0f);
    EXPECT_EQ(v.lightAngleX, -90.0f);
    EXPECT_EQ(state.angleX, 0.0f);
    EXPECT_EQ(state.angleY, 0.0f);
}

TEST_F(Drag, PanGainIsIndependentOfWindowSize) {
    v.OnRButtonDown(0, 0);
    v.OnMouseMove(6800, -6800);
    EXPECT_NEAR(state.panX, 1.0f, 1e-6f);
    EXPECT_NEAR(state.panY, 1.0f, 1e-6f);  // mouse up moves the model up
    // Exact comparison: the float gain is widened to double, multiplied, and only then narrowed,
    // so doing the product in float could change the last bit.
    EXPECT_EQ(state.panX, static_cast<float>(6800.0 * static_cast<double>(0.00014705882f)));
    ASSERT_TRUE(v.Resize(100, 50));
    v.OnRButtonDown(0, 0);
    // The new press takes the current pan as its base, so another 6800 pixels adds 1 to the 1
    // already there, despite the smaller window.
    v.OnMouseMove(6800, 0);
    EXPECT_NEAR(state.panX, 2.0f, 2e-6f);
}

TEST_F(Drag, DollyMovesTenUnitsPerWidthAndIgnoresVerticalMotion) {
    v.OnLButtonDown(5, 5);
    v.OnRButtonDown(100, 100);  // dolly starts from the right press point
    v.OnMouseMove(100 + 640, 900);
    EXPECT_EQ(v.cameraZ, 5.0f);
    EXPECT_EQ(state.angleX, 0.0f);  // the rotation stopped where it was
    // Measured from the press with the start distance -5: -320 / 640 * 10 = -5, giving -10
    // whatever the previous move did.
    v.OnMouseMove(100 - 320, 0);
    EXPECT_EQ(v.cameraZ, -10.0f);  // nothing stops it behind the far plane
}

TEST_F(Drag, PanStopsWhereItIsWhenTheDollyStarts) {
    v.OnRButtonDown(0, 0);
    v.OnMouseMove(68, 0);
    const float panned = state.panX;
    v.OnLButtonDown(68, 0);
    // The dolly counts from the left press at x = 68, so 64 pixels give -5 + 1 = -4.
    EXPECT_EQ(v.OnMouseMove(68 + 64, 50), 1);
    EXPECT_EQ(state.panX, panned);
    EXPECT_EQ(v.cameraZ, -4.0f);
}

TEST_F(Drag, LightAndPanMoveTogether) {
    v.OnKeyDown(true);
    v.OnLButtonDown(0, 0);
    v.OnRButtonDown(0, 0);
    // The result counts the drags that were applied, here light and pan. The light turns 64 / 640
    // * 180 = 18 degrees from 180.
    EXPECT_EQ(v.OnMouseMove(64, 0), 2);
    EXPECT_EQ(v.lightAngleY, 198.0f);
    EXPECT_GT(state.panX, 0.0f);
}

TEST_F(Drag, ResetRestoresStartValuesButKeepsThePan) {
    state.panX = 0.25f;
    state.panY = -0.5f;
    state.angleX = 10.0f;
    state.angleY = 20.0f;
    state.angleZ = 30.0f;
    v.cameraZ = -8.0f;
    v.lightAngleX = 45.0f;
    v.lightAngleY = 0.0f;
    v.OnKeyDown(true);
    v.OnLButtonDown(1, 1);
    v.OnRButtonDown(1, 1);
    // Called in mid-drag with CTRL held, so it must also clear the drag flags and the key state.
    v.Reset();
    EXPECT_EQ(state.angleX, 0.0f);
    EXPECT_EQ(state.angleY, 0.0f);
    EXPECT_EQ(state.angleZ, 0.0f);
    EXPECT_EQ(v.cameraZ, -5.0f);
    EXPECT_EQ(v.lightAngleX, 0.0f);
    EXPECT_EQ(v.lightAngleY, 180.0f);
    EXPECT_TRUE(v.idle());
    EXPECT_FALSE(v.ctrlDown);
    EXPECT_EQ(state.panX, 0.25f);
    EXPECT_EQ(state.panY, -0.5f);
}

// A size is taken or refused as a pair: the valid 300 is not stored when the other side is zero or
// negative.
TEST_F(Drag, ZeroSizeResizeKeepsTheStoredSize) {
    EXPECT_FALSE(v.Resize(0, 300));
    EXPECT_FALSE(v.Resize(300, -1));
    EXPECT_EQ(v.clientWidth, 640);
    EXPECT_EQ(v.clientHeight, 480);
}

TEST(DragUnsized, NoSizeYetLeavesAnglesFinite) {
    ViewState state;
    ViewInteraction v(state);
    v.OnLButtonDown(0, 0);
    // The move still counts as a camera drag, but with no size to divide by the angles must stay
    // put rather than become infinite or NaN.
    EXPECT_EQ(v.OnMouseMove(10, 10), 1);
    EXPECT_EQ(state.angleX, 0.0f);
    EXPECT_EQ(state.angleY, 0.0f);
}

// The key release may go to another window, so a flag kept past the focus loss would turn the next
// left drag into a light drag.
TEST(DragFocus, LosingTheFocusForgetsCtrl) {
    ViewState state;
    ViewInteraction v(state);
    v.OnKeyDown(true);
    v.OnKeyDown(false);  // another key leaves it held
    EXPECT_TRUE(v.ctrlDown);
    v.OnFocusLost();
    v.OnLButtonDown(0, 0);
    EXPECT_TRUE(v.rotatingCamera);
}

}  // namespace
}  // namespace pavio
