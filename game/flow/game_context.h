#pragma once
// The game's reach into the per-engine home of a running game: its random streams, its clock
// and its hosted services. (Its store, settings and saved values have accessors of their own:
// LocalStore(engine), GameSettings::Of, AssistSettings::Of, GlobalValue::Of.)
#include <cstdint>

#include "platform/clock.h"
#include "platform/hosted_services.h"
#include "platform/random.h"

namespace kelp {

class Engine;

/// Gameplay randomness: what enemies, blocks and spawners draw; replays depend on it.
RandomStream& GameplayRandom(Engine& engine);
/// Randomness of effects only, apart so that effects never change what a replay does.
RandomStream& CosmeticRandom(Engine& engine);
/// Seeds both streams of `engine` (gameplay with `seed`, cosmetic with a value derived from it).
void SeedRandom(Engine& engine, uint64_t seed);

/// The clock the game reads local time from (the system clock unless a test sets another).
Clock& GameClock(Engine& engine);
void SetGameClock(Engine& engine, Clock& clock);

/// The engine's hosted services; slots nobody filled get their embedded implementation.
HostedServices& Services(Engine& engine);

}  // namespace kelp
