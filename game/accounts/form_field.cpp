#include "game/accounts/form_field.h"

namespace kelp {

std::string FieldText(const Ref<FormField>& field) {
    return field ? field->text : std::string();
}

void SetFieldText(const Ref<FormField>& field, const std::string& text) {
    if (field) field->text = text;
}

void SetFieldInteractable(const Ref<FormField>& field, bool on) {
    if (field) field->SetEnabled(on);
}

bool FieldInteractable(const Ref<FormField>& field) {
    return field && field->enabled();
}

void SetFieldMasked(const Ref<FormField>& field) {
    (void)field;
}

}  // namespace kelp
