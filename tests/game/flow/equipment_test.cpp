// The ten characters, weapons and skills of the shop as a level builds them: with an id
// equipped in the store, World 1's first level plays that character with that weapon picture,
// slash and skill shot, its own running and jumping values, and pictures that are all there
// and all different.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/audio/audio_output.h"
#include "engine/core/engine.h"
#include "engine/data/tiled_scene.h"
#include "engine/render/animator.h"
#include "engine/render/sprite_atlas.h"
#include "engine/render/sprite_renderer.h"
#include "game/enemies/simple_projectile.h"
#include "game/flow/game_manager.h"
#include "game/game_level_bindings.h"
#include "game/movement/player.h"
#include "game/movement/range_attack.h"
#include "tests/game/game_test_support.h"

namespace kelp {
namespace {

// One row holds both the id to equip and the values expected from it, so each row is a whole test
// case. The ids have to run from 1 without gaps as the level's character list does, since the test
// uses id - 1 as an index into it.
struct Item {
    int id;
    // the character's Player values
    float moveSpeed, maxJumpHeight;
    int numberOfJumpMax, maxHealth;
    // the skill's shot
    float shotSpeed;
    int shotDamage;
};

// What the shop sells under each id. Character 1 is the hero the shipped replays were
// recorded with.
const Item kItems[] = {
    {1, 3, 3, 2, 3, 10, 1},        {2, 3.5f, 3, 2, 3, 11, 1},    {3, 3, 3, 2, 5, 13, 1},
    {4, 3.4f, 3.4f, 2, 3, 8, 2},   {5, 3, 3, 3, 3, 12, 1},       {6, 4, 3, 2, 3, 9, 2},
    {7, 3.2f, 3.6f, 2, 3, 14, 1},  {8, 3.3f, 3.2f, 2, 4, 11, 2}, {9, 3.6f, 3.4f, 3, 3, 15, 2},
    {10, 3.8f, 3.5f, 3, 4, 12, 3},
};

// Adds no separator of its own, so the stem has to end in one: "weapon-" and 3 give "weapon-3",
// while "Character " and 3 give "Character 3".
std::string Named(const char* stem, int id) {
    return std::string(stem) + std::to_string(id);
}
/// The first frames of character id's clips are called this.
std::string HeroFrames(int id) {
    // Character 1's frames carry no number: id 1 gives "hero-", as in "hero-idle-0", and id 2
    // gives "hero-2-", as in "hero-2-idle-0".
    return id == 1 ? "hero-" : "hero-" + std::to_string(id) + "-";
}
bool StartsWith(const std::string& s, const std::string& prefix) {
    // Searching backwards from position 0 can only match at the very start, so the rest of the
    // string is not scanned.
    return s.rfind(prefix, 0) == 0;
}

// Each id gets an engine of its own, so no scene or equipped object carries over from one row to
// the next.
class EquipmentTest : public ::testing::TestWithParam<Item> {
  protected:
    void SetUp() override {
        std::string err;
        engine = testing::StartContentGame(audio, 1, err);
        // A fatal failure in SetUp also skips the test body, which would otherwise use a null
        // engine.
        ASSERT_NE(engine, nullptr) << err;
        InstallTiledScenes(*engine, GameLevelBindings());
    }
    void Run(int frames) {
        for (int i = 0; i < frames; ++i) engine->Frame();
    }
    GameManager& gm() { return *GameManager::Instance(*engine); }

