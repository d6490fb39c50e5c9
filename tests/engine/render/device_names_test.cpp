// The names of keys, controller inputs and controller types are SDL's (or, for the types, ours
// for each of SDL's), so that settings.json, replays and the window agree.
#include <SDL.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/core/device_names.h"

namespace kelp {
namespace {

// Checks the name lookups against SDL's own answers at run time, so an entry that differs fails
// with its number. Each test goes both ways, from number to name and from name back to number. The
// controller tests also gather names in sets, which drop duplicates, so a set as large as the
// range proves the names distinct. Lower makes the other spelling for the key lookup; its cast
// matters because tolower is undefined for negative char values.
std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

TEST(DeviceNamesTest, KeyNamesAreSdlsScancodeNames) {
    // Equal counts let the loop cover the whole table and make kKeyCodes, used below, the first
    // number past its end.
    static_assert(SDL_NUM_SCANCODES == kKeyCodes);
    int named = 0;
    for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc) {
        const std::string sdl = SDL_GetScancodeName(static_cast<SDL_Scancode>(sc));
        EXPECT_EQ(KeyCodeName(sc), sdl) << sc;
        // Codes without a name stop here: they all share the empty string, which must not look up
        // to any of them.
        if (sdl.empty()) continue;
        ++named;
        // The expected code is SDL's answer, not sc, so if two codes shared a name the lookup
        // would have to pick the same one as SDL.
        EXPECT_EQ(KeyCodeFromName(sdl), SDL_GetScancodeFromName(sdl.c_str())) << sdl;
        EXPECT_EQ(KeyCodeFromName(Lower(sdl)), SDL_GetScancodeFromName(sdl.c_str())) << sdl;
    }
    // Without this floor the loop would pass even if every name were empty on both sides.
    EXPECT_GT(named, 200);
    EXPECT_EQ(KeyCodeFromName("Enter"), SDL_SCANCODE_RETURN) << "the name this game once used";
    EXPECT_EQ(KeyCodeFromName("Keypad Enter"), SDL_SCANCODE_KP_ENTER);
    // The trailing space in the last entry shows that names are not trimmed before the lookup.
    for (const char* bad : {"", "Spcae", "F9000", "Left Shift "})
        EXPECT_FALSE(KeyCodeFromName(bad).has_value()) << bad;
    EXPECT_EQ(KeyCodeName(-1), "");
    EXPECT_EQ(KeyCodeName(kKeyCodes), "");
}

TEST(DeviceNamesTest, ControllerInputsAreSdlsButtonsThenStickHalvesAndTriggers) {
    std::set<std::string> names, labels;
    for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b) {
        const char* sdl =
            SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(b));
        EXPECT_EQ(ControllerInputName(b), sdl) << b;
        EXPECT_EQ(ControllerInputFromName(sdl), b);
    }
    // Axes 0 to 3 are the two sticks, each split into a minus and a plus half, such as "leftx-"
    // and "leftx+"; the triggers get one input each.
    for (int axis = 0; axis < 4; ++axis) {
        const std::string sdl =
            SDL_GameControllerGetStringForAxis(static_cast<SDL_GameControllerAxis>(axis));
        EXPECT_EQ(ControllerInputName(StickInput(axis, false)), sdl + "-");
        EXPECT_EQ(ControllerInputName(StickInput(axis, true)), sdl + "+");
    }
    EXPECT_EQ(ControllerInputName(kFirstTriggerInput),
              SDL_GameControllerGetStringForAxis(SDL_CONTROLLER_AXIS_TRIGGERLEFT));
    EXPECT_EQ(ControllerInputName(kFirstTriggerInput + 1),
              SDL_GameControllerGetStringForAxis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
    for (int i = 0; i < kControllerInputs; ++i) {
        names.insert(std::string(ControllerInputName(i)));
        labels.insert(std::string(ControllerInputLabel(i)));
        EXPECT_EQ(ControllerInputFromName(ControllerInputName(i)), i);
        EXPECT_LE(ControllerInputLabel(i).size(), 8u) << "short enough for the options panel";
    }
    EXPECT_EQ(names.size(), static_cast<size_t>(kControllerInputs));
    EXPECT_EQ(labels.size(), static_cast<size_t>(kControllerInputs)) << "told apart on screen";
    EXPECT_EQ(ControllerInputFromName("A"), 0) << "in any case, as SDL reads them";
    EXPECT_FALSE(ControllerInputFromName("leftx").has_value()) << "a stick is two inputs";
}

TEST(DeviceNamesTest, EverySdlControllerTypeHasANameOfItsOwn) {
    EXPECT_EQ(kControllerTypes, SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_PAIR + 1);
    std::set<std::string> names;
    for (int t = 0; t < kControllerTypes; ++t) {
        names.insert(std::string(ControllerTypeName(t)));
        // This holds for "Other" too: it must lead back to SDL's unknown type, though numbers past
        // the range share that name.
        EXPECT_EQ(ControllerTypeFromName(ControllerTypeName(t)), t);
    }
    EXPECT_EQ(names.size(), static_cast<size_t>(kControllerTypes));
    EXPECT_EQ(ControllerTypeName(SDL_CONTROLLER_TYPE_PS4), "PS4");
    EXPECT_EQ(ControllerTypeName(SDL_CONTROLLER_TYPE_XBOXONE), "Xbox One");
    EXPECT_EQ(ControllerTypeName(SDL_CONTROLLER_TYPE_UNKNOWN), "Other");
    EXPECT_EQ(ControllerTypeName(99), "Other") << "a type newer than this game";
    EXPECT_FALSE(ControllerTypeFromName("ps4").has_value()) << "spelt as written";
}

}  // namespace
}  // namespace kelp
