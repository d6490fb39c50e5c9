#pragma once
// Shared by the UI tests: an engine on a registry of the tests' own with the UI types, a
// component whose operations the buttons call (it notes each call), panels described as scene
// data, and input made the way the window makes it (SDL events through the InputCollector).
#include <gtest/gtest.h>

#include <SDL.h>

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/render/render_types.h"
#include "engine/render/sdl_input.h"
#include "engine/ui/button.h"
#include "engine/ui/event_system.h"
#include "engine/ui/ui_menu.h"
#include "engine/ui/ui_rect.h"
#include "engine/ui/ui_types.h"

namespace kelp::ui_test {

using json = nlohmann::json;

/// Notes the operations the buttons call; Close also hides `closes`.
class Ops : public Component {
  public:
    Ref<GameObject> closes;
    std::vector<std::string> calls;
    void One() { calls.push_back("One"); }
    void Two() { calls.push_back("Two"); }
    void Three() { calls.push_back("Three"); }
    void Four() { calls.push_back("Four"); }
    void Hud() { calls.push_back("Hud"); }
    void Close() {
        calls.push_back("Close");
        if (GameObject* p = closes.get()) p->SetActive(false);
    }
    // Operations that take an argument (bindings with "arg", and the fields' events).
    void Show(int n) { calls.push_back("Show(" + std::to_string(n) + ")"); }
    void Named(const std::string& s) { calls.push_back("Named(" + s + ")"); }
    void Changed(const std::string& s) { calls.push_back("Changed(" + s + ")"); }
    void Ended(const std::string& s) { calls.push_back("Ended(" + s + ")"); }
    static void Register(Registry& r) {
        r.Register<Ops>("Ops")
            .field("closes", &Ops::closes)
            .op("One", &Ops::One)
            .op("Two", &Ops::Two)
            .op("Three", &Ops::Three)
            .op("Four", &Ops::Four)
            .op("Hud", &Ops::Hud)
            .op("Close", &Ops::Close)
            .op("Show", &Ops::Show)
            .op("Named", &Ops::Named)
            .op("Changed", &Ops::Changed)
            .op("Ended", &Ops::Ended);
    }
};

/// A button of `w` x `h` centred `x`, `y` from its parent's centre, calling Ops.`op`.
inline json Button(const std::string& name, float x, float y, const std::string& op, float w = 100,
                   float h = 20) {
    return {
        {"name", name},
        {"components",
         {{{"type", "UIRect"}, {"fields", {{"anchoredPosition", {x, y}}, {"size", {w, h}}}}},
          {{"type", "UIPanel"}},
          {{"type", "UIButton"}, {"fields", {{"onClick", {{{"target", "Ops"}, {"op", op}}}}}}}}}};
}

/// A full-screen panel holding `buttons`, with a UIMenu of `menu` fields.
inline json Panel(const std::string& name, json menu, std::vector<json> buttons) {
    return {{"name", name},
            {"components",
             {{{"type", "UIRect"},
               {"fields", {{"anchorMin", {0, 0}}, {"anchorMax", {1, 1}}, {"size", {0, 0}}}}},
              {{"type", "UIMenu"}, {"fields", std::move(menu)}}}},
            {"children", std::move(buttons)}};
}

class UiTest : public ::testing::Test {
  public:  // the panel builders and input makers of the tests use it too
    void SetUp() override {
        log::SetConsole(false);
        log::ClearCaptured();
        RegisterRenderTypes(registry);
        RegisterUiTypes(registry);
        Ops::Register(registry);
        engine = std::make_unique<Engine>("", registry);
    }

    /// The Ops object and, before or after it, the event system.
    void AddSystems(bool eventsFirst = true) {
        auto events = [&] {
            Spawn({{"name", "Events"}, {"components", {{{"type", "UIEventSystem"}}}}});
        };
        if (eventsFirst) events();
        Spawn({{"name", "Ops"}, {"components", {{{"type", "Ops"}}}}});
        if (!eventsFirst) events();
    }
    GameObject* Spawn(const json& description) {
        GameObject* o = engine->SpawnDescription(description, "ui test");
        EXPECT_NE(o, nullptr) << description.dump();
        if (o) roots[o->name] = o;
        return o;
    }
    Ops& ops() { return *Obj("Ops").GetComponent<Ops>(); }
    UIEventSystem& events() { return *UIEventSystem::Instance(*engine); }
    GameObject& Obj(const std::string& path) {
        GameObject* o = nullptr;
        auto slash = path.find('/');
        if (GameObject* root = roots[path.substr(0, slash)])  // hidden ones too
            o = slash == std::string::npos ? root : root->FindChild(path.substr(slash + 1));
        if (!o) throw std::runtime_error("no object " + path);
        return *o;
    }
    UIButton& ButtonOf(const std::string& path) { return *Obj(path).GetComponent<UIButton>(); }
    /// The name of the selected button, "" when none.
    std::string Selected() {
        UIButton* b = events().selected();
        return b ? b->gameObject().name : "";
    }

    /// Runs a frame with what the window would gather from these SDL events.
    void Frame(const std::vector<SDL_Event>& sdl) {
        for (const SDL_Event& e : sdl) collector.Handle(e, Letterbox{1, 0, 0, 480, 270});
        engine->Frame(collector.Take());
    }
    void Frame() { engine->Frame(collector.Take()); }

    static SDL_Event KeyEvent(SDL_Scancode sc, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.keysym.scancode = sc;
        return e;
    }
    static SDL_Event PadButton(int button, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
        e.cbutton.button = static_cast<Uint8>(button);
        return e;
    }
    static SDL_Event PadAxis(int axis, int value) {
        SDL_Event e{};
        e.type = SDL_CONTROLLERAXISMOTION;
        e.caxis.axis = static_cast<Uint8>(axis);
        e.caxis.value = static_cast<Sint16>(value);
        return e;
    }
    /// A mouse button or motion at logical point (x, y), origin top left.
    static SDL_Event Mouse(Uint32 type, int x, int y) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.x = x;
            e.motion.y = y;
        } else {
            e.button.button = SDL_BUTTON_LEFT;
            e.button.x = x;
            e.button.y = y;
        }
        return e;
    }

    /// A pointer event on the centre of a UI object, as the window reports it.
    PointerEvent At(const std::string& path, PointerEvent::Type type, bool touch = false,
                    int id = 0) {
        Vec2 c = ScreenRectOf(Obj(path)).center();
        return {type, id, c.x, 270 - c.y, touch};
    }
    void Pointer(std::vector<PointerEvent> events) {
        InputFrame f = collector.Take();
        f.pointer = std::move(events);
        engine->Frame(f);
    }

    Registry registry;
    std::unique_ptr<Engine> engine;
    std::map<std::string, GameObject*> roots;  // spawned by name
    InputCollector collector;
};

}  // namespace kelp::ui_test
