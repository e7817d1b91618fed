#include "engine/document/field_annotation.h"

#include "engine/foundation/base/exceptions.h"

namespace mvk::pdf {
namespace {

template <class Kind>
std::optional<field_annotation::kind> Try(const morvane::pdf::store::Dictionary& widget) {
  try {
    return field_annotation::kind(std::in_place_type<Kind>, widget);
  } catch (const corrupt_data&) {
    return std::nullopt;
  }
}

field_annotation::kind Classify(const morvane::pdf::store::Dictionary& widget) {
  if (auto k = Try<push_button_field>(widget)) return std::move(*k);
  if (auto k = Try<radio_button_field>(widget)) return std::move(*k);
  if (auto k = Try<check_box_field>(widget)) return std::move(*k);
  if (auto k = Try<combo_box_field>(widget)) return std::move(*k);
  if (auto k = Try<list_box_field>(widget)) return std::move(*k);
  return field_annotation::kind(std::in_place_type<text_field>, widget);
}

}  // namespace

field_annotation::field_annotation(const morvane::pdf::store::Dictionary& widget)
    : value_(Classify(widget)) {}

const std::type_info& field_annotation::field_type() const {
  return std::visit([](const auto& kind) -> const std::type_info& { return typeid(kind); }, value_);
}

const morvane::pdf::store::Dictionary& field_annotation::dictionary() const {
  return std::visit(
      [](const auto& kind) -> const morvane::pdf::store::Dictionary& { return kind.dictionary(); },
      value_);
}

}  // namespace mvk::pdf
