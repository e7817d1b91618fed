// Loading the font program a FontDescriptor embeds (FontFile, FontFile2,
// FontFile3), shared by the simple and the CID-keyed PDF fonts, and the
// decoded data of the streams fonts read (programs, CMaps, ToUnicode maps,
// CIDToGIDMaps, glyph procedures). Embedded programs are hostile input: a
// program that cannot be read, or reads but cannot be drawn, is rejected
// and the font goes on to its fallbacks.
#pragma once

#include <memory>

#include "engine/fonts/font.h"
#include "engine/foundation/data_io/data_block_stream.h"
#include "engine/foundation/base/morvane_context.h"
#include "engine/store/dictionary.h"

namespace morvane::pdf::text {

struct EmbeddedProgram {
  std::shared_ptr<fonts::Font> program;  // null when none was accepted
  bool rejected = false;                 // a program stream existed but was not used
};

// The first of FontFile, FontFile2 and FontFile3 that is a stream whose
// data the sniffer recognises and whose program reads, reports itself
// usable and (for simple fonts, whose single-byte codes it must map) can
// map codes. cid_keyed: the program of a CIDFont, whose glyphs are
// addressed by CID and need not map single-byte codes.
EmbeddedProgram LoadEmbeddedProgram(MorvaneContext& context, const store::Dictionary& descriptor,
                                    bool cid_keyed);

// A stream's data as the current version has them: an edit's replacement,
// else the file's data through its filters.
mvk::owned_data_block_stream OpenDecodedStream(const store::Dictionary& stream);

// The same as a random-access store, read as it is asked for.
std::shared_ptr<mvk::data_store> OpenStreamData(const store::Dictionary& stream);

}  // namespace morvane::pdf::text
