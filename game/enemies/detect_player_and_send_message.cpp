/*
 * Passes a player's entry on to other objects by operation name, so the detector needs no
 * knowledge of their types.
 */
#include "game/enemies/detect_player_and_send_message.h"

#include "engine/core/game_object.h"
#include "engine/physics/collider.h"
#include "game/flow/sound_manager.h"
#include "game/movement/player.h"

namespace kelp {

void DetectPlayerAndSendMessage::OnTriggerEnter(Collider& other) {
    if (!other.gameObject().GetComponent<Player>()) return;
    // With no one to tell there is nothing to fire: no sound, and the detector stays.
    if (Targets.empty()) return;
    // Targets that no longer resolve are skipped. A list holding only such entries still counts as
    // fired: the sound plays and the detector goes off.
    for (const Ref<GameObject>& t : Targets)
        if (GameObject* o = t.get()) o->SendMessage(message);
    SoundManager::PlaySfx(engine(), detectSound, detectSoundVolume);
    // Comes last, after the targets and the sound have been served.
    gameObject().SetActive(false);
}

void DetectPlayerAndSendMessage::Register(Registry& r) {
    r.Register<DetectPlayerAndSendMessage>("DetectPlayerAndSendMessage")
        .field("detectSound", &DetectPlayerAndSendMessage::detectSound)
        .field("detectSoundVolume", &DetectPlayerAndSendMessage::detectSoundVolume)
        .field("Targets", &DetectPlayerAndSendMessage::Targets)
        .field("message", &DetectPlayerAndSendMessage::message);
}

}  // namespace kelp
