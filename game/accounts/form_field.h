#pragma once
// What the account forms need of a text entry: its text, whether it takes input, and masked
// entry for passwords. Kept here so that the forms read the same whatever widget stands behind
// the field.
#include <string>

#include "engine/core/object.h"
#include "engine/ui/input_field.h"
#include "engine/ui/widgets.h"

namespace kelp {

using FormField = UIInputField;

/// The field's text; empty for a missing field.
std::string FieldText(const Ref<FormField>& field);
/// Replaces the text (as the player could have typed it) without the field's events.
void SetFieldText(const Ref<FormField>& field, const std::string& text);
/// Whether the field takes input (its object stays visible either way).
void SetFieldInteractable(const Ref<FormField>& field, bool on);
bool FieldInteractable(const Ref<FormField>& field);
/// One '*' per character on screen; the value is never logged.
void SetFieldMasked(const Ref<FormField>& field);

}  // namespace kelp
