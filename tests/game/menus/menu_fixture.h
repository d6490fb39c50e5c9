#pragma once
// The menu scene and the start screen stepped headless, with a memory store, recording record
// and ad slots, a scripted backend probe and a silent audio output.
#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>

#include "engine/audio/audio_output.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/data/tiled_scene.h"
#include "engine/store/key_value_store.h"
#include "engine/ui/button.h"
#include "engine/ui/ui_rect.h"
#include "engine/ui/widgets.h"
#include "game/flow/game_settings.h"
#include "game/flow/global_value.h"
#include "game/game_level_bindings.h"
#include "game/game_types.h"
#include "platform/scripted_probe.h"
#include "tests/game/recording_services.h"

namespace kelp::testing {

class MenuSceneTest : public ::testing::Test {
  protected:
    void SetUp() override {
        log::SetConsole(false);
        log::ClearCaptured();
        RegisterGameTypes();
        engine = std::make_unique<Engine>(KELP_CONTENT_DIR);
        auto a = std::make_unique<SilentAudio>();
        audio = a.get();
        SetAudio(*engine, std::move(a));
        services.InstallInto(*engine);
        probe = std::make_shared<ScriptedProbe>();
        Services(*engine).probe = probe;
        std::string err;
        ASSERT_TRUE(engine->scenes().Load(KELP_CONTENT_DIR, err)) << err;
        InstallTiledScenes(*engine, GameLevelBindings());  // the levels the buttons load
    }
    void TearDown() override {
        // A failure shows what the game logged on the way.
        if (HasFailure())
            for (const log::Line& l : log::Captured())
                std::cerr << log::LevelName(l.level) << ": " << l.text << "\n";
        engine.reset();
    }

    /// Loads a scene and runs its first frame (every Start).
    void Load(const std::string& scene = "MainMenu") {
        ASSERT_TRUE(engine->LoadSceneNow(scene));
        services.SignInTo(*engine);
        engine->Frame();
    }
    void Run(int frames) {
        for (int i = 0; i < frames; ++i) engine->Frame();
    }

    /// The object at a path from a root object, shown or not.
    GameObject* Find(const std::string& path) {
        auto slash = path.find('/');
        const std::string head = path.substr(0, slash);
        for (GameObject* root : engine->AllObjects()) {
            if (root->parent() || root->name != head || root->markedForRemoval()) continue;
            if (slash == std::string::npos) return root;
            if (GameObject* o = root->FindChild(path.substr(slash + 1))) return o;
        }
        return nullptr;
    }
    GameObject& Obj(const std::string& path) {
        GameObject* o = Find(path);
        // gtest reports the throw as this test's failure.
        if (!o) throw std::runtime_error("no object " + path);
        return *o;
    }
    bool Has(const std::string& path) { return Find(path) != nullptr; }
    bool Shown(const std::string& path) { return Obj(path).activeInHierarchy(); }
    std::string Text(const std::string& path) {
        UIText* t = TextOf(Obj(path));
        return t ? t->text : "<no text at " + path + ">";
    }
    UIButton& Button(const std::string& path) { return *Obj(path).GetComponent<UIButton>(); }
    /// A pointer tap on the centre of a UI object, as the window reports it (origin top left).
    void Tap(const std::string& path) {
        ScreenRect r = ScreenRectOf(Obj(path));
        Vec2 c = r.center();
        InputFrame down, up;
        down.pointer.push_back({PointerEvent::Type::Down, 0, c.x, 270 - c.y});
        up.pointer.push_back({PointerEvent::Type::Up, 0, c.x, 270 - c.y});
        engine->Frame(down);
        engine->Frame(up);
    }

    KeyValueStore& store() { return LocalStore(*engine); }
    GlobalValue& values() { return GlobalValue::Of(*engine); }
    int recordSaves() const { return static_cast<int>(services.record->saves.size()); }
    int ErrorCount() const { return static_cast<int>(log::CapturedCounts()[2]); }
    bool Logged(const std::string& part) const {
        for (auto& l : log::Captured())
            if (l.text.find(part) != std::string::npos) return true;
        return false;
    }

    std::unique_ptr<Engine> engine;
    RecordingServices services;
    std::shared_ptr<ScriptedProbe> probe;
    SilentAudio* audio = nullptr;
};

}  // namespace kelp::testing
