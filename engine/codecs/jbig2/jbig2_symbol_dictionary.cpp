/*
 * Decodes a symbol dictionary segment into the list of bitmaps that later segments pick symbols
 * from. The entry routine parses the header and runs a decoder object, which gathers input symbols
 * and custom tables, decodes the new symbols by height class, and selects the exports from
 * alternating run lengths. Symbol indices count the inputs first and then the new symbols in
 * decoding order, and refinements, aggregates and export flags share this numbering. The result
 * reaches the segment only when the whole decode succeeds; a failed decode may be run again from
 * the start with another reading of one-instance aggregates.
 */
#include "engine/codecs/jbig2/jbig2_symbol_dictionary.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <stdexcept>

#include "engine/codecs/jbig2/jbig2_generic_region.h"
#include "engine/codecs/jbig2/jbig2_mmr_decoder.h"
#include "engine/codecs/jbig2/jbig2_refinement_region.h"
#include "engine/codecs/jbig2/jbig2_status.h"
#include "engine/codecs/jbig2/jbig2_text_region.h"
#include "engine/codecs/jbig2/jbig2_work_budget.h"
#include "engine/foundation/base/exceptions.h"

namespace jbig2 {

// With 5 entries and first_owned 2, entries 2 to 4 are deleted. The default first_owned is the
// largest size_t, so a list whose export has not set it deletes nothing. Imported entries point
// into earlier dictionaries, which must outlive their use here.
JBIG2BitmapList::~JBIG2BitmapList() {
  for (std::size_t i = first_owned; i < bitmaps.size(); ++i) delete bitmaps[i];
}

std::uint64_t JBIG2SymbolSet::total() const {
  std::uint64_t sum = 0;
  for (const auto* list : lists_) sum += list->size();
  return sum;
}

// Each list passed over reduces the index by its size: with lists of 2 and 5 symbols, index 3
// becomes entry 1 of the second.
JBIG2Bitmap* JBIG2SymbolSet::find(std::uint64_t index) const {
  for (const auto* list : lists_) {
    if (index < list->size()) return (*list)[index];
    index -= list->size();
  }
  return nullptr;
}

void JBIG2FreeSymbolDictionary(JBIG2Segment& segment) { segment.symbols.reset(); }

namespace {

// Fields the coding in use does not have stay at zero, so later code can copy them without asking
// which coding applies.
struct Header {
  bool huffman = false;
  bool refagg = false;
  int huff_dh = 0, huff_dw = 0, huff_bmsize = 0, huff_agginst = 0;
  bool context_used = false;
  bool context_retained = false;
  int gb_template = 0;
  int gr_template = 0;
  std::int8_t at_x[4] = {}, at_y[4] = {};
  std::int8_t rat_x[2] = {}, rat_y[2] = {};
  std::uint32_t num_exported = 0;
  std::uint32_t num_new = 0;
};

// The order of reads is the layout of the data: flags, adaptive pixels, refinement pixels, then
// the two counts. Afterwards the reader stands at the first coded byte, where decoding takes over.
void ReadHeader(JBIG2BitReader& reader, Header& h) {
  const std::uint32_t flags = reader.readBytes(2);
  h.huffman = flags & 1;
  h.refagg = (flags >> 1) & 1;
  h.huff_dh = (flags >> 2) & 3;
  h.huff_dw = (flags >> 4) & 3;
  h.huff_bmsize = (flags >> 6) & 1;
  h.huff_agginst = (flags >> 7) & 1;
  h.context_used = (flags >> 8) & 1;
  h.context_retained = (flags >> 9) & 1;
  h.gb_template = (flags >> 10) & 3;
  h.gr_template = (flags >> 12) & 1;
  if (h.huffman) {
    // A Huffman-coded dictionary neither uses nor keeps coding contexts.
    h.gb_template = 0;
    h.context_used = h.context_retained = false;
  } else {
    h.huff_dh = h.huff_dw = h.huff_bmsize = h.huff_agginst = 0;
    // Template 0 has four adaptive pixels and the other templates one. The bytes are signed
    // offsets, so 03 FF means x = 3, y = -1.
    const int count = h.gb_template == 0 ? 4 : 1;
    for (int i = 0; i < count; ++i) {
      h.at_x[i] = static_cast<std::int8_t>(reader.readByte());
      h.at_y[i] = static_cast<std::int8_t>(reader.readByte());
    }
  }
  if (h.refagg && h.gr_template == 0) {
    for (int i = 0; i < 2; ++i) {
      h.rat_x[i] = static_cast<std::int8_t>(reader.readByte());
      h.rat_y[i] = static_cast<std::int8_t>(reader.readByte());
    }
  }
  h.num_exported = reader.readBytes(4);
  h.num_new = reader.readBytes(4);
}

// The state of one dictionary decode.
class DictionaryDecoder {
 public:
  // Segment and header are held by reference and must outlive the decoder.
  DictionaryDecoder(JBIG2Segment& segment, const Header& header, bool single_as_aggregate)
      : segment_(segment), h_(header), single_as_aggregate_(single_as_aggregate) {}

