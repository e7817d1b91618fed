#include <algorithm>
#include <limits>

#include "viewer/forms/kn_text_based_field.h"
#include "viewer/forms/kn_text_view.h"

namespace {

// The byte offset of code point index n of UTF-8 text (its end past the
// last).
std::size_t offsetOfCodePoint(const std::string& text, std::int64_t n) {
  std::size_t at = 0;
  for (std::int64_t k = 0; k < n && at < text.size(); ++k) {
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  }
  return at;
}

std::int64_t codePointCount(const std::string& text) {
  std::int64_t n = 0;
  for (const char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

}  // namespace

KNHeadlessTextEditor::KNHeadlessTextEditor(folivo::forms::EditorClass editorClass,
                                           const platform::ui::Rect& frame, KNPoint hitPoint,
                                           KNTextBasedField* field, bool required)
    : platform::ui::View(frame), editor_class_(editorClass), hit_point_(hitPoint), field_(field),
      required_(required) {}

bool KNHeadlessTextEditor::type(const std::string& change, std::int32_t selStart, std::int32_t selEnd) {
  if (!field_) return false;
  const std::string current = text_.value_or(std::string());
  const std::int64_t length = codePointCount(current);
  const std::int64_t start = std::clamp<std::int64_t>(std::min(selStart, selEnd), 0, length);
  const std::int64_t end = std::clamp<std::int64_t>(std::max(selStart, selEnd), 0, length);
  nq::String out;
  if (!field_->onTextWillChange(nq::String(current.data(), current.size()),
                                nq::String(change.data(), change.size()), static_cast<int>(start),
                                static_cast<int>(end), out))
    return false;
  std::string insert = out.isNull() ? std::string() : std::string(out.view());
  if (max_length_ > 0) {
    // What would pass the maximum length is not taken.
    const std::int64_t room = std::max<std::int64_t>(0, max_length_ - (length - (end - start)));
    insert.resize(offsetOfCodePoint(insert, room));
  }
  const std::size_t from = offsetOfCodePoint(current, start), to = offsetOfCodePoint(current, end);
  text_ = current.substr(0, from) + insert + current.substr(to);
  if (field_) field_->onTextDidChange(uft::String(*text_));
  return true;
}

bool KNHeadlessTextEditor::replaceAll(const std::string& text) {
  return type(text, 0, std::numeric_limits<std::int32_t>::max());
}

void KNHeadlessTextEditor::commit() {
  if (!field_) return;
  const std::string text = text_.value_or(std::string());
  field_->commit(nq::String(text.data(), text.size()));
}

platform::ui::Rect KNHeadlessTextEditor::caretRect() const { return {}; }
