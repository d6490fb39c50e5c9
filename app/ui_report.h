#pragma once
// What the run's report says of the screen and the store: the panels shown, the buttons and text
// fields on active objects (where a replay's pointer would click them), and every stored key.
#include <nlohmann/json.hpp>

namespace kelp {

class Engine;
class KeyValueStore;

/// {"panels": [{path, modal}], "buttons": [{path, label, rect, center, interactable,
/// clickable}], "fields": [{path, text, placeholder, contentType, rect, center, interactable,
/// focus}]}. Rectangles are [x, y, w, h] in the coordinates of a replay's pointer events (the
/// logical screen, origin top left); `clickable` says whether a press at the centre reaches the
/// button now (nothing on top, no modal panel over it). A password field's text is masked.
nlohmann::json UiReport(Engine& engine);

/// {"status": "ok" or "read-only", "keys": {key: value}}: a value that is neither an integer
/// nor a text is null.
nlohmann::json StoreReport(KeyValueStore& store);

}  // namespace kelp
