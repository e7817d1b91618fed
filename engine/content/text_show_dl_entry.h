// The text-showing entries of a display list: Tj and ' (a string, and for
// ' a move to the next line first), " (the same with word and character
// spacing set first) and TJ (an array of strings and numbers). Each keeps a
// copy of what it shows and the extent cache the renderer fills.
#pragma once

#include <cstdint>

#include "engine/content/dl_consumer.h"
#include "engine/content/dl_entry.h"
#include "engine/foundation/base/transient_heap.h"
#include "engine/store/parser_operand.h"

namespace morvane::pdf::content {

class TextShowDLEntry : public DLEntry {
 public:
  // Copies the string's bytes into heap.
  TextShowDLEntry(mvk::transient_heap& heap, const store::ByteStringData& string,
                  bool next_line_first);

  void Play(DLConsumer& consumer, PlaybackCursor& cursor) const override;
  Kind GetKind() const override { return kTextShow; }

  const std::uint8_t* bytes() const { return bytes_; }
  std::uint64_t length() const { return length_; }
  bool next_line_first() const { return next_line_first_; }

 protected:
  void Show(DLConsumer& consumer) const;

 private:
  const std::uint8_t* bytes_;
  std::uint64_t length_;
  bool next_line_first_;
  mutable TextExtentCache cache_;
};

class TextNextLineAndShowWithSpacingDLEntry final : public TextShowDLEntry {
 public:
  TextNextLineAndShowWithSpacingDLEntry(mvk::transient_heap& heap,
                                        const store::ByteStringData& string, double word_spacing,
                                        double char_spacing)
      : TextShowDLEntry(heap, string, true),
        word_spacing_(word_spacing),
        char_spacing_(char_spacing) {}

  // SetWordSpacing, SetCharSpacing, NextLine, ShowText.
  void Play(DLConsumer& consumer, PlaybackCursor& cursor) const override;
  Kind GetKind() const override { return kTextShowWithSpacing; }

 private:
  double word_spacing_;
  double char_spacing_;
};

class TextArrayShowDLEntry final : public DLEntry {
 public:
  // Numbers become reals, strings copies in heap; any other element is
  // mvk::corrupt_data.
  TextArrayShowDLEntry(mvk::transient_heap& heap, const ContentStreamContainer& array);

  void Play(DLConsumer& consumer, PlaybackCursor& cursor) const override;
  Kind GetKind() const override { return kTextArrayShow; }

  const ParserOperand* elements() const { return elements_; }
  std::uint64_t count() const { return count_; }

 private:
  ParserOperand* elements_ = nullptr;
  std::uint64_t count_ = 0;
  mutable TextExtentCache cache_;
};

}  // namespace morvane::pdf::content
