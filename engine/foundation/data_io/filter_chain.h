// The decode filter chain: the table that maps the filter names of a PDF
// stream to factories, the factories (what each reads of its parameters and
// what it builds), the predictor wrapper of Flate and LZW, and the stacking
// of a stream's filters in order. The object store reads Filter and
// DecodeParms and drives it; the content layer's inline images use the same
// table with the short names.
#pragma once

#include <span>
#include <string_view>

#include "engine/foundation/data_io/data_block_stream.h"
#include "engine/foundation/data_io/decode_parameters.h"
#include "engine/foundation/data_io/image_stream.h"

namespace morvane::data_io {

// Takes the source over (destroying it when it fails) and returns the stream
// that reads through the filter. DCT and JPX decoders store their image
// interface in *image when image is given.
using FilterFactory = mvk::owned_data_block_stream (*)(mvk::owned_data_block_stream source,
                                                       const DecodeParameters* parameters,
                                                       bool accept_abbreviations,
                                                       pdf::render::ImageStream** image);

struct FilterRow {
  const char* name;
  FilterFactory factory;
  bool abbreviation;  // the short name of inline-image dictionaries
};

// The first row of the decoding table (or, with encode, the encoding table)
// that has the name and is not an abbreviation unless those are accepted;
// null when none has.
const FilterRow* FindFilter(std::string_view name, bool accept_abbreviations, bool encode);

// Wraps the source in the predictor its parameters ask for, if any.
mvk::owned_data_block_stream ApplyPredictor(mvk::owned_data_block_stream source,
                                            const DecodeParameters* parameters,
                                            bool accept_abbreviations);

// The JPEG 2000 and JBIG2 decoders live in codec libraries above this one and
// plug their factories in here ("JPXDecode", "JBIG2Decode"); until they do,
// those filters are unimplemented.
void SetImageCodecFactory(std::string_view name, FilterFactory factory);

// Stacks the filters named, in order, over the source: the first decodes the
// raw data. parameters is empty (no parameters for any filter) or holds one
// entry, possibly null, per filter (else mvk::corrupt_data). A name missing
// from the decoding table is mvk::unimplemented; so is "Crypt", which the
// store handles with its decrypter before calling this.
mvk::owned_data_block_stream ApplyFilters(mvk::owned_data_block_stream source,
                                          std::span<const std::string_view> filters,
                                          std::span<const DecodeParameters* const> parameters,
                                          bool accept_abbreviations,
                                          pdf::render::ImageStream** image);

}  // namespace morvane::data_io
