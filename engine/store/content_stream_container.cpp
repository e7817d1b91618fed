/*
 * Finds values by key in a flat run of operands where each key is followed by its value; both
 * searches are linear and return a pointer into the container's own operand stack, not a copy.
 */
#include "engine/store/content_stream_container.h"

#include "engine/foundation/base/exceptions.h"
#include "engine/store/byte_string_data.h"

namespace morvane::pdf::content {

const ParserOperand* ContentStreamContainer::Find(std::string_view key) const {
  for (auto it = begin(); !(it == end()); it = it + 2) {
    // With an odd count the last key has no value; stopping here also keeps the step of two from
    // jumping past end().
    if (it + 1 == end()) return nullptr;
    if (it->kind == store::ObjectKind::kName && it->bytes->view() == key) return &*(it + 1);
  }
  return nullptr;
}

const ParserOperand* ContentStreamContainer::FindImageEntry(store::ImageEntry row,
                                                            bool accept_abbreviation) const {
  const store::InlineImageAbbreviation& names = store::GetInlineImageAbbreviation(row);
  for (auto it = begin(); !(it == end()); it = it + 2) {
    if (it->kind != store::ObjectKind::kName) throw mvk::corrupt_data();
    if (it + 1 == end()) return nullptr;
    const std::string_view key = it->bytes->view();
    if (key == names.name || (accept_abbreviation && key == names.abbreviation)) return &*(it + 1);
  }
  return nullptr;
}

}  // namespace morvane::pdf::content
