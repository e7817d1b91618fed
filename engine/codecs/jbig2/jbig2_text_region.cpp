/*
 * Decodes text regions: it places numbered symbols into a region bitmap, strip by strip,
 * optionally refining each one first. The placement loop exists once, as a template over a source
 * of values, so the arithmetic and Huffman forms differ only in how a number is read. The segment
 * decoder parses the header, gathers the referred symbols and tables, sets up one of the two
 * forms, runs the loop, and then composes the result unless the region is intermediate. Everything
 * reads one sequential stream, so the order of reads is part of the format. Failures travel back
 * as nonzero status codes.
 */
#include "engine/codecs/jbig2/jbig2_text_region.h"

#include "engine/codecs/jbig2/jbig2_refinement_region.h"
#include "engine/codecs/jbig2/jbig2_status.h"
#include "engine/codecs/jbig2/jbig2_work_budget.h"
#include "engine/foundation/base/checked_arithmetic.h"

namespace jbig2 {

namespace {

// Refines a symbol instance: the refined bitmap is (WS + RDW) x (HS + RDH),
// its reference offset half the size change plus RDX, RDY.
int RefineSymbol(JBIG2ArithDecoder& decoder, const JBIG2TextRegionParams& p,
                 const JBIG2Bitmap& symbol, std::int32_t rdw, std::int32_t rdh, std::int32_t rdx,
                 std::int32_t rdy, JBIG2BitmapPtr& out) {
  // The deltas come from the stream and may be negative or huge, so the new size is added with
  // overflow checks.
  std::int32_t width, height;
  if (!mvk::try_checked_add_i32(symbol.width, rdw, width) ||
      !mvk::try_checked_add_i32(symbol.height, rdh, height))
    return kNoMemory;
  // Charged before the bitmap is allocated, so an oversized refinement is refused without asking
  // for its memory. A null budget means no metering.
  if (p.budget && !p.budget->charge_area(width, height)) return kLimit;
  if (int status = JBIG2BitmapInit(out, static_cast<std::uint32_t>(width),
                                   static_cast<std::uint32_t>(height), 0))
    return status;
  JBIG2RefinementParams refinement;
  refinement.width = width;
  refinement.height = height;
  refinement.reference = &symbol;
  // The shift rounds down, unlike division, which rounds toward zero: with RDW -3 and RDX 1 the
  // offset is -2 + 1 = -1, where -3 / 2 would give 0.
  refinement.dx = mvk::checked_add_i32(rdw >> 1, rdx);
  refinement.dy = mvk::checked_add_i32(rdh >> 1, rdy);
  refinement.tpgron = false;
  refinement.gr_template = p.refinement_template;
  for (int i = 0; i < 2; ++i) {
    refinement.at_x[i] = p.refinement_at_x[i];
    refinement.at_y[i] = p.refinement_at_y[i];
  }
  return JBIG2DecodeRefinementBitmap(decoder, refinement, *out);
}

// Values of the arithmetic form.
class ArithSource {
 public:
  explicit ArithSource(JBIG2IntegerContexts& contexts) : contexts_(contexts) {}
  std::int32_t Value(int kind, bool& oob) { return contexts_.decodeInteger(kind, oob); }
  std::int32_t DT(bool& oob) { return Value(kIADT, oob); }
  std::int32_t FS(bool& oob) { return Value(kIAFS, oob); }
  std::int32_t DS(bool& oob) { return Value(kIADS, oob); }
  // The strip width is ignored here because the integer is decoded through its own contexts; the
  // Huffman source needs it as a bit count.
  std::int32_t IT(int) {
    bool oob;
    return Value(kIAIT, oob);
  }
  std::uint64_t ID() { return contexts_.decodeIAID(); }
  int RI() {
    bool oob;
    return Value(kIARI, oob) != 0;
  }
  int Refine(const JBIG2TextRegionParams& p, const JBIG2Bitmap& symbol, JBIG2BitmapPtr& out) {
    bool oob;
    // Declarators are evaluated left to right, so the four values are read in stream order: width,
    // height, x, y. Reordering them would desynchronise the decoder.
    const std::int32_t rdw = Value(kIARDW, oob), rdh = Value(kIARDH, oob);
    const std::int32_t rdx = Value(kIARDX, oob), rdy = Value(kIARDY, oob);
    // Refinement pixels come from the same decoder as the integers, so both are interleaved in a
    // single arithmetic-coded run.
    return RefineSymbol(*contexts_.decoder(), p, symbol, rdw, rdh, rdx, rdy, out);
  }

