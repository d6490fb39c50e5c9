/*
 * Takes one claim button through load, show, reward and cooldown. The cooldown's start is kept in
 * the local store as text; CalculateElapsedTime turns it into cooldownTimer, and Update counts
 * that down, sets the label and the lock, and recalculates when the stored text changes. A click
 * shows the ad or the popup, depending on rewInCooldown. OnShowComplete gives the reward and
 * stores the new start. The account object and the ad service both hold pointers to this
 * component, so OnDestroy withdraws it from each.
 */
#include "game/ads/rewarded_ads_button.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/store/key_value_store.h"
#include "engine/ui/button.h"
#include "engine/ui/widgets.h"
#include "game/ads/ad_presenter.h"
#include "game/flow/game_context.h"
#include "game/flow/global_value.h"

namespace kelp {

namespace {

int SaturatingAdd(int a, int b) {
    // Added in 64 bits, where two ints cannot overflow, then held to the int range: the largest
    // int plus 5 stays the largest int instead of wrapping to a negative balance.
    const long long sum = static_cast<long long>(a) + b;
    if (sum > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (sum < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(sum);
}

std::string TwoDigits(long long n) {
    char buf[24];
    // Two is the least width, not the most: 5 gives "05" and 120 gives "120". The buffer has room
    // for any long long with its sign.
    std::snprintf(buf, sizeof buf, "%02lld", n);
    return buf;
}

}  // namespace

void RewardedAdsButton::Register(Registry& r) {
    r.Register<RewardedAdsButton>("RewardedAdsButton")
        .field("_showAdButton", &RewardedAdsButton::_showAdButton)
        .field("maxCoins", &RewardedAdsButton::maxCoins)
        .field("maxAmmo", &RewardedAdsButton::maxAmmo)
        .field("rewardsDesc", &RewardedAdsButton::rewardsDesc)
        .field("rewardsPopup", &RewardedAdsButton::rewardsPopup)
        .field("rewInCooldown", &RewardedAdsButton::rewInCooldown)
        .field("cooldownTimer", &RewardedAdsButton::cooldownTimer)
        .field("maxCooldownTimer", &RewardedAdsButton::maxCooldownTimer)
        .op("LoadAd", &RewardedAdsButton::LoadAd)
        .op("rewardAdsButton", &RewardedAdsButton::rewardAdsButton)
        .op("ShowAd", &RewardedAdsButton::ShowAd)
        .op("ShowAdOnCoolDown", &RewardedAdsButton::ShowAdOnCoolDown)
        .op("CloseRewardsPopup", &RewardedAdsButton::CloseRewardsPopup)
        .op("CalculateElapsedTime", &RewardedAdsButton::CalculateElapsedTime);
}

void RewardedAdsButton::Awake() {
    if (GameObject* account = engine().FindWithTag("Firebase")) {
        authManager = account;
        // The host keeps a pointer to this component until OnDestroy clears it.
        if (auto* host = account->GetComponent<IRewardCooldownHost>())
            host->SetRewardedAdsScript(this);
    } else {
        log::Error("Scene data error: no object tagged \"Firebase\" for the claim button");
    }
    _adUnitId = GlobalValue::Of(engine()).RewAndroidUnitAd;
    if (UIButton* b = _showAdButton.get()) b->AddListener([this] { rewardAdsButton(); });
    // Remembers the text present at the start, so that Update reacts only to later changes; Start
    // does the first calculation itself.
    rewardAdsTimerStart = LocalStore(engine()).GetString(GlobalValue::StartRewardAdsTimer, "");
}

void RewardedAdsButton::Start() {
    if (GameObject* popup = rewardsPopup.get()) popup->SetActive(false);
    CalculateElapsedTime();
    // Locks the button before the first Update, so a click cannot slip in during a cooldown
    // carried over from an earlier run.
    if (rewInCooldown) SetInteractable(false);
    // The service may be ready already (started in an earlier scene): then nobody else will
    // tell this button to load.
    if (Ads(engine()).IsInitialized()) LoadAd();
}

void RewardedAdsButton::OnDestroy() {
    if (UIButton* b = _showAdButton.get()) b->RemoveAllListeners();
    // The host is cleared only while it still points here; another button may have registered
    // since and must keep its link.
    if (GameObject* account = authManager.get())
        if (auto* host = account->GetComponent<IRewardCooldownHost>();
            host && host->RewardedAdsScript() == this)
            host->SetRewardedAdsScript(nullptr);
    if (auto* ads = Services(engine()).ads.get()) ads->Forget(static_cast<AdLoadListener*>(this));
    if (auto* ads = Services(engine()).ads.get()) ads->Forget(static_cast<AdShowListener*>(this));
}

void RewardedAdsButton::Update() {
    KeyValueStore& store = LocalStore(engine());
    if (store.HasKey(GlobalValue::StartRewardAdsTimer)) {
        std::string stored = store.GetString(GlobalValue::StartRewardAdsTimer, "");
        // A start time written from elsewhere takes effect here without a restart. A claim made by
        // this button also passes through once, and comes to about the same remaining time.
        if (stored != rewardAdsTimerStart) {
            CalculateElapsedTime();
            rewardAdsTimerStart = stored;
        }
    }
    // The flag follows the timer on every frame, taken before this frame's time is subtracted.
    rewInCooldown = cooldownTimer > 0;
    if (cooldownTimer <= 0) {
        SetInteractable(true);
        cooldownTimer = 0;
        SetLabel("Claim Now!");
    } else {
        // Real time: a paused game or an ad on screen does not stop the clock of the claim.
        cooldownTimer -= engine().time().unscaledDeltaTime;
        // In the frame where the timer runs out, ShowTimer already returns the open label, but the
        // button is unlocked only in the next Update.
        SetLabel(ShowTimer(cooldownTimer));
        SetInteractable(false);
    }
}

void RewardedAdsButton::CalculateElapsedTime() {
    KeyValueStore& store = LocalStore(engine());
    if (store.HasKey(GlobalValue::StartRewardAdsTimer)) {
        const std::string stored = store.GetString(GlobalValue::StartRewardAdsTimer, "");
        if (auto claimed = ParseIso8601(stored)) {
            const LocalDateTime now = GameClock(engine()).Now();
            // Between instants (each text carries its offset); a claim "in the future" (the
            // clock was set back) counts as just now, so no lock is longer than a cooldown.
            long long elapsed = (now.UtcTicks() - claimed->UtcTicks()) / kTicksPerSecond;
            if (elapsed < 0) elapsed = 0;
            log::Info("Elapsed seconds: {}", elapsed);
            // With a cooldown of 300, a claim 120 seconds ago leaves 180, and one 300 or more
            // seconds ago falls through to the open state below. Fractions of a second were
            // dropped by the division above.
            if (static_cast<double>(elapsed) < maxCooldownTimer) {
                rewInCooldown = true;
                cooldownTimer = maxCooldownTimer - static_cast<float>(elapsed);
                return;
            }
        } else if (stored != warnedAbout_) {
            // Remembered so that further calls do not repeat the warning for the same text. The
            // log takes at most 64 characters of it.
            warnedAbout_ = stored;
            log::Warn("The last claim time \"{}\" is not a date and time; the claim is open",
                      stored.substr(0, 64));
        }
    }
    // Reached when there is no stored start, when it cannot be read, or when the cooldown has
    // passed.
    rewInCooldown = false;
    cooldownTimer = 0;
}

std::string RewardedAdsButton::ShowTimer(float currentTimer) {
    if (currentTimer > 0) {
        // 125.5 seconds gives 2 minutes and 5 seconds, shown as "02m:05s". Minutes are not carried
        // into hours, so 6000 seconds reads "100m:00s".
        const long long minutes = static_cast<long long>(std::floor(currentTimer / 60));
        const long long seconds = static_cast<long long>(std::floor(std::fmod(currentTimer, 60)));
        return TwoDigits(minutes) + "m:" + TwoDigits(seconds) + "s";
    }
    log::Info("Rewarded Ads is ready!");
    // Opens the claim at once, without waiting for Update to derive the flag again.
    rewInCooldown = false;
    return "Claim Now!";
}

void RewardedAdsButton::LoadAd() {
    log::Info("Loading Ad: {}", _adUnitId);
    Ads(engine()).Load(_adUnitId, this);
}

void RewardedAdsButton::rewardAdsButton() {
    // The popup takes the place of the ad during a cooldown, so no video is watched for nothing.
    if (rewInCooldown)
        ShowAdOnCoolDown();
    else
        ShowAd();
}

void RewardedAdsButton::ShowAd() {
    Ads(engine()).Show(_adUnitId, this);
}

void RewardedAdsButton::ShowAdOnCoolDown() {
    if (GameObject* popup = rewardsPopup.get()) popup->SetActive(true);
}

void RewardedAdsButton::CloseRewardsPopup() {
    if (GameObject* popup = rewardsPopup.get()) popup->SetActive(false);
}

void RewardedAdsButton::SaveTime(const LocalDateTime& time) {
    const std::string text = FormatIso8601(time);
    KeyValueStore& store = LocalStore(engine());
    store.SetString(GlobalValue::StartRewardAdsTimer, text);
    // Flushed at once, because losing the start time would open the claim again after a restart.
    store.Flush();
    log::Info("Time saved: {}", text);
}

void RewardedAdsButton::OnAdLoaded(const std::string& unit) {
    log::Info("Ad Loaded: {}", unit);
    // An ad that finishes loading during a cooldown must not unlock the button.
    if (unit == _adUnitId && !rewInCooldown) SetInteractable(true);
}

void RewardedAdsButton::OnAdFailedToLoad(const std::string& unit, AdError error,
                                         const std::string& message) {
    log::Info("Error loading Ad Unit {}: {} - {}", unit, AdErrorName(error), message);
}

void RewardedAdsButton::OnShowFailure(const std::string& unit, AdError error,
                                      const std::string& message) {
    log::Info("Error showing Ad Unit {}: {} - {}", unit, AdErrorName(error), message);
    // Before initialization a load is pointless; Start or the ads initializer asks for it once the
    // service is up.
    if (error != AdError::NotInitialized) LoadAd();  // have the next one ready
}

void RewardedAdsButton::OnShowComplete(const std::string& unit, AdCompletion completion) {
    if (unit != _adUnitId) return;
    LoadAd();  // whatever the outcome, the next claim needs an ad of its own
    // An ad that was not watched to completion earns nothing and starts no cooldown.
    if (completion != AdCompletion::Completed) return;
    log::Info("Rewarded ad completed");
    // The popup opens before the cooldown check, so a second completion within one cooldown still
    // shows it but changes no balance.
    ShowAdOnCoolDown();
    if (rewInCooldown) return;  // one reward a cooldown
    RandomStream& random = GameplayRandom(engine());
    // The coin draw starts at 5 and the skill shot draw at 0, so a claim may bring no shots; the
    // text then leaves that line out.
    const int coins = random.Range(5, maxCoins);
    const int ammo = random.Range(0, maxAmmo);
    GlobalValue& values = GlobalValue::Of(engine());
    values.SetSavedCoins(SaturatingAdd(values.SavedCoins(), coins));
    values.SetSavedSkillShots(SaturatingAdd(values.SavedSkillShots(), ammo));
    if (UIText* desc = rewardsDesc.get()) {
        desc->text = "+" + std::to_string(coins) + " Coins!";
        if (ammo > 0) desc->text += "\n+" + std::to_string(ammo) + " Skill shots!";
    }
    SaveTime(GameClock(engine()).Now());
    // Locks the claim right here, so that a click or another completion before the next Update
    // cannot earn a second reward.
    rewInCooldown = true;
    cooldownTimer = maxCooldownTimer;
    SetInteractable(false);
    // Comes last, so that the save is asked for only after the balances and the claim time are in
    // place.
    if (GameObject* account = authManager.get())
        if (auto* saver = account->GetComponent<IProgressSaver>()) saver->SaveDataButton();
}

std::string RewardedAdsButton::Label() const {
    if (GameObject* child = gameObject().FindChild("Text"))
        if (auto* t = child->GetComponent<UIText>()) return t->text;
    // Without a "Text" child, or without a text component on it, the label reads as empty.
    return {};
}

bool RewardedAdsButton::Interactable() const {
    UIButton* b = _showAdButton.get();
    // A missing button counts as not interactable.
    return b && b->interactable;
}

void RewardedAdsButton::SetInteractable(bool on) {
    if (UIButton* b = _showAdButton.get()) b->interactable = on;
}

void RewardedAdsButton::SetLabel(const std::string& text) {
    // The "Text" child of this object, as the scene lays the button out.
    if (GameObject* child = gameObject().FindChild("Text"))
        if (auto* t = child->GetComponent<UIText>()) t->text = text;
}

}  // namespace kelp
