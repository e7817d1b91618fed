/*
 * Walks the markers of a JPEG 2000 codestream from the data manager's cursor and fills a header
 * record from the segments it decodes. ParseCodestreamMarkers handles one header per call: it
 * peeks at a marker code, opens the segment, lets a Read function decode the body through a
 * bounded SegmentReader, then moves the cursor past the whole body. The Read functions depend on
 * each other through the record: SIZ sets the component count that fixes field widths in later
 * segments, and COD supplies the levels and defaults that COC and QCD use. A failed call can leave
 * the record partly filled.
 */
#include "engine/codecs/jp2k/jp2k_marker_parser.h"

#include <algorithm>

#include "engine/codecs/jp2k/jp2k_dec_data_mgr.h"
#include "engine/codecs/jp2k/jp2k_exception.h"
#include "engine/codecs/jp2k/jp2k_header_info.h"

namespace {

constexpr std::uint32_t kSOC = 0xFF4F, kSIZ = 0xFF51, kCOD = 0xFF52, kCOC = 0xFF53, kTLM = 0xFF55,
                        kQCD = 0xFF5C, kQCC = 0xFF5D, kRGN = 0xFF5E, kPOC = 0xFF5F, kPPM = 0xFF60,
                        kPPT = 0xFF61, kCOM = 0xFF64, kSOT = 0xFF90, kSOP = 0xFF91, kEPH = 0xFF92,
                        kSOD = 0xFF93, kEOC = 0xFFD9;

// Largest image side this decoder accepts.
constexpr std::uint32_t kMaxImageSide = 32766;
// Bit depths a component may have.
constexpr std::int32_t kMaxDepth = 38;

// Reads the fields of one marker segment from the bytes the data manager holds
// for it. Reading past the segment yields zeros and marks the reader overrun,
// so a segment length that lies can never take a read outside its segment.
class SegmentReader {
 public:
  SegmentReader(const unsigned char* data, std::int64_t length) : p_(data), end_(data + length) {}
  std::uint32_t U8() { return Take(1); }
  std::uint32_t U16() { return Take(2); }
  std::uint32_t U32() { return Take(4); }
  // Big-endian read of n bytes, at most four. A short read moves to the end, so later reads also
  // give 0 instead of picking up leftover bytes. With one byte left, U16() returns 0 and U8()
  // after it returns 0 too. A zero is therefore only meaningful once overrun() has been checked.
  std::uint32_t Take(int n) {
    if (end_ - p_ < n) {
      overrun_ = true;
      p_ = end_;
      return 0;
    }
    std::uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | *p_++;
    return v;
  }
  std::int64_t Remaining() const { return end_ - p_; }
  // Points into the data manager's bytes without copying them, so it must be used before the
  // manager is asked for more data.
  const unsigned char* Here() const { return p_; }
  bool overrun() const { return overrun_; }

