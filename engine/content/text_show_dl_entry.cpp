/*
 * Copies the operands of the text-showing operators into a transient heap and replays them to a
 * consumer. The entries hold bare pointers into that heap, so it must outlive them. A hidden entry
 * passes the same operands to the consumer's skip call instead of its show call. During an entry
 * replay nothing is shown or skipped, but the line moves and spacing of the string entries still
 * go through.
 */
#include "engine/content/text_show_dl_entry.h"

#include <cstring>

#include "engine/foundation/base/exceptions.h"
#include "engine/store/byte_string_data.h"
#include "engine/store/content_stream_container.h"

namespace morvane::pdf::content {

TextShowDLEntry::TextShowDLEntry(mvk::transient_heap& heap, const store::ByteStringData& string,
                                 bool next_line_first)
    : length_(string.length), next_line_first_(next_line_first) {
  auto* copy = static_cast<std::uint8_t*>(heap.allocate_bytes(length_));
  // Skipped for an empty string, as memcpy must not be given a null pointer even for length 0.
  if (length_) std::memcpy(copy, string.bytes(), length_);
  bytes_ = copy;
}

void TextShowDLEntry::Show(DLConsumer& consumer) const {
  if (consumer.entry_replay) return;
  if (consumer.IsHiddenShowEntry())
    consumer.SkipShowText(bytes_, length_);
  else
    consumer.ShowText(bytes_, length_, cache_);
}

void TextShowDLEntry::Play(DLConsumer& consumer, PlaybackCursor&) const {
  if (next_line_first_) consumer.NextLine();
  Show(consumer);
}

void TextNextLineAndShowWithSpacingDLEntry::Play(DLConsumer& consumer, PlaybackCursor&) const {
  consumer.SetWordSpacing(word_spacing_);
  consumer.SetCharSpacing(char_spacing_);
  consumer.NextLine();
  Show(consumer);
}

TextArrayShowDLEntry::TextArrayShowDLEntry(mvk::transient_heap& heap,
                                           const ContentStreamContainer& array)
    : count_(array.size()) {
  elements_ = heap.allocate_array<ParserOperand>(count_);
  std::uint64_t i = 0;
  for (const ParserOperand& element : array) {
    ParserOperand& cell = elements_[i++];
    // Starts the cell from default values, so the fields not set below are defined.
    cell = ParserOperand{};
    // Both number kinds are stored as reals, so 3 becomes 3.0.
    if (element.kind == store::ObjectKind::kInteger || element.kind == store::ObjectKind::kReal) {
      cell.kind = store::ObjectKind::kReal;
      cell.real = element.GetNumber();
    } else if (element.kind == store::ObjectKind::kString) {
      cell = CopyOperand(element, heap);
    } else {
      // Reached by a nested array, for instance; the entry is then never constructed.
      throw mvk::corrupt_data();
    }
  }
}

void TextArrayShowDLEntry::Play(DLConsumer& consumer, PlaybackCursor&) const {
  if (consumer.entry_replay) return;
  if (consumer.IsHiddenShowEntry())
    consumer.SkipShowTextArray(elements_, count_);
  else
    consumer.ShowTextArray(elements_, count_, cache_);
}

}  // namespace morvane::pdf::content
