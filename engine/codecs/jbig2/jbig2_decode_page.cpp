/*
 * Decodes one JBIG2 page in a fixed sequence: parse the segments of both streams, link their
 * references, mark what the regions reach, decode, then copy out the inverted bitmap. The page's
 * size comes first in decoding, because it sets the work budget that later segments draw on.
 * Globals follow, before the page bitmap is created, and then the page's own segments in stream
 * order. Segments refer only to earlier segments or to globals, so one forward pass meets every
 * referred segment first. Failures travel as status codes or as exceptions, and the caller's
 * outputs are written only once nothing more can fail.
 */
#include "engine/codecs/jbig2/jbig2_decode_page.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <unordered_map>

#include "engine/codecs/jbig2/jbig2_generic_region.h"
#include "engine/codecs/jbig2/jbig2_halftone_region.h"
#include "engine/codecs/jbig2/jbig2_huffman_table.h"
#include "engine/codecs/jbig2/jbig2_pattern_dictionary.h"
#include "engine/codecs/jbig2/jbig2_refinement_region.h"
#include "engine/codecs/jbig2/jbig2_segment.h"
#include "engine/codecs/jbig2/jbig2_status.h"
#include "engine/codecs/jbig2/jbig2_symbol_dictionary.h"
#include "engine/codecs/jbig2/jbig2_text_region.h"
#include "engine/codecs/jbig2/jbig2_work_budget.h"