 private:
  const unsigned char* p_;
  const unsigned char* end_;
  bool overrun_ = false;
};

// Reads the 16-bit length of the segment at the cursor and makes its body
// available: the body's size (length - 2), or -1 when the data ends first.
std::int64_t OpenSegment(JP2KDecDataMgr* mgr) {
  if (mgr->EnsureAvailable(2) != 0) return -1;
  const std::int64_t length = (mgr->PeekByte(0) << 8) | mgr->PeekByte(1);
  if (length < 2) return -1;
  mgr->cursor += 2;
  if (mgr->EnsureAvailable(length - 2) != 0) return -1;
  return length - 2;
}

void ConsumeCode(JP2KDecDataMgr* mgr) { mgr->cursor += 2; }

// Here and in the other readers, length is the body size, so length + 2 is the value stored in the
// segment. One component needs 38 + 3 = 41 and three need 47.
int ReadSIZ(JP2KHeaderInfo* h, SegmentReader& r, std::int64_t length) {
  if (length + 2 < 41) return kJP2KInvalidCodestreamParam;
  JP2KSizeInfo& s = h->size;
  h->capabilities = static_cast<std::int32_t>(r.U16());
  s.Xsiz = r.U32();
  s.Ysiz = r.U32();
  if (s.Xsiz == 0 || s.Ysiz == 0) return kJP2KInvalidCodestreamParam;
  // Xsiz and Ysiz are the far edges on the reference grid, before the offsets are taken off, so
  // the limit applies to the edge and not to the visible width. It has its own error code to tell
  // an oversized image from a malformed one.
  if (s.Xsiz > kMaxImageSide || s.Ysiz > kMaxImageSide) return kJP2KBoundsCheckFailed;
  s.XOsiz = r.U32();
  s.YOsiz = r.U32();
  s.XTsiz = r.U32();
  s.YTsiz = r.U32();
  if (s.XTsiz == 0 || s.YTsiz == 0) return kJP2KInvalidCodestreamParam;
  s.XTOsiz = r.U32();
  s.YTOsiz = r.U32();
  const std::uint32_t csiz = r.U16();
  // The segment's length bounds the component count before anything is sized by it.
  if (csiz == 0 || length + 2 < 38 + 3 * static_cast<std::int64_t>(csiz))
    return kJP2KInvalidCodestreamParam;
  h->componentCount = static_cast<std::int32_t>(csiz);
  h->componentSigned.assign(csiz, 0);
  h->componentDepth.assign(csiz, 0);
  s.XRsiz.assign(csiz, 0);
  s.YRsiz.assign(csiz, 0);
  for (std::uint32_t c = 0; c < csiz; ++c) {
    // The top bit is the sign and the low seven bits hold the depth minus one: 0x87 is a signed
    // component of 8 bits.
    const std::uint32_t ssiz = r.U8();
    h->componentSigned[c] = ssiz >> 7;
    const std::int32_t depth = static_cast<std::int32_t>(ssiz & 0x7F) + 1;
    if (depth < 1 || depth > kMaxDepth) return kJP2KInvalidCodestreamParam;
    h->componentDepth[c] = static_cast<std::uint8_t>(depth);
    s.XRsiz[c] = static_cast<std::uint8_t>(r.U8());
    s.YRsiz[c] = static_cast<std::uint8_t>(r.U8());
    // The subsampling factors act as divisors of grid coordinates, so zero is refused here.
    if (s.XRsiz[c] == 0 || s.YRsiz[c] == 0) return kJP2KInvalidCodestreamParam;
  }
  if (h->regionShifts.size() != csiz) h->regionShifts.assign(csiz, JP2KRegionShift{});
  return kJP2KSuccess;
}

// The fields COD and COC share after their first bytes: levels, code-block
// size and style, transform and precinct sizes.
int ReadStyleParameters(JP2KCodingStyle* style, SegmentReader& r, bool precincts) {
  const std::int32_t levels = static_cast<std::int32_t>(r.U8());
  if (levels > kJP2KMaxLevels) return kJP2KInvalidCodestreamParam;
  const std::int32_t xcb = static_cast<std::int32_t>(r.U8());
  const std::int32_t ycb = static_cast<std::int32_t>(r.U8());
  // The stored exponents are two less than the real ones. A sum of 8 means real exponents summing
  // to 12, so a code-block has at most 4096 coefficients; 4 and 4 give 64 x 64.
  if (xcb > 8 || ycb > 8 || xcb + ycb > 8) return kJP2KInvalidCodestreamParam;
  const std::uint32_t cblkStyle = r.U8();
  const std::uint32_t transform = r.U8();
  // This has to come before the values are used: an overrun yields zeros, which would pass as zero
  // levels and a 4 x 4 code-block.
  if (r.overrun()) return kJP2KInvalidCodestreamParam;
  style->decompositionLevels = levels;
  style->codeBlockWidthExp = xcb + 2;
  style->codeBlockHeightExp = ycb + 2;
  style->SetStyleByte(static_cast<std::uint8_t>(cblkStyle));
  style->irreversible = transform == 0 ? 1 : 0;
  style->precinctsDefined = precincts ? 1 : 0;
  if (precincts) {
    // One byte per resolution, lowest first, which is one more than the levels. The low four bits
    // are the width exponent and the high four the height: 0x78 means 256 wide and 128 high.
    if (r.Remaining() < levels + 1) return kJP2KInvalidCodestreamParam;
    for (std::int32_t i = 0; i <= levels; ++i) {
      const std::uint32_t b = r.U8();
      const std::uint8_t ppx = b & 0x0F, ppy = b >> 4;
      // Only the lowest resolution may have precincts of one sample: the
      // bands of higher resolutions halve the precinct size.
      if (i > 0 && (ppx == 0 || ppy == 0)) return kJP2KInvalidCodestreamParam;
      style->precinctWidthExps[i] = ppx;
      style->precinctHeightExps[i] = ppy;
    }
  } else {
    // Exponent 15 is the largest a precinct byte can express. It spans 32768 samples, more than
    // the largest accepted image side, so a resolution is not divided.
    style->precinctWidthExps.fill(15);
    style->precinctHeightExps.fill(15);
  }
  style->precinctWidthExp0 = style->precinctWidthExps[0];
  style->precinctHeightExp0 = style->precinctHeightExps[0];
  return kJP2KSuccess;
}

int ReadCOD(JP2KHeaderInfo* h, SegmentReader& r, std::int64_t length) {
  JP2KCodingStyle& style = h->codingStyle;
  const std::uint32_t scod = r.U8();
  // A stored length of 12 leaves a body of 10 bytes: five before the shared style fields and five
  // in them. No room remains for precinct sizes, so the flag announcing them contradicts the
  // length.
  if (length + 2 == 12) {
    if (scod & 1) return kJP2KUnsupportedOption;
  } else if (scod == 0) {
    return kJP2KUnsupportedOption;
  }
  style.useSOP = h->useSOP = (scod >> 1) & 1;
  style.useEPH = h->useEPH = (scod >> 2) & 1;
  style.progressionOrder = h->progressionOrder = static_cast<std::uint8_t>(r.U8());
  const std::uint32_t layers = r.U16();
  if (layers == 0) return kJP2KInvalidCodestreamParam;
  style.layerCount = h->layerCount = static_cast<std::int32_t>(layers);
  style.multipleComponentTransform = h->multipleComponentTransform =
      static_cast<std::uint8_t>(r.U8());
  if (int rc = ReadStyleParameters(&style, r, scod & 1)) return rc;
  h->decompositionLevels = style.decompositionLevels;
  h->irreversible = style.irreversible;
  // QCD and QCC may come before COD, so the level count is pushed into the quantization records
  // already read. A QCD that follows takes its sub-band limit from it.
  h->quantization.decompositionLevels = style.decompositionLevels;
  for (auto& q : h->componentQuantizations) q.decompositionLevels = style.decompositionLevels;
  return kJP2KSuccess;
}

int ReadCOC(JP2KHeaderInfo* h, SegmentReader& r) {
  // Starts from the COD values so that the layer count, progression order and transform carry
  // over. It is a snapshot: a COD read later does not change styles already in the list.
  JP2KCodingStyle style = h->codingStyle;
  // Component indices take one byte up to 256 components and two beyond that, so SIZ must have set
  // the count first.
  style.componentIndex = static_cast<std::int32_t>(r.Take(h->componentCount <= 256 ? 1 : 2));
  const std::uint32_t scoc = r.U8();
  if (int rc = ReadStyleParameters(&style, r, scoc & 1)) return rc;
  h->componentStyles.push_back(style);
  return kJP2KSuccess;
}

// The step sizes of QCD and QCC after their style byte. subbandLimit bounds
// the count a segment may store.
int ReadStepSizes(JP2KQuantization* q, SegmentReader& r, std::uint32_t sq, std::int64_t limit) {
  // The top three bits are the guard bits and the low two select the layout: 0x42 means two guard
  // bits and a pair of exponent and mantissa per sub-band.
  q->guardBits = static_cast<std::int32_t>(sq >> 5);
  switch (sq & 3) {
    case 0: {  // no quantisation: one exponent per byte
      const std::int64_t n = r.Remaining();
      // The count comes from the segment's length, so this check keeps the writes below within the
      // sub-bands the caller allows.
      if (n > limit) return kJP2KInvalidCodestreamParam;
      q->quantized = 0;
      q->derived = 0;
      for (std::int64_t i = 0; i < n; ++i) {
        q->exponents[i] = static_cast<std::int32_t>(r.U8() >> 3);
        q->mantissas[i] = 0;
      }
      q->storedCount = static_cast<std::int32_t>(n);
      return kJP2KSuccess;
    }
    case 2: {  // scalar expounded: exponent and mantissa per sub-band
      const std::int64_t n = r.Remaining() / 2;
      if (n > limit) return kJP2KInvalidCodestreamParam;
      q->quantized = 1;
      q->derived = 0;
      for (std::int64_t i = 0; i < n; ++i) {
        const std::uint32_t v = r.U16();
        // Five bits of exponent above eleven of mantissa: 0x4A10 splits into 9 and 528.
        q->exponents[i] = static_cast<std::int32_t>(v >> 11);
        q->mantissas[i] = static_cast<std::int32_t>(v & 0x7FF);
      }
      q->storedCount = static_cast<std::int32_t>(n);
      return kJP2KSuccess;
    }
    default: {  // scalar derived: one value for the LL band, the rest follow from it
      if (r.Remaining() < 2) return kJP2KInvalidCodestreamParam;
      q->quantized = 1;
      q->derived = 1;
      const std::uint32_t v = r.U16();
      const std::int32_t e0 = static_cast<std::int32_t>(v >> 11);
      const std::int32_t m0 = static_cast<std::int32_t>(v & 0x7FF);
      q->exponents[0] = e0;
      q->mantissas[0] = m0;
      // Each level finer than the coarsest has an exponent one smaller.
      for (std::int32_t i = 1; i < kJP2KMaxSubbands; ++i) {
        // Index 0 is LL and each level adds three bands. With e0 = 10, indices 0 to 3 get 10, 4 to
        // 6 get 9 and 7 to 9 get 8.
        q->exponents[i] = e0 - (i - 1) / 3;
        q->mantissas[i] = m0;
      }
      q->storedCount = 1;
      return kJP2KSuccess;
    }
  }
}

// Sub-band values a segment may store: 3 x levels + 1, or the most any
// decomposition has while no COD has set the levels.
std::int64_t SubbandLimit(std::int32_t levels) {
  // Five levels allow 16 values: LL and three bands for each level.
  return levels > 0 ? 3 * static_cast<std::int64_t>(levels) + 1 : 3 * kJP2KMaxLevels + 1;
}

int ReadQCD(JP2KHeaderInfo* h, SegmentReader& r, std::int64_t length) {
  if (length + 2 > 197) return kJP2KInvalidCodestreamParam;
  const std::uint32_t sq = r.U8();
  return ReadStepSizes(&h->quantization, r, sq, SubbandLimit(h->quantization.decompositionLevels));
}

int ReadQCC(JP2KHeaderInfo* h, SegmentReader& r, std::int64_t length) {
  if (length + 2 > 199) return kJP2KInvalidCodestreamParam;
  JP2KQuantization q = h->quantization;
  q.componentIndex = static_cast<std::int32_t>(r.Take(h->componentCount <= 256 ? 1 : 2));
  const std::uint32_t sq = r.U8();
  // A component may have its own decomposition levels (COC): bound by the most any may have.
  if (int rc = ReadStepSizes(&q, r, sq, 3 * kJP2KMaxLevels + 1)) return rc;
  h->componentQuantizations.push_back(q);
  return kJP2KSuccess;
}

int ReadRGN(JP2KHeaderInfo* h, SegmentReader& r, std::int64_t length) {
  if (length + 2 != 5 && length + 2 != 6) return kJP2KUnsupportedOption;
  // The table is sized by SIZ, so an empty one means that no component count is known yet.
  if (h->regionShifts.empty()) return kJP2KInvalidArgument;
  const std::uint32_t crgn = r.Take(length + 2 == 5 ? 1 : 2);
  if (crgn >= static_cast<std::uint32_t>(h->componentCount) || crgn >= h->regionShifts.size())
    return kJP2KInvalidCodestreamParam;
  const std::uint32_t srgn = r.U8();
  if (srgn & 1) return kJP2KUnsupportedOption;
  JP2KRegionShift& entry = h->regionShifts[crgn];
  entry.componentIndex = static_cast<std::int32_t>(crgn);
  entry.present = 1;
  entry.shift = static_cast<std::int32_t>(r.U8());
  return kJP2KSuccess;
}

int ReadPOC(JP2KHeaderInfo* h, SegmentReader& r, std::int64_t length) {
  const bool wide = h->componentCount > 256;
  const std::int64_t entrySize = wide ? 9 : 7;
  const std::int64_t count = length / entrySize;
  // The division drops trailing bytes that do not fill an entry: a 15-byte body with 7-byte
  // entries gives two.
  if (count == 0) return kJP2KInvalidCodestreamParam;
  JP2KProgressionChanges& poc = h->progressionChanges;
  if (poc.Count() != count) {
    if (int rc = JP2KProgressionChangesCreate(&poc, static_cast<std::int32_t>(count))) return rc;
  }
  poc.present = 1;
  for (auto& e : poc.entries) {
    e.RSpoc = static_cast<std::uint8_t>(r.U8());
    e.CSpoc = static_cast<std::uint16_t>(r.Take(wide ? 2 : 1));
    e.LYEpoc = static_cast<std::uint16_t>(r.U16());
    e.REpoc = static_cast<std::uint8_t>(r.U8());
    std::uint32_t ce = r.Take(wide ? 2 : 1);
    e.Ppoc = static_cast<std::uint8_t>(r.U8());
    // A stored end of 0 stands for the maximum, since 256 does not fit in one byte. It must be
    // replaced before the range check, which would otherwise see an end below the start.
    if (ce == 0) ce = wide ? 16384 : 256;
    e.CEpoc = static_cast<std::uint16_t>(ce);
    // The end values are exclusive, so equal start and end would describe an empty progression and
    // are refused.
    if (e.RSpoc > 32 || e.LYEpoc == 0 || e.REpoc > 33 || e.REpoc <= e.RSpoc || e.CEpoc <= e.CSpoc)
      return kJP2KInvalidCodestreamParam;
  }
  h->progressionChangeCount = static_cast<std::uint16_t>(count);
  return kJP2KSuccess;
}

int ReadCOM(JP2KHeaderInfo* h, SegmentReader& r, std::int64_t length) {
  if (length < 2) return kJP2KInvalidCodestreamParam;
  r.U16();  // Rcom
  h->commentLength = static_cast<std::uint16_t>(length - 2);
  // Copies straight from the segment, bypassing the reader's bounds. That stays in range because
  // length is at least 2 and exactly two bytes have been read.
  h->comment.assign(r.Here(), r.Here() + (length - 2));
  return kJP2KSuccess;
}

}  // namespace

