#pragma once
// What the account forms need of a text entry: its text, whether it takes input, and masked
// entry for passwords. Kept here so that the forms read the same whatever widget stands behind
// the field.
#include <string>

#include "engine/core/object.h"
#include "engine/ui/widgets.h"

namespace kelp {

using FormField = UIText;

/// The field's text; empty for a missing field.
std::string FieldText(const Ref<FormField>& field);
void SetFieldText(const Ref<FormField>& field, const std::string& text);
/// Whether the field takes input (its object stays visible either way).
void SetFieldInteractable(const Ref<FormField>& field, bool on);
bool FieldInteractable(const Ref<FormField>& field);
void SetFieldMasked(const Ref<FormField>& field);

}  // namespace kelp