namespace jbig2 {

namespace {

thread_local int g_last_status = 0;

using SegmentPtr = std::unique_ptr<JBIG2Segment>;

constexpr std::uint8_t kFileId[8] = {0x97, 0x4A, 0x42, 0x32, 0x0D, 0x0A, 0x1A, 0x0A};
constexpr char kEndStream[] = "endstream";

// Holds a reference on the standard Huffman tables for one call.
class StandardTablesReference {
 public:
  // The constructor and destructor pair one acquire with one release, so an exception leaving the
  // decode still gives the reference back.
  StandardTablesReference() { JBIG2AcquireStandardTables(); }
  ~StandardTablesReference() { JBIG2ReleaseStandardTables(); }
  // A copy would release the same reference a second time.
  StandardTablesReference(const StandardTablesReference&) = delete;
  StandardTablesReference& operator=(const StandardTablesReference&) = delete;
};

// These are the six white-space bytes of PDF syntax. Zero is among them, although it is also a
// common first byte of a segment header.
bool IsWhitespace(std::uint8_t c) {
  return c == 0x00 || c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D || c == 0x20;
}

// True when what is left of a page stream is no segment but the end of the
// PDF stream around it: only white space (a length that counted the end of
// line before "endstream"), or white space and the keyword itself.
bool OnlyStreamEndLeft(const JBIG2BitReader& reader) {
  // A real header may start with bytes that count as white space. With segment number 00 00 00 01
  // the skip stops at 01, the keyword does not match, and the bytes are parsed as a segment.
  const std::uint8_t* p = reader.cursor();
  const std::uint8_t* end = reader.end();
  while (p < end && IsWhitespace(*p)) ++p;
  if (p == end) return true;
  // The size without the terminating zero, so that the comparison needs only the nine letters of
  // the keyword.
  const std::size_t n = sizeof(kEndStream) - 1;
  // At least one white-space byte must come before the keyword. The length test keeps the
  // comparison inside the stream, and whatever follows the keyword is ignored.
  return p != reader.cursor() && static_cast<std::size_t>(end - p) >= n &&
         std::memcmp(p, kEndStream, n) == 0;
}

// Finds the end of an immediate generic region whose data length is unknown:
// its data ends with a marker (00 00 after MMR data, FF AC after arithmetic
// data) and a 4-byte row count.
void FindUnknownLength(JBIG2Segment& segment, JBIG2BitReader& reader) {
  const std::uint8_t* data = reader.cursor();
  const std::size_t available = reader.remaining();
  // The region information takes 17 bytes and the generic region's flags one more, so byte 17 can
  // be read only when 18 are left.
  if (available < 18) mvk::throw_for_status(-1);
  const std::uint8_t flags = data[17];
  const bool mmr = flags & 1;
  std::size_t start = 18;
  // Arithmetic data is preceded by adaptive template bytes: 8 for template 0 and 2 for the others.
  // The search starts behind them so that their values cannot be taken for the marker.
  if (!mmr) start += ((flags >> 1) & 3) == 0 ? 8 : 2;
  const std::uint8_t first = mmr ? 0x00 : 0xFF, second = mmr ? 0x00 : 0xAC;
  for (std::size_t i = start; i + 1 < available; ++i) {
    if (data[i] != first || data[i + 1] != second) continue;
    // The first marker found decides. If fewer than four bytes follow it, the row count cannot be
    // there and the search ends in the throw below.
    if (available - (i + 2) < 4) break;
    const std::uint8_t* row_count = data + i + 2;
    segment.row_count = static_cast<std::uint32_t>(row_count[0]) << 24 | row_count[1] << 16 |
                        row_count[2] << 8 | row_count[3];
    // The length covers the data from its start through the marker and the row count. A marker at
    // offset 30 gives 30 + 2 + 4 = 36, which ParseStream then skips like a declared length.
    segment.data_length = static_cast<std::uint32_t>(i + 6);
    segment.unknown_length = true;
    return;
  }
  mvk::throw_for_status(-1);
}

// Reads the fields in stream order and leaves the reader on the first data byte. Values that are
// not accepted return a status; counts larger than the remaining data throw.
int ReadSegmentHeader(JBIG2BitReader& reader, JBIG2Segment& segment) {
  segment.number = reader.readBytes(4);
  const std::uint8_t flags = reader.readByte();
  segment.type = flags & 0x3F;
  segment.page_association_4_bytes = (flags >> 6) & 1;
  segment.deferred_non_retain = (flags >> 7) & 1;
  const std::uint8_t count_byte = reader.readByte();
  // The top three bits hold a count of 0 to 4 directly, and 7 announces the long form with a
  // 29-bit count. Byte 0x20 means one reference, while 0xA0 gives 5, which is refused.
  std::uint32_t count = count_byte >> 5;
  if (count == 5 || count == 6) return kBadReferredCount;
  if (count <= 4) {
    segment.retain = count_byte & 1;
  } else {
    count = static_cast<std::uint32_t>(count_byte & 0x1F) << 24 | reader.readBytes(3);
    // One retention bit for this segment and one per referred segment.
    const std::size_t retention_bytes = (static_cast<std::size_t>(count) + 8) / 8;
    // For a count of 8 there are 9 retention bits, hence 2 bytes. The check comes before the first
    // of them is read through the cursor.
    if (retention_bytes > reader.remaining()) mvk::throw_for_status(-1);
    segment.retain = *reader.cursor() & 1;
    reader.skip(retention_bytes);
  }
  // The width of referred numbers depends on this segment's own number: 256 still uses one byte
  // each, 257 uses two and 65537 uses four.
  const int number_size = segment.number <= 256 ? 1 : segment.number <= 65536 ? 2 : 4;
  // Every referred number takes bytes of the stream: the count cannot ask for
  // more than the data holds.
  if (static_cast<std::uint64_t>(count) * number_size > reader.remaining())
    mvk::throw_for_status(-1);
  segment.referred_count = count;
  // Reserving is bounded by the check above, so the memory asked for stays in proportion to the
  // stream's size.
  segment.referred_numbers.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i)
    segment.referred_numbers.push_back(reader.readBytes(number_size));
  segment.page = segment.page_association_4_bytes ? reader.readBytes(4) : reader.readByte();
  // Page 0 marks a global segment and 1 the single page. ResolveReferences checks later that each
  // value occurs in the right stream.
  if (segment.page >= 2) return kBadLength;
  segment.data_length = reader.readBytes(4);
  return kOk;
}

// Holds the bitmap being assembled, but only borrows the segments, which stay owned by the
// context's page_segments_.
struct JBIG2Page {
  Vector<JBIG2Segment*> segments;
  JBIG2BitmapPtr bitmap;
  JBIG2Segment* info = nullptr;
};

// State of one decode call. The globals come either from the stream parsed here, which the context
// owns, or from the caller's list, which it only borrows; global_count() and global() hide the
// difference from the decoding steps.
class JBIG2DecodeContext {
 public:
  JBIG2DecodeContext(const std::uint8_t* globals_data, std::size_t globals_length,
                     const std::uint8_t* page_data, std::size_t page_length)
      : globals_reader_(globals_data, globals_length), page_reader_(page_data, page_length) {}

