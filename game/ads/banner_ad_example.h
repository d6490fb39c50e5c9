#pragma once
// Three buttons: load a banner, show it, hide it (the banner stays loaded while hidden).
#include <string>

#include "engine/core/component.h"
#include "engine/core/type_registry.h"
#include "platform/ads/ad_service.h"

namespace kelp {

class UIButton;

class BannerAdExample : public Component {
  public:
    Ref<UIButton> _loadBannerButton;
    Ref<UIButton> _showBannerButton;
    Ref<UIButton> _hideBannerButton;
    int _bannerPosition = static_cast<int>(BannerPosition::BottomCenter);
    std::string _androidAdUnitId = "Banner_Android";
    std::string _iOSAdUnitId = "Banner_iOS";
    std::string _adUnitId;

    void Start() override;
    void OnDestroy() override;
    void LoadBanner();
    void ShowBannerAd();
    void HideBannerAd();

    static void Register(Registry& r);

  private:
    void OnBannerLoaded();
    void OnBannerError(const std::string& message);
};

}  // namespace kelp
