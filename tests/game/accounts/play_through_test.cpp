// A player's way through the accounts on a fresh data directory with no server, in the menu
// scene as it ships: register, sign in, finish a level, clear the device's progress, sign in
// again, and the progress is back. Buttons are tapped where they are drawn; the entry fields
// are filled as typing would fill them.
#include <gtest/gtest.h>

#include "engine/audio/audio_output.h"
#include "engine/data/tiled_scene.h"
#include "engine/store/sqlite_store.h"
#include "engine/ui/ui_rect.h"
#include "game/flow/game_manager.h"
#include "game/game_level_bindings.h"
#include "tests/game/accounts/account_fixture.h"

namespace kelp::testing {
namespace {

// Plays one account's life against the real scenes, with a SQLite store and an embedded backend
// that share one temporary directory. SetUp wires both into a fresh engine, and the helpers then
// work on live objects by path: Find resolves, Tap sends pointer frames, and RunUntil pumps frames
// until a condition holds. Sign-in and record saves end some frames after they are asked for, so
// the test waits for Idle before it reads the store or changes scene.
class PlayThrough : public ::testing::Test {
  protected:
    void SetUp() override {
        log::SetConsole(false);
        log::ClearCaptured();
        RegisterGameTypes();
        engine = std::make_unique<Engine>(KELP_CONTENT_DIR);
        SetAudio(*engine, std::make_unique<SilentAudio>());
        auto opened = OpenSqliteStore(dir.str() + "/store.sqlite");
        ASSERT_TRUE(opened.store);
        SetLocalStore(*engine, std::move(opened.store));
        CoreBackendOptions options;
        options.dataDir = dir.str();
        BackendServices made = MakeBackendServices(std::make_shared<CoreBackend>(options));
        Services(*engine).accounts = made.accounts;
        Services(*engine).record = made.record;
        std::string err;
        ASSERT_TRUE(engine->scenes().Load(KELP_CONTENT_DIR, err)) << err;
        InstallTiledScenes(*engine, GameLevelBindings());
    }
    // The console is off during the run, so the captured log is printed here, and only after a
    // failure. The engine goes first, while the directory holding its open store still exists.
    void TearDown() override {
        if (HasFailure())
            for (const log::Line& l : log::Captured())
                std::cerr << log::LevelName(l.level) << ": " << l.text << "\n";
        engine.reset();
    }

    // The part before the first slash names a root object and the rest is looked up below it.
    // Roots marked for removal are passed over, so a scene being replaced cannot answer for the
    // new one, and a root without the child does not end the search: another root of the same name
    // may have it.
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
    bool Shown(const std::string& path) {
        GameObject* o = Find(path);
        return o && o->activeInHierarchy();
    }
    // Throws on a missing field because a reference has no null to return and ASSERT macros work
    // only in functions returning void. Text does the same.
    UIInputField& Field(const std::string& path) {
        GameObject* o = Find(path);
        UIInputField* f = o ? o->GetComponent<UIInputField>() : nullptr;
        if (!f) throw std::runtime_error("no field at " + path);
        return *f;
    }
    UIText& Text(const std::string& path) {
        GameObject* o = Find(path);
        if (!o || !TextOf(*o)) throw std::runtime_error("no text at " + path);
        return *TextOf(*o);
    }
    // A failed ASSERT here leaves only Tap, so the test itself goes on after it.
    void Tap(const std::string& path) {
        GameObject* o = Find(path);
        ASSERT_TRUE(o && o->activeInHierarchy()) << path << " is not on screen";
        Vec2 c = ScreenRectOf(*o).center();
        InputFrame down, up;
        // Screen rects and pointer events count y from opposite edges of a 270-high screen: a
        // centre at y 40 is tapped at 230.
        down.pointer.push_back({PointerEvent::Type::Down, 0, c.x, 270 - c.y});
        up.pointer.push_back({PointerEvent::Type::Up, 0, c.x, 270 - c.y});
        engine->Frame(down);
        engine->Frame(up);
    }
    // Tests the condition before the first frame, so one that already holds runs none. The limit
    // is 30 seconds of wall time, not a number of frames, and the short sleep keeps the loop from
    // spinning.
    bool RunUntil(const std::function<bool()>& done) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            engine->Frame();
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        return true;
    }
    AuthManager& account() { return *AuthManager::Instance(*engine); }
    bool Idle() {
        return RunUntil([&] { return account().RecordIdle(); });
    }
    void SignIn() {
        // A registration ends on the login screen; from the menu it is the Account button.
        if (!Shown("Account/Login")) Tap("Menus/StartMenu/Corner/Account");
        ASSERT_TRUE(Shown("Account/Login"));
        Field("Account/Login/Email").text = "player@example.com";
        Field("Account/Login/Password").text = "kelp-forest";
        Tap("Account/Login/Sign In");
        ASSERT_TRUE(RunUntil([&] { return Shown("Menus/StartMenu") && !Shown("Account/Login"); }));
        // The menu can be back before the record work is done; without this wait the store checks
        // after a sign-in could read too early.
        ASSERT_TRUE(Idle());
    }