 private:
  JBIG2IntegerContexts& contexts_;
};

// Values of the Huffman form; refinements are arithmetic coded in byte runs
// of their own.
class HuffmanSource {
 public:
  HuffmanSource(JBIG2BitReader& reader, JBIG2ArithDecoder& decoder, const JBIG2TextRegionParams& p)
      : reader_(reader), decoder_(decoder), p_(p) {}
  std::int32_t DT(bool& oob) { return JBIG2HuffmanDecode(reader_, *p_.table_dt, oob); }
  std::int32_t FS(bool& oob) { return JBIG2HuffmanDecode(reader_, *p_.table_fs, oob); }
  std::int32_t DS(bool& oob) { return JBIG2HuffmanDecode(reader_, *p_.table_ds, oob); }
  std::int32_t IT(int log_strips) {
    return static_cast<std::int32_t>(reader_.readBits(log_strips));
  }
  std::uint64_t ID() {
    // A prefix code takes precedence; without one, identifiers are plain fields of
    // symbol_code_length bits.
    if (p_.symbol_codes) return JBIG2HuffmanDecodeSymbol(reader_, *p_.symbol_codes);
    return reader_.readBits(static_cast<int>(p_.symbol_code_length));
  }
  int RI() { return static_cast<int>(reader_.readBit()); }
  int Refine(const JBIG2TextRegionParams& p, const JBIG2Bitmap& symbol, JBIG2BitmapPtr& out) {
    bool oob;
    const std::int32_t rdw = JBIG2HuffmanDecode(reader_, *p.table_rdw, oob);
    const std::int32_t rdh = JBIG2HuffmanDecode(reader_, *p.table_rdh, oob);
    const std::int32_t rdx = JBIG2HuffmanDecode(reader_, *p.table_rdx, oob);
    const std::int32_t rdy = JBIG2HuffmanDecode(reader_, *p.table_rdy, oob);
    const auto size = static_cast<std::uint32_t>(JBIG2HuffmanDecode(reader_, *p.table_rsize, oob));
    // The refinement data starts on a byte boundary after its size, and must be nonempty and fit
    // in what is left of the reader.
    reader_.alignToByte();
    if (size == 0 || size > reader_.remaining()) return kUnsupported;
    decoder_.initDecoder(reader_.cursor(), size);
    const int status = RefineSymbol(decoder_, p, symbol, rdw, rdh, rdx, rdy, out);
    // The reader moves by the declared size, however much the arithmetic decoder consumed, so the
    // next Huffman value is read from just after this run.
    reader_.skip(size);
    return status;
  }

