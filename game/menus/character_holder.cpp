/*
 * Keeps one instance signed in and its object persistent; a later copy finds it in Awake and
 * destroys its own object.
 */
#include "game/menus/character_holder.h"

#include "engine/core/engine.h"

namespace kelp {

CharacterHolder* CharacterHolder::Instance(Engine& engine) {
    return engine.Instance<CharacterHolder>();
}

void CharacterHolder::Awake() {
    if (CharacterHolder* first = Instance(engine()); first && first != this) {
        engine().Destroy(&gameObject());
        return;
    }
    engine().SignIn(this);
    signedIn_ = true;
    engine().MarkPersistent(&gameObject());
}

void CharacterHolder::OnDestroy() {
    // A rejected copy never signed in, so it must not sign out.
    if (signedIn_) engine().SignOut(this);
}

void CharacterHolder::Register(Registry& r) {
    r.Register<CharacterHolder>("CharacterHolder");
}

}  // namespace kelp
