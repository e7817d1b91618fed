// Interactive form fields as the engine classifies a widget annotation: the
// widget test, the field attributes a widget inherits from its ancestor
// fields (FT, Ff) through Parent, and the six kinds of field (push button,
// radio button, check box, combo box, list box, text), each a small value
// holding the widget's dictionary and constructible only for a widget of
// its kind.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/store/dictionary.h"

namespace mvk::pdf {

// The Ff bits (numbered from 0 here; ISO 32000 counts from 1).
inline constexpr std::int32_t kRadioFieldFlag = 1 << 15;
inline constexpr std::int32_t kPushButtonFieldFlag = 1 << 16;
inline constexpr std::int32_t kComboFieldFlag = 1 << 17;

// True when Type is absent or "Annot" and Subtype is "Widget". A missing
// Subtype, or a Type or Subtype that is not a name, is mvk::corrupt_data.
bool is_widget_annotation(const morvane::pdf::store::Dictionary& annotation);

// The optional Parent dictionary (another kind is mvk::corrupt_data).
std::optional<morvane::pdf::store::Dictionary> get_parent_field(
    const morvane::pdf::store::Dictionary& field);

// The integer (kind 2) under key in the dictionary or, with inherit, in the
// nearest ancestor field that has one; values of another kind are passed
// over. A Parent chain longer than 9999 fields (a loop) is
// mvk::corrupt_data.
std::optional<std::int32_t> get_inheritable_integer(const morvane::pdf::store::Dictionary& field,
                                                    std::string_view key, bool inherit);
// The same for a name; the string is its bytes up to the first NUL.
std::optional<std::string> get_inheritable_name(const morvane::pdf::store::Dictionary& field,
                                                std::string_view key, bool inherit);
std::optional<std::string> get_field_type(const morvane::pdf::store::Dictionary& field);
std::optional<std::int32_t> get_field_flags(const morvane::pdf::store::Dictionary& field);

// The kind tests: FT and Ff are inherited, the widget test is the
// dictionary's own.
bool is_button_field(const morvane::pdf::store::Dictionary& widget);
bool is_choice_field(const morvane::pdf::store::Dictionary& widget);
bool is_text_field(const morvane::pdf::store::Dictionary& widget);
// The same tests under the names the accessibility layer asks them by.
inline bool is_button_widget(const morvane::pdf::store::Dictionary& widget) {
  return is_button_field(widget);
}
inline bool is_choice_widget(const morvane::pdf::store::Dictionary& widget) {
  return is_choice_field(widget);
}
// Push button wins over radio when both bits are set only through the
// classification order; each test alone looks at its own bit.
bool is_push_button_field(const morvane::pdf::store::Dictionary& widget);
bool is_radio_button_field(const morvane::pdf::store::Dictionary& widget);
// A button that is neither a radio button nor a push button.
bool is_check_box_field(const morvane::pdf::store::Dictionary& widget);
bool is_combo_box_field(const morvane::pdf::store::Dictionary& widget);
// A choice field without the combo bit.
bool is_list_box_field(const morvane::pdf::store::Dictionary& widget);

class field {
 public:
  const morvane::pdf::store::Dictionary& dictionary() const { return dictionary_; }

 protected:
  explicit field(morvane::pdf::store::Dictionary widget) : dictionary_(std::move(widget)) {}

 private:
  morvane::pdf::store::Dictionary dictionary_;
};

class button_field : public field {
 protected:
  using field::field;
};

class choice_field : public field {
 protected:
  using field::field;
};

// Each constructor runs its test and throws mvk::corrupt_data when it fails.
class push_button_field : public button_field {
 public:
  explicit push_button_field(morvane::pdf::store::Dictionary widget);
};

class radio_button_field : public button_field {
 public:
  explicit radio_button_field(morvane::pdf::store::Dictionary widget);
};

class check_box_field : public button_field {
 public:
  explicit check_box_field(morvane::pdf::store::Dictionary widget);
};

class combo_box_field : public choice_field {
 public:
  explicit combo_box_field(morvane::pdf::store::Dictionary widget);
};

class list_box_field : public choice_field {
 public:
  explicit list_box_field(morvane::pdf::store::Dictionary widget);
};

class text_field : public field {
 public:
  explicit text_field(morvane::pdf::store::Dictionary widget);
};

}  // namespace mvk::pdf
