/*
 * Keeps the random streams, clock and services in slots of the engine, so that two engines don't
 * share them.
 */
#include "game/flow/game_context.h"

#include "engine/core/engine.h"

namespace kelp {
namespace {

struct ClockSlot {
    // Until SetGameClock is called, the engine reads the system clock.
    Clock* clock = &SystemClock();
};

struct ServicesSlot {
    HostedServices services;
};

}  // namespace

RandomStream& GameplayRandom(Engine& engine) {
    return engine.slots().Get<RandomStreams>().gameplay;
}

RandomStream& CosmeticRandom(Engine& engine) {
    return engine.slots().Get<RandomStreams>().cosmetic;
}

void SeedRandom(Engine& engine, uint64_t seed) {
    engine.slots().Get<RandomStreams>().Seed(seed);
}

Clock& GameClock(Engine& engine) {
    return *engine.slots().Get<ClockSlot>().clock;
}

void SetGameClock(Engine& engine, Clock& clock) {
    // Stores just the address, so the clock must outlive its use by this engine.
    engine.slots().Get<ClockSlot>().clock = &clock;
}

HostedServices& Services(Engine& engine) {
    ServicesSlot& slot = engine.slots().Get<ServicesSlot>();
    slot.services.FillWithEmbedded();
    return slot.services;
}

}  // namespace kelp
