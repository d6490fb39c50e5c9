#pragma once
// A fireball that flies straight ahead (left when its x scale is positive) and switches itself
// off once no camera sees its sprite any more; a respawn brings it back to its start.
#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/type_registry.h"
#include "game/flow/player_respawn_listener.h"

namespace kelp {

class FireEvil : public Component, public IPlayerRespawnListener {
  public:
    float speed = 5;
    /// -1 (left) when the x scale is positive at start, else +1.
    float _direction = 0;
    Vec3 old_position{};

    void Start() override;
    /// Forgets having been seen, so that it leaves the screen before it goes again.
    void OnEnable() override { seen_ = false; }
    void Update() override;
    void OnPlayerRespawnInThisCheckPoint(CheckPoint& checkpoint, IHero& player) override;

    /// Whether any camera's view overlaps its sprite now.
    bool SeenByACamera() const;

    static void Register(Registry& r);

  private:
    // Switched off only on leaving the view: one placed off screen flies until it is seen.
    bool seen_ = false;
};

}  // namespace kelp