  int Run();
  // Whether a symbol was coded as the refinement of one other symbol.
  bool saw_single_refinement() const { return saw_single_refinement_; }

 private:
  int ImportReferred();
  int DecodeArith();
  int DecodeHuffman();
  int AddSymbol(JBIG2BitmapPtr symbol);
  int NewSymbolBitmap(std::int64_t width, std::int64_t height, JBIG2BitmapPtr& out);
  JBIG2TextRegionParams AggregateParams(std::uint32_t instances) const;
  int RefineOne(JBIG2ArithDecoder& decoder, std::uint64_t id, std::int32_t rdx, std::int32_t rdy,
                JBIG2Bitmap& bitmap);
  template <class ReadRun>
  int Export(ReadRun read_run);
  bool Charge(std::int64_t width, std::int64_t height) {
    return !segment_.budget || segment_.budget->charge_area(width, height);
  }

  JBIG2Segment& segment_;
  const Header& h_;
  // Decode a one-instance aggregate like any other aggregate (see
  // JBIG2DecodeSymbolDictionary).
  const bool single_as_aggregate_;
  bool saw_single_refinement_ = false;
  JBIG2SymbolSet set_;
  std::uint64_t num_input_ = 0;
  Vector<const JBIG2HuffmanTable*> custom_;
  // Holds the same bitmaps as new_owned_, index for index. The raw pointers give the symbol set a
  // list of the type it searches, while new_owned_ frees whatever is not exported, including
  // everything after a failure.
  Vector<JBIG2Bitmap*> new_symbols_;  // in the symbol set
  Vector<JBIG2BitmapPtr> new_owned_;  // the same, owned
  std::uint32_t code_length_ = 0;     // SBSYMCODELEN
  std::unique_ptr<JBIG2SymbolDictionary> result_;
};

// Builds the numbering of the input symbols, so the order of the referred segments matters. It
// must run before either decoding routine, as both rely on the code length and the custom tables
// collected here.
int DictionaryDecoder::ImportReferred() {
  for (JBIG2Segment* referred : segment_.referred) {
    if (referred->type == kSymbolDictionary) {
      if (!referred->decoded) return kUnsupported;
      if (!referred->symbols) return kLimit;
      set_.add(&referred->symbols->exported.bitmaps);
    } else if (referred->type == kTables && h_.huffman) {
      if (!referred->table) return kNoMemory;
      custom_.push_back(referred->table.get());
    } else {
      return kReferredWrongType;
    }
  }
  num_input_ = set_.total();
  // Added by address while still empty, and after the inputs are counted: num_input_ excludes new
  // symbols, yet each one can be found as soon as it is appended.
  set_.add(&new_symbols_);
  const std::uint64_t all = num_input_ + h_.num_new;
  if (all >= (std::uint64_t{1} << 31)) {
    code_length_ = 32;
  } else {
    while ((std::uint64_t{1} << code_length_) < all) ++code_length_;
  }
  return kOk;
}

// Takes ownership and gives the symbol the next index, which makes it available as a reference for
// the symbols after it.
int DictionaryDecoder::AddSymbol(JBIG2BitmapPtr symbol) {
  if (new_symbols_.size() >= h_.num_new) return kListFull;
  new_symbols_.push_back(symbol.get());
  new_owned_.push_back(std::move(symbol));
  return kOk;
}

// Width and height arrive as 64-bit sums of coded deltas, so a sum that is negative or beyond 31
// bits is caught before narrowing. The budget is charged before memory is taken.
int DictionaryDecoder::NewSymbolBitmap(std::int64_t width, std::int64_t height,
                                       JBIG2BitmapPtr& out) {
  if (width < 0 || height < 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF) return kLimit;
  if (!Charge(width, height)) return kLimit;
  return JBIG2BitmapInit(out, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                         0);
}

// Describes an aggregate symbol as a small text region that fills the symbol's bitmap, with
// refinement on and one-row strips.
JBIG2TextRegionParams DictionaryDecoder::AggregateParams(std::uint32_t instances) const {
  JBIG2TextRegionParams p;
  p.sbhuff = h_.huffman;
  p.sbrefine = true;
  p.num_instances = instances;
  p.log_strips = 0;
  p.symbols = &set_;
  // Only symbols decoded so far count, so an aggregate cannot refer to itself or to later ones.
  // The code length still covers the full declared number.
  p.num_symbols = num_input_ + new_symbols_.size();
  p.symbol_code_length = code_length_;
  p.default_pixel = 0;
  p.combination_op = kOr;
  p.transposed = false;
  p.ref_corner = kTopLeft;
  p.ds_offset = 0;
  p.refinement_template = h_.gr_template;
  for (int i = 0; i < 2; ++i) {
    p.refinement_at_x[i] = h_.rat_x[i];
    p.refinement_at_y[i] = h_.rat_y[i];
  }
  if (h_.huffman) {
    p.table_fs = JBIG2StandardTable(6);
    p.table_ds = JBIG2StandardTable(8);
    p.table_dt = JBIG2StandardTable(11);
    p.table_rdw = p.table_rdh = p.table_rdx = p.table_rdy = JBIG2StandardTable(15);
    p.table_rsize = JBIG2StandardTable(1);
    // Huffman-coded identifiers take at least one bit, even when a single symbol makes the
    // computed length 0; the single-refinement path reads its identifier the same way.
    p.symbol_code_length = std::max<std::uint32_t>(1, code_length_);
  }
  p.budget = segment_.budget;
  return p;
}

// The target bitmap must already have its final size, since the refinement's width and height are
// taken from it. An identifier outside the symbols decoded so far gives kUnsupported.
int DictionaryDecoder::RefineOne(JBIG2ArithDecoder& decoder, std::uint64_t id, std::int32_t rdx,
                                 std::int32_t rdy, JBIG2Bitmap& bitmap) {
  const JBIG2Bitmap* reference = id < num_input_ + new_symbols_.size() ? set_.find(id) : nullptr;
  if (!reference) return kUnsupported;
  JBIG2RefinementParams r;
  r.width = bitmap.width;
  r.height = bitmap.height;
  r.reference = reference;
  r.dx = rdx;
  r.dy = rdy;
  r.gr_template = h_.gr_template;
  for (int i = 0; i < 2; ++i) {
    r.at_x[i] = h_.rat_x[i];
    r.at_y[i] = h_.rat_y[i];
  }
  return JBIG2DecodeRefinementBitmap(decoder, r, bitmap);
}

// One arithmetic decoder runs through the whole segment: size deltas, pixels, refinements and
// export runs come from the same coded data, so the calls must follow the coded order exactly.
int DictionaryDecoder::DecodeArith() {
  JBIG2ArithDecoder decoder;
  decoder.initDecoder(segment_.reader);
  if (int status = decoder.allocateContexts(16)) return status;
  if (h_.context_used) {
    const JBIG2SymbolDictionary* source = nullptr;
    // Searches backwards, so the last referred dictionary that kept contexts wins; one that kept
    // none is passed over.
    for (auto it = segment_.referred.rbegin(); it != segment_.referred.rend() && !source; ++it)
      if ((*it)->symbols && (*it)->symbols->has_retained_contexts) source = (*it)->symbols.get();
    if (!source) return kNoRetainedContexts;
    // The two context arrays may differ in size; copying the smaller count stays inside both.
    const std::size_t n = std::min(source->retained_contexts.size(), decoder.context_count());
    std::memcpy(decoder.contexts(), source->retained_contexts.data(), n);
  }
  JBIG2IntegerContexts contexts;
  // The identifier contexts depend on the code length, which ImportReferred has already set.
  // Integer contexts start anew in each dictionary; only the decoder's own contexts are carried
  // over.
  if (int status = contexts.allocate(code_length_, &decoder)) return status;

  JBIG2GenericParams generic;
  generic.gb_template = h_.gb_template;
  for (int i = 0; i < 4; ++i) {
    generic.at_x[i] = h_.at_x[i];
    generic.at_y[i] = h_.at_y[i];
  }
  std::int64_t height = 0;
  std::uint64_t classes = 0;
  bool oob;
  while (new_symbols_.size() < h_.num_new) {
    // Every class should hold a symbol; empty ones may not loop for ever.
    if (++classes > std::uint64_t{h_.num_new} + 16) return kUnsupported;
    // Heights accumulate over the classes, while widths restart at 0 in each. Symbols 2 and 4 wide
    // are coded as deltas 2 and 2, then the out-of-band value that ends the class.
    height += contexts.decodeInteger(kIADH, oob);
    std::int64_t width = 0;
    for (;;) {
      const std::int32_t dw = contexts.decodeInteger(kIADW, oob);
      if (oob) break;
      // Checked before anything is allocated: once the declared count is reached, only the end of
      // the class may follow.
      if (new_symbols_.size() >= h_.num_new) return kUnsupported;
      width += dw;
      JBIG2BitmapPtr symbol;
      if (int status = NewSymbolBitmap(width, height, symbol)) return status;
      if (!h_.refagg) {
        generic.width = symbol->width;
        generic.height = symbol->height;
        if (int status = JBIG2DecodeGenericBitmap(decoder, generic, *symbol)) return status;
      } else {
        // Zero instances leave the symbol blank, one is normally a direct refinement of another
        // symbol, and more are placed as a text region.
        const std::int32_t instances = contexts.decodeInteger(kIAAI, oob);
        if (instances < 0) return kUnsupported;
        if (instances > 1 || (instances == 1 && single_as_aggregate_)) {
          JBIG2TextRegionParams p = AggregateParams(static_cast<std::uint32_t>(instances));
          if (int status = JBIG2DecodeTextRegionArith(contexts, p, *symbol)) return status;
        } else if (instances == 1) {
          // Set before the values are read, so the caller learns of it even when one of the
          // following reads throws.
          saw_single_refinement_ = true;
          const std::uint64_t id = contexts.decodeIAID();
          bool oob_x, oob_y;
          const std::int32_t rdx = contexts.decodeInteger(kIARDX, oob_x);
          const std::int32_t rdy = contexts.decodeInteger(kIARDY, oob_y);
          if (oob_x || oob_y) return kUnsupported;
          if (int status = RefineOne(decoder, id, rdx, rdy, *symbol)) return status;
        }
      }
      if (int status = AddSymbol(std::move(symbol))) return status;
    }
  }
  if (int status = Export([&](std::int32_t& run) {
        run = contexts.decodeInteger(kIAEX, oob);
        return kOk;
      }))
    return status;
  // Saved after the export runs, so a dictionary that reuses these contexts starts from the state
  // this one ended in.
  if (h_.context_retained) {
    result_->retained_contexts = decoder.context_storage();
    result_->has_retained_contexts = true;
  }
  return kOk;
}

// Refined or aggregated symbols are decoded one at a time as their widths arrive. For plain
// symbols a class first yields only widths, and its pixels follow in one shared bitmap that is
// then cut up.
int DictionaryDecoder::DecodeHuffman() {
  JBIG2BitReader& reader = segment_.reader;
  std::size_t position = 0;
  if (h_.huff_dw == 2) return kUnsupported;
  // The four selections share one position in the list of custom tables, so their order (height,
  // width, bitmap size, instances) must stay as it is.
  const JBIG2HuffmanTable* table_dh =
      JBIG2SelectHuffmanTable(h_.huff_dh, position, 4, 5, 0, &custom_);
  const JBIG2HuffmanTable* table_dw =
      JBIG2SelectHuffmanTable(h_.huff_dw, position, 2, 3, 0, &custom_);
  const JBIG2HuffmanTable* table_bmsize =
      JBIG2SelectHuffmanTable(h_.huff_bmsize ? 3 : 0, position, 1, 0, 0, &custom_);
  const JBIG2HuffmanTable* table_agginst =
      JBIG2SelectHuffmanTable(h_.huff_agginst ? 3 : 0, position, 1, 0, 0, &custom_);
  if (!table_dh || !table_dw || !table_bmsize || !table_agginst) return kUnsupported;

  JBIG2ArithDecoder decoder;  // refinements only
  if (h_.refagg) {
    if (int status = decoder.allocateContexts(16)) return status;
  }
  reader.alignToByte();
  std::int64_t height = 0;
  std::uint64_t classes = 0;
  bool oob;
  Vector<std::int64_t> widths;
  while (new_symbols_.size() < h_.num_new) {
    if (++classes > std::uint64_t{h_.num_new} + 16) return kUnsupported;
    height += JBIG2HuffmanDecode(reader, *table_dh, oob);
    std::int64_t width = 0, total_width = 0;
    widths.clear();
    for (;;) {
      const std::int32_t dw = JBIG2HuffmanDecode(reader, *table_dw, oob);
      if (oob) break;
      // Widths still waiting for their bitmap count as symbols too: with 3 declared, 1 stored and
      // 2 waiting, another width is refused.
      if (new_symbols_.size() + widths.size() >= h_.num_new) return kUnsupported;
      width += dw;
      if (!h_.refagg) {
        if (width <= 0 || width > 0x7FFFFFFF) return kUnsupported;
        widths.push_back(width);
        total_width += width;
        // Bounding the sum keeps each x offset and width of the later cutting within 32 bits.
        if (total_width > 0x7FFFFFFF) return kLimit;
        continue;
      }
      JBIG2BitmapPtr symbol;
      if (int status = NewSymbolBitmap(width, height, symbol)) return status;
      const std::int32_t instances = JBIG2HuffmanDecode(reader, *table_agginst, oob);
      if (instances < 0) return kUnsupported;
      if (instances > 1 || (instances == 1 && single_as_aggregate_)) {
        JBIG2TextRegionParams p = AggregateParams(static_cast<std::uint32_t>(instances));
        if (int status = JBIG2DecodeTextRegionHuffman(reader, decoder, p, *symbol)) return status;
      } else if (instances == 1) {
        saw_single_refinement_ = true;
        const std::uint64_t id =
            reader.readBits(static_cast<int>(std::max<std::uint32_t>(1, code_length_)));
        const std::int32_t rdx = JBIG2HuffmanDecode(reader, *JBIG2StandardTable(15), oob);
        const std::int32_t rdy = JBIG2HuffmanDecode(reader, *JBIG2StandardTable(15), oob);
        const auto size =
            static_cast<std::uint32_t>(JBIG2HuffmanDecode(reader, *JBIG2StandardTable(1), oob));
        reader.alignToByte();
        if (size == 0 || size > reader.remaining()) return kUnsupported;
        // The refinement is coded in its own run of size bytes from a byte boundary. The decoder
        // is confined to that run, and the reader then skips all of it, however much the
        // refinement consumed.
        decoder.initDecoder(reader.cursor(), size);
        if (int status = RefineOne(decoder, id, rdx, rdy, *symbol)) return status;
        reader.skip(size);
      }
      if (int status = AddSymbol(std::move(symbol))) return status;
    }
    // Refined symbols were already added in the loop above, and a class without widths has no
    // collective bitmap to read.
    if (h_.refagg || widths.empty()) continue;
    // The class's symbols side by side in one collective bitmap, stored raw
    // or MMR coded in BMSIZE bytes.
    const auto size = static_cast<std::uint32_t>(JBIG2HuffmanDecode(reader, *table_bmsize, oob));
    reader.alignToByte();
    JBIG2BitmapPtr collective;
    if (int status = NewSymbolBitmap(total_width, height, collective)) return status;
    if (size == 0) {
      const std::uint32_t row_bytes = collective->pixel_bytes;
      for (std::int32_t y = 0; y < collective->height; ++y) {
        std::uint8_t* row = collective->row(y);
        // Rows are stored in whole bytes. Widths 6, 7 and 7 make a row of 20 pixels in 3 bytes,
        // and the mask 0xF0 clears the 4 padding bits of the last one.
        for (std::uint32_t i = 0; i < row_bytes; ++i) row[i] = reader.readByte();
        if (collective->width % 8)
          row[row_bytes - 1] &= static_cast<std::uint8_t>(0xFF << (8 - collective->width % 8));
      }
    } else {
      // Throws mvk::unknown, as for data that ends early; the entry routine catches it and may
      // decode again.
      if (size > reader.remaining()) mvk::throw_for_status(-1);
      JBIG2BitReader mmr_reader(reader.cursor(), size);
      JBIG2MMRDecoder mmr(mmr_reader);
      if (int status = mmr.decode(*collective, false)) return status;
      // Moves on by the declared size, so the next class starts in the right place whatever the
      // MMR decoder read from its own reader.
      reader.skip(size);
    }
    std::int64_t x = 0;
    // Cuts the symbols out from left to right: widths 6, 7 and 7 start at x = 0, 6 and 13.
    for (std::int64_t w : widths) {
      JBIG2BitmapPtr symbol = JBIG2BitmapExtract(*collective, static_cast<std::int32_t>(x), 0,
                                                 static_cast<std::int32_t>(w), collective->height);
      if (!symbol) return kNoMemory;
      x += w;
      if (int status = AddSymbol(std::move(symbol))) return status;
    }
  }
  return Export([&](std::int32_t& run) {
    run = JBIG2HuffmanDecode(reader, *JBIG2StandardTable(1), oob);
    return kOk;
  });
}

// Runs alternate between skipped and exported symbols, starting with skipped. With 2 inputs and 5
// new symbols, the runs 0, 3, 1, 1, 1, 1 export both inputs and new symbols 0, 2 and 4. Inputs
// come first in the result, and new symbols keep their decoding order.
template <class ReadRun>
int DictionaryDecoder::Export(ReadRun read_run) {
  const std::uint64_t total = num_input_ + new_symbols_.size();
  Vector<std::uint8_t> flags;
  flags.resize(total);
  std::uint64_t index = 0, runs = 0;
  int flag = 0;
  while (index < total) {
    // Runs alternate; empty runs could otherwise repeat without end.
    if (++runs > 2 * total + 2) return kUnsupported;
    std::int32_t run;
    if (int status = read_run(run)) return status;
    // A run may end exactly at the total but not pass it, which keeps the fill below inside the
    // flags.
    if (run < 0 || index + static_cast<std::uint64_t>(run) > total) return kUnsupported;
    std::fill_n(flags.begin() + static_cast<std::ptrdiff_t>(index), run, flag);
    index += static_cast<std::uint64_t>(run);
    flag ^= 1;
  }
  JBIG2BitmapList& exported = result_->exported;
  // The declared export count is capped by the symbols that exist, so a large claim reserves no
  // more than could be used.
  exported.bitmaps.reserve(std::min<std::uint64_t>(h_.num_exported, total));
  for (std::uint64_t i = 0; i < num_input_; ++i) {
    if (!flags[i]) continue;
    if (exported.bitmaps.size() >= h_.num_exported) return kListFull;
    exported.bitmaps.push_back(set_.find(i));
  }
  // Must stay between the two loops: entries before this point are borrowed, and those after it
  // are deleted with the list, even if the export stops halfway.
  exported.first_owned = exported.bitmaps.size();
  for (std::size_t i = 0; i < new_owned_.size(); ++i) {
    if (!flags[num_input_ + i]) continue;
    if (exported.bitmaps.size() >= h_.num_exported) return kListFull;
    // Ownership passes to the exported list here. The reservation above has room for every entry,
    // so storing the released pointer needs no allocation that could fail and leak it.
    exported.bitmaps.push_back(new_owned_[i].release());
  }
  return kOk;
}

// Expects the reader just past the header, since the first check measures the data left: 10 bytes
// allow at most 80 new symbols.
int DictionaryDecoder::Run() {
  // Every new symbol takes at least a bit of the segment's data (a code of
  // its width, a pixel of its bitmap). A count the data cannot hold is
  // refused before coding contexts or tables are sized from it.
  if (h_.num_new > std::uint64_t{8} * segment_.reader.remaining()) return kLimit;
  if (int status = ImportReferred()) return status;
  // The declared count of new symbols is a claim on the page's work before
  // anything is allocated for it.
  if (!Charge(h_.num_new, 1)) return kLimit;
  // Created before decoding because Export and the retained contexts write into it. The segment
  // receives it only on success.
  result_ = std::unique_ptr<JBIG2SymbolDictionary>(new JBIG2SymbolDictionary);
  // The reservation stops at 4096 entries; longer lists grow as symbols are really decoded.
  new_symbols_.reserve(std::min<std::uint32_t>(h_.num_new, 4096));
  int status = h_.huffman ? DecodeHuffman() : DecodeArith();
  if (status) return status;
  segment_.symbols = std::move(result_);
  return kOk;
}

}  // namespace

// Each attempt sets the reader back to the start of the data and parses the header again, so a
// second one inherits no decoding state. Both charge the same budget if the segment has one.
int JBIG2DecodeSymbolDictionary(JBIG2Segment& segment) {
  auto attempt = [&segment](bool single_as_aggregate, bool& saw_single) {
    segment.reader.init(segment.data, segment.data_length);
    Header header;
    ReadHeader(segment.reader, header);
    DictionaryDecoder decoder(segment, header, single_as_aggregate);
    struct Report {
      DictionaryDecoder& decoder;
      bool& saw_single;
      // A destructor reports the flag so that it also reaches the caller when Run throws. The
      // report is declared after the decoder and is therefore destroyed while the decoder still
      // exists.
      ~Report() { saw_single = decoder.saw_single_refinement(); }
    } report{decoder, saw_single};
    return decoder.Run();
  };
  // A symbol that refines exactly one other symbol has a coding of its own.
  // Encoders written before that coding was settled, among them the one that
  // made the format's conformance streams, coded it as an aggregate of one
  // instance; their data fails the proper coding at once (values out of
  // range). A dictionary that fails where it met such a symbol is decoded
  // once more the older way.
  bool saw_single = false;
  // Keeps a caught exception so it can be thrown again unchanged if no second attempt follows.
  // Other exception types, such as a failed allocation, pass straight through.
  std::exception_ptr failure;
  int status;
  try {
    status = attempt(false, saw_single);
  } catch (const std::invalid_argument&) {
    failure = std::current_exception();
    status = kUnsupported;
  } catch (const mvk::unknown&) {
    failure = std::current_exception();
    status = kUnsupported;
  }
  if (status == kOk) return kOk;
  // Without such a symbol both readings are identical, so a second attempt could not end
  // differently and the first failure stands.
  if (!saw_single) {
    if (failure) std::rethrow_exception(failure);
    return status;
  }
  segment.symbols.reset();
  bool unused;
  // This outcome is final: its status or exception goes to the caller, and the first failure is
  // dropped.
  return attempt(true, unused);
}

}  // namespace jbig2
