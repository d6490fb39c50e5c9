// Keys and controller inputs become actions through the bindings; rebinding moves an input from
// the action that had it.
#include <gtest/gtest.h>

#include "engine/core/action_mapper.h"
#include "engine/core/input_bindings.h"

namespace kelp {
namespace {

// Feeds key and controller events to an ActionMapper and checks the InputFrame they leave behind.
// The events of a test go into the fixture's `frame`; Take hands that frame over and continues
// from its successor, so held actions carry on while presses and releases belong to a single
// frame. The mapper remembers which inputs are down, which lets SetBindings re-evaluate them. The
// last test uses InputBindings alone, where Bind edits the tables and returns the actions that
// lost the input.
class ActionMapperTest : public ::testing::Test {
  protected:
    /// The frame so far, and a fresh one after it (what the window hands the engine each frame).
    InputFrame Take() {
        // Copied before Next replaces `frame`, or the presses and text gathered so far would be
        // lost to the test.
        InputFrame out = frame;
        frame = frame.Next();
        return out;
    }
    ActionMapper m;
    InputFrame frame;
};

TEST_F(ActionMapperTest, AnActionIsHeldWhileAnyOfItsInputsIsOnAnyDevice) {
    ASSERT_TRUE(m.Key("A", true, frame));
    ASSERT_TRUE(m.Key("left", true, frame)) << "names in any case";
    InputFrame f = Take();
    EXPECT_TRUE(f.Pressed(Action::Left));
    // Presses are noted per input, in order of arrival and in the table's spelling: "left" comes
    // back as "Left". A key has an empty device name.
    EXPECT_EQ(f.presses, (std::vector<DevicePress>{{"", "A"}, {"", "Left"}}));
    m.Key("A", false, frame);
    f = Take();
    EXPECT_TRUE(f.Held(Action::Left));
    EXPECT_FALSE(f.Released(Action::Left)) << "still held through the other key";
    m.ControllerAdded(7, 4);                // a PS4 controller
    m.ControllerInput(7, 13, true, frame);  // dpleft
    // The controller input is already down when the last key goes up, so the action has a holder
    // throughout the frame.
    m.Key("Left", false, frame);
    f = Take();
    EXPECT_TRUE(f.Held(Action::Left));
    EXPECT_EQ(f.presses, (std::vector<DevicePress>{{"PS4", "dpleft"}}));
    // No release event follows for a removed controller, so the removal itself has to end the
    // action.
    m.ControllerRemoved(7, frame);
    EXPECT_TRUE(Take().Released(Action::Left)) << "what a controller held goes with it";
    EXPECT_FALSE(m.Key("Spcae", true, frame));
    m.Key(0, true, frame);  // a code without a name
    EXPECT_EQ(Take(), InputFrame{});
}

TEST_F(ActionMapperTest, EachControllerTypeFollowsItsOwnLayout) {
    InputBindings b;
    b.controllers["PS4"] = InputBindings::DefaultControllerLayout();
    // The default gives Jump "a" and "dpup"; this layout leaves it "b" alone.
    b.controllers["PS4"]["Jump"] = {"b"};
    m.SetBindings(b, frame);
    m.ControllerAdded(1, 4);               // PS4
    m.ControllerAdded(2, 2);               // Xbox One: the default layout
    m.ControllerInput(1, 0, true, frame);  // south
    EXPECT_FALSE(Take().Pressed(Action::Jump));
    m.ControllerInput(2, 0, true, frame);
    EXPECT_TRUE(Take().Pressed(Action::Jump));
    m.ControllerInput(1, 1, true, frame);  // east
    m.ControllerInput(2, 0, false, frame);
    InputFrame f = Take();
    EXPECT_TRUE(f.Held(Action::Jump));
    EXPECT_FALSE(f.Released(Action::Jump)) << "the PS4's east took over";
}

TEST_F(ActionMapperTest, NewBindingsApplyToWhatIsHeld) {
    // K has no action by default, yet the mapper must remember that it is down for the SetBindings
    // below.
    m.Key("K", true, frame);
    EXPECT_FALSE(Take().actionHeld.any());
    InputBindings b;
    b.keys["Jump"] = {"K"};
    m.SetBindings(b, frame);
    EXPECT_TRUE(Take().Pressed(Action::Jump));
    // These are the defaults again: K loses Jump while still down, which counts as a release.
    m.SetBindings(InputBindings{}, frame);
    EXPECT_TRUE(Take().Released(Action::Jump));
    m.Key("Space", true, frame);
    m.ReleaseAll(frame);
    InputFrame f = Take();
    EXPECT_TRUE(f.Pressed(Action::Jump) && f.Released(Action::Jump) && !f.Held(Action::Jump));
}

TEST_F(ActionMapperTest, TextCompositionAndPasteGoOnThroughKeysAndNewBindings) {
    frame.text = "ab";
    frame.composition = "\u306b";
    frame.paste = "12";
    m.Key("V", true, frame);
    InputBindings b;
    b.keys["Jump"] = {"V"};
    // Rebinding and releasing change the actions of a frame that already holds text, and must not
    // start it afresh.
    m.SetBindings(b, frame);
    m.ReleaseAll(frame);
    InputFrame f = Take();
    EXPECT_EQ(f.text, "ab");
    EXPECT_EQ(f.composition, "\u306b");
    EXPECT_EQ(f.paste, "12");
}

TEST_F(ActionMapperTest, AFrameNotesAtMostItsShareOfPresses) {
    // Forty different codes, so each one is a new press and not a repeat.
    for (int code = 4; code < 4 + 40; ++code) m.Key(code, true, frame);
    EXPECT_EQ(Take().presses.size(), kMaxPressesPerFrame);
}

TEST(InputBindingsTest, BindingMovesTheInputFromTheActionThatHadIt) {
    InputBindings b;
    b.keys["Shoot"] = {"F", "k"};
    EXPECT_EQ(b.Bind(Action::Jump, {"", "K"}), std::vector<std::string>{"Shoot"});
    EXPECT_EQ(b.keys["Jump"], std::vector<std::string>{"K"}) << "the one key of the action now";
    EXPECT_EQ(b.keys["Shoot"], std::vector<std::string>{"F"});
    // K replaced Space in Jump's list above, so no action has Space to lose.
    EXPECT_TRUE(b.Bind(Action::Jump, {"", "Space"}).empty());
    EXPECT_EQ(b.keys["Jump"], std::vector<std::string>{"Space"});
    // A controller input moves within its type's layout only.
    EXPECT_EQ(b.Bind(Action::Strike, {"PS4", "a"}), std::vector<std::string>{"Jump"});
    EXPECT_EQ(b.ControllerLayout("PS4").at("Strike"), std::vector<std::string>{"a"});
    EXPECT_EQ(b.ControllerLayout("PS4").at("Jump"), std::vector<std::string>{"dpup"});
    EXPECT_EQ(b.ControllerLayout("Xbox One"), InputBindings::DefaultControllerLayout());
    EXPECT_EQ(b.keys["Strike"], std::vector<std::string>{"X"});
}

}  // namespace
}  // namespace kelp
