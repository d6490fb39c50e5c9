// Text fields: what each content type, the limit and the validation hook let in from typing and
// pasting; caret keys and whole-character erasing; input-method composition kept out of the value
// and the events; how fields take and give up the keyboard among buttons (tap, Tab, Enter, a tap
// elsewhere, modal panels, fields that cannot be used).
#include <gtest/gtest.h>

#include "engine/ui/input_field.h"
#include "tests/engine/ui/ui_test_support.h"

namespace kelp::ui_test {
namespace {

/// A 160 x 20 field `x`, `y` from its parent's centre, its events bound to Ops.Changed/Ended.
json Field(const std::string& name, float x, float y, json fields = json::object()) {
    // Set after the caller's values are in, so these two bindings replace same-named entries and
    // the field reports to the Ops object whatever else it is given.
    fields["onValueChanged"] = {{{"target", "Ops"}, {"op", "Changed"}}};
    fields["onEndEdit"] = {{{"target", "Ops"}, {"op", "Ended"}}};
    return {{"name", name},
            {"components",
             {{{"type", "UIRect"}, {"fields", {{"anchoredPosition", {x, y}}, {"size", {160, 20}}}}},
              {{"type", "UIPanel"}},
              {{"type", "UIInputField"}, {"fields", std::move(fields)}}}}};
}

// Drives fields one frame at a time. Text and compositions are put straight into the frame, while
// keys go through the collector as SDL events.
class FieldTest : public UiTest {
  public:
    // The component is dereferenced unchecked, so the path must name an object that has a
    // UIInputField.
    UIInputField& F(const std::string& path) { return *Obj(path).GetComponent<UIInputField>(); }
    /// A frame carrying typed text, a paste or a composition.
    void Text(const std::string& typed, const std::string& pasted = "",
              const std::string& composing = "") {
        // The collector's frame is taken first and its text parts are then overwritten, so the
        // text arrives even though the collector's text input was not switched on. An argument
        // left out clears its part: a plain Text("a") also carries an empty composition.
        InputFrame f = collector.Take();
        f.text = typed;
        f.paste = pasted;
        f.composition = composing;
        engine->Frame(f);
    }
    // Press and release get a frame each. If the release were missing, the key would stay held and
    // a Backspace would start to repeat.
    void Key(SDL_Scancode sc) {
        Frame({KeyEvent(sc, true)});
        Frame({KeyEvent(sc, false)});
    }
    /// A key pressed and let go while an input method composes.
    void KeyComposing(SDL_Scancode sc, const std::string& composing) {
        // Both frames carry the composition, because a frame with an empty one would end it
        // between press and release.
        for (bool down : {true, false}) {
            collector.Handle(KeyEvent(sc, down), Letterbox{1, 0, 0, 480, 270});
            InputFrame f = collector.Take();
            f.composition = composing;
            engine->Frame(f);
        }
    }
    // A mouse click within a single frame, which is enough to focus a usable field.
    void Tap(const std::string& path) {
        Pointer({At(path, PointerEvent::Type::Down), At(path, PointerEvent::Type::Up)});
    }
    // Gives the object's own name and not its path, so the field at Form/Name is reported as
    // "Name".
    std::string Focused() {
        UIInputField* f = events().focusedField();
        return f ? f->gameObject().name : "";
    }
    /// What has the keys: the focused field, else the selected button.
    std::string Current() {
        // The field is asked first because the selection is empty while a field has the keyboard.
        std::string f = Focused();
        return f.empty() ? Selected() : f;
    }
};

// One row of the table below. `value` is the text the field stores and `shown` is what it
// displays; they differ in the Password rows, where `shown` has one star per character.
struct TypeCase {
    const char* type;
    int limit;
    const char* input;
    bool paste;
    const char* value;
    const char* shown;
};

// GoogleTest finds this by argument-dependent lookup and uses it to describe a failing row, so it
// has to stay in the same namespace as TypeCase.
void PrintTo(const TypeCase& c, std::ostream* os) {
    *os << c.type << (c.paste ? " pasted " : " typed ") << "\"" << c.input << "\"";
}

// Uses WithParamInterface and not TestWithParam, because FieldTest already brings in the
// ::testing::Test base and a second one would be ambiguous.
class FieldTypes : public FieldTest, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(FieldTypes, TypedOrPastedTextBecomesTheValue) {
    const TypeCase& c = GetParam();
    AddSystems();
    Spawn(Field("F", 0, 0, {{"contentType", c.type}, {"characterLimit", c.limit}}));
    Frame();
    Tap("F");
    // Stops here if the tap did not focus the field, since the text would then go nowhere and the
    // later checks would mislead.
    ASSERT_EQ(Focused(), "F");
    ops().calls.clear();
    if (c.paste)
        Text("", c.input);
    else
        Text(c.input);
    EXPECT_EQ(F("F").text, c.value);
    EXPECT_EQ(F("F").DisplayText(), c.shown);
    std::vector<std::string> calls;
    // An empty expected value means that everything was filtered out, and then no event is
    // expected either. "12a3" expects the single call Changed(123), not one call per digit.
    if (*c.value) calls.push_back(std::string("Changed(") + c.value + ")");
    EXPECT_EQ(ops().calls, calls) << "one change event for the frame's text, none for nothing";
}

// A limit of 0 cuts nothing. Filtering goes character by character: in " a@b@c" the space and the
// second @ are dropped, leaving "a@bc". The limit counts characters, so of four two-byte letters
// with limit 3 the first three stay, six bytes in all.
INSTANTIATE_TEST_SUITE_P(
    TypesAndLimits, FieldTypes,
    ::testing::Values(
        TypeCase{"Standard", 0, "héllo wörld", false, "héllo wörld", "héllo wörld"},
        TypeCase{"Standard", 0, "a\nb\tc\x7f", true, "abc", "abc"},  // one line, nothing unseen
        TypeCase{"DigitsOnly", 0, "12a3", false, "123", "123"},
        TypeCase{"DigitsOnly", 0, "12a3", true, "123", "123"},
        TypeCase{"DigitsOnly", 0, "\u0661\u0662", false, "", ""},  // Arabic-Indic digits
        TypeCase{"DigitsOnly", 0, "\uff11 2", true, "2", "2"},     // a full-width one, a space
        TypeCase{"Email", 0, " a@b@c", false, "a@bc", "a@bc"},
        TypeCase{"Email", 0, "a\u00a0b\u3000@c d", true, "ab@cd", "ab@cd"},
        TypeCase{"Password", 0, "p\u00e4", false, "p\u00e4", "**"},
        TypeCase{"Password", 0, "p\u00e4", true, "p\u00e4", "**"},
        TypeCase{"Standard", 3, "abcdef", false, "abc", "abc"},
        TypeCase{"Standard", 3, "\u00e4\u00f6\u00fc\u00df", true, "\u00e4\u00f6\u00fc",
                 "\u00e4\u00f6\u00fc"},  // characters, not bytes
        TypeCase{"DigitsOnly", 10, "12345678901234", true, "1234567890", "1234567890"},
        TypeCase{"Password", 2, "\U0001F600\U0001F601\U0001F602", false, "\U0001F600\U0001F601",
                 "**"}));

TEST_F(FieldTest, BackspaceAndDeleteRemoveWholeCharactersAtTheCaretWhichTheKeysMove) {
    AddSystems();
    Spawn(Field("F", 0, 0, {{"contentType", "Password"}}));
    Frame();
    Tap("F");
    Text("p\u00e4");
    Key(SDL_SCANCODE_BACKSPACE);
    EXPECT_EQ(F("F").text, "p") << "the two bytes of \u00e4 go together";
    EXPECT_EQ(F("F").DisplayText(), "*");

    // The type is changed on the live field, which still holds "p". From here on the text is shown
    // unmasked, and the next insertion goes after that "p".
    F("F").contentType = UIInputField::ContentType::Standard;
    Text("\u00e4\U0001F600z");  // p ä 😀 z, caret at the end
    // The caret counts characters: p, ä, the emoji and z make 4, although they take 1 + 2 + 4 + 1
    // = 8 bytes.
    EXPECT_EQ(F("F").caret(), 4);
    // Left moves the caret from 4 to 3, between the emoji and z, so Backspace takes out all four
    // bytes of the emoji.
    Key(SDL_SCANCODE_LEFT);
    Key(SDL_SCANCODE_BACKSPACE);
    EXPECT_EQ(F("F").text, "p\u00e4z");
    // Home puts the caret at 0, and Delete removes the character after it, the "p", without moving
    // the caret. That is why the "x" typed next comes first.
    Key(SDL_SCANCODE_HOME);
    Key(SDL_SCANCODE_DELETE);
    EXPECT_EQ(F("F").text, "\u00e4z");
    Text("x");
    EXPECT_EQ(F("F").text, "x\u00e4z") << "typing goes in at the caret";
    // At the end of the text Delete has nothing to remove and Right nowhere to go. The "!" shows
    // that the caret is still exactly at the end.
    Key(SDL_SCANCODE_END);
    Key(SDL_SCANCODE_DELETE);
    Key(SDL_SCANCODE_RIGHT);
    Text("!");
    EXPECT_EQ(F("F").text, "x\u00e4z!") << "nothing past the end";
    Key(SDL_SCANCODE_HOME);
    Key(SDL_SCANCODE_BACKSPACE);
    Key(SDL_SCANCODE_LEFT);
    EXPECT_EQ(F("F").text, "x\u00e4z!") << "nothing before the start";
    EXPECT_EQ(F("F").caret(), 0);
}

TEST_F(FieldTest, AHeldBackspaceRepeatsAfterAPause) {
    AddSystems();
    Spawn(Field("F", 0, 0));
    Frame();
    Tap("F");
    Text("abcdefghijklmnopqrstuvwxyz");
    Frame({KeyEvent(SDL_SCANCODE_BACKSPACE, true)});
    // The press itself erases one of the 26 letters at once; the pause applies to the repeats that
    // follow.
    EXPECT_EQ(F("F").text.size(), 25u);
    for (int i = 0; i < 20; ++i) Frame();  // a third of a second: no repeat yet
    EXPECT_EQ(F("F").text.size(), 25u);
    for (int i = 0; i < 60; ++i) Frame();
    // Fewer than ten left out of 25 means at least sixteen repeats in these 60 frames. The bound
    // leaves the exact rate open.
    EXPECT_LT(F("F").text.size(), 10u);
    Frame({KeyEvent(SDL_SCANCODE_BACKSPACE, false)});
    // Measured after the frame with the release, so the 30 idle frames that follow must not erase
    // anything more.
    std::size_t left = F("F").text.size();
    for (int i = 0; i < 30; ++i) Frame();
    EXPECT_EQ(F("F").text.size(), left);
}

TEST_F(FieldTest, TheValidationHookSeesEachCharacterWhereItGoesAndItsAnswerObeysTheType) {
    AddSystems();
    Spawn(Field("F", 0, 0, {{"contentType", "DigitsOnly"}}));
    Frame();
    // Records the text and the index the hook was given on each call, which shows the field's
    // state at the moment of asking.
    std::vector<std::pair<std::string, int>> seen;
    F("F").onValidateInput = [&](const std::string& text, int at, char32_t c) -> char32_t {
        seen.emplace_back(text, at);
        if (c == '5') return 0;    // dropped
        if (c == '7') return 'x';  // no digit: the field's own rule drops it
        if (c == '9') return '0';
        return c;
    };
    Tap("F");
    // The 1 is kept. The 5 is answered with 0 and dropped, the 7 becomes x and fails the digit
    // rule, and the 9 becomes 0 and is kept, so the value is "10". The caret stays at 1 after the
    // 1 goes in, hence the three equal entries expected below.
    Text("1579");
    EXPECT_EQ(F("F").text, "10");
    std::vector<std::pair<std::string, int>> expected = {{"", 0}, {"1", 1}, {"1", 1}, {"1", 1}};
    EXPECT_EQ(seen, expected);
    seen.clear();
    Text("a");  // the type's rule comes first: the hook never sees it
    EXPECT_TRUE(seen.empty());

    // Character indices, not bytes: a Standard field with a hook that allows ASCII digits only
    // (what the menus plug in), after "ä".
    F("F").contentType = UIInputField::ContentType::Standard;
    F("F").SetText("\u00e4");
    seen.clear();
    // Standard lets the Arabic-Indic three through to the hook, which refuses it; the ASCII 3 is
    // accepted. Both calls see index 1, though "ä" takes two bytes.
    F("F").onValidateInput = [&](const std::string& text, int at, char32_t c) -> char32_t {
        seen.emplace_back(text, at);
        return c >= '0' && c <= '9' ? c : 0;
    };
    Tap("F");
    Text(
        "\u0663"
        "3");
    EXPECT_EQ(F("F").text,
              "\u00e4"
              "3");
    expected = {{"\u00e4", 1}, {"\u00e4", 1}};
    EXPECT_EQ(seen, expected);
}

TEST_F(FieldTest, ACompositionShowsAtTheCaretAndEntersNeitherValueNorEventsUntilCommitted) {
    AddSystems();
    Spawn(Field("F", 0, 0));
    Frame();
    Tap("F");
    Text("a");
    ops().calls.clear();
    Text("", "", "\u306b");
    Text("", "", "\u306b\u307b");
    EXPECT_EQ(F("F").text, "a");
    EXPECT_EQ(F("F").composition(), "\u306b\u307b");
    EXPECT_TRUE(ops().calls.empty());
    DrawList list;
    F("F").Draw(list);
    bool shown = false;
    for (const DrawItem& it : list.items())
        if (it.kind == DrawItem::Kind::Text) {
            shown = it.text == "a\u306b\u307b";
            // Draw offsets are in bytes, unlike caret(): "a" is 1 byte and the two kana are 3
            // each, so the composition runs from 1 to 7 and the caret is drawn at 7.
            EXPECT_EQ(it.caretAt, 7) << "the caret after the composition (bytes)";
            EXPECT_EQ(it.markFrom, 1);
            EXPECT_EQ(it.markTo, 7);
        }
    EXPECT_TRUE(shown);
    KeyComposing(SDL_SCANCODE_BACKSPACE, "\u306b");  // the input method's, while it composes
    EXPECT_EQ(F("F").text, "a");
    // caret() stays at 1, the place after "a": neither the Left key nor the composition moves it.
    KeyComposing(SDL_SCANCODE_LEFT, "\u306b");
    EXPECT_EQ(F("F").caret(), 1);

    // A commit arrives as ordinary text together with an empty composition. The two characters
    // make one change event, and the composing steps before it made none.
    Text("\u65e5\u672c", "", "");  // committed
    EXPECT_EQ(F("F").text, "a\u65e5\u672c");
    EXPECT_EQ(F("F").composition(), "");
    EXPECT_EQ(ops().calls, std::vector<std::string>{"Changed(a\u65e5\u672c)"});

    // Dropped when the field lets go of the keyboard: the end of the edit has only the value.
    ops().calls.clear();
    // Unlike Backspace and Left, Enter does reach the field while composing and ends the edit. The
    // frame with the release carries the composition again, and the field, no longer focused, does
    // not take it up.
    KeyComposing(SDL_SCANCODE_RETURN, "\u306b");
    EXPECT_EQ(F("F").composition(), "");
    EXPECT_EQ(Focused(), "");
    EXPECT_EQ(ops().calls, std::vector<std::string>{"Ended(a\u65e5\u672c)"});
}

TEST_F(FieldTest, EnterTabAndATapElsewhereEndTheEditAndEnterPressesNoButton) {
    AddSystems();
    // The panel is not modal, so that the Hud button outside it can be tapped further down.
    Spawn(Panel("Form", {{"modal", false}},
                {Field("Name", 0, 60), Button("Ok", 0, 0, "One"), Field("Mail", 0, -60)}));
    Spawn(Button("Hud", 180, 110, "Hud", 40, 20));
    Frame();
    // Name comes first in the panel, yet the button is what gets selected: showing a panel does
    // not put the keyboard into a field.
    EXPECT_EQ(Selected(), "Ok");
    Tap("Form/Name");
    EXPECT_EQ(Focused(), "Name");
    EXPECT_EQ(Selected(), "") << "the keys are the field's";
    Text("ann");
    ops().calls.clear();
    Key(SDL_SCANCODE_RETURN);
    EXPECT_EQ(ops().calls, std::vector<std::string>{"Ended(ann)"}) << "Enter clicks nothing";
    EXPECT_EQ(Focused(), "");

    Tap("Form/Name");
    ops().calls.clear();
    // Tab ends the edit and moves on to the next object in scene order, which after Name is Ok.
    Key(SDL_SCANCODE_TAB);
    EXPECT_EQ(ops().calls, std::vector<std::string>{"Ended(ann)"});
    EXPECT_EQ(Current(), "Ok");

    Tap("Form/Mail");
    ops().calls.clear();
    // The call order matters: a click handler that reads the field's value should find the edit
    // finished. Mail is empty, so its event is Ended().
    Tap("Hud");  // a button outside the panel
    EXPECT_EQ(ops().calls, (std::vector<std::string>{"Ended()", "Hud"}))
        << "the edit ends before the click";
    EXPECT_EQ(Focused(), "");

    Tap("Form/Mail");
    ops().calls.clear();
    // The point 5, 5 lies outside all the fields and buttons laid out here. The press still takes
    // the keyboard away from the field.
    Pointer({{PointerEvent::Type::Down, 0, 5, 5}, {PointerEvent::Type::Up, 0, 5, 5}});
    EXPECT_EQ(ops().calls, std::vector<std::string>{"Ended()"}) << "a tap on nothing";

    Tap("Form/Mail");
    ops().calls.clear();
    // The panel names no back button, so it is the focused field alone that claims Escape here.
    // Code that opens a menu on Escape can ask this first.
    EXPECT_TRUE(events().TakesBack()) << "Escape will end the edit, and do nothing else";
    Key(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(ops().calls, std::vector<std::string>{"Ended()"});
}

TEST_F(FieldTest, TabCyclesFieldsAndButtonsInSceneOrderAndLettersAreTextInAField) {
    AddSystems();
    Spawn(
        Panel("Form", {{"back", "Form/Back"}},
              {Field("Name", 0, 60), Button("Ok", 0, 20, "One"), Field("Mail", 0, -20),
               Field("Off", 0, -60, {{"interactable", false}}), Button("Back", 0, -100, "Close")}));
    Frame();
    std::vector<std::string> order;
    // Starting from Ok, the steps are Mail, then Back because Off is skipped, then round the end
    // to Name, Ok and Mail again. Five steps cover the whole cycle of four and the wrap.
    for (int i = 0; i < 5; ++i) {
        Key(SDL_SCANCODE_TAB);
        order.push_back(Current());
    }
    EXPECT_EQ(order, (std::vector<std::string>{"Mail", "Back", "Name", "Ok", "Mail"}))
        << "from Ok, the first selected; the field that cannot be used is skipped";
    // Mail has the keyboard now. Clearing removes the end-of-edit events that tabbing left behind,
    // so the check below sees just what these three keys do.
    ops().calls.clear();
    for (SDL_Scancode sc : {SDL_SCANCODE_SPACE, SDL_SCANCODE_W, SDL_SCANCODE_S}) Key(sc);
    EXPECT_EQ(Current(), "Mail") << "Space, W and S move nothing in a field";
    EXPECT_TRUE(ops().calls.empty()) << "and Space clicks nothing";
    // Arrow keys go by position and not by scene order: Mail is at y -20, Ok at 20 and Name at 60,
    // with y growing upwards.
    Key(SDL_SCANCODE_UP);
    EXPECT_EQ(Current(), "Ok") << "Up goes to the nearest one above";
    Key(SDL_SCANCODE_UP);
    EXPECT_EQ(Current(), "Name") << "and arrows reach fields from buttons";
}

TEST_F(FieldTest, AFieldThatCannotBeUsedTakesNoKeyboardAndLetsGoWhenItStopsBeingUsable) {
    AddSystems();
    Spawn(Field("Off", 0, 40, {{"interactable", false}}));
    Spawn(Field("On", 0, -40));
    Frame();
    Tap("Off");
    EXPECT_EQ(Focused(), "");
    Text("x");
    EXPECT_EQ(F("Off").text, "");
    // Focus reports a refusal through its result, so a caller can tell that the keyboard was not
    // taken.
    EXPECT_FALSE(events().Focus(&F("Off")));

    Tap("On");
    Text("ab");
    ops().calls.clear();
    // The flag is a plain field, so the edit ends when the next frame notices the change.
    // Deactivating the object, further down, ends it at once with no frame between.
    F("On").interactable = false;
    Frame();
    EXPECT_EQ(Focused(), "");
    EXPECT_EQ(ops().calls, std::vector<std::string>{"Ended(ab)"});
    Text("c");
    EXPECT_EQ(F("On").text, "ab");

    F("On").interactable = true;
    Tap("On");
    ops().calls.clear();
    Obj("On").SetActive(false);
    EXPECT_EQ(ops().calls, std::vector<std::string>{"Ended(ab)"}) << "hidden: the edit ends";
    EXPECT_EQ(Focused(), "");
}

TEST_F(FieldTest, AModalPanelKeepsTapsOffFieldsAndButtonsBeneathIt) {
    AddSystems();
    Spawn(Field("Beneath", 0, 100));
    // A non-modal panel with a button, and a modal dialog over both that holds a field.
    Spawn(Panel("Side", {{"modal", false}}, {Button("SideButton", 0, 60, "Two")}));
    // No modal setting is given, and the checks below rely on such a panel being modal.
    Spawn(Panel("Dialog", json::object(),
                {Field("Amount", 0, -60), Button("Close", 0, -100, "Close")}));
    Frame();
    Tap("Beneath");
    EXPECT_EQ(Focused(), "") << "the modal dialog is on top";
    Tap("Side/SideButton");
    EXPECT_TRUE(ops().calls.empty()) << "a panel beneath the dialog";
    Tap("Dialog/Amount");
    EXPECT_EQ(Focused(), "Amount");

    // A press that began on a button beneath before the dialog showed clicks nothing after.
    Obj("Dialog").SetActive(false);
    Frame();
    ops().calls.clear();
    // The press lands while the dialog is hidden and is a valid start of a click. The dialog then
    // comes up between press and release, and the release over the same button must not complete
    // it.
    Pointer({At("Side/SideButton", PointerEvent::Type::Down)});
    Obj("Dialog").SetActive(true);
    Frame();
    Pointer({At("Side/SideButton", PointerEvent::Type::Up)});
    EXPECT_TRUE(ops().calls.empty());
}

TEST_F(FieldTest, TheWindowGathersTextOnlyWhileTextInputIsOnAndCutsLongPastes) {
    AddSystems();
    Spawn(Field("F", 0, 0));
    Frame();
    SDL_Event typed{};
    typed.type = SDL_TEXTINPUT;
    // SDL's text events hold a fixed char array, so the copy is bounded by its size and ends with
    // a null.
    std::snprintf(typed.text.text, sizeof typed.text.text, "%s", "h\u00e9");
    SDL_Event editing{};
    editing.type = SDL_TEXTEDITING;
    std::snprintf(editing.edit.text, sizeof editing.edit.text, "%s", "\u306b");
    // Text input is off at this point, so both events are discarded when they arrive and do not
    // turn up later when it is switched on.
    Frame({typed, editing});
    EXPECT_EQ(engine->input().text, "");
    EXPECT_EQ(engine->input().composition, "");

    collector.SetTextInput(true);
    // Two text events in one frame are joined in order; the second does not replace the first.
    Frame({typed, typed, editing});
    EXPECT_EQ(engine->input().text, "h\u00e9h\u00e9");
    EXPECT_EQ(engine->input().composition, "\u306b");
    Frame();
    EXPECT_EQ(engine->input().composition, "\u306b") << "it lasts until the method says";
    collector.SetTextInput(false);
    Frame();
    EXPECT_EQ(engine->input().composition, "");

    // One byte is left below the limit. "ä" needs two, so nothing is added; in the next call "b"
    // fills the last byte and the "ä" after it is left out whole.
    std::string text(kMaxTextBytes - 1, 'a');
    AppendBoundedText(text, "\u00e4\u00e4");
    EXPECT_EQ(text.size(), kMaxTextBytes - 1) << "no half character at the end";
    AppendBoundedText(text, "b\u00e4");
    EXPECT_EQ(text, std::string(kMaxTextBytes - 1, 'a') + "b");
}

TEST_F(FieldTest, AFieldFromSceneDataStartsFilteredAndShowsItsPlaceholderUntilTyping) {
    AddSystems();
    Spawn(Field("F", 0, 0,
                {{"contentType", "DigitsOnly"},
                 {"characterLimit", 3},
                 {"text", "1a2345"},
                 {"placeholder", "Amount"}}));
    Spawn(Field("G", 0, 40, {{"placeholder", "Name"}}));
    Frame();
    // Scene data passes the same rules as typing: from "1a2345" the letter is dropped, then the
    // limit of 3 cuts "12345" to "123".
    EXPECT_EQ(F("F").text, "123");
    DrawList list;
    F("G").Draw(list);
    ASSERT_FALSE(list.items().empty());
    EXPECT_EQ(list.items()[0].text, "Name");
    // Without the keyboard the field draws no caret, which the item reports as -1.
    EXPECT_EQ(list.items()[0].caretAt, -1);

    // Earlier messages are discarded so that the count and the first entry below belong to this
    // spawn.
    log::ClearCaptured();
    engine->SpawnDescription(
        {{"name", "Bad"},
         {"components", {{{"type", "UIInputField"}, {"fields", {{"contentType", "Digits"}}}}}}},
        "ui test");
    ASSERT_EQ(log::CapturedCounts()[2], 1u);
    EXPECT_NE(log::Captured()[0].text.find("expected one of Standard DigitsOnly Email Password"),
              std::string::npos)
        << log::Captured()[0].text;
}

}  // namespace
}  // namespace kelp::ui_test
