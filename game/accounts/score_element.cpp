/*
 * Fills one score row by writing a name and three numbers, as decimal text, into its linked
 * labels; a label that is not set is skipped and the rest are still written.
 */
#include "game/accounts/score_element.h"

namespace kelp {

void ScoreElement::NewScoreElement(std::string _username, int _kills, int _deaths, int _xp) {
    if (usernameText) usernameText->text = std::move(_username);
    if (killsText) killsText->text = std::to_string(_kills);
    if (deathsText) deathsText->text = std::to_string(_deaths);
    if (xpText) xpText->text = std::to_string(_xp);
}

void ScoreElement::Register(Registry& r) {
    r.Register<ScoreElement>("ScoreElement")
        .field("usernameText", &ScoreElement::usernameText)
        .field("killsText", &ScoreElement::killsText)
        .field("deathsText", &ScoreElement::deathsText)
        .field("xpText", &ScoreElement::xpText);
}

}  // namespace kelp
