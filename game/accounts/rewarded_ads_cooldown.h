#pragma once
// What the account object asks of the rewarded-ad button after a load: work its cooldown out
// again from the stored claim time.
namespace kelp {

class IRewardedAdsCooldown {
  public:
    virtual ~IRewardedAdsCooldown() = default;
    virtual void CalculateElapsedTime() = 0;
};

}  // namespace kelp