  // MarkNeeded does not follow a segment whose count is already above zero, so a count left over
  // from this page would hide that segment's references from the next one.
  ~JBIG2DecodeContext() {
    // A list that came from the caller starts clean for its next page.
    if (caller_globals_)
      for (std::uint32_t i = 0; i < caller_global_count_; ++i) caller_globals_[i]->needed = 0;
  }

  // Must be called before Parse, which reads the globals stream only when no list is set. A null
  // list leaves the context using its own parsed one.
  void UseCallerGlobals(JBIG2Segment** segments, std::uint32_t count) {
    caller_globals_ = segments;
    caller_global_count_ = count;
  }

  int Parse();
  int Decode();
  int Output(std::uint8_t** bitmap, std::int32_t* width, std::int32_t* height);
  // Hands the parsed globals list to the caller.
  int ReleaseGlobals(JBIG2Segment*** segments, std::uint32_t* count);

 private:
  int ParseStream(JBIG2BitReader& reader, Vector<SegmentPtr>& list, bool page_stream);
  int ResolveReferences();
  void MarkNeeded();
  int DecodeSegment(JBIG2Segment& segment);
  std::size_t global_count() const {
    return caller_globals_ ? caller_global_count_ : parsed_globals_.size();
  }
  JBIG2Segment* global(std::size_t i) const {
    return caller_globals_ ? caller_globals_[i] : parsed_globals_[i].get();
  }

