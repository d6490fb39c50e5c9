/*
 * Passes ad requests on as named messages to two scene objects, which Start finds by name. Awake
 * signs the manager in with the engine under its own type and as IAdBanner, and OnDestroy signs
 * out of both. ServiceCalling reaches it through Instance and does nothing when there is none.
 */
#include "game/ads/service_manager.h"

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"

namespace kelp {

void ServiceManager::Register(Registry& r) {
    r.Register<ServiceManager>("ServiceManager")
        .op("ShowAds", &ServiceManager::ShowAds)
        .op("HideAds", &ServiceManager::HideAds)
        .op("ShowRewardAds", &ServiceManager::ShowRewardAds);
}

ServiceManager* ServiceManager::Instance(Engine& engine) {
    return engine.Instance<ServiceManager>();
}

void ServiceManager::Awake() {
    engine().SignIn(this);
    engine().SignIn<IAdBanner>(this);
}

void ServiceManager::Start() {
    // Looked up only once, so a request made before Start, or a target created later, ends in the
    // log message in Send.
    adsController = engine().Find(kAdsControllerName);
    rewardedVideo = engine().Find(kRewardedVideoName);
}

void ServiceManager::OnDestroy() {
    // Both sign-ins have to be undone, or the engine would keep a pointer to a destroyed
    // component.
    engine().SignOut(this);
    engine().SignOut<IAdBanner>(this);
}

void ServiceManager::Send(const Ref<GameObject>& target, const char* name, const char* op) {
    if (GameObject* o = target.get()) {
        o->SendMessage(op);
        return;
    }
    log::Info(
        "There is no {} object in the scene, please read the Tutorial file for more "
        "information",
        name);
}

void ServiceManager::ShowAds() {
    Send(adsController, kAdsControllerName, "ShowAds");
}

void ServiceManager::HideAds() {
    Send(adsController, kAdsControllerName, "HideAds");
}

void ServiceManager::ShowRewardAds() {
    // The message the target receives has a different name from the op here.
    Send(rewardedVideo, kRewardedVideoName, "ShowRewardVideo");
}

void ServiceCalling::WatchVideoAds() {
    if (ServiceManager* s = ServiceManager::Instance(engine())) s->ShowRewardAds();
}

}  // namespace kelp
