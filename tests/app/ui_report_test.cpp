// The report's `ui` and `store` on a small scene: the panels shown, every button with its label,
// its place in a replay's pointer coordinates and whether a click reaches it, the text fields as
// shown (a password masked) with their focus, and every stored key with its value. A click at a
// reported centre is a click on that button.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "app/headless_runner.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/store/key_value_store.h"
#include "game/game_types.h"

namespace kelp {
namespace {

using json = nlohmann::json;

json Rect(float x, float y, float w, float h) {
    return {{"type", "UIRect"}, {"fields", {{"anchoredPosition", {x, y}}, {"size", {w, h}}}}};
}

json LabelledButton(const std::string& name, float x, float y, const std::string& label,
                    json onClick, bool interactable = true) {
    return {{"name", name},
            {"components",
             {Rect(x, y, 80, 20),
              {{"type", "UIPanel"}},
              {{"type", "UIButton"},
               {"fields", {{"onClick", std::move(onClick)}, {"interactable", interactable}}}}}},
            {"children",
             {{{"name", "Text"},
               {"components",
                {{{"type", "UIRect"},
                  {"fields", {{"anchorMin", {0, 0}}, {"anchorMax", {1, 1}}, {"size", {0, 0}}}}},
                 {{"type", "UIText"}, {"fields", {{"text", label}}}}}}}}}};
}

/// A HUD button, and over it a modal shop panel with a password field, a button that fills the
/// field (a binding with a text argument) and one that cannot be pressed; a hidden panel.
json Fixture() {
    json fill = {{{"target", "Shop/Code"}, {"op", "SetText"}, {"arg", "abcd"}}};
    json none = json::array();
    return json::array(
        {{{"name", "Events"}, {"components", {{{"type", "UIEventSystem"}}}}},
         LabelledButton("Hud", 0, 100, "Pause", none),
         {{"name", "Shop"},
          {"components",
           {{{"type", "UIRect"},
             {"fields", {{"anchorMin", {0, 0}}, {"anchorMax", {1, 1}}, {"size", {0, 0}}}}},
            {{"type", "UIMenu"}}}},
          {"children",
           {{{"name", "Code"},
             {"components",
              {Rect(0, 40, 120, 20),
               {{"type", "UIInputField"},
                {"fields", {{"contentType", "Password"}, {"placeholder", "Code"}}}}}}},
            LabelledButton("Fill", -60, -20, "Fill in", fill),
            LabelledButton("Sold", 60, -20, "Sold out", none, false)}}},
         {{"name", "Hidden"}, {"active", false}, {"components", {{{"type", "UIMenu"}}}}}});
}

TEST(UiReportTest, TheReportListsPanelsButtonsFieldsAndTheStoreAndItsCentresAreClicks) {
    log::SetConsole(false);
    log::ClearCaptured();
    RegisterGameTypes();
    Engine engine(KELP_CONTENT_DIR);
    for (const json& o : Fixture()) ASSERT_NE(engine.SpawnDescription(o, "ui fixture"), nullptr);
    LocalStore(engine).SetInt("Coins", 250);
    LocalStore(engine).SetString("PlayerName", "Ann \"the\" diver");
    engine.Frame();

    json report = BuildReport(engine, 1);
    json ui = report["ui"];
    EXPECT_EQ(ui["panels"], json::parse(R"([{"path": "Shop", "modal": true}])"));
    ASSERT_EQ(ui["buttons"].size(), 3u) << ui.dump(1);
    json hud = ui["buttons"][0], fill = ui["buttons"][1], sold = ui["buttons"][2];
    EXPECT_EQ(hud["path"], "Hud");
    EXPECT_EQ(hud["label"], "Pause");
    // 80 x 20 centred 100 above the middle of 480 x 270: top left at (200, 25) from the top.
    EXPECT_EQ(hud["rect"], json::parse("[200, 25, 80, 20]"));
    EXPECT_EQ(hud["center"], json::parse("[240, 35]"));
    EXPECT_EQ(hud["clickable"], false) << "beneath the modal shop";
    EXPECT_EQ(fill["path"], "Shop/Fill");
    EXPECT_EQ(fill["label"], "Fill in");
    EXPECT_EQ(fill["rect"], json::parse("[140, 145, 80, 20]"));
    EXPECT_EQ(fill["interactable"], true);
    EXPECT_EQ(fill["clickable"], true);
    EXPECT_EQ(sold["interactable"], false);
    EXPECT_EQ(sold["clickable"], false);
    ASSERT_EQ(ui["fields"].size(), 1u);
    EXPECT_EQ(ui["fields"][0]["path"], "Shop/Code");
    EXPECT_EQ(ui["fields"][0]["text"], "");
    EXPECT_EQ(ui["fields"][0]["placeholder"], "Code");
    EXPECT_EQ(ui["fields"][0]["contentType"], "Password");
    EXPECT_EQ(ui["fields"][0]["focus"], false);
    EXPECT_EQ(report["store"]["status"], "ok");
    EXPECT_EQ(report["store"]["keys"],
              json::parse(R"({"Coins": 250, "PlayerName": "Ann \"the\" diver"})"));

    // What a replay would do with the report: click the centres it gives, type in the field.
    auto click = [&](const json& at) {
        InputFrame f;
        float x = at[0].get<float>(), y = at[1].get<float>();
        f.pointer = {{PointerEvent::Type::Down, 0, x, y}, {PointerEvent::Type::Up, 0, x, y}};
        engine.Frame(f);
    };
    click(fill["center"]);
    click(ui["fields"][0]["center"]);
    InputFrame typed;
    typed.text = "\u00e4!";
    engine.Frame(typed);
    report = BuildReport(engine, 4);
    EXPECT_EQ(report["ui"]["fields"][0]["text"], "******") << "filled by the button, then typed";
    EXPECT_EQ(report["ui"]["fields"][0]["focus"], true);
    EXPECT_EQ(report.dump().find("abcd"), std::string::npos) << "the password shows nowhere";
    EXPECT_EQ(report["log"]["error"], 0) << report["lines"].dump(1);
}

TEST(UiReportTest, AnEmptyScreenAndStoreReportEmptyLists) {
    RegisterGameTypes();
    Engine engine(KELP_CONTENT_DIR);
    json report = BuildReport(engine, 0);
    EXPECT_EQ(report["store"], json::parse(R"({"status": "ok", "keys": {}})"));
    EXPECT_EQ(report["ui"], json::parse(R"({"panels": [], "buttons": [], "fields": []})"));
}

}  // namespace
}  // namespace kelp