 private:
  JBIG2BitReader& reader_;
  JBIG2ArithDecoder& decoder_;
  const JBIG2TextRegionParams& p_;
};

// Source supplies DT, FS, DS, IT, ID, RI and Refine. The loop calls them in stream order: one
// initial DT, then DT and FS per strip, then IT, ID, RI, optional refinement and DS per instance.
template <class Source>
int DecodeInstances(Source& source, const JBIG2TextRegionParams& p, JBIG2Bitmap& region) {
  // Coordinates wrap in 64 bits rather than overflow; a placement far outside
  // the region simply draws nothing.
  const std::uint64_t strips = std::uint64_t{1} << p.log_strips;
  bool oob;
  // The initial value is negated. With four strips, a first DT of 1 gives -4, the strip's own DT
  // of 2 brings it to 4, and an IT of 3 puts the instance at T 7.
  std::uint64_t strip_t = 0 - static_cast<std::uint64_t>(std::int64_t{source.DT(oob)}) * strips;
  std::uint64_t first_s = 0;
  std::uint32_t instances = 0;
  while (instances < p.num_instances) {
    strip_t += static_cast<std::uint64_t>(std::int64_t{source.DT(oob)}) * strips;
    // FS is relative to the first S of the previous strip, not to where that strip ended, hence
    // the separate running first_s.
    first_s += static_cast<std::uint64_t>(std::int64_t{source.FS(oob)});
    std::uint64_t cur_s = first_s;
    for (;;) {
      // With a strip height of 1 there is no offset to choose, so no value is read at all.
      const std::uint64_t cur_t =
          strips == 1 ? 0 : static_cast<std::uint64_t>(std::int64_t{source.IT(p.log_strips)});
      const auto t = static_cast<std::int64_t>(strip_t + cur_t);
      const std::uint64_t id = source.ID();
      const int refine = p.sbrefine ? source.RI() : 0;
      // The identifier is checked against the symbol count before the lookup; an identifier out of
      // range or without a bitmap ends the decoding with kLimit.
      const JBIG2Bitmap* symbol = id < p.num_symbols ? p.symbols->find(id) : nullptr;
      if (!symbol) return kLimit;
      // Owns the refined bitmap for this iteration only; symbol points into it until the
      // separation has been applied.
      JBIG2BitmapPtr refined;
      if (refine) {
        if (int status = source.Refine(p, *symbol, refined)) return status;
        symbol = refined.get();
      }
      const std::uint64_t w = static_cast<std::uint64_t>(symbol->width);
      const std::uint64_t h = static_cast<std::uint64_t>(symbol->height);
      const bool right = p.ref_corner == kBottomRight || p.ref_corner == kTopRight;
      const bool bottom = p.ref_corner == kBottomLeft || p.ref_corner == kBottomRight;
      // S advances by the instance's extent less one, either here, before drawing, or after the
      // separation below, depending on the corner. For a right corner with S 10 and width 5, S
      // becomes 14 and x is 14 - 5 + 1 = 10.
      if (!p.transposed && right) cur_s += w - 1;
      if (p.transposed && bottom) cur_s += h - 1;
      const auto s = static_cast<std::int64_t>(cur_s);
      std::int64_t x, y;
      if (!p.transposed) {
        x = right ? s - static_cast<std::int64_t>(w) + 1 : s;
        y = bottom ? t - static_cast<std::int64_t>(h) + 1 : t;
      } else {
        x = right ? t - static_cast<std::int64_t>(w) + 1 : t;
        y = bottom ? s - static_cast<std::int64_t>(h) + 1 : s;
      }
      // The extra 1 makes an instance cost something even when none of it is visible, so a large
      // count of off-region instances still uses up the budget.
      if (p.budget &&
          !p.budget->charge(JBIG2VisibleArea(region, x, y, symbol->width, symbol->height) + 1))
        return kLimit;
      JBIG2BitmapComposeAt(region, *symbol, x, y, p.combination_op);
      ++instances;
      const std::int32_t ds = source.DS(oob);
      if (oob) break;
      // The declared count ends the region even inside a strip; the
      // strip-ending value after the last instance has been read above, so
      // a dictionary's decoder stays in step.
      if (instances >= p.num_instances) return kOk;
      // With a top-left corner, S 0, width 5, separation 1 and offset 0, the next S is 0 + 1 + 4 =
      // 5, directly beside the previous symbol. The sum with the offset is formed in 64 bits.
      cur_s += static_cast<std::uint64_t>(std::int64_t{ds} + p.ds_offset);
      if (!p.transposed && !right) cur_s += w - 1;
      if (p.transposed && !bottom) cur_s += h - 1;
    }
  }
  return kOk;
}

}  // namespace

int JBIG2DecodeTextRegionArith(JBIG2IntegerContexts& contexts, const JBIG2TextRegionParams& params,
                               JBIG2Bitmap& region) {
  ArithSource source(contexts);
  return DecodeInstances(source, params, region);
}

int JBIG2DecodeTextRegionHuffman(JBIG2BitReader& reader, JBIG2ArithDecoder& refinement_decoder,
                                 const JBIG2TextRegionParams& params, JBIG2Bitmap& region) {
  // The five refinement tables are required only when refinement is on; the source dereferences
  // its tables unchecked, so this must come first.
  if (!params.table_fs || !params.table_ds || !params.table_dt ||
      (params.sbrefine && (!params.table_rdw || !params.table_rdh || !params.table_rdx ||
                           !params.table_rdy || !params.table_rsize)))
    return kNoMemory;
  HuffmanSource source(reader, refinement_decoder, params);
  return DecodeInstances(source, params, region);
}

int JBIG2ReadSymbolIdCode(JBIG2BitReader& reader, std::uint64_t num_symbols,
                          JBIG2HuffmanTablePtr& out) {
  reader.alignToByte();
  std::uint8_t run_lengths[35];
  for (auto& length : run_lengths) length = static_cast<std::uint8_t>(reader.readBits(4));
  JBIG2HuffmanTablePtr run_code = JBIG2BuildPrefixCode(run_lengths, 35);
  if (!run_code) return kNoMemory;
  Vector<std::uint8_t> lengths;
  try {
    // The reservation is capped at 2^20 entries, so a huge declared count does not allocate up
    // front; beyond that the vector grows only as runs are decoded.
    lengths.reserve(num_symbols < (1u << 20) ? num_symbols : (1u << 20));
    while (lengths.size() < num_symbols) {
      const std::uint32_t code = JBIG2HuffmanDecodeSymbol(reader, *run_code);
      std::uint32_t repeat;
      std::uint8_t value;
      // Codes 0 to 31 are a length themselves, 32 repeats the previous length 3 to 6 times, 33
      // writes 3 to 10 zeros and the last code 11 to 138 zeros.
      if (code < 32) {
        repeat = 1, value = static_cast<std::uint8_t>(code);
      } else if (code == 32) {
        if (lengths.empty()) return kUnsupported;
        repeat = 3 + reader.readBits(2), value = lengths.back();
      } else if (code == 33) {
        repeat = 3 + reader.readBits(3), value = 0;
      } else {
        repeat = 11 + reader.readBits(7), value = 0;
      }
      // Runs must end exactly at the symbol count: with 5 symbols and 4 lengths known, a run of 3
      // is refused.
      if (lengths.size() + repeat > num_symbols) return kUnsupported;
      lengths.insert(lengths.end(), repeat, value);
    }
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  reader.alignToByte();
  out = JBIG2BuildPrefixCode(lengths.data(), lengths.size());
  return out ? kOk : kNoMemory;
}

int JBIG2DecodeTextRegion(JBIG2Segment& segment) {
  if (int status = JBIG2ReadRegionInfo(segment)) return status;
  JBIG2BitReader& reader = segment.reader;
  const std::uint32_t flags = reader.readBytes(2);
  JBIG2TextRegionParams p;
  p.sbhuff = flags & 1;
  p.sbrefine = (flags >> 1) & 1;
  p.log_strips = (flags >> 2) & 3;
  p.ref_corner = (flags >> 4) & 3;
  p.transposed = (flags >> 6) & 1;
  p.combination_op = (flags >> 7) & 3;
  p.default_pixel = (flags >> 9) & 1;
  // A five-bit two's complement field: 15 stays 15, 16 becomes -16 and 31 becomes -1.
  p.ds_offset = static_cast<int>((flags >> 10) & 0x1F);
  if (p.ds_offset >= 16) p.ds_offset -= 32;
  p.refinement_template = (flags >> 15) & 1;
  std::uint32_t huffman_flags = 0;
  if (p.sbhuff) huffman_flags = reader.readBytes(2);
  // Only template 0 carries adaptive pixel positions, as signed bytes, so 0xFF is -1. They sit
  // between the flags and the instance count.
  if (p.sbrefine && p.refinement_template == 0) {
    for (int i = 0; i < 2; ++i) {
      p.refinement_at_x[i] = static_cast<std::int8_t>(reader.readByte());
      p.refinement_at_y[i] = static_cast<std::int8_t>(reader.readByte());
    }
  }
  p.num_instances = reader.readBytes(4);
  p.budget = segment.budget;
  if (p.default_pixel) {
    if (int status =
            JBIG2BitmapInit(segment.region_bitmap, segment.region.width, segment.region.height, 1))
      return status;
  }

  // The set and the custom table list borrow from the referred segments, and p points at locals of
  // this function, so p must not outlive the call.
  JBIG2SymbolSet symbols;
  Vector<const JBIG2HuffmanTable*> custom;
  bool have_dictionary = false;
  for (JBIG2Segment* referred : segment.referred) {
    if (referred->type == kSymbolDictionary) {
      if (!referred->decoded) return kUnsupported;
      if (!referred->symbols) return kLimit;
      symbols.add(&referred->symbols->exported.bitmaps);
      have_dictionary = true;
    } else if (referred->type == kTables) {
      if (!referred->table) return kLimit;
      custom.push_back(referred->table.get());
    } else {
      return kReferredWrongType;
    }
  }
  // Instances need symbols; a region without any has nothing to draw and
  // needs no dictionary (an encoder may write one for an empty page part).
  if (!have_dictionary && p.num_instances > 0) return kUnsupported;
  p.symbols = &symbols;
  p.num_symbols = symbols.total();

  JBIG2HuffmanTablePtr symbol_codes;
  if (p.sbhuff) {
    // One position is shared by all the selections, so their order must stay that of the flag
    // fields for custom tables to be matched correctly.
    std::size_t position = 0;
    auto select = [&](int selector, int s0, int s1, int s2, const JBIG2HuffmanTable*& out) {
      out = JBIG2SelectHuffmanTable(selector, position, s0, s1, s2, &custom);
      return out != nullptr;
    };
    // Refinement tables are selected even when refinement is off. The last field is a single bit,
    // widened to 0 or 3 to fit the two-bit selector.
    if (!select(huffman_flags & 3, 6, 7, 0, p.table_fs) ||
        !select((huffman_flags >> 2) & 3, 8, 9, 10, p.table_ds) ||
        !select((huffman_flags >> 4) & 3, 11, 12, 13, p.table_dt) ||
        !select((huffman_flags >> 6) & 3, 14, 15, 0, p.table_rdw) ||
        !select((huffman_flags >> 8) & 3, 14, 15, 0, p.table_rdh) ||
        !select((huffman_flags >> 10) & 3, 14, 15, 0, p.table_rdx) ||
        !select((huffman_flags >> 12) & 3, 14, 15, 0, p.table_rdy) ||
        !select((huffman_flags >> 14) & 1 ? 3 : 0, 1, 0, 0, p.table_rsize))
      return kLimit;
    if (int status = JBIG2ReadSymbolIdCode(reader, p.num_symbols, symbol_codes)) return status;
    p.symbol_codes = symbol_codes.get();
  } else {
    // Finds the smallest length whose codes cover all symbols: 1 symbol needs 0 bits, 5 need 3.
    while (p.symbol_code_length < 32 && (std::uint64_t{1} << p.symbol_code_length) < p.num_symbols)
      ++p.symbol_code_length;
  }

  JBIG2ArithDecoder decoder;
  if (int status = decoder.allocateContexts(16)) return status;
  int status;
  if (p.sbhuff) {
    status = JBIG2DecodeTextRegionHuffman(reader, decoder, p, *segment.region_bitmap);
  } else {
    // Started only now, when the reader stands just past the header, where the arithmetic-coded
    // data begins.
    decoder.initDecoder(reader);
    JBIG2IntegerContexts contexts;
    if (int s = contexts.allocate(p.symbol_code_length, &decoder)) return s;
    status = JBIG2DecodeTextRegionArith(contexts, p, *segment.region_bitmap);
  }
  if (status) return status;
  // An intermediate region stays in its segment's bitmap instead of being composed.
  if (JBIG2IsIntermediateRegion(segment.type)) return kOk;
  return JBIG2ComposeRegion(segment);
}

}  // namespace jbig2
