/*
 * Keeps one account screen switcher per engine and shows one of its four panels at a time. Awake
 * signs the first instance in, which is how Instance finds it later, and OnDestroy signs it out
 * again. Each screen method clears all four panels before it turns its own on.
 */
#include "game/accounts/ui_manager.h"

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"

namespace kelp {

UIManager* UIManager::Instance(Engine& engine) {
    return engine.Instance<UIManager>();
}

void UIManager::Awake() {
    if (UIManager* first = Instance(engine()); first && first != this) {
        log::Info("Instance already exists, destroying object!");
        // Marks the copy, so that its OnDestroy does not sign out of a place it never took.
        duplicate_ = true;
        SetEnabled(false);
        return;
    }
    engine().SignIn(this);
}

void UIManager::OnDestroy() {
    if (!duplicate_) engine().SignOut(this);
}

void UIManager::ClearScreen() {
    // The list holds pointers to the references, and a panel that is not set is passed over.
    for (Ref<GameObject>* panel : {&loginUI, &registerUI, &userDataUI, &forgotPassUI})
        if (GameObject* p = panel->get()) p->SetActive(false);
}

void UIManager::LoginScreen() {
    ClearScreen();
    if (loginUI) loginUI->SetActive(true);
}

void UIManager::RegisterScreen() {
    ClearScreen();
    if (registerUI) registerUI->SetActive(true);
}

void UIManager::UserDataScreen() {
    ClearScreen();
    if (userDataUI) userDataUI->SetActive(true);
}

void UIManager::ForgotPassScreen() {
    ClearScreen();
    if (forgotPassUI) forgotPassUI->SetActive(true);
}

void UIManager::Register(Registry& r) {
    r.Register<UIManager>("UIManager")
        .field("loginUI", &UIManager::loginUI)
        .field("registerUI", &UIManager::registerUI)
        .field("userDataUI", &UIManager::userDataUI)
        .field("forgotPassUI", &UIManager::forgotPassUI)
        .op("LoginScreen", &UIManager::LoginScreen)
        .op("RegisterScreen", &UIManager::RegisterScreen)
        .op("UserDataScreen", &UIManager::UserDataScreen)
        .op("ForgotPassScreen", &UIManager::ForgotPassScreen)
        .op("ClearScreen", &UIManager::ClearScreen);
}

}  // namespace kelp