// Expects the cursor just past the code. The stored length counts its own two bytes, so skipping
// that amount from here lands on the next marker. Codes 0xFF30 to 0xFF3F have no length field, and
// nothing is skipped for them.
int SkipMarkerSegment(JP2KDecDataMgr* mgr, std::uint32_t code) {
  if (code < 0xFF00) return kJP2KInvalidCodestreamParam;
  if (code >= 0xFF30 && code <= 0xFF3F) return kJP2KSuccess;
  if (mgr->EnsureAvailable(2) != 0) return kJP2KInvalidCodestreamParam;
  const std::int64_t length = (mgr->PeekByte(0) << 8) | mgr->PeekByte(1);
  if (length < 2 || !mgr->Skip(length)) return kJP2KInvalidCodestreamParam;
  return kJP2KSuccess;
}

// Parses the main header, or one tile-part header up to SOD. SOC sets inMainHeader and nothing
// here clears it: the caller must do so before parsing a tile-part, or its SOT would be taken as
// the end of the main header.
int ParseCodestreamMarkers(JP2KHeaderInfo* h, JP2KDecDataMgr* mgr, std::int64_t* partLength) {
  if (!h || !mgr) return kJP2KInvalidArgument;
  // Only a read-ahead, so the result is ignored: a stream shorter than this is valid, and each
  // later step asks for the bytes it needs.
  mgr->EnsureAvailable(1024);
  bool sotRead = false;
  bool sizRead = false;
  bool pocInThisHeader = false;
  // The main header ends at SOT or EOC once its required segments are there.
  auto mainHeaderComplete = [&] {
    return h->codSeen && sizRead && h->qcdSeen ? kJP2KSuccess : kJP2KInvalidCodestreamParam;
  };
  for (;;) {
    if (mgr->EnsureAvailable(2) != 0) return kJP2KInvalidCodestreamParam;
    const std::uint32_t code = (mgr->PeekByte(0) << 8) | mgr->PeekByte(1);
    // Segments read into the header record.
    if (code == kSIZ || code == kCOD || code == kCOC || code == kQCD || code == kQCC ||
        code == kRGN || code == kPOC || code == kCOM) {
      if (code == kSIZ && !h->inMainHeader) return kJP2KInvalidCodestreamParam;
      // The main header's COD and QCD must follow SIZ. sizRead is local, so the whole main header
      // has to be parsed in one call.
      if ((code == kCOD || code == kQCD) && h->inMainHeader && !sizRead)
        return kJP2KInvalidCodestreamParam;
      ConsumeCode(mgr);
      if ((code == kCOD && h->codSeen) || (code == kPOC && pocInThisHeader)) {
        // A second COD or POC in one header is passed over.
        if (SkipMarkerSegment(mgr, code)) return kJP2KInvalidCodestreamParam;
        continue;
      }
      const std::int64_t length = OpenSegment(mgr);
      if (length < 0) return kJP2KInvalidCodestreamParam;
      SegmentReader r(mgr->cursor, length);
      int rc = kJP2KSuccess;
      switch (code) {
        case kSIZ:
          rc = ReadSIZ(h, r, length);
          sizRead = rc == kJP2KSuccess;
          break;
        case kCOD:
          h->codSeen = 1;
          rc = ReadCOD(h, r, length);
          break;
        case kCOC:
          h->cocSeen = 1;
          rc = ReadCOC(h, r);
          break;
        case kQCD:
          h->qcdSeen = 1;
          rc = ReadQCD(h, r, length);
          break;
        case kQCC:
          h->qccSeen = 1;
          rc = ReadQCC(h, r, length);
          break;
        case kRGN:
          h->rgnSeen = 1;
          rc = ReadRGN(h, r, length);
          break;
        case kPOC:
          h->pocSeen = 1;
          pocInThisHeader = true;
          rc = ReadPOC(h, r, length);
          break;
        case kCOM:
          h->comSeen = 1;
          rc = ReadCOM(h, r, length);
          break;
      }
      // Catches short segments for the readers that do not check for themselves, before their
      // zeros are accepted as values.
      if (rc == kJP2KSuccess && r.overrun()) rc = kJP2KInvalidCodestreamParam;
      if (rc) return rc;
      // Advances by the stated length and not by what was read, so unread trailing bytes are
      // passed over and the next marker is found.
      mgr->cursor += length;
      continue;
    }
    switch (code) {
      case kSOC:
        ConsumeCode(mgr);
        h->inMainHeader = 1;
        break;
      case kTLM:
        h->tlmSeen = 1;
        ConsumeCode(mgr);
        if (SkipMarkerSegment(mgr, code)) return kJP2KInvalidCodestreamParam;
        break;
      case kPPM:
      case kPPT:
        // Packed packet headers are not decoded.
        return kJP2KUnsupportedFeature;
      case kSOT: {
        // SOT is left unconsumed, so the next call starts on it and reads it as the opening of a
        // tile-part header.
        if (h->inMainHeader) return mainHeaderComplete();
        if (sotRead) return kJP2KInvalidCodestreamParam;
        ConsumeCode(mgr);
        if (mgr->EnsureAvailable(10) != 0) return kJP2KInvalidCodestreamParam;
        SegmentReader r(mgr->cursor, 10);
        if (r.U16() != 10) return kJP2KInvalidCodestreamParam;
        h->tileIndex = static_cast<std::uint16_t>(r.U16());
        const std::uint32_t psot = r.U32();
        // The tile-part length is handed on as stored, with no check against the data at hand.
        if (partLength) *partLength = psot;
        h->tilePartNumber = static_cast<std::uint8_t>(r.U8());
        h->tilePartCount = static_cast<std::uint8_t>(r.U8());
        mgr->cursor += 10;
        sotRead = true;
        break;
      }
      case kSOP:
        if (mgr->EnsureAvailable(4) != 0) return kJP2KInvalidCodestreamParam;
        mgr->cursor += 4;
        break;
      case kSOD:
        // On success the cursor stands on the first byte of packet data. Without a preceding SOT
        // there would be no tile index to assign that data to.
        if (!sotRead) return kJP2KInvalidCodestreamParam;
        ConsumeCode(mgr);
        return h->inMainHeader ? kJP2KInvalidCodestreamParam : kJP2KSuccess;
      case kEOC:
        ConsumeCode(mgr);
        return h->inMainHeader ? mainHeaderComplete() : kJP2KSuccess;
      case kEPH:
        // Packet data has no place among header segments.
        return kJP2KInvalidCodestreamParam;
      default:
        ConsumeCode(mgr);
        if (SkipMarkerSegment(mgr, code)) return kJP2KInvalidCodestreamParam;
        break;
    }
  }
}
