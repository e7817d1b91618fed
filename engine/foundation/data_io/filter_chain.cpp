/*
 * Turns the filter names of a PDF stream into nested decoding streams. ApplyFilters looks each
 * name up through FindFilter, and the factory in the row found takes over the stream built so far
 * and returns one that reads from it. The Flate and LZW factories hand their result to
 * ApplyPredictor, while the JPX and JBIG2 ones forward to a factory held in a process-wide slot
 * that SetImageCodecFactory must have filled first. Encoding has a table of its own, which callers
 * reach through FindFilter. Trouble is reported by exception while the chain is being built,
 * before the result is handed out.
 */
#include "engine/foundation/data_io/filter_chain.h"

#include <atomic>
#include <utility>

#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/data_io/as85_data_block_stream.h"
#include "engine/foundation/data_io/ascii_hex_data_block_stream.h"
#include "engine/foundation/data_io/ccitt_data_block_stream.h"
#include "engine/foundation/data_io/jpg_stream.h"
#include "engine/foundation/data_io/lzw_data_block_stream.h"
#include "engine/foundation/data_io/predictor_data_block_stream.h"
#include "engine/foundation/data_io/run_length_data_block_stream.h"
#include "engine/foundation/data_io/zlib_data_block_stream.h"

namespace morvane::data_io {
namespace {

using mvk::owned_data_block_stream;
using pdf::render::ImageStream;

owned_data_block_stream AsciiHexFactory(owned_data_block_stream source, const DecodeParameters*,
                                        bool, ImageStream**) {
  return MakeAsciiHexDataBlockStream(std::move(source));
}

owned_data_block_stream Ascii85Factory(owned_data_block_stream source, const DecodeParameters*,
                                       bool, ImageStream**) {
  return MakeAS85DataBlockStream(std::move(source));
}

owned_data_block_stream RunLengthFactory(owned_data_block_stream source, const DecodeParameters*,
                                         bool, ImageStream**) {
  return MakeRunLengthDataBlockStream(std::move(source));
}

// The pointer stored in *image belongs to the stream being returned, so it may be used only while
// that stream, or a chain that owns it, is alive.
owned_data_block_stream DctFactory(owned_data_block_stream source, const DecodeParameters*, bool,
                                   ImageStream** image) {
  auto stream = mvk::make_engine_unique<pdf::render::JPGStream>(std::move(source));
  // A caller that wants only the bytes passes null. Returning the stream moves the owning pointer
  // and not the object, so the address taken here stays right.
  if (image) *image = &stream->image();
  return stream;
}

owned_data_block_stream CcittFactory(owned_data_block_stream source,
                                     const DecodeParameters* parameters, bool, ImageStream**) {
  // Each read passes the current field as its fallback, so a key that is absent keeps the default
  // of CCITTParameters. A dictionary with Columns alone changes p.columns and nothing else.
  CCITTParameters p;
  if (parameters) {
    p.rows = parameters->GetInteger("Rows", p.rows);
    p.columns = parameters->GetInteger("Columns", p.columns);
    p.k = parameters->GetInteger("K", p.k);
    p.damaged_rows_before_error =
        parameters->GetInteger("DamagedRowsBeforeError", p.damaged_rows_before_error);
    p.encoded_byte_align = parameters->GetBool("EncodedByteAlign", p.encoded_byte_align);
    p.end_of_block = parameters->GetBool("EndOfBlock", p.end_of_block);
    p.end_of_line = parameters->GetBool("EndOfLine", p.end_of_line);
    p.black_is_1 = parameters->GetBool("BlackIs1", p.black_is_1);
  }
  return MakeCCITTDataBlockStream(std::move(source), p);
}

owned_data_block_stream LzwFactory(owned_data_block_stream source,
                                   const DecodeParameters* parameters, bool accept_abbreviations,
                                   ImageStream**) {
  // Without parameters or without the key the value counts as 1, which gives true. Only exactly 1
  // does: 0 and 2 both give false.
  const bool early_change = parameters ? parameters->GetInteger("EarlyChange", 1) == 1 : true;
  // The predictor goes outside the LZW decoder because it works on decompressed rows, not on LZW
  // codes.
  return ApplyPredictor(MakeLzwDataBlockStream(std::move(source), early_change), parameters,
                        accept_abbreviations);
}

owned_data_block_stream FlateDecodeFactory(owned_data_block_stream source,
                                           const DecodeParameters* parameters,
                                           bool accept_abbreviations, ImageStream**) {
  // The false asks for decompression; FlateEncodeFactory passes true to the same maker to
  // compress.
  return ApplyPredictor(MakeZlibDataBlockStream(std::move(source), false), parameters,
                        accept_abbreviations);
}

// Compressing through the decoding predictor would undo a prediction that
// was never made and write garbage: an encoder with a Predictor refuses.
owned_data_block_stream FlateEncodeFactory(owned_data_block_stream source,
                                           const DecodeParameters* parameters, bool,
                                           ImageStream**) {
  // A missing Predictor reads as 1 and passes, as does an explicit 1; a value such as 12 throws
  // before any stream is made.
  if (parameters && parameters->GetInteger("Predictor", 1) != 1) throw mvk::unimplemented();
  return MakeZlibDataBlockStream(std::move(source), true);
}

// Both slots are constant-initialized to null, so a factory stored from another file's static
// initializer is not overwritten later. Being atomic, they can be set while other threads build
// chains.
std::atomic<FilterFactory> g_jpx_factory{nullptr};
std::atomic<FilterFactory> g_jbig2_factory{nullptr};

// Takes the slot by reference and reads it on every call, so a factory plugged in later serves the
// next chain without any change to the constexpr table.
owned_data_block_stream PluggedFactory(const std::atomic<FilterFactory>& slot,
                                       owned_data_block_stream source,
                                       const DecodeParameters* parameters,
                                       bool accept_abbreviations, ImageStream** image) {
  // Loaded once into a local, so that the null test and the call use the same pointer even if the
  // slot is changed between them.
  const FilterFactory factory = slot.load();
  if (!factory) throw mvk::unimplemented();
  return factory(std::move(source), parameters, accept_abbreviations, image);
}

// A table row needs a plain function with the FilterFactory signature, so this wrapper and
// Jbig2Factory exist to bind one slot each.
owned_data_block_stream JpxFactory(owned_data_block_stream source,
                                   const DecodeParameters* parameters, bool accept_abbreviations,
                                   ImageStream** image) {
  return PluggedFactory(g_jpx_factory, std::move(source), parameters, accept_abbreviations, image);
}

owned_data_block_stream Jbig2Factory(owned_data_block_stream source,
                                     const DecodeParameters* parameters, bool accept_abbreviations,
                                     ImageStream** image) {
  return PluggedFactory(g_jbig2_factory, std::move(source), parameters, accept_abbreviations,
                        image);
}

// A long name and its short form are separate rows with the same factory. JPXDecode and
// JBIG2Decode have no short row, so they are found by their full names only. The rows have static
// storage, which keeps the pointers FindFilter returns valid for the whole run.
constexpr FilterRow kDecodingTable[] = {
    {"ASCIIHexDecode", AsciiHexFactory, false},
    {"AHx", AsciiHexFactory, true},
    {"ASCII85Decode", Ascii85Factory, false},
    {"A85", Ascii85Factory, true},
    {"DCTDecode", DctFactory, false},
    {"DCT", DctFactory, true},
    {"JPXDecode", JpxFactory, false},
    {"CCITTFaxDecode", CcittFactory, false},
    {"CCF", CcittFactory, true},
    {"LZWDecode", LzwFactory, false},
    {"LZW", LzwFactory, true},
    {"FlateDecode", FlateDecodeFactory, false},
    {"Fl", FlateDecodeFactory, true},
    {"RunLengthDecode", RunLengthFactory, false},
    {"RL", RunLengthFactory, true},
    {"JBIG2Decode", Jbig2Factory, false},
};

// Only Flate can be written. The rows carry the decoding names, since that is what the stream
// dictionary will say.
constexpr FilterRow kEncodingTable[] = {
    {"FlateDecode", FlateEncodeFactory, false},
    {"Fl", FlateEncodeFactory, true},
};

}  // namespace

// Compares whole names, case included. With abbreviations refused, "Fl" matches its row by name
// but fails the second test, and the search ends in null; "FlateDecode" is found either way.
const FilterRow* FindFilter(std::string_view name, bool accept_abbreviations, bool encode) {
  // The two arrays differ in length and so in type; converting both to a span gives the
  // conditional one type and the loop one form.
  const std::span<const FilterRow> table = encode ? std::span<const FilterRow>(kEncodingTable)
                                                  : std::span<const FilterRow>(kDecodingTable);
  for (const FilterRow& row : table) {
    if (name == row.name && (!row.abbreviation || accept_abbreviations)) return &row;
  }
  return nullptr;
}

mvk::owned_data_block_stream ApplyPredictor(mvk::owned_data_block_stream source,
                                            const DecodeParameters* parameters,
                                            bool accept_abbreviations) {
  if (!parameters) return source;
  const std::int32_t predictor = parameters->GetInteger("Predictor", 1);
  // 1 means no prediction, so the very same stream goes back without a wrapper. Every other value,
  // known or not, is passed on to the predictor stream.
  if (predictor == 1) return source;
  const std::int32_t columns = parameters->GetInteger("Columns", 1);
  // Read through the image-entry accessor, because the short key BPC may stand for this one when
  // abbreviations are accepted. An absent entry means 8 bits.
  const std::int32_t bits =
      parameters->GetImageEntryInteger("BitsPerComponent", accept_abbreviations).value_or(8);
  const std::int32_t colors = parameters->GetInteger("Colors", 1);
  return MakePredictorDataBlockStream(std::move(source), predictor, columns, bits, colors);
}

// Names other than these two change nothing. Storing null unplugs a codec again: later chains
// throw unimplemented, while streams already built are not touched.
void SetImageCodecFactory(std::string_view name, FilterFactory factory) {
  if (name == "JPXDecode")
    g_jpx_factory.store(factory);
  else if (name == "JBIG2Decode")
    g_jbig2_factory.store(factory);
}

// Each stream owns the one before it, so the result owns the whole chain. For {"AHx", "Fl"} the
// loop first wraps the source in the hex decoder, then that in the Flate decoder, and a read from
// the result pulls through both. With no filters the source comes back as it was.
mvk::owned_data_block_stream ApplyFilters(mvk::owned_data_block_stream source,
                                          std::span<const std::string_view> filters,
                                          std::span<const DecodeParameters* const> parameters,
                                          bool accept_abbreviations, ImageStream** image) {
  // Checked before the first factory runs, so parameters[k] below is always in range.
  if (!parameters.empty() && parameters.size() != filters.size()) throw mvk::corrupt_data();
  for (std::size_t k = 0; k < filters.size(); ++k) {
    const FilterRow* row = FindFilter(filters[k], accept_abbreviations, false);
    if (!row) throw mvk::unimplemented();
    // The same image pointer goes to every factory. If no filter stores an interface, *image keeps
    // its old value, so the caller should set it to null beforehand.
    source = row->factory(std::move(source), parameters.empty() ? nullptr : parameters[k],
                          accept_abbreviations, image);
  }
  return source;
}

}  // namespace morvane::data_io