    TempDataDir dir;
    std::unique_ptr<Engine> engine;
};

TEST_F(PlayThrough, RegisterSignInFinishALevelClearTheDeviceSignInAgain) {
    ASSERT_TRUE(engine->LoadSceneNow("MainMenu"));
    ASSERT_TRUE(RunUntil([&] { return account().auth != nullptr; })) << "the service is there";
    EXPECT_EQ(Services(*engine).accounts->kind(), "embedded");

    Tap("Menus/StartMenu/Corner/Account");
    ASSERT_TRUE(Shown("Account/Login"));
    Tap("Account/Login/Register");
    ASSERT_TRUE(Shown("Account/Register"));
    Field("Account/Register/Name").text = "Kelpie";
    Field("Account/Register/Email").text = "player@example.com";
    Field("Account/Register/Password").text = "kelp-forest";
    Field("Account/Register/Verify").text = "kelp-forest";
    Tap("Account/Register/Create");
    ASSERT_TRUE(RunUntil([&] { return Shown("Account/Login"); }));
    ASSERT_TRUE(Idle());
    EXPECT_EQ(Text("Account/Register/Warning").text, "");

    SignIn();
    EXPECT_EQ(Text("Account/Login/Warning").text, "");
    KeyValueStore& store = LocalStore(*engine);
    EXPECT_EQ(store.GetString(GlobalValue::Username), "Kelpie");
    // The fallback of -1 tells a missing key from a stored value: a new account must really have
    // written 1.
    EXPECT_EQ(store.GetInt("WorldUnlocked1", -1), 1);

    // World 1, level 1, to its finish flag.
    GlobalValue::Of(*engine).worldPlaying = 1;
    // The scene is loaded directly, not through the menu's level choice, so the world and level
    // being played are set by hand.
    GlobalValue::Of(*engine).levelPlaying = 1;
    ASSERT_TRUE(engine->LoadSceneNow("level-1-1"));
    for (int i = 0; i < 150; ++i) engine->Frame();
    GameManager* gm = GameManager::Instance(*engine);
    ASSERT_NE(gm, nullptr);
    EXPECT_EQ(AuthManager::Instance(*engine), &account()) << "the level's copy went";
    gm->AddCoin(7);
    gm->GameFinish();
    ASSERT_TRUE(Idle());
    // Kept from before the reset, since this exact total is what the second sign-in must bring
    // back. The check below is a lower bound because the level may add coins to the 7.
    const int coins = store.GetInt(GlobalValue::Coins, -1);
    EXPECT_GE(coins, 7);
    EXPECT_EQ(store.GetInt("WorldUnlocked1", -1), 2);

    // The maintenance tool's reset: every key goes, the scene starts again.
    store.DeleteAll();
    ASSERT_TRUE(engine->LoadSceneNow("MainMenu"));
    engine->Frame();
    // With 0 as the fallback, a missing key and a stored 0 both pass; either way the 2 from the
    // finished level is gone.
    EXPECT_EQ(store.GetInt("WorldUnlocked1", 0), 0);
    EXPECT_EQ(store.GetInt(GlobalValue::Coins, 0), 0);

    SignIn();
    // DeleteAll emptied the local store, so this 2 can only have come from the account's record.
    EXPECT_EQ(store.GetInt("WorldUnlocked1", -1), 2) << "the progress is back";
    EXPECT_EQ(store.GetInt(GlobalValue::Coins, -1), coins);
    EXPECT_EQ(Text("Account/Login/Warning").text, "");
}

}  // namespace
}  // namespace kelp::testing
