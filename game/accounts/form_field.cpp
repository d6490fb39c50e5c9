/*
 * Wraps a text entry so that a form may leave a field unset: each function tests the reference
 * first, the readers answering empty or false and the setters doing nothing.
 */
#include "game/accounts/form_field.h"

namespace kelp {

std::string FieldText(const Ref<FormField>& field) {
    return field ? field->text : std::string();
}

void SetFieldText(const Ref<FormField>& field, const std::string& text) {
    if (field) field->SetText(text);
}

void SetFieldInteractable(const Ref<FormField>& field, bool on) {
    if (field) field->interactable = on;
}

bool FieldInteractable(const Ref<FormField>& field) {
    return field && field->interactable;
}

void SetFieldMasked(const Ref<FormField>& field) {
    if (field) field->contentType = UIInputField::ContentType::Password;
}

}  // namespace kelp
