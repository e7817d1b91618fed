// mvk::pdf::field_annotation: a widget annotation classified into one of the
// six form-field kinds; what a structure-tree object reference to a widget
// points at.
#pragma once

#include <typeinfo>
#include <variant>

#include "engine/document/form_field.h"

namespace mvk::pdf {

class field_annotation {
 public:
  using kind = std::variant<push_button_field, radio_button_field, check_box_field, combo_box_field,
                            list_box_field, text_field>;

  // Tries push button, radio button, check box, combo box and list box in
  // that order, then text field; a widget of no kind is mvk::corrupt_data.
  explicit field_annotation(const morvane::pdf::store::Dictionary& widget);

  const kind& value() const { return value_; }
  // The type of the kind held.
  const std::type_info& field_type() const;
  const morvane::pdf::store::Dictionary& dictionary() const;

 private:
  kind value_;
};

}  // namespace mvk::pdf
