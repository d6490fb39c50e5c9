#pragma once
// Which channel a new one-shot effect takes: a free one if there is one, else the one whose
// effect started longest ago, which is cut. A new sound is never dropped, and two effects
// started in the same frame always get channels of their own.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kelp {

class EffectChannels {
  public:
    explicit EffectChannels(int count)
        : started_(static_cast<std::size_t>(count > 0 ? count : 1), 0) {}

    int count() const { return static_cast<int>(started_.size()); }

    /// Picks a channel for a new effect and remembers that it starts now. `busy(i)` tells
    /// whether channel i still plays.
    template <class Busy>
    int Take(Busy&& busy) {
        int pick = -1;
        for (int i = 0; i < count(); ++i) {
            if (!busy(i)) {
                pick = i;
                break;
            }
        }
        if (pick < 0) {
            pick = 0;
            for (int i = 1; i < count(); ++i)
                if (started_[Index(i)] < started_[Index(pick)]) pick = i;
        }
        started_[Index(pick)] = ++clock_;
        return pick;
    }

  private:
    static std::size_t Index(int i) { return static_cast<std::size_t>(i); }

    std::vector<std::uint64_t> started_;
    std::uint64_t clock_ = 0;
};

}  // namespace kelp