  JBIG2BitReader globals_reader_;
  JBIG2BitReader page_reader_;
  bool random_access_ = false;
  std::uint32_t pages_ = 0;  // 0: unknown
  Vector<SegmentPtr> page_segments_;
  Vector<SegmentPtr> parsed_globals_;
  JBIG2Segment** caller_globals_ = nullptr;
  std::uint32_t caller_global_count_ = 0;
  JBIG2Page page_;
  std::unique_ptr<JBIG2WorkBudget> budget_;
};

// Splits a stream into segments without decoding any. The page stream may end in leftovers of the
// PDF stream around it; the globals stream gets no such allowance.
int JBIG2DecodeContext::ParseStream(JBIG2BitReader& reader, Vector<SegmentPtr>& list,
                                    bool page_stream) {
  while (!reader.at_end()) {
    if (page_stream && OnlyStreamEndLeft(reader)) break;
    if (reader.remaining() < 5) mvk::throw_for_status(-1);
    // The type sits in the byte after the 4-byte number, so it can be checked before a segment is
    // allocated or the rest of its header read.
    if (!JBIG2IsAcceptedType(reader.cursor()[4] & 0x3F)) return kNoMemory;
    auto segment = SegmentPtr(new JBIG2Segment);
    if (int status = ReadSegmentHeader(reader, *segment)) return status;
    // This is a pointer into the input, not a copy. The bytes must stay in place until the segment
    // is decoded, which for a reused global may be during a later call.
    segment->data = reader.cursor();
    // Only this type may leave its length open. In any other type 0xFFFFFFFF is taken as an
    // ordinary length and fails the comparison with what remains.
    if (segment->type == kImmediateGenericRegion && segment->data_length == 0xFFFFFFFFu) {
      FindUnknownLength(*segment, reader);
    } else if (segment->data_length > reader.remaining()) {
      return kBadLength;
    }
    reader.skip(segment->data_length);
    list.push_back(std::move(segment));
  }
  return kOk;
}

// Turns referred numbers into pointers. When a number occurs twice in a stream, emplace keeps the
// first segment that carries it.
int JBIG2DecodeContext::ResolveReferences() {
  // First segment of each number, by stream order.
  std::unordered_map<std::uint32_t, std::size_t> page_index, globals_index;
  for (std::size_t i = 0; i < page_segments_.size(); ++i)
    page_index.emplace(page_segments_[i]->number, i);
  for (std::size_t i = 0; i < global_count(); ++i) globals_index.emplace(global(i)->number, i);

  // A caller's list was linked in the call that parsed it, so its pointers are used as they are.
  if (!caller_globals_) {
    for (std::size_t i = 0; i < parsed_globals_.size(); ++i) {
      JBIG2Segment& segment = *parsed_globals_[i];
      if (segment.page != 0) return kUnsupported;
      segment.referred.clear();
      for (std::uint32_t number : segment.referred_numbers) {
        auto it = globals_index.find(number);
        // A global may refer only to an earlier global. This rules out cycles and lets Decode go
        // through the list from front to back.
        if (it == globals_index.end() || it->second >= i) return kReferredNotFound;
        segment.referred.push_back(parsed_globals_[it->second].get());
      }
    }
  }
  for (std::size_t i = 0; i < page_segments_.size(); ++i) {
    JBIG2Segment& segment = *page_segments_[i];
    if (segment.page != 1) return kUnsupported;
    for (std::uint32_t number : segment.referred_numbers) {
      auto it = page_index.find(number);
      // An earlier page segment takes precedence over a global of the same number. A page segment
      // that comes later does not count, so the number is then looked up among the globals.
      if (it != page_index.end() && it->second < i) {
        segment.referred.push_back(page_segments_[it->second].get());
        continue;
      }
      auto git = globals_index.find(number);
      if (git == globals_index.end()) return kReferredNotFound;
      segment.referred.push_back(global(git->second));
    }
  }
  return kOk;
}

// Marks what the page's regions reach, directly or through other segments.
// Each segment's own references are followed once only, so shared references
// cost nothing more however the segments refer to one another.
void JBIG2DecodeContext::MarkNeeded() {
  Vector<JBIG2Segment*> pending;
  for (const SegmentPtr& segment : page_segments_) {
    if (!JBIG2IsRegionType(segment->type) && segment->type != kExtension) continue;
    for (JBIG2Segment* referred : segment->referred) pending.push_back(referred);
    while (!pending.empty()) {
      JBIG2Segment* s = pending.back();
      pending.pop_back();
      // The count goes up for every reference met, but only the first leads further. A region
      // naming segment 200 twice leaves 200 with a count of 2 and its references queued once.
      if (s->needed++ > 0) continue;
      for (JBIG2Segment* referred : s->referred) pending.push_back(referred);
    }
  }
}

int JBIG2DecodeContext::Parse() {
  JBIG2BitReader& reader = page_reader_;
  // Five matching bytes mean a file header is intended; a difference in the last three is then an
  // error and not the start of a segment.
  if (reader.remaining() >= 5 && std::memcmp(reader.cursor(), kFileId, 5) == 0) {
    if (reader.remaining() < 9) mvk::throw_for_status(-1);
    if (std::memcmp(reader.cursor(), kFileId, 8) != 0) return kBadFileHeader;
    reader.skip(8);
    const std::uint8_t flags = reader.readByte();
    random_access_ = !(flags & 1);
    if (random_access_) return kUnsupported;
    // A set bit 1 means the page count is unknown and absent. Flags 0x01 are followed by a 4-byte
    // count, flags 0x03 directly by the first segment.
    if (!(flags & 2)) {
      pages_ = reader.readBytes(4);
      if (pages_ != 1) return kUnsupported;
    }
  }
  if (int status = ParseStream(reader, page_segments_, true)) return status;
  if (!caller_globals_) {
    if (int status = ParseStream(globals_reader_, parsed_globals_, false)) return status;
  }
  // Without an announced count, exactly one page information segment has to show that the stream
  // holds a single page.
  if (pages_ == 0) {
    const auto infos =
        std::count_if(page_segments_.begin(), page_segments_.end(),
                      [](const SegmentPtr& s) { return s->type == kPageInformation; });
    if (infos != 1) return kBadLength;
  }
  // References need both lists complete, and marking needs the references, so these two steps
  // cannot move up.
  if (int status = ResolveReferences()) return status;
  MarkNeeded();
  for (const SegmentPtr& segment : page_segments_) page_.segments.push_back(segment.get());
  return kOk;
}

int JBIG2DecodeContext::DecodeSegment(JBIG2Segment& segment) {
  // The budget, page bitmap and page information are lent for this one decode and cleared below,
  // because a global may outlive the context that owns them.
  segment.budget = budget_.get();
  if (JBIG2IsRegionType(segment.type)) {
    segment.page_bitmap = page_.bitmap.get();
    segment.page_segment = page_.info;
  }
  int status = kOk;
  switch (segment.type) {
    case kSymbolDictionary:
      status = JBIG2DecodeSymbolDictionary(segment);
      break;
    case kIntermediateTextRegion:
    case kImmediateTextRegion:
    case kImmediateLosslessTextRegion:
      status = JBIG2DecodeTextRegion(segment);
      break;
    case kPatternDictionary:
      status = JBIG2DecodePatternDictionary(segment);
      break;
    case kIntermediateHalftoneRegion:
    case kImmediateHalftoneRegion:
    case kImmediateLosslessHalftoneRegion:
      status = JBIG2DecodeHalftoneRegion(segment);
      break;
    case kIntermediateGenericRegion:
    case kImmediateGenericRegion:
    case kImmediateLosslessGenericRegion:
      status = JBIG2DecodeGenericRegion(segment);
      break;
    case kIntermediateRefinementRegion:
    case kImmediateRefinementRegion:
    case kImmediateLosslessRefinementRegion:
      status = JBIG2DecodeRefinementRegion(segment);
      break;
    case kPageInformation:
      status = JBIG2ReadPageInfo(segment);
      break;
    case kEndOfStripe: {
      JBIG2BitReader reader(segment.data, segment.data_length);
      segment.end_row = reader.readBytes(4);
      break;
    }
    case kTables:
      status = JBIG2ReadCustomTable(segment.data, segment.data_length, segment.table);
      break;
    default:  // end of page, end of file, profiles, extensions
      break;
  }
  segment.page_bitmap = nullptr;
  segment.page_segment = nullptr;
  segment.budget = nullptr;
  // Set only on success. Decode skips a global that has it, so a reused list does not decode the
  // same dictionary again for each page.
  if (status == kOk) segment.decoded = true;
  return status;
}

int JBIG2DecodeContext::Decode() {
  // The page's size first: it sets what the whole decode may spend.
  for (JBIG2Segment* segment : page_.segments) {
    if (segment->type == kPageInformation) {
      page_.info = segment;
      break;
    }
  }
  if (!page_.info) return kUnsupported;
  if (int status = JBIG2ReadPageInfo(*page_.info)) return status;
  page_.info->decoded = true;
  const JBIG2PageInfo& info = page_.info->page_info;
  std::uint64_t height = info.height;
  JBIG2Segment* last_stripe = nullptr;
  if (info.height == 0xFFFFFFFFu) {
    // A page of unknown height ends with its last stripe, which is therefore decoded ahead of its
    // turn. An end row of 199 gives a height of 200.
    for (JBIG2Segment* segment : page_.segments)
      if (segment->type == kEndOfStripe) last_stripe = segment;
    if (!last_stripe) return kUnsupported;
    if (int status = DecodeSegment(*last_stripe)) return status;
    // Added in 64 bits: an end row of 0xFFFFFFFF becomes 0x100000000 and fails the limit below,
    // where 32 bits would wrap to 0.
    height = std::uint64_t{last_stripe->end_row} + 1;
  }
  // With both sides below 2^31, the area computed next fits in 64 bits and the height fits the
  // signed type it is cast to.
  if (info.width >= 0x80000000u || height >= 0x80000000u) return kLimit;
  budget_ = std::make_unique<JBIG2WorkBudget>(
      JBIG2WorkBudget::AllowanceForPage(std::uint64_t{info.width} * height));
  if (!budget_->charge_area(info.width, static_cast<std::int64_t>(height))) return kLimit;

  for (std::size_t i = 0; i < global_count(); ++i) {
    JBIG2Segment* segment = global(i);
    // Globals that no region or extension reaches are left alone, so a broken one among them does
    // not fail the page.
    if (segment->needed == 0 || segment->decoded) continue;
    if (int status = DecodeSegment(*segment)) return status;
  }
  if (int status = JBIG2BitmapInit(page_.bitmap, info.width, static_cast<std::uint32_t>(height),
                                   info.default_pixel))
    return status;
  for (JBIG2Segment* segment : page_.segments) {
    // These two were already handled above to obtain the size. All other page segments are
    // decoded, whether or not something refers to them.
    if (segment == page_.info || segment == last_stripe) continue;
    if (int status = DecodeSegment(*segment)) return status;
  }
  return kOk;
}

int JBIG2DecodeContext::Output(std::uint8_t** bitmap, std::int32_t* width, std::int32_t* height) {
  JBIG2Bitmap* page = page_.bitmap.get();
  if (!page) return kUnsupported;
  const std::size_t row_bytes = page->pixel_bytes;
  // One byte more than the rows take: a page of 13 by 2 pixels has 2 bytes per row and gets 2 * 2
  // + 1 = 5. The sum is formed in 64 bits before the 32-bit check.
  const std::uint64_t size = static_cast<std::uint64_t>(row_bytes) * page->height + 1;
  if (size > 0xFFFFFFFFu) return kNoMemory;
  auto* out = static_cast<std::uint8_t*>(Allocate(static_cast<std::size_t>(size)));
  if (!out) return kNoMemory;
  // Inverts the page bitmap in place, from 1 for black to 1 for white. A second call would turn it
  // back, so Output may run only once per decode.
  JBIG2BitmapInvert(*page);
  for (std::int32_t y = 0; y < page->height; ++y)
    std::memcpy(out + static_cast<std::size_t>(y) * row_bytes, page->row(y), row_bytes);
  out[size - 1] = 0xFF;
  *bitmap = out;
  *width = page->width;
  *height = page->height;
  return kOk;
}

int JBIG2DecodeContext::ReleaseGlobals(JBIG2Segment*** segments, std::uint32_t* count) {
  if (caller_globals_) return kOk;
  const std::size_t n = parsed_globals_.size();
  // At least one slot is requested even without globals, so on success the caller gets a list to
  // free in that case too.
  auto** list = static_cast<JBIG2Segment**>(Allocate((n ? n : 1) * sizeof(JBIG2Segment*)));
  if (!list) return kNoMemory;
  for (std::size_t i = 0; i < n; ++i) {
    // Ownership moves only after the allocation has succeeded, and nothing in this loop can fail.
    // Before that point the context still frees the segments itself.
    list[i] = parsed_globals_[i].release();
    list[i]->needed = 0;
  }
  parsed_globals_.clear();
  *segments = list;
  *count = static_cast<std::uint32_t>(n);
  return kOk;
}

// Keeps the bitmap in a local until the globals are handed over, since that step can still fail
// and must then leave the caller's outputs untouched.
int DecodePage(JBIG2DecodeContext& context, int reuse_globals, JBIG2Segment*** segments,
               std::uint32_t* segment_count, std::uint8_t** bitmap, std::int32_t* width,
               std::int32_t* height) {
  if (reuse_globals) context.UseCallerGlobals(*segments, *segment_count);
  if (int status = context.Parse()) return status;
  if (int status = context.Decode()) return status;
  std::uint8_t* out = nullptr;
  std::int32_t out_width = 0, out_height = 0;
  if (int status = context.Output(&out, &out_width, &out_height)) return status;
  if (!reuse_globals) {
    if (int status = context.ReleaseGlobals(segments, segment_count)) {
      Deallocate(out);
      return status;
    }
  }
  *bitmap = out;
  *width = out_width;
  *height = out_height;
  return kOk;
}

}  // namespace

