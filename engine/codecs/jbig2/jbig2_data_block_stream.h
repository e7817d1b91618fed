// The engine's JBIG2Decode filter: a block stream that collects an embedded
// JBIG2 stream and its optional JBIG2Globals stream, decodes the page in one
// call and delivers the page bitmap as one block (rows of (width + 7) / 8
// bytes, 1 for white). The decoder lives above the foundation's filter chain,
// so its factory is plugged in at engine start.
#pragma once

#include "engine/foundation/data_io/data_block_stream.h"
#include "engine/foundation/data_io/decode_parameters.h"
#include "engine/foundation/data_io/image_stream.h"

namespace mvk::pdf {

// The JBIG2Decode factory: reads JBIG2Globals from the parameters, opens it
// as a decoded stream when present, and builds the adaptor over both.
mvk::owned_data_block_stream MakeJbig2DecodeStream(
    mvk::owned_data_block_stream source, const morvane::data_io::DecodeParameters* parameters,
    bool accept_abbreviations, morvane::pdf::render::ImageStream** image);

// Plugs the factory into the filter chain under "JBIG2Decode".
void RegisterJbig2DecodeFilter();

}  // namespace mvk::pdf
