// Text regions: the segment that draws symbols of the referred dictionaries
// into a region bitmap, instance by instance along strips, optionally refining
// each symbol first; and the same decoding procedure, which symbol
// dictionaries use to build aggregate symbols.
#pragma once

#include <cstdint>

#include "engine/codecs/jbig2/jbig2_arith_decoder.h"
#include "engine/codecs/jbig2/jbig2_bitmap.h"
#include "engine/codecs/jbig2/jbig2_huffman_table.h"
#include "engine/codecs/jbig2/jbig2_segment.h"
#include "engine/codecs/jbig2/jbig2_symbol_dictionary.h"

namespace jbig2 {

class JBIG2WorkBudget;

enum RefCorner : int { kBottomLeft = 0, kTopLeft = 1, kBottomRight = 2, kTopRight = 3 };

struct JBIG2TextRegionParams {
  bool sbhuff = false;
  bool sbrefine = false;
  std::uint32_t num_instances = 0;  // SBNUMINSTANCES
  int log_strips = 0;               // SBSTRIPS = 2^log_strips
  std::uint64_t num_symbols = 0;    // SBNUMSYMS
  const JBIG2SymbolSet* symbols = nullptr;
  // Huffman symbol identifiers: a prefix code, or, with a code length and no
  // code, identifiers of that many bits read directly.
  const JBIG2HuffmanTable* symbol_codes = nullptr;
  std::uint32_t symbol_code_length = 0;
  int default_pixel = 0;
  int combination_op = kOr;
  bool transposed = false;
  int ref_corner = kTopLeft;
  int ds_offset = 0;
  const JBIG2HuffmanTable* table_fs = nullptr;
  const JBIG2HuffmanTable* table_ds = nullptr;
  const JBIG2HuffmanTable* table_dt = nullptr;
  const JBIG2HuffmanTable* table_rdw = nullptr;
  const JBIG2HuffmanTable* table_rdh = nullptr;
  const JBIG2HuffmanTable* table_rdx = nullptr;
  const JBIG2HuffmanTable* table_rdy = nullptr;
  const JBIG2HuffmanTable* table_rsize = nullptr;
  int refinement_template = 0;
  std::int8_t refinement_at_x[2] = {};
  std::int8_t refinement_at_y[2] = {};
  JBIG2WorkBudget* budget = nullptr;
};

// The decoding procedure into an existing region bitmap, arithmetic form: the
// integer contexts bring their decoder, whose 65536 contexts serve refinement.
int JBIG2DecodeTextRegionArith(JBIG2IntegerContexts& contexts, const JBIG2TextRegionParams& params,
                               JBIG2Bitmap& region);

// Huffman form: values from the reader; the decoder (with 65536 contexts)
// only for refinement.
int JBIG2DecodeTextRegionHuffman(JBIG2BitReader& reader, JBIG2ArithDecoder& refinement_decoder,
                                 const JBIG2TextRegionParams& params, JBIG2Bitmap& region);

// The whole text region segment (types 4, 6, 7).
int JBIG2DecodeTextRegion(JBIG2Segment& segment);

// The Huffman symbol identifier code of a text region: run-coded lengths from
// the reader, one per symbol. kUnsupported for bad runs.
int JBIG2ReadSymbolIdCode(JBIG2BitReader& reader, std::uint64_t num_symbols,
                          JBIG2HuffmanTablePtr& out);

}  // namespace jbig2