int JBIG2LastStatus() { return g_last_status; }

}  // namespace jbig2

int JBIG2DecodePage(const std::uint8_t* globals_data, std::size_t globals_length,
                    const std::uint8_t* page_data, std::size_t page_length, int reuse_globals,
                    jbig2::JBIG2Segment*** segments, std::uint32_t* segment_count,
                    std::uint8_t** bitmap, std::int32_t* width, std::int32_t* height) {
  using namespace jbig2;
  // Set before any check, so this code is what remains after a refused argument or an exception
  // that passes through.
  g_last_status = kUnsupported;
  if (!page_data || page_length <= 9 || !segments || !segment_count || !bitmap || !width ||
      !height || (!globals_data && globals_length))
    return -1;
  if (reuse_globals && !*segments && *segment_count) return -1;
  // Declared outside the try block, so the tables are released after the context is destroyed.
  StandardTablesReference tables;
  int status;
  try {
    JBIG2DecodeContext context(globals_data, globals_length, page_data, page_length);
    status = DecodePage(context, reuse_globals, segments, segment_count, bitmap, width, height);
  } catch (const std::bad_alloc&) {
    status = kNoMemory;
  }
  g_last_status = status;
  return status == kOk ? 0 : -1;
}

void JBIG2FreeSegments(jbig2::JBIG2Segment** segments, std::uint32_t count) {
  if (!segments) return;
  for (std::uint32_t i = 0; i < count; ++i) delete segments[i];
  // The segments were created with new and the array with Allocate, so each is freed in its own
  // way.
  jbig2::Deallocate(segments);
}
