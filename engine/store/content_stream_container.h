// ContentStreamContainer: the payload of an array or dictionary operand of
// a content stream, CMap or calculator function: its elements in order (a
// dictionary's keys and values alternately) in an operand stack of their
// own on the parse's transient heap, where it began in the stream, and,
// for a dictionary followed by "stream", where that data begins.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/foundation/base/transient_heap.h"
#include "engine/store/inline_image_abbreviations.h"
#include "engine/store/parser_operand.h"

namespace morvane::pdf::content {

class ContentStreamContainer {
 public:
  using iterator = OperandStack::iterator;

  // start_position: the parser's base offset plus the stream position just
  // after the opening "<<" or "["; stream_index: the one of the parse.
  ContentStreamContainer(mvk::transient_heap& heap, std::uint64_t start_position,
                         std::int32_t stream_index)
      : elements_(TransientAllocator{&heap}, kContainerChunk, kContainerChunk),
        start_position_(start_position),
        stream_index_(stream_index) {}

  OperandStack& elements() { return elements_; }
  std::size_t size() const { return elements_.size(); }
  iterator begin() const { return elements_.begin(); }
  iterator end() const { return elements_.end(); }

  // A dictionary's value under the first key equal to key (keys that are
  // not names are passed over); null when there is none.
  const ParserOperand* Find(std::string_view key) const;
  // An inline image's value under the row's full name or, with
  // accept_abbreviation, its abbreviation: the first such key in order.
  // Every key met on the way must be a name (mvk::corrupt_data); null when
  // there is none.
  const ParserOperand* FindImageEntry(store::ImageEntry row, bool accept_abbreviation) const;

  std::uint64_t start_position() const { return start_position_; }
  std::int32_t stream_index() const { return stream_index_; }
  // The first byte of the data after "stream", or 0.
  std::uint64_t stream_position() const { return stream_position_; }
  void set_stream_position(std::uint64_t position) { stream_position_ = position; }

 private:
  OperandStack elements_;
  std::uint64_t start_position_;
  std::int32_t stream_index_;
  std::uint64_t stream_position_ = 0;
};

}  // namespace morvane::pdf::content
