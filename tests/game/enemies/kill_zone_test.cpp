// Death zones: the player dies through the level manager; enemies or anything else are
// switched off when the zone says so.
#include "combat_fixture.h"
#include "engine/store/key_value_store.h"
#include "game/combat/kill_player_on_touch.h"
#include "game/flow/global_value.h"

namespace kelp::testing {
namespace {

using State = GameManager::GameState;

// Moves one visitor per table row into a trigger zone and checks whether it is killed, switched
// off or left alone. All rows share one world, so each begins by putting the player, the level
// state and the stored lives back. It then builds a zone with the row's flags, moves the visitor
// inside and reads the result. A death shows in the level state and the lives count, while a
// switch-off shows only as an inactive object.
class KillZoneTest : public CombatTest {};

enum class Visitor { PlayingPlayer, IdlePlayer, Enemy, Crate };

TEST_F(KillZoneTest, EachFlagDecidesWhatAnEntryDoes) {
    struct Case {
        const char* name;
        bool killEnemies;
        bool killAnything;
        Visitor visitor;
        bool killed;  // through the level manager
        bool switchedOff;
    };
    const Case cases[] = {
        {"a playing player dies", false, false, Visitor::PlayingPlayer, true, false},
        {"a player who is not playing is untouched", false, false, Visitor::IdlePlayer, false,
         false},
        {"enemies are spared by default", false, false, Visitor::Enemy, false, false},
        {"other things are spared by default", false, false, Visitor::Crate, false, false},
        {"killEnemies switches an enemy off", true, false, Visitor::Enemy, false, true},
        {"killEnemies spares other things", true, false, Visitor::Crate, false, false},
        {"killEnemies still kills the player", true, false, Visitor::PlayingPlayer, true, false},
        {"killAnything switches the player off without a death", false, true,
         Visitor::PlayingPlayer, false, true},
        {"killAnything switches an enemy off", false, true, Visitor::Enemy, false, true},
        {"killAnything switches anything off", false, true, Visitor::Crate, false, true},
    };
    // Zones are 2 wide and stand 10 apart, so no row's visitor can reach a neighbouring zone.
    float x = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        x += 10;
        // A fresh, playing level for every row.
        GameObject* po = &player->gameObject();
        // The player waits at -20, clear of the zones, so that a later move into one is a fresh
        // entry.
        Place(po, {-20, 0});
        // The previous row may have left the player inactive or dead, and both have to be undone
        // before the level plays again.
        po->SetActive(true);
        player->isPlaying = true;
        player->Health = player->maxHealth;
        Play();
        // The stored count outlives a row. Writing 5 each time makes the 4 expected after a death
        // mean exactly one life.
        LocalStore(*engine).SetInt(GlobalValue::Lives, 5);
        Run(1);

        GameObject* zone = engine->CreateObject("Pit");
        Place(zone, {x, 0});
        auto* box = zone->AddComponent<BoxCollider2D>();
        box->size = {2, 2};
        box->isTrigger = true;
        auto* k = zone->AddComponent<KillPlayerOnTouch>();
        k->killEnemies = c.killEnemies;
        k->killAnything = c.killAnything;
        Run(1);

        GameObject* visitor = po;
        switch (c.visitor) {
            case Visitor::PlayingPlayer:
                break;
            case Visitor::IdlePlayer:
                // Cleared by hand after Play(), so the level itself still counts as playing, which
                // the checks for a spared visitor rely on.
                player->isPlaying = false;
                break;
            case Visitor::Enemy:
                // Made 20 units to the right of the zone, so it exists outside before it is moved
                // in.
                visitor = &Target("Enemy", {x + 20, 0}, "Enemies")->gameObject();
                break;
            case Visitor::Crate:
                visitor = Box("Crate", {x + 20, 0}, "Default");
                break;
        }
        // Read after the switch above: an idle player has to stay idle, and the others have to
        // stay playing.
        const bool wasPlaying = player->isPlaying;
        Place(visitor, {x + 0.5f, 0.5f});
        Run(2);

        // A player killed through the level manager stays active, so this tells a death from a
        // switch-off.
        EXPECT_EQ(visitor->activeSelf(), !c.switchedOff);
        if (c.killed) {
            EXPECT_FALSE(player->isPlaying);
            EXPECT_EQ(player->Health, 0);
            EXPECT_EQ(gm->State, State::Dead);
            EXPECT_EQ(LocalStore(*engine).GetInt(GlobalValue::Lives, 0), 4) << "a life is spent";
        } else {
            EXPECT_EQ(player->isPlaying, wasPlaying);
            EXPECT_EQ(player->Health, player->maxHealth);
            EXPECT_EQ(gm->State, State::Playing);
            EXPECT_EQ(LocalStore(*engine).GetInt(GlobalValue::Lives, 0), 5);
        }
        zone->SetActive(false);
    }
}

}  // namespace
}  // namespace kelp::testing
