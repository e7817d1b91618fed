// The entry of an inline image (BI dictionary ID data EI). The image is
// decoded once, while its content stream is written into the display list:
// the data are read from the content stream through the image's filters,
// row by row, until every row is in, which is also how the end of the data
// is found (the data may hold the bytes "EI"); the closing EI is then
// checked. When decoding cannot tell the end (a filter folivo lacks, a
// decoder that fails, a dictionary it cannot use), the first EI that stands
// as a keyword ends the data, so that the content goes on after it. The
// entry keeps the image's description, its samples, the dictionary
// (copied) and where its data lay in the content stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "engine/content/dl_entry.h"
#include "engine/content/image_info.h"
#include "engine/content/image_pipe.h"
#include "engine/foundation/base/transient_heap.h"
#include "engine/foundation/data_io/buffered_stream.h"
#include "engine/store/dictionary.h"
#include "engine/store/parser_operand.h"

namespace morvane::pdf::content {

class InlineImageDLEntry final : public DLEntry {
 public:
  // stream is at the first data byte; it is left after the EI, also when
  // the image fails. Width, Height, BitsPerComponent or ColorSpace missing
  // or of the wrong kind, a Width or Height below 1, a Pattern colour
  // space, bits per component other than 1, 2, 4, 8 and 16, a short
  // Decode, an SMask that is not a dictionary, a Filter of the wrong kind, a
  // DecodeParms array that does not match Filter, JBIG2Decode, a decoding
  // error, or no EI: mvk::corrupt_data. A filter, colour space or feature
  // the engine lacks leaves the entry unsupported (it plays as nothing).
  // The samples grow with the rows the data give, within the engine's
  // memory limits, never to a size the dictionary alone claims.
  // identity: where the image lies (kind, content object, data offset).
  InlineImageDLEntry(mvk::transient_heap& heap, const ParserOperand& dictionary,
                     data_io::BufferedStream& stream,
                     const std::optional<store::Dictionary>& resources,
                     const render::ImageIdentity& identity = {});

  void Play(DLConsumer& consumer, PlaybackCursor& cursor) const override;
  Kind GetKind() const override { return kInlineImage; }

  // The dictionary as written (keys may be abbreviated).
  const ParserOperand& dictionary() const { return dictionary_; }
  bool unsupported() const { return unsupported_; }
  // The description, without a colour space: ResolvedInfo adds it.
  const render::ImageInfo& info() const { return info_; }
  // The description with its colour space resolved again (none for an
  // image mask), as each play hands it to the consumer.
  render::ImageInfo ResolvedInfo() const;
  // A pipe over the samples, in heap.
  render::BufferImagePipe* MakePipe(mvk::transient_heap& heap) const;
  std::int32_t width() const { return info_.width; }
  std::int32_t height() const { return info_.height; }
  std::int64_t bits_per_component() const { return info_.bits_per_component; }
  std::uint64_t components() const { return info_.components; }
  bool image_mask() const { return info_.image_mask; }
  // rows() rows of row_bytes() bytes: as many as the data held, at most
  // the height (a truncated image has the rows it has; the first short row
  // is completed with zeros).
  const std::uint8_t* samples() const { return samples_; }
  std::uint64_t sample_bytes() const { return sample_bytes_; }
  std::uint64_t row_bytes() const { return row_bytes_; }
  std::uint64_t rows() const { return row_bytes_ ? sample_bytes_ / row_bytes_ : 0; }
  // Where the data began in the content stream, and how many bytes they
  // take up to the white space before EI.
  std::uint64_t data_offset() const { return data_offset_; }
  std::uint64_t data_length() const { return data_length_; }

 private:
  // The description from the dictionary (decode array copied into heap).
  void ReadImageInfo(mvk::transient_heap& heap, const std::optional<store::Dictionary>& resources);
  // What of the content the filters were handed: the bytes up to end, the
  // last block from last_block on (the decoder stopped inside it).
  struct Handed {
    std::size_t end = 0;
    std::size_t last_block = 0;
  };
  // Reads the samples. With `stop_at_keyword` the data read as ending at
  // the first EI standing as a keyword.
  Handed Decode(mvk::transient_heap& heap, data_io::BufferedStream& stream, bool stop_at_keyword);
  // Moves the stream past the EI that ends the data.
  void SkipToEnd(data_io::BufferedStream& stream, bool decoded, const Handed& handed);

  ParserOperand dictionary_;
  std::optional<store::Dictionary> resources_;
  render::ImageInfo info_;
  bool unsupported_ = false;
  const std::uint8_t* samples_ = nullptr;
  std::uint64_t sample_bytes_ = 0;
  std::uint64_t row_bytes_ = 0;
  std::uint64_t data_offset_ = 0;
  std::uint64_t data_length_ = 0;
};

// The colour space of an inline image's ColorSpace (a name of a family,
// abbreviated or not, or of the ColorSpace resources, or an array whose
// first element names the family); bits_per_component 16 asks for 16-bit
// samples. Only ordinary and Indexed spaces are images' spaces: a Pattern
// space, or anything else, is mvk::corrupt_data.
pdfcolor::ColorSpaceInfo ResolveInlineImageColorSpace(
    const ParserOperand& color_space, const std::optional<store::Dictionary>& resources,
    std::int64_t bits_per_component);

}  // namespace morvane::pdf::content
