/*
 * Pins down the random streams: a seed fixes the whole sequence, words turn into floats and ints
 * in a set way, and the gameplay and cosmetic streams stay independent. The generator is compared
 * with fixed numbers, the float mapping is fed step numbers directly, and the ranges are checked
 * by drawing many values. Seeds are fixed throughout, so the statistical checks give the same
 * result on each run. Float ranges take their ends in either order and include both; int ranges
 * leave out max and return min when empty.
 */
#include "platform/random.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <map>
#include <vector>

namespace kelp {
namespace {

// Advances the caller's stream, so a second call continues where the first stopped.
std::vector<uint64_t> Draw(RandomStream& rng, int n) {
    std::vector<uint64_t> out;
    for (int i = 0; i < n; ++i) out.push_back(rng.NextU64());
    return out;
}

constexpr uint64_t kSeeds[] = {0, 1, 2, 42, 0x8000000000000000ULL, UINT64_MAX};

TEST(RandomStream, SameSeedSameSequenceAndReseedRestarts) {
    for (uint64_t seed : kSeeds) {
        SCOPED_TRACE(seed);
        RandomStream a(seed), b(seed);
        const auto first = Draw(a, 256);
        EXPECT_EQ(first, Draw(b, 256));
        // Stream a is 256 words along by now, so Seed has to replace the whole state, not mix into
        // it.
        a.Seed(seed);
        EXPECT_EQ(first, Draw(a, 256));
    }
}

TEST(RandomStream, NeighbouringSeedsGiveUnrelatedSequences) {
    std::map<uint64_t, uint64_t> firstBySeed;
    for (uint64_t seed = 0; seed < 1000; ++seed) {
        RandomStream rng(seed);
        const uint64_t first = rng.NextU64();
        // emplace keeps the older entry on a duplicate, so the message names the earlier seed that
        // gave the same first word.
        EXPECT_TRUE(firstBySeed.emplace(first, seed).second)
            << "seeds " << seed << " and " << firstBySeed[first];
    }
}

// k must be 1 to 63: with 0 the right shift would be by 64, which is undefined.
uint64_t Rotl(uint64_t x, int k) {
    return (x << k) | (x >> (64 - k));
}

TEST(RandomStream, SeedingAndScramblerMatchPublishedConstants) {
    // splitmix64 from 1234567 yields these four words; xoshiro256** outputs rotl(s[1] * 5, 7) * 9,
    // and after one step s[1] has become s[0] ^ s[1] ^ s[2].
    const uint64_t s0 = 6457827717110365317ULL, s1 = 3203168211198807973ULL,
                   s2 = 9817491932198370423ULL;
    RandomStream rng(1234567);
    EXPECT_EQ(rng.NextU64(), Rotl(s1 * 5, 7) * 9);
    // The fourth seed word is not needed, since it first affects the third output.
    EXPECT_EQ(rng.NextU64(), Rotl((s0 ^ s1 ^ s2) * 5, 7) * 9);
}

// Replays store only the seed, so these sequences must never change.
TEST(RandomStream, SequencesArePinnedForReplays) {
    RandomStream rng(1234567);
    // Same seed as the test above, so the first two words repeat its results and the later ones
    // also cover the fourth state word.
    const std::vector<uint64_t> raw = {0x30A3A1C363600467ULL, 0x19405F0F579929CAULL,
                                       0x115BEAAC046DDBD9ULL, 0xEB17CAF48F27D7F6ULL,
                                       0xA0C94FE1CCE9D136ULL, 0x70E3326578802DA2ULL};
    EXPECT_EQ(Draw(rng, 6), raw);

    rng.Seed(2026);
    std::vector<int> ints;
    for (int i = 0; i < 8; ++i) ints.push_back(rng.Range(0, 100));
    EXPECT_EQ(ints, (std::vector<int>{57, 28, 81, 89, 81, 78, 83, 82}));

    // Same seed as the ints, so the lists can be compared: 0.86865741 lies (0.86865741 + 2) / 5 =
    // 0.5737 of the way along its range, and the first int of 0 to 100 is 57.
    rng.Seed(2026);
    std::vector<float> floats;
    for (int i = 0; i < 4; ++i) floats.push_back(rng.Range(-2.0f, 3.0f));
    EXPECT_EQ(floats, (std::vector<float>{0.86865741f, -0.581602871f, 2.06254721f, 2.4683733f}));
}

TEST(RandomStream, NoStateWordIsStuck) {
    // A broken state update (e.g. a lost xor) shows up as bits that never change.
    RandomStream rng(3);
    uint64_t everSet = 0, everClear = 0;
    for (int i = 0; i < 1000; ++i) {
        const uint64_t v = rng.NextU64();
        // A bit stuck at 0 leaves a gap in everSet, and one stuck at 1 leaves a gap in everClear.
        everSet |= v;
        everClear |= ~v;
    }
    EXPECT_EQ(everSet, UINT64_MAX);
    EXPECT_EQ(everClear, UINT64_MAX);
}

struct FloatRange {
    float min, max;
};

// Includes reversed ends, equal ends, a width too large for a float (-FLT_MAX to FLT_MAX) and a
// range only about a dozen floats wide, where many steps share one value.
constexpr FloatRange kFloatRanges[] = {
    {0.0f, 1.0f},    {-5.0f, 5.0f},       {2.0f, -3.0f},  {-1.0f, -0.5f},
    {1e-30f, 1e30f}, {-FLT_MAX, FLT_MAX}, {7.25f, 7.25f}, {0.1f, 0.1000001f},
};

TEST(RandomFloatMapping, EndsAreExactAndStepsAreMonotonicAndInRange) {
    for (const auto& r : kFloatRanges) {
        SCOPED_TRACE(testing::Message() << r.min << " .. " << r.max);
        const float lo = r.min < r.max ? r.min : r.max;
        const float hi = r.min < r.max ? r.max : r.min;
        // Step 0 is the lower end even when min is the larger: 2 to -3 starts at -3. Steps past
        // the last one stay at the upper end.
        EXPECT_EQ(MapFloatStep(r.min, r.max, 0), lo);
        EXPECT_EQ(MapFloatStep(r.min, r.max, kFloatSteps), hi);
        EXPECT_EQ(MapFloatStep(r.min, r.max, kFloatSteps + 1), hi);
        float previous = lo;
        // The stride keeps this to 4094 samples. The last is 4099 * 4093 = 2^24 - 9, so the step
        // just below the top is checked separately after the loop.
        for (uint32_t k = 0; k <= kFloatSteps; k += 4099) {
            const float v = MapFloatStep(r.min, r.max, k);
            ASSERT_GE(v, previous) << "k=" << k;
            ASSERT_LE(v, hi) << "k=" << k;
            previous = v;
        }
        EXPECT_LE(MapFloatStep(r.min, r.max, kFloatSteps - 1), hi);
    }
}

TEST(RandomFloatMapping, UnitRangeIsExactlyKOverSteps) {
    for (uint32_t k = 0; k <= kFloatSteps; ++k) {
        // Exact comparison is fair here: a float holds each integer up to 2^24, and dividing by a
        // power of two loses nothing.
        const float expected = float(k) / float(kFloatSteps);
        if (MapFloatStep(0.0f, 1.0f, k) != expected) FAIL() << "k=" << k;
    }
}

TEST(RandomFloatRange, DrawsStayInsideTheRange) {
    RandomStream rng(99);
    for (const auto& r : kFloatRanges) {
        SCOPED_TRACE(testing::Message() << r.min << " .. " << r.max);
        const float lo = r.min < r.max ? r.min : r.max;
        const float hi = r.min < r.max ? r.max : r.min;
        for (int i = 0; i < 20000; ++i) {
            const float v = rng.Range(r.min, r.max);
            ASSERT_GE(v, lo);
            ASSERT_LE(v, hi);
        }
    }
}

TEST(RandomFloatRange, DrawsReachBothEnds) {
    // On [0, 2^24] every step maps to its own integer, so a draw shows the step taken directly.
    constexpr float kTop = float(kFloatSteps);
    RandomStream rng(8);
    int atMin = 0, atMax = 0;
    // 2^26 draws over about 2^24 steps give each end roughly four hits if the steps are equally
    // likely. Fewer draws could easily miss an end.
    for (int i = 0; i < (1 << 26); ++i) {
        const float v = rng.Range(0.0f, kTop);
        atMin += v == 0.0f;
        atMax += v == kTop;
    }
    EXPECT_GE(atMin, 1);
    EXPECT_GE(atMax, 1);
}

TEST(RandomFloatRange, ValueIsUniformOnUnitInterval) {
    RandomStream rng(5);
    constexpr int kDraws = 200000;
    int buckets[10] = {};
    double sum = 0;
    for (int i = 0; i < kDraws; ++i) {
        const float v = rng.Value();
        ASSERT_GE(v, 0.0f);
        ASSERT_LE(v, 1.0f);
        sum += v;
        // Value can return exactly 1, which would index bucket 10, so it is counted in the last
        // one.
        ++buckets[v >= 1.0f ? 9 : int(v * 10)];
    }
    EXPECT_NEAR(sum / kDraws, 0.5, 0.005);
    for (int count : buckets) EXPECT_NEAR(count, kDraws / 10, kDraws / 100);
}

TEST(RandomIntRange, SmallRangesHitEveryValueAndNeverTheUpperEnd) {
    struct Case {
        int min, max;
    };
    const Case cases[] = {
        {0, 1}, {0, 2}, {-3, 4}, {10, 17}, {INT_MIN, INT_MIN + 3}, {INT_MAX - 3, INT_MAX}};
    RandomStream rng(17);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.min << " .. " << c.max);
        const int64_t span = int64_t(c.max) - c.min;
        std::map<int, int> seen;
        for (int i = 0; i < 7000; ++i) {
            const int v = rng.Range(c.min, c.max);
            ASSERT_GE(v, c.min);
            ASSERT_LT(v, c.max);
            ++seen[v];
        }
        // All draws were within bounds, so span distinct values means that none was missed.
        EXPECT_EQ(int64_t(seen.size()), span);
        for (const auto& [value, count] : seen) {
            // About 20% either way, in integer arithmetic: a span of 7 allows 1000 plus or minus
            // 201, a span of 3 allows 2333 plus or minus 467.
            EXPECT_NEAR(count, 7000 / span, 7000 / span / 5 + 1) << value;
        }
    }
}

