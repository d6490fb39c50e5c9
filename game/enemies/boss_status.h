#pragma once
// What a run's report says of the bosses of the level: name, health left and whether dead.
#include <string>
#include <vector>

namespace kelp {

class Engine;

struct BossStatus {
    std::string name;
    float health = 0;
    bool isDead = false;
};

/// Every boss of the level in `engine`, in object order.
std::vector<BossStatus> BossesOf(Engine& engine);

}  // namespace kelp
