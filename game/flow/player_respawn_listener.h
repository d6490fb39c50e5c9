#pragma once

namespace kelp {

class CheckPoint;
class IHero;

/// Level objects that put themselves back as they were at level start when the player
/// respawns at the checkpoint they are registered with.
class IPlayerRespawnListener {
  public:
    virtual ~IPlayerRespawnListener() = default;
    virtual void OnPlayerRespawnInThisCheckPoint(CheckPoint& checkpoint, IHero& player) = 0;
};

}  // namespace kelp
