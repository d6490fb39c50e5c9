#include "platform/random.h"

namespace kelp {
namespace {

uint64_t SplitMix64(uint64_t& state) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

uint64_t Rotl(uint64_t x, int k) {
    return (x << k) | (x >> (64 - k));
}

// Uniform in [0, range) for range >= 1 by multiply-and-reject, so no value is favoured the way
// a plain modulo would favour the low ones.
uint32_t Bounded(RandomStream& rng, uint32_t range) {
    uint64_t m = (rng.NextU64() >> 32) * range;
    auto low = uint32_t(m);
    if (low < range) {
        const uint32_t threshold = (0u - range) % range;
        while (low < threshold) {
            m = (rng.NextU64() >> 32) * range;
            low = uint32_t(m);
        }
    }
    return uint32_t(m >> 32);
}

// Cosmetic seed: differs from the gameplay seed for every seed, so the streams never coincide.
constexpr uint64_t kCosmeticSeedMask = 0x6A09E667F3BCC909ULL;

}  // namespace

void RandomStream::Seed(uint64_t seed) {
    // splitmix64 output never yields four zero words, the one state xoshiro cannot leave.
    for (uint64_t& word : s_) word = SplitMix64(seed);
}

uint64_t RandomStream::NextU64() {
    const uint64_t result = Rotl(s_[1] * 5, 7) * 9;
    const uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = Rotl(s_[3], 45);
    return result;
}

float MapFloatStep(float min, float max, uint32_t k) {
    if (min > max) {
        const float swap = min;
        min = max;
        max = swap;
    }
    if (k == 0) return min;
    if (k >= kFloatSteps) return max;
    // Double keeps max - min finite for any pair of finite floats.
    const double t = double(k) / double(kFloatSteps);
    auto value = float(double(min) + (double(max) - double(min)) * t);
    if (value < min) value = min;
    if (value > max) value = max;
    return value;
}

float RandomStream::Range(float min, float max) {
    return MapFloatStep(min, max, Bounded(*this, kFloatSteps + 1));
}

int RandomStream::Range(int min, int max) {
    if (max <= min) return min;
    const auto range = uint32_t(int64_t(max) - int64_t(min));
    return int(int64_t(min) + Bounded(*this, range));
}

float RandomStream::Value() {
    return Range(0.0f, 1.0f);
}

void RandomStreams::Seed(uint64_t seed) {
    gameplay.Seed(seed);
    cosmetic.Seed(seed ^ kCosmeticSeedMask);
}

}  // namespace kelp
