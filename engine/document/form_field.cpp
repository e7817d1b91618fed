#include "engine/document/form_field.h"

#include "engine/foundation/base/cycle_guard.h"
#include "engine/foundation/base/exceptions.h"

namespace mvk::pdf {

using morvane::pdf::store::Dictionary;
using morvane::pdf::store::Object;
using morvane::pdf::store::ObjectKind;

namespace {

// The nearest value of the kind under key, from the field up its ancestors.
std::optional<Object> FindInheritable(const Dictionary& field, std::string_view key,
                                      ObjectKind kind, bool inherit) {
  std::int64_t guard = kFieldCycleGuardSteps;
  Dictionary current = field;
  for (;;) {
    Object value = current.Get(key);
    if (value.GetKind() == kind) return value;
    if (!inherit) return std::nullopt;
    std::optional<Dictionary> parent = get_parent_field(current);
    if (!parent) return std::nullopt;
    decrement_cycle_guard(guard);
    current = *parent;
  }
}

bool HasFieldType(const Dictionary& widget, std::string_view type) {
  const std::optional<std::string> field_type = get_field_type(widget);
  return field_type && *field_type == type && is_widget_annotation(widget);
}

bool HasFlag(const Dictionary& widget, std::int32_t flag) {
  const std::optional<std::int32_t> flags = get_field_flags(widget);
  return flags && (*flags & flag) != 0;
}

void Require(bool admitted) {
  if (!admitted) throw corrupt_data();
}

}  // namespace

bool is_widget_annotation(const Dictionary& annotation) {
  const std::optional<Object> type = annotation.GetOptionalName("Type");
  const bool is_annotation = !type || type->GetBytes() == "Annot";
  const bool is_widget = annotation.GetName("Subtype").GetBytes() == "Widget";
  return is_annotation && is_widget;
}

std::optional<Dictionary> get_parent_field(const Dictionary& field) {
  return field.GetOptionalDictionary("Parent");
}

std::optional<std::int32_t> get_inheritable_integer(const Dictionary& field, std::string_view key,
                                                    bool inherit) {
  const std::optional<Object> value = FindInheritable(field, key, ObjectKind::kInteger, inherit);
  if (!value) return std::nullopt;
  return value->GetInteger();
}

std::optional<std::string> get_inheritable_name(const Dictionary& field, std::string_view key,
                                                bool inherit) {
  const std::optional<Object> value = FindInheritable(field, key, ObjectKind::kName, inherit);
  if (!value) return std::nullopt;
  const std::string_view bytes = value->GetBytes();
  return std::string(bytes.substr(0, bytes.find('\0')));
}

std::optional<std::string> get_field_type(const Dictionary& field) {
  return get_inheritable_name(field, "FT", true);
}

std::optional<std::int32_t> get_field_flags(const Dictionary& field) {
  return get_inheritable_integer(field, "Ff", true);
}

bool is_button_field(const Dictionary& widget) { return HasFieldType(widget, "Btn"); }
bool is_choice_field(const Dictionary& widget) { return HasFieldType(widget, "Ch"); }
bool is_text_field(const Dictionary& widget) { return HasFieldType(widget, "Tx"); }

bool is_push_button_field(const Dictionary& widget) {
  return HasFlag(widget, kPushButtonFieldFlag) && is_button_field(widget);
}

bool is_radio_button_field(const Dictionary& widget) {
  return HasFlag(widget, kRadioFieldFlag) && is_button_field(widget);
}

bool is_check_box_field(const Dictionary& widget) {
  return is_button_field(widget) && !is_radio_button_field(widget) && !is_push_button_field(widget);
}

bool is_combo_box_field(const Dictionary& widget) {
  return HasFlag(widget, kComboFieldFlag) && is_choice_field(widget);
}

bool is_list_box_field(const Dictionary& widget) {
  return is_choice_field(widget) && !is_combo_box_field(widget);
}

push_button_field::push_button_field(Dictionary widget) : button_field(std::move(widget)) {
  Require(is_push_button_field(dictionary()));
}

radio_button_field::radio_button_field(Dictionary widget) : button_field(std::move(widget)) {
  Require(is_radio_button_field(dictionary()));
}

check_box_field::check_box_field(Dictionary widget) : button_field(std::move(widget)) {
  Require(is_check_box_field(dictionary()));
}

combo_box_field::combo_box_field(Dictionary widget) : choice_field(std::move(widget)) {
  Require(is_combo_box_field(dictionary()));
}

list_box_field::list_box_field(Dictionary widget) : choice_field(std::move(widget)) {
  Require(is_list_box_field(dictionary()));
}

text_field::text_field(Dictionary widget) : field(std::move(widget)) {
  Require(is_text_field(dictionary()));
}

}  // namespace mvk::pdf
