#pragma once
// The menu scene stepped headless on the game's content, with a memory store, silent audio, a
// recording online record, a scripted store and a recording web opener, and helpers to reach
// objects by path (shown or not), press buttons and read texts.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/audio/audio_output.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/store/key_value_store.h"
#include "engine/ui/button.h"
#include "engine/ui/widgets.h"
#include "game/flow/game_context.h"
#include "game/flow/game_settings.h"
#include "game/flow/global_value.h"
#include "platform/purchases/scripted_store.h"
#include "tests/game/game_test_support.h"
#include "tests/game/recording_services.h"
#include "tests/platform/recording_url_opener.h"

namespace kelp::testing {

class MenuTestBase : public ::testing::Test {
  protected:
    void SetUp() override { Fresh(); }
    /// A new game with new services (tables of cases start each row with it).
    void Fresh() {
        engine.reset();
        services = RecordingServices{};
        opener = std::make_shared<RecordingUrlOpener>();
        purchases = std::make_shared<ScriptedStore>();
        std::string error;
        engine = StartContentGame(audio, 1, error);
        ASSERT_NE(engine, nullptr) << error;
        services.InstallInto(*engine);
        Services(*engine).urlOpener = opener;
        Services(*engine).purchases = purchases;
    }
    void TearDown() override { engine.reset(); }

    /// Loads "MainMenu" and runs its first frames (every Start done).
    void Load() {
        ASSERT_TRUE(engine->LoadSceneNow("MainMenu"));
        services.SignInTo(*engine);  // the record is written for a signed-in player only
        Run(2);
    }
    void Run(int frames) {
        for (int i = 0; i < frames; ++i) engine->Frame();
    }

    /// The object at `path` ("CharacterChoose/Details/Buy"), shown or not; fails when missing.
    GameObject* Obj(const std::string& path) {
        const std::size_t slash = path.find('/');
        const std::string head = path.substr(0, slash);
        for (GameObject* o : engine->AllObjects()) {
            if (o->parent() || o->name != head || o->markedForRemoval()) continue;
            GameObject* found =
                slash == std::string::npos ? o : o->FindChild(path.substr(slash + 1));
            if (found) return found;
        }
        ADD_FAILURE() << "no object " << path;
        return nullptr;
    }
    template <class T>
    T* Get(const std::string& path) {
        GameObject* o = Obj(path);
        T* c = o ? o->GetComponent<T>() : nullptr;
        EXPECT_NE(c, nullptr) << path;
        return c;
    }
    std::string Text(const std::string& path) {
        GameObject* o = Obj(path);
        UIText* t = o ? TextOf(*o) : nullptr;
        return t ? t->text : "<no text>";
    }
    bool Shown(const std::string& path) {
        GameObject* o = Obj(path);
        return o && o->activeInHierarchy();
    }
    bool Clickable(const std::string& path) {
        UIButton* b = Get<UIButton>(path);
        return b && b->interactable;
    }
    /// Presses the button as a click would (nothing happens while it is not interactable).
    void Click(const std::string& path) {
        if (UIButton* b = Get<UIButton>(path)) b->Click();
    }

    KeyValueStore& store() { return LocalStore(*engine); }
    int saves() const { return static_cast<int>(services.record->saves.size()); }
    int errors() const { return CapturedErrorCount(); }
    bool Logged(const std::string& part) const {
        for (auto& l : log::Captured())
            if (l.text.find(part) != std::string::npos) return true;
        return false;
    }
    /// The notice panel's title and subtitle, "" while it is hidden.
    std::string Notice() {
        if (!Shown("NotifPanel")) return "";
        return Text("NotifPanel/Panel/Title") + " / " + Text("NotifPanel/Panel/Subtitle");
    }

    SilentAudio* audio = nullptr;
    std::unique_ptr<Engine> engine;
    RecordingServices services;
    std::shared_ptr<RecordingUrlOpener> opener = std::make_shared<RecordingUrlOpener>();
    std::shared_ptr<ScriptedStore> purchases = std::make_shared<ScriptedStore>();
};

}  // namespace kelp::testing