    SilentAudio* audio = nullptr;
    std::unique_ptr<Engine> engine;
};

/// Every frame of every clip of `controller` is a real picture.
void ExpectEveryFrameDrawn(const AnimatorControllerRef& controller) {
    // ASSERT leaves only this helper, not the test that called it; the caller goes on with its
    // next check.
    ASSERT_NE(controller, nullptr);
    ASSERT_FALSE(controller->clips.empty()) << controller->name;
    for (const AnimationClip& clip : controller->clips)
        for (const SpriteRef& f : clip.frames) {
            // A null frame has to stop the loop because the next line dereferences it. A
            // placeholder is only an EXPECT, so one run names all the pictures that are missing.
            ASSERT_NE(f, nullptr) << controller->name << " " << clip.name;
            EXPECT_FALSE(f->placeholder) << controller->name << " " << clip.name << ": " << f->name;
        }
}

TEST_P(EquipmentTest, TheLevelPlaysTheEquippedCharacterWeaponAndSkill) {
    const Item& it = GetParam();
    KeyValueStore& store = LocalStore(*engine);
    // The three ids go into the store before the load, because the level picks its equipment while
    // it is being loaded. All three are the same id, so a mix such as character 2 with weapon 5 is
    // not covered here.
    store.SetInt("choosenCharacterID", it.id);
    store.SetInt("choosenWeaponID", it.id);
    store.SetInt("choosenSkillID", it.id);
    ASSERT_TRUE(engine->LoadSceneNow("level-1-1"));
    Run(2);

    auto players = engine->FindObjectsOfType<Player>();
    ASSERT_EQ(players.size(), 1u) << "the placeholder is gone";
    Player& p = *players[0];
    // The manager and the scene search must lead to the same object; a manager still pointing at
    // another player would pass the count above but fail here.
    EXPECT_EQ(AsPlayer(gm().Player.get()), &p);
    GameObject& character = p.gameObject();
    EXPECT_EQ(gm().instantiatedCharacter.get(), &character);
    // The list counts from 0 and the ids from 1, so id 10 is entry 9. The template and the object
    // built from it are named differently: "character-10" and "Character 10".
    EXPECT_EQ(gm().CharacterPrefab[it.id - 1]->name, Named("character-", it.id));
    EXPECT_EQ(character.name, Named("Character ", it.id));

    // its looks
    GameObject* body = character.FindChild("Sprite");
    ASSERT_NE(body, nullptr);
    auto* bodyAnim = body->GetComponent<Animator>();
    ASSERT_TRUE(bodyAnim && bodyAnim->controller);
    // As with the frame names, character 1's controller has no number.
    EXPECT_EQ(bodyAnim->controller->name, it.id == 1 ? "character" : Named("character-", it.id));
    ExpectEveryFrameDrawn(bodyAnim->controller);
    auto* bodySprite = body->GetComponent<SpriteRenderer>();
    ASSERT_TRUE(bodySprite && bodySprite->sprite);
    // Only the clip's prefix is compared, since which idle frame shows depends on how far the
    // animation has run.
    EXPECT_TRUE(StartsWith(bodySprite->sprite->name, HeroFrames(it.id) + "idle-"))
        << bodySprite->sprite->name;

    // its weapon and slash
    auto* weapon = character.FindChild("Melee Weapon")->GetComponent<SpriteRenderer>();
    ASSERT_TRUE(weapon->sprite);
    EXPECT_EQ(weapon->sprite->name, Named("weapon-", it.id));
    EXPECT_FALSE(weapon->sprite->placeholder);
    GameObject* slashFX = character.FindChild("slashFX");
    auto* slash = slashFX->GetComponent<Animator>();
    ASSERT_TRUE(slash->controller);
    EXPECT_EQ(slash->controller->name, Named("slash-", it.id));
    ExpectEveryFrameDrawn(slash->controller);

    // its Player values, applied before the first frame
    EXPECT_FLOAT_EQ(p.moveSpeed, it.moveSpeed);
    EXPECT_FLOAT_EQ(p.maxJumpHeight, it.maxJumpHeight);
    EXPECT_EQ(p.numberOfJumpMax, it.numberOfJumpMax);
    // The current jumps and health must start full at the item's own maximum; raising only the
    // limits would leave character 5 with too few jumps for its 3.
    EXPECT_EQ(p.numberOfJumpLeft, it.numberOfJumpMax);
    EXPECT_EQ(p.maxHealth, it.maxHealth);
    EXPECT_EQ(p.Health, it.maxHealth);
    // Gravity follows from the jump height h and the time t to its top as -2h/t². A height of 3
    // with a time of 0.5 would give -2 * 3 / 0.25 = -24. This fails if gravity was worked out from
    // some other height than the item's.
    EXPECT_NEAR(p.gravity, -2 * it.maxJumpHeight / (p.timeToJumpApex * p.timeToJumpApex), 1e-4);

    // its skill shot
    auto* range = character.GetComponent<RangeAttack>();
    ASSERT_TRUE(range->Projectile);
    EXPECT_EQ(range->Projectile->name, Named("skill-shot-", it.id));

    // Strike and shoot: the slash plays the weapon's frames, the shot is the skill's.
    Run(150);  // through the start screen
    // The start screen takes two seconds, 120 frames at 60 a second, so the 150 frames leave half
    // a second to spare.
    ASSERT_EQ(gm().State, GameManager::GameState::Playing);
    p.MeleeAttack();
    p.RangeAttack();
    Run(2);
    auto* slashPicture = slashFX->GetComponent<SpriteRenderer>();
    ASSERT_TRUE(slashPicture->sprite);
    // The closing dash matters: without it the prefix "slash-1" would also accept "slash-10-0",
    // the frames of another weapon.
    EXPECT_TRUE(StartsWith(slashPicture->sprite->name, Named("slash-", it.id) + "-"))
        << slashPicture->sprite->name;
    auto shots = engine->FindObjectsOfType<SimpleProjectile>();
    const SimpleProjectile* shot = nullptr;
    // Other shooters in the level may have projectiles in the air as well, so the owner decides
    // which one is the player's.
    for (SimpleProjectile* s : shots)
        if (s->Owner.get() == &character) shot = s;
    ASSERT_NE(shot, nullptr) << "the shot flies";
    EXPECT_EQ(shot->gameObject().name, Named("Skill Shot ", it.id));
    EXPECT_FLOAT_EQ(shot->Speed, it.shotSpeed);
    EXPECT_EQ(shot->Damage, it.shotDamage);
    auto* shotAnim = shot->gameObject().GetComponent<Animator>();
    ASSERT_TRUE(shotAnim && shotAnim->controller);
    ExpectEveryFrameDrawn(shotAnim->controller);
    auto* shotPicture = shot->gameObject().GetComponent<SpriteRenderer>();
    EXPECT_TRUE(StartsWith(shotPicture->sprite->name, Named("skill-shot-", it.id) + "-"))
        << shotPicture->sprite->name;
    // A store without saved bullets starts the level with 10, and the single shot above takes one.
    EXPECT_EQ(gm().Bullet, 9) << "one shot paid for";

    // Checked last so that it covers errors logged during the load, the start screen and both
    // attacks.
    EXPECT_EQ(testing::CapturedErrorCount(), 0) << testing::CapturedErrors();
}

// The generator names each case by its id, so a failure reads "Id7" instead of a bare position in
// the table.
INSTANTIATE_TEST_SUITE_P(Ids, EquipmentTest, ::testing::ValuesIn(kItems),
                         [](const ::testing::TestParamInfo<Item>& i) {
                             return "Id" + std::to_string(i.param.id);
                         });

/// The pixels of a sprite, for telling pictures apart.
std::vector<Rgba> PixelsOf(const Atlas& atlas, const std::string& name) {
    // An unknown name gives an empty list. A sprite that exists never does, because its size is
    // always the first entry, and the caller relies on that to tell the two apart.
    SpriteRef s = atlas.Find(name);
    std::vector<Rgba> px;
    if (!s) return px;
    // The size goes in front so that pictures of different shape stay different even when their
    // pixels agree in order, such as a 2 by 3 and a 3 by 2 of one colour.
    px.push_back({static_cast<uint8_t>(s->width), static_cast<uint8_t>(s->height), 0, 0});
    for (int y = 0; y < s->height; ++y)
        for (int x = 0; x < s->width; ++x) px.push_back(atlas.SpritePixel(*s, x, y));
    return px;
}

TEST(EquipmentPictures, EveryItemOfAKindLooksDifferent) {
    std::shared_ptr<Atlas> atlas = LoadAtlas(std::string(KELP_CONTENT_DIR) + "/sprites");
    struct Kind {
        const char* what;
        // A plain function pointer is enough because the lambdas below capture nothing.
        std::string (*name)(int id);
    };
    const Kind kinds[] = {
        {"character standing", [](int id) { return HeroFrames(id) + "idle-0"; }},
        {"character running", [](int id) { return HeroFrames(id) + "run-2"; }},
        {"weapon", [](int id) { return Named("weapon-", id); }},
        {"slash", [](int id) { return Named("slash-", id) + "-1"; }},
        {"skill shot", [](int id) { return Named("skill-shot-", id); }},
    };
    for (const Kind& k : kinds) {
        // The set is new for each kind, so a weapon is compared only with weapons. Pictures count
        // as alike only when every pixel matches.
        std::set<std::vector<Rgba>> seen;
        for (int id = 1; id <= 10; ++id) {
            std::vector<Rgba> px = PixelsOf(*atlas, k.name(id));
            // This has to come before the insert: two missing pictures would both be empty lists
            // and be reported as looking alike.
            ASSERT_FALSE(px.empty()) << k.what << " " << id << ": " << k.name(id);
            EXPECT_TRUE(seen.insert(px).second) << k.what << " " << id << " looks like another";
        }
    }
}

}  // namespace
}  // namespace kelp