TEST(RandomIntRange, FullIntRangeStaysInBoundsAndReachesBothSigns) {
    RandomStream rng(23);
    bool negative = false, positive = false;
    for (int i = 0; i < 1000; ++i) {
        // The span, 2^32 - 1, does not fit in an int, so max - min computed as int would overflow.
        const int v = rng.Range(INT_MIN, INT_MAX);
        ASSERT_LT(v, INT_MAX);
        negative |= v < 0;
        positive |= v > 0;
    }
    EXPECT_TRUE(negative);
    EXPECT_TRUE(positive);
}

TEST(RandomIntRange, LargeRangeHasNoReductionBias) {
    // A span of 3 * 2^30 does not divide 2^32. Reducing 32 random bits modulo the span would put
    // half the draws in the first third; scaling them without rejection would give every value
    // divisible by 3 two inputs and the others one, so half the draws would be multiples of 3.
    const int min = INT_MIN;
    // Worked out in 64 bits because 3 * 2^30 is above INT_MAX; the result, 2^30, fits again.
    const int max = int(int64_t(INT_MIN) + 3 * (int64_t(1) << 30));
    const int firstThirdEnd = INT_MIN + (1 << 30);
    RandomStream rng(31);
    constexpr int kDraws = 60000;
    int inFirstThird = 0, multiplesOfThree = 0;
    for (int i = 0; i < kDraws; ++i) {
        const int v = rng.Range(min, max);
        ASSERT_LT(v, max);
        inFirstThird += v < firstThirdEnd;
        // The offset from min is what counts, and it can reach 3 * 2^30 - 1, hence the widening.
        multiplesOfThree += (int64_t(v) - min) % 3 == 0;
    }
    EXPECT_NEAR(double(inFirstThird) / kDraws, 1.0 / 3.0, 0.01);
    EXPECT_NEAR(double(multiplesOfThree) / kDraws, 1.0 / 3.0, 0.01);
}

