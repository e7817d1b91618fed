// The entry of an inline image (BI dictionary ID data EI). The image is
// decoded once, while its content stream is written into the display list:
// the data are read from the content stream through the image's filters
// until every row is in, which is also how the end of the data is found
// (the data may hold the bytes "EI"); the closing EI is then checked. When
// decoding cannot tell the end (a decoder that reads all it is given, a
// filter folivo lacks), the first EI that stands as a keyword ends the
// data. The entry keeps the samples, the dictionary (copied), the image's
// size and where its data lay in the content stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "engine/content/dl_entry.h"
#include "engine/foundation/base/transient_heap.h"
#include "engine/foundation/data_io/buffered_stream.h"
#include "engine/store/dictionary.h"
#include "engine/store/parser_operand.h"

namespace morvane::pdf::content {

class InlineImageDLEntry final : public DLEntry {
 public:
  // stream is at the first data byte; it is left after the EI. Width,
  // Height, BitsPerComponent or ColorSpace missing or of the wrong kind, a
  // Pattern colour space, bits per component other than 1, 2, 4, 8 and 16,
  // a Filter of the wrong kind, a DecodeParms array that does not match
  // Filter, JBIG2Decode, or no EI after the data: mvk::corrupt_data. A
  // filter or feature the decoders lack leaves the entry unsupported (it
  // plays as nothing). The data and EI must lie within 16 MiB.
  InlineImageDLEntry(mvk::transient_heap& heap, const ParserOperand& dictionary,
                     data_io::BufferedStream& stream,
                     const std::optional<store::Dictionary>& resources);

  void Play(DLConsumer& consumer, PlaybackCursor& cursor) const override;
  Kind GetKind() const override { return kInlineImage; }

  // The dictionary as written (keys may be abbreviated).
  const ParserOperand& dictionary() const { return dictionary_; }
  bool unsupported() const { return unsupported_; }
  std::int32_t width() const { return width_; }
  std::int32_t height() const { return height_; }
  std::int32_t bits_per_component() const { return bits_per_component_; }
  std::int32_t components() const { return components_; }
  bool image_mask() const { return image_mask_; }
  // Rows of row_bytes bytes, as many as the data held (at most height, and
  // at most 64 MiB): a truncated image has the rows it has.
  const std::uint8_t* samples() const { return samples_; }
  std::uint64_t sample_bytes() const { return sample_bytes_; }
  std::uint64_t row_bytes() const { return row_bytes_; }
  // Where the data began in the content stream, and how many bytes they
  // take up to the white space before EI.
  std::uint64_t data_offset() const { return data_offset_; }
  std::uint64_t data_length() const { return data_length_; }

 private:
  // Reads the samples; answers how many bytes of the content the filters
  // were handed.
  std::size_t Decode(mvk::transient_heap& heap, data_io::BufferedStream& stream);

  ParserOperand dictionary_;
  bool unsupported_ = false;
  bool image_mask_ = false;
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  std::int32_t bits_per_component_ = 1;
  std::int32_t components_ = 1;
  const std::uint8_t* samples_ = nullptr;
  std::uint64_t sample_bytes_ = 0;
  std::uint64_t row_bytes_ = 0;
  std::uint64_t data_offset_ = 0;
  std::uint64_t data_length_ = 0;
};

// The colour components of an inline image's ColorSpace: a device name or
// its abbreviation, an Indexed array, or a name of the ColorSpace
// resources. A Pattern space, or anything else, is mvk::corrupt_data; a
// space that cannot be read without the document's objects (an inline
// ICCBased array) is mvk::unimplemented.
std::int32_t InlineImageComponents(const ParserOperand& color_space,
                                   const std::optional<store::Dictionary>& resources);

}  // namespace morvane::pdf::content
