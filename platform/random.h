#pragma once
// Seeded random streams. Gameplay and cosmetic randomness use separate streams so that
// effects never change what a replay does.
#include <cstdint>

namespace kelp {

class RandomStream {
  public:
    explicit RandomStream(uint64_t seed = 1) { Seed(seed); }
    void Seed(uint64_t seed);
    /// Uniform float in [min, max], both ends included. min > max: the ends are swapped.
    float Range(float min, float max);
    /// Uniform int in [min, max), upper end excluded. max <= min returns min.
    int Range(int min, int max);
    /// Uniform float in [0, 1].
    float Value();
    uint64_t NextU64();

  private:
    uint64_t s_[4]{};
};

/// Steps of the float mapping: Range(float) draws k uniformly from [0, kFloatSteps].
inline constexpr uint32_t kFloatSteps = 1u << 24;
/// min + (max - min) * k / kFloatSteps, exactly min at k = 0 and exactly max at k = kFloatSteps,
/// never outside [min, max] (ends swapped if min > max).
float MapFloatStep(float min, float max, uint32_t k);

/// One game's two streams; the runner seeds both from the replay's or command line's seed.
struct RandomStreams {
    RandomStreams() { Seed(1); }
    RandomStream gameplay;
    RandomStream cosmetic;
    /// Seeds gameplay with `seed` and cosmetic with a value derived from it.
    void Seed(uint64_t seed);
};

}  // namespace kelp
