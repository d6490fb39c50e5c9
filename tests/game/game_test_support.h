#pragma once
// Pieces the game's scenario fixtures share: a target that records the damage it takes, layer
// helpers, and a headless game with a memory store, silent audio and every type registered.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/audio_loader.h"
#include "engine/audio/audio_output.h"
#include "engine/core/engine.h"
#include "engine/core/layers.h"
#include "engine/core/log.h"
#include "engine/physics/collider.h"
#include "engine/render/render_assets.h"
#include "engine/store/key_value_store.h"
#include "game/combat/i_can_take_damage.h"
#include "game/flow/game_context.h"
#include "game/game_types.h"
#include "game/movement/player.h"

namespace kelp::testing {

/// Something that can be hurt and remembers every blow.
class DamageSpy : public Component, public ICanTakeDamage {
  public:
    struct Blow {
        float damage;
        Vec2 force;
        GameObject* instigator;
    };
    void TakeDamage(float damage, Vec2 force, GameObject* instigator) override {
        blows.push_back({damage, force, instigator});
    }
    std::vector<Blow> blows;
};

inline int LayerOf(const char* name) {
    return *Layers::Index(name);
}
inline LayerMask MaskOf(std::initializer_list<std::string_view> names) {
    return Layers::Mask(names);
}

/// A fresh headless game: memory store, silent audio (returned for inspection), every type
/// registered, and an engine on the game's content stepping 0.02 s frames.
inline std::unique_ptr<Engine> StartHeadlessGame(SilentAudio*& audio) {
    log::SetConsole(false);
    RegisterGameTypes();
    auto engine = std::make_unique<Engine>(KELP_CONTENT_DIR);
    auto a = std::make_unique<SilentAudio>();
    audio = a.get();
    SetAudio(*engine, std::move(a));
    engine->time().frameLength = GameTime::kFixedStep;
    return engine;
}

/// The game as it runs on its own content: log captured from empty, memory store, silent audio
/// (returned for inspection), every type registered, random streams seeded, the sprite atlas,
/// animations, sounds and the scene list loaded. Null, with `error` set, when the scene list
/// cannot be read.
inline std::unique_ptr<Engine> StartContentGame(SilentAudio*& audio, uint64_t seed,
                                                std::string& error) {
    log::SetConsole(false);
    log::ClearCaptured();
    RegisterGameTypes();
    auto engine = std::make_unique<Engine>(KELP_CONTENT_DIR);
    auto a = std::make_unique<SilentAudio>();
    audio = a.get();
    SetAudio(*engine, std::move(a));
    SeedRandom(*engine, seed);
    InstallRenderAssets(*engine, KELP_CONTENT_DIR);
    InstallAudioLoader(*engine, KELP_CONTENT_DIR);
    if (!engine->scenes().Load(KELP_CONTENT_DIR, error)) return nullptr;
    return engine;
}

/// Errors logged since the log capture was last cleared: how many, and their lines.
inline int CapturedErrorCount() {
    return static_cast<int>(log::CapturedCounts()[2]);
}
inline std::string CapturedErrors() {
    std::string out;
    for (auto& l : log::Captured())
        if (l.level == log::Level::Error) out += l.text + "\n";
    return out;
}

/// A player box tagged "Player" on the player layer, alive and playing, whose own update is
/// switched off so that a test moves it by hand.
inline Player* AddStillPlayer(Engine& engine, int maxHealth) {
    GameObject* p = engine.CreateObject("Player");
    p->tag = "Player";
    p->layer = LayerOf("Player");
    p->AddComponent<BoxCollider2D>()->size = {1, 1};
    Player* player = p->AddComponent<Player>();
    player->maxHealth = maxHealth;
    player->SetEnabled(false);
    player->Health = player->maxHealth;
    player->isPlaying = true;
    return player;
}

}  // namespace kelp::testing