TEST(RandomIntRange, EmptyOrReversedRangeReturnsMin) {
    struct Case {
        int min, max;
    };
    const Case cases[] = {
        {5, 5}, {5, -2}, {0, 0}, {INT_MAX, INT_MIN}, {INT_MIN, INT_MIN}, {INT_MAX, INT_MAX}};
    RandomStream rng(1);
    for (const auto& c : cases) {
        // Unlike the float mapping, reversed ends are not swapped: 5 to -2 gives 5.
        EXPECT_EQ(rng.Range(c.min, c.max), c.min) << c.min << " .. " << c.max;
    }
}

TEST(RandomStreams, SeedMakesBothStreamsReproducibleAndDistinct) {
    for (uint64_t seed :
         {uint64_t(0), uint64_t(1), uint64_t(777), UINT64_MAX, uint64_t(0x6A09E667F3BCC909ULL)}) {
        SCOPED_TRACE(seed);
        RandomStreams streams;
        streams.Seed(seed);
        const auto gameplay = Draw(streams.gameplay, 64);
        const auto cosmetic = Draw(streams.cosmetic, 64);
        EXPECT_NE(gameplay, cosmetic);
        // The sequences could differ only in a later word, so the first is compared on its own.
        EXPECT_NE(gameplay[0], cosmetic[0]);

        RandomStream plain(seed);
        // Gameplay is the plain stream of the same seed, so it follows the sequences pinned above.
        EXPECT_EQ(gameplay, Draw(plain, 64));

        streams.Seed(seed);
        // Drawn in the opposite order from before, so neither stream may depend on which is used
        // first.
        EXPECT_EQ(Draw(streams.cosmetic, 64), cosmetic);
        EXPECT_EQ(Draw(streams.gameplay, 64), gameplay);
    }
}

TEST(RandomStreams, CosmeticDrawsDoNotDisturbGameplay) {
    RandomStreams streams;
    streams.Seed(2024);
    std::vector<int> quiet;
    for (int i = 0; i < 100; ++i) quiet.push_back(streams.gameplay.Range(0, 1000));

    streams.Seed(2024);
    std::vector<int> noisy;
    for (int i = 0; i < 100; ++i) {
        // Between 0 and 4 cosmetic draws come before each gameplay draw; with shared state the
        // lists would part from the second value on.
        for (int j = 0; j < i % 5; ++j) streams.cosmetic.Value();
        noisy.push_back(streams.gameplay.Range(0, 1000));
    }
    EXPECT_EQ(quiet, noisy);
}

}  // namespace
}  // namespace kelp
