#pragma once
// Two buttons that buy one life or one skill shot for coins. A stock at the largest count
// takes no more (the notice says so); prices below zero are scene-data errors.
#include "engine/audio/audio_clip.h"
#include "engine/core/component.h"
#include "engine/core/type_registry.h"

namespace kelp {

class UIText;

class MainMenuShopItems : public Component {
  public:
    int livePrice = 0;
    int bulletPrice = 0;
    AudioClipRef boughtSound;
    float boughtSoundVolume = 0.5f;
    Ref<UIText> livePriceTxt;
    Ref<UIText> bulletPriceTxt;
    Ref<UIText> livesTxt;
    Ref<UIText> bulletTxt;

    void Start() override;
    void Update() override;
    void BuyLive();
    void BuyBullet();

    static void Register(Registry& r);

  private:
    void Buy(const char* what, int price, const std::string& key, int stock);
};

}  // namespace kelp
