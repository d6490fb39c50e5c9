#pragma once
// The account object: sign-in state and the online progress record. It lives on the object
// tagged "Firebase", which survives scene loads; a copy brought by a later scene removes
// itself. Sign-in, registration, Google sign-in and the password reset run as routines that
// wait for the account service; after every sign-in the record replaces the local progress.
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/type_registry.h"
#include "engine/ui/button.h"
#include "game/accounts/form_field.h"
#include "game/accounts/record_save_queue.h"
#include "game/flow/actors.h"
#include "platform/account_service.h"
#include "platform/google_sign_in.h"
#include "platform/progress_record.h"

namespace kelp {

class AuthManager : public Component, public IProgressSaver, public IRewardCooldownHost {
  public:
    /// The AuthManager of the game running in `engine`, or null.
    static AuthManager* Instance(Engine& engine);

    Ref<UIText> t;
    GoogleSignInConfiguration configuration;
    DependencyStatus dependencyStatus = DependencyStatus::UnavailableOther;
    std::shared_ptr<AccountService> auth;
    std::optional<AccountUser> User;
    std::shared_ptr<ProgressRecord> DBreference;

    Ref<FormField> emailLoginField;
    Ref<FormField> passwordLoginField;
    Ref<UIText> warningLoginText;
    Ref<UIText> confirmLoginText;
    Ref<FormField> usernameRegisterField;
    Ref<FormField> emailRegisterField;
    Ref<FormField> passwordRegisterField;
    Ref<FormField> passwordRegisterVerifyField;
    Ref<UIText> warningRegisterText;
    Ref<FormField> forgetPassEmail;
    float resendTimer = 0;
    Ref<UIText> resendTimerText;
    bool resendTimerOnCooldown = false;
    Ref<UIButton> submitBtn;
    Ref<GameObject> ConfirmationUI;
    Ref<UIText> usernameField;

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    // Bound to the account panels' controls.
    void LoginButton();
    void RegisterButton();
    void GoogleSignInClick();
    void forgetPass();
    void CloseConfirmationScreen();
    void SignOutButton();
    void ClearLoginFeilds();
    void ClearRegisterFeilds();
    void ScoreboardButton() {}
    void SignInWithGoogle() {}
    /// Developer tool: 9999 coins and 9999 KELP Bucks, then the record save.
    void TestMode();

    Routine Login(std::string _email, std::string _password);
    Routine Register(std::string _email, std::string _password, std::string _username);
    void forgetPasswordSubmit(std::string forgetPasswordEmail);

    /// Writes the fourteen record items, read from the local store at the call, to the
    /// signed-in user's progress record, after any save still on its way.
    void SaveDataButton() override;
    /// The claim button of the menu, told when a loaded record brings a claim time.
    IRewardCooldown* rewardedAdsScript = nullptr;
    void SetRewardedAdsScript(IRewardCooldown* script) override { rewardedAdsScript = script; }
    IRewardCooldown* RewardedAdsScript() const override { return rewardedAdsScript; }

    /// The record items as the local store holds them now.
    std::vector<RecordItem> RecordFromStore();
    /// "Character"1..n, "Weapon"1..n, "Skill"1..n: '1' for a flag of exactly 1, else '0'.
    std::string GetUnlockedItems();
    /// Replaces the local progress by the signed-in user's record (or the new player's
    /// defaults when there is none), then shows the user-data screen.
    Routine LoadUserData();
    /// The new player's values, written to the local store in one transaction.
    void ResetGameData();

    Routine UpdateCoins(int _coins);
    Routine UpdateKELPBucks(int _kelpBucks);
    Routine UpdateSkillshots(int _skillShots);
    Routine UpdateLives(int _lives);
    Routine UpdatePoints(int _points);
    Routine UpdateWorldUnlocked_1(int _worldUnlocked1);
    Routine UpdateWorldUnlocked_2(int _worldUnlocked2);
    Routine UpdateWorldUnlocked_3(int _worldUnlocked3);
    Routine UpdateChosenCharID(int _chosenCharID);
    Routine UpdateChosenWeaponID(int _chosenWeaponID);
    Routine UpdateChosenSkillID(int _chosenSkillID);
    Routine UpdateUnlockedItems(std::string _unlockedItems);
    Routine UpdateRewardAdsClaim(std::string _rewardAdsClaimed);
    Routine UpdateDateAccCreated(std::string _dateAccCreated);
    Routine UpdateUsernameDatabase(std::string _username);
    Routine UpdateUsernameAuth(std::string _username);

    /// Nothing of the record on its way or waiting, and no load running.
    bool RecordIdle() const { return saves_.Idle() && loads_ == 0; }
    /// For the headless report: the service, its status, who is signed in, what is owed.
    nlohmann::json Report();

    static void Register(Registry& r);

  private:
    Routine CheckDependencies();
    Routine GoogleSignInFlow(AsyncResult<GoogleUser> signIn);
    Routine ResetRequest(AsyncOperation request);
    Routine UpdateItem(RecordItem item);
    /// Step 7 of the load: the signed-in view.
    void FinishLoad();
    /// The local progress is about to be replaced: a pending mark of another user goes.
    void DropOthersPending();
    bool duplicate_ = false;
    int loads_ = 0;
    RecordSaveQueue saves_;
};

}  // namespace kelp
