/*
 * Walks the boxes of a JP2 file up to the codestream and gathers their contents in a
 * JP2KFileFormat. JP2KFileFormatSetUp must run first, because the header box handler writes into
 * the image header it allocates. JP2KFileFormatReadBoxes then builds a BoxReader, whose top-level
 * loop reads a box header, passes the box to the handler for its type and moves on to the box's
 * end. Handlers share the data manager's cursor, and a bad box throws a BoxFailure that comes back
 * as a plain code. Reaching the codestream is the good outcome and is reported as
 * kJP2KCodestreamFound, not as success. Whatever was read before a failure stays in the record
 * until JP2KFileFormatRelease frees it.
 */
#include "engine/codecs/jp2k/jp2k_file_format.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/codecs/jp2k/jp2k_dec_data_mgr.h"
#include "engine/codecs/jp2k/jp2k_exception.h"
#include "engine/codecs/jp2k/jp2k_memory.h"

namespace {

// Packs four characters into the big-endian number that ReadHeader gets from the file, so "ftyp"
// becomes 0x66747970. The array reference of size 5 accepts just four characters plus the
// terminator, which is why short names are padded with spaces. The casts to unsigned char stop a
// negative char from spreading its sign into the higher bytes.
constexpr std::uint32_t BoxType(const char (&s)[5]) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(s[0])) << 24 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[1])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[2])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[3]));
}

constexpr std::uint32_t kSignature = BoxType("jP  "), kFtyp = BoxType("ftyp"),
                        kJp2h = BoxType("jp2h"), kIhdr = BoxType("ihdr"), kBpcc = BoxType("bpcc"),
                        kColr = BoxType("colr"), kPclr = BoxType("pclr"), kCmap = BoxType("cmap"),
                        kCdef = BoxType("cdef"), kRes = BoxType("res "), kResc = BoxType("resc"),
                        kResd = BoxType("resd"), kJp2c = BoxType("jp2c"), kJplh = BoxType("jplh"),
                        kCgrp = BoxType("cgrp"), kOpct = BoxType("opct"), kRreq = BoxType("rreq"),
                        kFtbl = BoxType("ftbl"), kFlst = BoxType("flst"), kAsoc = BoxType("asoc"),
                        kLbl = BoxType("lbl "), kXml = BoxType("xml "), kUuid = BoxType("uuid");

// Stands for an end that is not known. Being the largest value, it passes the "enough bytes left"
// tests without a special case, so a box that must have a definite length has to test for it
// explicitly.
constexpr std::int64_t kUnbounded = std::numeric_limits<std::int64_t>::max();
constexpr std::int32_t kMaxPaletteEntries = 1024;
// Highest accepted depth code of a palette column. The code is the depth minus one, so 37 means 38
// bits, which take 5 bytes per entry.
constexpr std::int32_t kMaxDepthCode = 37;
// Size of the first allocation and the largest single read in ReadBytes.
constexpr std::int64_t kPayloadPiece = 65536;

// A failed box ends the reading with its code.
struct BoxFailure {
  int code;
};

// Unlike JP2KThrow, this carries just a code and no source position. JP2KFileFormatReadBoxes
// catches it, so it does not leave this code as an exception.
[[noreturn]] void Fail(int code) { throw BoxFailure{code}; }

// One box header and the absolute positions that bound the box. The payload starts at start +
// headerLength, and end is one past the last byte.
struct Box {
  std::uint32_t type = 0;
  std::int64_t start = 0;
  std::int64_t headerLength = 8;
  std::int64_t lbox = 0;  // as the header gave it (0: to the end)
  std::int64_t end = 0;   // kUnbounded when it runs to an unknown end
  // Gives -1 for an unknown end, so callers must rule that out before using the result as a size.
  std::int64_t PayloadLength() const { return end == kUnbounded ? -1 : end - start - headerLength; }
};

// Holds the state of one pass over the boxes. It owns neither the record nor the data manager;
// handlers attach finished allocations to the record and free unfinished ones themselves if
// reading throws.
class BoxReader {
 public:
  BoxReader(JP2KFileFormat* ff, JP2KDecDataMgr* mgr, std::int64_t dataEnd)
      : ff_(ff), mgr_(mgr), dataEnd_(dataEnd) {}

  int ReadTopLevel();

 private:
  std::int64_t Here() const { return mgr_->Position(); }
  // Counts from the current position, not from the start of the payload, so the result shrinks as
  // fields are read.
  std::int64_t Left(const Box& b) const {
    return b.end == kUnbounded ? kUnbounded : b.end - Here();
  }

  // The next box header inside [Here, parentEnd): false when fewer than 8
  // bytes remain there or the data ends.
  bool ReadHeader(std::int64_t parentEnd, Box* box);
  // An n-byte big-endian field inside the box; 26 when the box or data is short.
  std::uint64_t Field(const Box& b, int n);
  // Checks against the box's end only. Whether the data really reach that far is tested by the
  // reads themselves.
  void Need(const Box& b, std::int64_t n) {
    if (n < 0 || Left(b) < n) Fail(kJP2KBoxTooShort);
  }
  // Moves to the end of the box (26 when the data ends first).
  void SkipRest(const Box& b);
  // Reads n bytes of the box into client memory; short data gives `shortCode`.
  std::uint8_t* ReadBytes(const Box& b, std::int64_t n, int shortCode);

  void ReadSignature(const Box& b);
  void ReadFileType(const Box& b);
  void ReadHeaderBox(const Box& b);
  void ReadImageHeader(const Box& b);
  void ReadBitsPerComponent(const Box& b);
  void ReadChannelDefinitions(const Box& b, bool checked);
  void ReadComponentMapping(const Box& b);
  void ReadColorSpec(const Box& b);
  void ReadPaletteBox(const Box& b);
  void ReadResolution(const Box& b);
  void ReadLayerHeader(const Box& b);
  void ReadOpacity(const Box& b);
  void ReadReaderRequirements(const Box& b);
  void ReadFragmentTable(const Box& b);
  void ReadAssociation(const Box& b);
  bool ReadLabelAndXml(const Box& b, JP2KGMLRecord* record);
  void ReadUuid(const Box& b);
  void ReadXml(const Box& b);

  std::int32_t DepthOf(std::int32_t component) const;

  JP2KFileFormat* ff_;
  JP2KDecDataMgr* mgr_;
  // Limit for top-level boxes, or kUnbounded when the stream cannot tell its length.
  std::int64_t dataEnd_;
  // Set by the first opacity box read and kept for the whole pass, so later layer headers cannot
  // replace its opacity or channel definitions.
  bool opacitySeen_ = false;
};

bool BoxReader::ReadHeader(std::int64_t parentEnd, Box* box) {
  box->start = Here();
  // Fewer than 8 bytes before the parent's end cannot hold a header. They end the parent's loop
  // quietly, and the parent's own SkipRest then passes over them.
  if (parentEnd != kUnbounded && parentEnd - box->start < 8) return false;
  if (mgr_->EnsureAvailable(8) != 0) return false;
  box->lbox = mgr_->ReadBigEndian(4);
  box->type = mgr_->ReadBigEndian(4);
  box->headerLength = 8;
  // A length of 1 means that the real length follows as 8 bytes. It counts the whole 16-byte
  // header, hence the minimum of 16.
  if (box->lbox == 1) {
    if (mgr_->EnsureAvailable(8) != 0) Fail(kJP2KBoxHeaderInvalid);
    // The high half is read in its own statement because C++ does not fix the order in which the
    // operands of | are evaluated, and both reads move the cursor.
    const std::uint64_t high = mgr_->ReadBigEndian(4);
    const std::uint64_t xl = high << 32 | mgr_->ReadBigEndian(4);
    if (xl < 16 || xl > static_cast<std::uint64_t>(kUnbounded)) Fail(kJP2KBoxHeaderInvalid);
    box->lbox = static_cast<std::int64_t>(xl);
    box->headerLength = 16;
  } else if (box->lbox >= 2 && box->lbox < 8) {
    // Lengths 2 to 7 would be shorter than the header itself.
    Fail(kJP2KBoxHeaderInvalid);
  }
  if (box->lbox == 0) {
    // A length of 0 means "to the end", which for a nested box is the end of its parent. It can
    // therefore still be unbounded.
    box->end = parentEnd;
  } else {
    // A box may not run past its parent or past the data.
    if (box->lbox > parentEnd - box->start) Fail(kJP2KBoxHeaderInvalid);
    box->end = box->start + box->lbox;
  }
  return true;
}

std::uint64_t BoxReader::Field(const Box& b, int n) {
  // Tests the box before the data, so a field cannot run into the next box even when those bytes
  // are available.
  Need(b, n);
  if (mgr_->EnsureAvailable(n) != 0) Fail(kJP2KBoxTooShort);
  if (n <= 4) return mgr_->ReadBigEndian(n);
  const std::uint64_t high = mgr_->ReadBigEndian(n - 4);
  return high << 32 | mgr_->ReadBigEndian(4);
}

void BoxReader::SkipRest(const Box& b) {
  if (b.end == kUnbounded) {
    // Runs to the end of the data: read it all.
    while (mgr_->EnsureAvailable(1) == 0) mgr_->cursor = mgr_->end;
    return;
  }
  const std::int64_t left = b.end - Here();
  // A negative rest means that a handler or a nested box has read past this box's end.
  if (left < 0) Fail(kJP2KInvalidBoxStructure);
  if (left > 0 && !mgr_->Skip(left)) Fail(kJP2KBoxTooShort);
}

// Returns a buffer of n bytes that the caller must free or hand to the record. If the bytes run
// short or a call throws, the buffer is freed here.
std::uint8_t* BoxReader::ReadBytes(const Box& b, std::int64_t n, int shortCode) {
  if (n < 0 || Left(b) < n) Fail(shortCode);
  // Grow the buffer only as the data arrives, so a length that lies cannot
  // make us allocate more than the data holds.
  std::int64_t capacity = std::min(std::max<std::int64_t>(n, 1), kPayloadPiece);
  auto* data = static_cast<std::uint8_t*>(JP2KMalloc(capacity));
  std::int64_t got = 0;
  try {
    while (got < n) {
      if (got == capacity) {
        // Doubles up to the exact size. For n = 100000 the buffer starts at 65536, then grows to
        // 100000 instead of 131072, and the second read asks for the remaining 34464 bytes.
        const std::int64_t grown = std::min(n, capacity * 2);
        data = static_cast<std::uint8_t*>(JP2KRealloc(data, capacity, grown));
        capacity = grown;
      }
      const std::int64_t piece = std::min(capacity - got, kPayloadPiece);
      const std::int64_t r = mgr_->ReadBlock(data + got, piece);
      got += r;
      // A short read means the data have ended, so the loop stops and the test below reports it.
      if (r < piece) break;
    }
  } catch (...) {
    JP2KFree(data);
    throw;
  }
  if (got < n) {
    JP2KFree(data);
    Fail(shortCode);
  }
  return data;
}

// Bit depth of a component as known so far, which is the stored code plus one. It falls back to 8
// when there is no header or the index is out of range.
std::int32_t BoxReader::DepthOf(std::int32_t component) const {
  const JP2KImageHeader* h = ff_->imageHeader;
  if (!h || !h->depthCodes || component < 0 || component >= h->NC) return 8;
  return h->depthCodes[component] + 1;
}

void BoxReader::ReadSignature(const Box& b) {
  // The box must be exactly 12 bytes: the 8-byte header and a 4-byte fixed value.
  if (b.lbox != 12 || Field(b, 4) != 0x0D0A870A) Fail(kJP2KInvalidBoxStructure);
}

void BoxReader::ReadFileType(const Box& b) {
  Need(b, 8);
  if (b.PayloadLength() >= 0 && b.PayloadLength() < 8) Fail(kJP2KBoxTooShort);
  // Brand, minor version and compatibility list are read and accepted whatever they say.
  Field(b, 4);
  SkipRest(b);
}

void BoxReader::ReadImageHeader(const Box& b) {
  // The 8-byte header plus 14 bytes of fields make 22. An open-ended box or one with the long
  // header form fails this test too.
  if (b.lbox != 22) Fail(kJP2KInvalidBoxStructure);
  JP2KImageHeader* h = ff_->imageHeader;
  h->height = static_cast<std::uint32_t>(Field(b, 4));
  h->width = static_cast<std::uint32_t>(Field(b, 4));
  h->NC = static_cast<std::uint16_t>(Field(b, 2));
  const std::uint32_t bpc = static_cast<std::uint32_t>(Field(b, 1));
  const std::uint32_t c = static_cast<std::uint32_t>(Field(b, 1));
  h->UnkC = static_cast<std::uint8_t>(Field(b, 1));
  h->IPR = static_cast<std::uint8_t>(Field(b, 1));
  if (c != 7) Fail(kJP2KInvalidBoxStructure);
  // The header box can occur more than once, so the arrays of an earlier one are freed. Both
  // pointers are cleared before allocating so that a throw leaves nothing dangling for the release
  // step.
  JP2KFree(h->depthCodes);
  JP2KFree(h->signedFlags);
  h->depthCodes = h->signedFlags = nullptr;
  h->depthCodes = static_cast<std::uint8_t*>(JP2KCalloc(h->NC, 1));
  h->signedFlags = static_cast<std::uint8_t*>(JP2KCalloc(h->NC, 1));
  // The top bit is the sign flag and the low seven bits are the depth minus one: 0x87 gives code 7
  // and flag 1, a signed 8-bit component. With 255 the components differ, so the arrays stay zero
  // until a bits-per-component box fills them.
  if (bpc != 255) {
    for (std::int32_t i = 0; i < h->NC; ++i) {
      h->depthCodes[i] = bpc & 0x7F;
      h->signedFlags[i] = static_cast<std::uint8_t>(bpc >> 7);
    }
  }
}

void BoxReader::ReadBitsPerComponent(const Box& b) {
  JP2KImageHeader* h = ff_->imageHeader;
  // One byte per component, no more and no fewer. An open-ended box reports -1 and is refused as
  // well. The arrays exist by now because ReadHeaderBox insists on the image header first.
  if (b.PayloadLength() != h->NC) Fail(kJP2KBoxTooShort);
  for (std::int32_t i = 0; i < h->NC; ++i) {
    const std::uint32_t v = static_cast<std::uint32_t>(Field(b, 1));
    h->depthCodes[i] = v & 0x7F;
    h->signedFlags[i] = static_cast<std::uint8_t>(v >> 7);
  }
}

// Builds the definitions apart from the record and swaps them in once complete, so a failure keeps
// the earlier ones. With checked set, the count must cover the image's components and channel
// indices must be below the count; layer headers are read without these tests.
void BoxReader::ReadChannelDefinitions(const Box& b, bool checked) {
  const std::int32_t n = static_cast<std::int32_t>(Field(b, 2));
  if (checked && ff_->imageHeader && n < ff_->imageHeader->NC) Fail(kJP2KInvalidBoxStructure);
  // Each definition takes three 2-byte fields. Testing the total first keeps the count from
  // causing allocations larger than a bounded box could justify.
  Need(b, 6 * static_cast<std::int64_t>(n));
  auto* cdef = static_cast<JP2KChannelDefinitions*>(JP2KCalloc(1, sizeof(JP2KChannelDefinitions)));
  try {
    cdef->Cn = static_cast<std::int32_t*>(JP2KCalloc(n, sizeof(std::int32_t)));
    cdef->Typ = static_cast<std::int32_t*>(JP2KCalloc(n, sizeof(std::int32_t)));
    cdef->Asoc = static_cast<std::int32_t*>(JP2KCalloc(n, sizeof(std::int32_t)));
    cdef->lookup = static_cast<std::int32_t*>(JP2KCalloc(n, sizeof(std::int32_t)));
    cdef->N = n;
    for (std::int32_t i = 0; i < n; ++i) {
      cdef->Cn[i] = static_cast<std::int32_t>(Field(b, 2));
      cdef->Typ[i] = static_cast<std::int32_t>(Field(b, 2));
      cdef->Asoc[i] = static_cast<std::int32_t>(Field(b, 2));
      if (checked && cdef->Cn[i] >= n) Fail(kJP2KInvalidBoxStructure);
    }
    // Colour channel k + 1 first, from the colour definitions by association;
    // then every channel index not yet named, in increasing order.
    std::int32_t colourCount = 0;
    for (std::int32_t i = 0; i < n; ++i)
      if (cdef->Typ[i] == 0) ++colourCount;
    // Association k + 1 names colour k, and the first match wins. With channel 0 as opacity and
    // channels 1, 2, 3 associated with colours 1, 2, 3, lookup becomes {1, 2, 3, 0}. A colour that
    // no definition names keeps -1.
    for (std::int32_t k = 0; k < colourCount; ++k) {
      cdef->lookup[k] = -1;
      for (std::int32_t i = 0; i < n; ++i) {
        if (cdef->Typ[i] == 0 && cdef->Asoc[i] == k + 1) {
          cdef->lookup[k] = cdef->Cn[i];
          break;
        }
      }
    }
    std::int32_t next = colourCount;
    for (std::int32_t channel = 0; channel < n && next < n; ++channel) {
      bool named = false;
      for (std::int32_t k = 0; k < next; ++k) named = named || cdef->lookup[k] == channel;
      if (!named) cdef->lookup[next++] = channel;
    }
    for (; next < n; ++next) cdef->lookup[next] = -1;
  } catch (...) {
    JP2KFreeChannelDefinitions(cdef);
    throw;
  }
  JP2KFreeChannelDefinitions(ff_->channelDefinitions);
  ff_->channelDefinitions = cdef;
}

void BoxReader::ReadComponentMapping(const Box& b) {
  const std::int64_t payload = b.PayloadLength() >= 0 ? b.PayloadLength() : Left(b);
  // Each mapping entry is 4 bytes: a 2-byte component, a type byte and a column byte. A trailing
  // partial entry is ignored.
  const std::int32_t count = static_cast<std::int32_t>(std::min<std::int64_t>(payload / 4, 65535));
  JP2KPalette* palette = ff_->palette;
  // There must be at least as many mappings as palette columns.
  if (palette && count < palette->NPC) Fail(kJP2KInvalidBoxStructure);
  if (!palette) {
    // A mapping without a palette may only name components directly.
    palette = static_cast<JP2KPalette*>(JP2KCalloc(1, sizeof(JP2KPalette)));
    // Attached to the record at once, so that a failure further down leaves it to the release
    // step.
    ff_->palette = palette;
  }
  JP2KFree(palette->CMP);
  JP2KFree(palette->MTYP);
  JP2KFree(palette->PCOL);
  palette->CMP = nullptr;
  palette->MTYP = palette->PCOL = nullptr;
  // The count is zero while the arrays are missing and is raised once all three exist, so it never
  // promises entries that are not there.
  palette->mappingCount = 0;
  palette->CMP = static_cast<std::uint16_t*>(JP2KCalloc(count, sizeof(std::uint16_t)));
  palette->MTYP = static_cast<std::uint8_t*>(JP2KCalloc(count, 1));
  palette->PCOL = static_cast<std::uint8_t*>(JP2KCalloc(count, 1));
  palette->mappingCount = count;
  const std::int32_t nc = ff_->imageHeader ? ff_->imageHeader->NC : 0;
  for (std::int32_t i = 0; i < count; ++i) {
    palette->CMP[i] = static_cast<std::uint16_t>(Field(b, 2));
    palette->MTYP[i] = static_cast<std::uint8_t>(Field(b, 1));
    palette->PCOL[i] = static_cast<std::uint8_t>(Field(b, 1));
    if (palette->CMP[i] >= nc) Fail(kJP2KInvalidBoxStructure);
  }
  // Without palette columns, a non-zero mapping type would refer to a column that does not exist.
  if (!palette->columns) {
    for (std::int32_t i = 0; i < count; ++i)
      if (palette->MTYP[i]) Fail(kJP2KInvalidBoxStructure);
    return;
  }
  // Put the palette's columns in mapping order; a direct channel has none.
  auto** columns = static_cast<std::uint8_t**>(JP2KCalloc(count, sizeof(std::uint8_t*)));
  auto* depths = static_cast<std::uint8_t*>(JP2KCalloc(count, 1));
  bool valid = true;
  for (std::int32_t i = 0; i < count && valid; ++i) {
    if (!palette->MTYP[i]) continue;
    const std::int32_t column = palette->PCOL[i];
    // A null column here has already been taken, so mapping two channels to one column is refused.
    if (column >= palette->NPC || !palette->columns[column]) {
      valid = false;
      break;
    }
    columns[i] = palette->columns[column];
    depths[i] = palette->bitDepths[column];
    // Moves ownership to the new array. Clearing the old slot also keeps the cleanup below from
    // freeing a column that is still in use.
    palette->columns[column] = nullptr;
  }
  if (!valid) {
    // Give the columns taken so far back before failing.
    for (std::int32_t i = 0; i < count; ++i) {
      if (columns[i] && palette->MTYP[i]) palette->columns[palette->PCOL[i]] = columns[i];
    }
    JP2KFree(columns);
    JP2KFree(depths);
    Fail(kJP2KInvalidBoxStructure);
  }
  // What remains in the old array are columns that no channel maps to.
  for (std::int32_t i = 0; i < palette->NPC; ++i) JP2KFree(palette->columns[i]);
  JP2KFree(palette->columns);
  JP2KFree(palette->bitDepths);
  palette->columns = columns;
  palette->bitDepths = depths;
  palette->NPC = count;
}

void BoxReader::ReadPaletteBox(const Box& b) {
  const std::int64_t payload = b.PayloadLength() >= 0 ? b.PayloadLength() : Left(b);
  const std::int32_t ne = static_cast<std::int32_t>(Field(b, 2));
  const std::int32_t npc = static_cast<std::int32_t>(Field(b, 1));
  // Cheap test before any allocation: each column needs a depth byte and at least one byte per
  // entry. For 3 columns and 256 entries that is 3 * 257 = 771 bytes after the 3 bytes already
  // counted.
  if (ne > kMaxPaletteEntries || static_cast<std::int64_t>(npc) * (ne + 1) > payload - 3)
    Fail(kJP2KInvalidBoxStructure);
  auto* palette = static_cast<JP2KPalette*>(JP2KCalloc(1, sizeof(JP2KPalette)));
  try {
    palette->NE = ne;
    palette->bitDepths = static_cast<std::uint8_t*>(JP2KCalloc(npc, 1));
    palette->columns = static_cast<std::uint8_t**>(JP2KCalloc(npc, sizeof(std::uint8_t*)));
    palette->NPC = npc;
    std::int64_t entryBytes = 0;
    for (std::int32_t i = 0; i < npc; ++i) {
      palette->bitDepths[i] = static_cast<std::uint8_t>(Field(b, 1));
      if ((palette->bitDepths[i] & 0x7F) > kMaxDepthCode) Fail(kJP2KInvalidBoxStructure);
      // Bytes per entry, rounded up from the depth: code 7 (8 bits) gives 15 / 8 = 1 and code 8 (9
      // bits) gives 16 / 8 = 2.
      entryBytes += ((palette->bitDepths[i] & 0x7F) + 8) / 8;
    }
    // The exact size is known only now that the depths are read, and it is tested before the
    // columns are allocated.
    Need(b, entryBytes * ne);
    for (std::int32_t i = 0; i < npc; ++i)
      palette->columns[i] = static_cast<std::uint8_t*>(JP2KCalloc(
          static_cast<std::int64_t>(ne) * (((palette->bitDepths[i] & 0x7F) + 8) / 8), 1));
    // The file stores entry by entry across the columns, while memory holds each column on its
    // own. With 2-byte entries, entry 3 starts at offset 6, and its bytes keep their file order.
    for (std::int32_t e = 0; e < ne; ++e) {
      for (std::int32_t i = 0; i < npc; ++i) {
        const std::int32_t bytes = ((palette->bitDepths[i] & 0x7F) + 8) / 8;
        for (std::int32_t k = 0; k < bytes; ++k)
          palette->columns[i][static_cast<std::int64_t>(e) * bytes + k] =
              static_cast<std::uint8_t>(Field(b, 1));
      }
    }
  } catch (...) {
    JP2KFreePalette(palette);
    throw;
  }
  // A palette read after a mapping starts without one.
  JP2KFreePalette(ff_->palette);
  ff_->palette = palette;
}

// Reads one colour specification and appends it to the list, so several of them keep their file
// order. The specification joins the list only after it has been read to its end; until then it is
// freed here on failure.
void BoxReader::ReadColorSpec(const Box& b) {
  Need(b, 3);
  if (b.PayloadLength() >= 0 && b.PayloadLength() < 3) Fail(kJP2KBoxTooShort);
  auto* spec = static_cast<JP2KColorSpec*>(JP2KCalloc(1, sizeof(JP2KColorSpec)));
  try {
    spec->METH = static_cast<std::uint8_t>(Field(b, 1));
    spec->PREC = static_cast<std::uint8_t>(Field(b, 1));
    spec->APPROX = static_cast<std::uint8_t>(Field(b, 1));
    const std::int64_t rest = Left(b);
    switch (spec->METH) {
      case 2:
      case 3:
        ff_->iccSeen = true;
        // The profile length is taken from the box, so a box without a known end cannot be used.
        if (rest == kUnbounded) Fail(kJP2KBoxPayloadShort);
        spec->iccLength = rest;
        spec->iccData = ReadBytes(b, rest, kJP2KBoxPayloadShort);
        break;
      case 4:
        // The first 16 bytes are the vendor's identifier and the rest, possibly nothing, is its
        // data.
        if (rest < 16 || rest == kUnbounded) Fail(kJP2KBoxPayloadShort);
        for (auto& byte : spec->vendorId) byte = static_cast<std::uint8_t>(Field(b, 1));
        spec->vendorLength = rest - 16;
        spec->vendorData = ReadBytes(b, rest - 16, kJP2KBoxPayloadShort);
        break;
      case 1: {
        ff_->enumeratedSeen = true;
        spec->EnumCS = static_cast<std::int32_t>(Field(b, 4));
        ff_->lastEnumCS = spec->EnumCS;
        JP2KLabJabParams& p = spec->labJab;
        // Three leading bytes plus the 4-byte EnumCS make 7, so nothing follows and the default
        // ranges apply.
        const bool defaults = b.PayloadLength() == 7;
        const std::int32_t da = DepthOf(1), db = DepthOf(2);
        if (spec->EnumCS == 14) {
          p.kind = 1;
          if (defaults) {
            p.RL = 100;
            p.OL = 0;
            p.RA = 170;
            // The default offsets depend on component depth: for 8 bits OA is 1 << 7 = 128 and OB
            // is 64 + 32 = 96. The clamps keep the shift counts valid for very small and very
            // large depths.
            p.OA = 1 << std::clamp(da - 1, 0, 30);
            p.RB = 200;
            p.OB = (1 << std::clamp(db - 2, 0, 30)) + (1 << std::clamp(db - 3, 0, 30));
            p.illuminantKind = 1;
            p.illuminantCode = 0x00443530;
          } else {
            p.RL = static_cast<std::int32_t>(Field(b, 4));
            p.OL = static_cast<std::int32_t>(Field(b, 4));
            p.RA = static_cast<std::int32_t>(Field(b, 4));
            p.OA = static_cast<std::int32_t>(Field(b, 4));
            p.RB = static_cast<std::int32_t>(Field(b, 4));
            p.OB = static_cast<std::int32_t>(Field(b, 4));
            // Looks at two bytes without consuming them, because if they are not the marker they
            // belong to the 4-byte illuminant code read below.
            if (Left(b) >= 2 && mgr_->EnsureAvailable(2) == 0 && mgr_->PeekByte(0) == 'C' &&
                mgr_->PeekByte(1) == 'T') {
              Field(b, 2);
              p.illuminantKind = 2;
              p.temperature = static_cast<std::uint16_t>(Field(b, 2));
            } else {
              p.illuminantKind = 1;
              p.illuminantCode = static_cast<std::uint32_t>(Field(b, 4));
            }
          }
        } else if (spec->EnumCS == 19) {
          p.kind = 2;
          if (defaults) {
            p.RL = 100;
            p.OL = 0;
            p.RA = 255;
            p.OA = 1 << std::clamp(da - 1, 0, 30);
            p.RB = 255;
            p.OB = 1 << std::clamp(db - 1, 0, 30);
          } else {
            p.RL = static_cast<std::int32_t>(Field(b, 4));
            p.OL = static_cast<std::int32_t>(Field(b, 4));
            p.RA = static_cast<std::int32_t>(Field(b, 4));
            p.OA = static_cast<std::int32_t>(Field(b, 4));
            p.RB = static_cast<std::int32_t>(Field(b, 4));
            p.OB = static_cast<std::int32_t>(Field(b, 4));
          }
        }
        break;
      }
      // An unknown method is not an error. Its three leading bytes are kept and the rest is
      // skipped.
      default:
        break;
    }
    SkipRest(b);
  } catch (...) {
    JP2KFreeColorSpecs(spec);
    throw;
  }
  JP2KColorSpec** tail = &ff_->colorSpecs;
  while (*tail) tail = &(*tail)->next;
  *tail = spec;
  ++ff_->colorSpecCount;
}

void BoxReader::ReadResolution(const Box& b) {
  ff_->resolutionPresent = true;
  Box sub;
  while (ReadHeader(b.end, &sub)) {
    if (sub.type == kResd || sub.type == kResc) {
      // The 8-byte header plus 10 bytes of fields make 18.
      if (sub.type == kResc && sub.lbox != 18) Fail(kJP2KInvalidBoxStructure);
      const std::int64_t vn = static_cast<std::int64_t>(Field(sub, 2));
      const std::int64_t vd = static_cast<std::int64_t>(Field(sub, 2));
      const std::int64_t hn = static_cast<std::int64_t>(Field(sub, 2));
      const std::int64_t hd = static_cast<std::int64_t>(Field(sub, 2));
      const auto ve = static_cast<std::int8_t>(Field(sub, 1));
      const auto he = static_cast<std::int8_t>(Field(sub, 1));
      // Both denominators divide below, so zero is refused, for either box type.
      if (vd == 0 || hd == 0) Fail(kJP2KInvalidBoxStructure);
      if (sub.type == kResc) {
        // Numerator over denominator, scaled by a signed power of ten: 300 / 1 with exponent 2
        // gives 30000. Only the kResc values are stored; those of a kResd box are read and checked
        // but not kept.
        ff_->verticalResolution = static_cast<double>(vn) / vd * std::pow(10.0, ve);
        ff_->horizontalResolution = static_cast<double>(hn) / hd * std::pow(10.0, he);
      }
    }
    SkipRest(sub);
  }
  SkipRest(b);
}

void BoxReader::ReadHeaderBox(const Box& b) {
  Box sub;
  // The image header must come first, since the handlers below use its component count and arrays.
  if (!ReadHeader(b.end, &sub) || sub.type != kIhdr) Fail(kJP2KNoImageHeader);
  ReadImageHeader(sub);
  SkipRest(sub);
  while (ReadHeader(b.end, &sub)) {
    if (sub.type == kBpcc) {
      ReadBitsPerComponent(sub);
    } else if (sub.type == kCdef) {
      ReadChannelDefinitions(sub, true);
    } else if (sub.type == kCmap) {
      ReadComponentMapping(sub);
    } else if (sub.type == kColr) {
      ReadColorSpec(sub);
    } else if (sub.type == kPclr) {
      ReadPaletteBox(sub);
    } else if (sub.type == kRes) {
      ReadResolution(sub);
    }
    // Moves to the end of the sub-box whatever the handler consumed, so handlers may leave bytes
    // unread and unknown types pass by.
    SkipRest(sub);
  }
  SkipRest(b);
}

void BoxReader::ReadOpacity(const Box& b) {
  const std::int64_t payload = b.PayloadLength() >= 0 ? b.PayloadLength() : Left(b);
  const std::int32_t type = static_cast<std::int32_t>(Field(b, 1));
  std::int32_t channels = 0;
  if (type == 2) {
    channels = static_cast<std::int32_t>(Field(b, 1));
    // The two bytes already read are the type and the channel count. Each channel then needs at
    // least one byte.
    if (channels > payload - 2) Fail(kJP2KBoxTooShort);
    for (std::int32_t i = 0; i < channels; ++i) {
      // One value per channel, rounded up to whole bytes: 8 bits take 1 byte and 12 bits take 2.
      // The values are skipped, and just the type and count are stored.
      const std::int64_t bytes = (DepthOf(i) + 7) / 8;
      Need(b, bytes);
      if (!mgr_->Skip(bytes)) Fail(kJP2KBoxTooShort);
    }
  }
  ff_->opacityType = type;
  ff_->opacityChannels = channels;
  opacitySeen_ = true;
}

// Within one layer the first channel definition or opacity box wins. An opacity box also blocks
// both kinds in later layers, whereas a channel definition blocks them just for its own layer.
void BoxReader::ReadLayerHeader(const Box& b) {
  bool cdefInThisLayer = false;
  Box sub;
  while (ReadHeader(b.end, &sub)) {
    if (sub.type == kCdef) {
      if (!opacitySeen_ && !cdefInThisLayer) {
        ReadChannelDefinitions(sub, false);
        cdefInThisLayer = true;
      }
    } else if (sub.type == kCgrp) {
      Box colr;
      while (ReadHeader(sub.end, &colr)) {
        if (colr.type == kColr) ReadColorSpec(colr);
        SkipRest(colr);
      }
    } else if (sub.type == kOpct) {
      if (!opacitySeen_ && !cdefInThisLayer) ReadOpacity(sub);
    } else if (sub.type == kRes) {
      ReadResolution(sub);
    }
    SkipRest(sub);
  }
  SkipRest(b);
}

void BoxReader::ReadReaderRequirements(const Box& b) {
  const std::int64_t ml = static_cast<std::int64_t>(Field(b, 1));
  if (ml > 8) Fail(kJP2KInvalidBoxStructure);
  Need(b, 2 * ml);
  mgr_->Skip(2 * ml);
  const std::int64_t nsf = static_cast<std::int64_t>(Field(b, 2));
  // Each entry is a 2-byte field followed by a mask of ml bytes; the entries of the second list
  // start with 16 bytes instead.
  Need(b, nsf * (2 + ml));
  mgr_->Skip(nsf * (2 + ml));
  const std::int64_t nvf = static_cast<std::int64_t>(Field(b, 2));
  Need(b, nvf * (16 + ml));
  mgr_->Skip(nvf * (16 + ml));
}

void BoxReader::ReadFragmentTable(const Box& b) {
  Box sub;
  while (ReadHeader(b.end, &sub)) {
    if (sub.type == kFlst) {
      const std::int32_t nf = static_cast<std::int32_t>(Field(sub, 2));
      // Each fragment entry takes 14 bytes. Only their number is stored, and the entries
      // themselves are skipped.
      Need(sub, 14 * static_cast<std::int64_t>(nf));
      ff_->fragmentCount = nf;
    }
    SkipRest(sub);
  }
}

// A label box and an XML box inside an association box.
bool BoxReader::ReadLabelAndXml(const Box& b, JP2KGMLRecord* record) {
  Box sub;
  // The first label and the first XML box count; repeats are skipped.
  while (ReadHeader(b.end, &sub)) {
    if (sub.type == kLbl && !record->label) {
      const std::int64_t n = sub.PayloadLength();
      if (n < 0 || n > INT32_MAX - 1) Fail(kJP2KBoxPayloadShort);
      std::uint8_t* text = ReadBytes(sub, n, kJP2KBoxPayloadShort);
      // One extra zeroed byte terminates the copied text, which is why n is limited to INT32_MAX -
      // 1 above.
      auto* label = static_cast<char*>(JP2KCalloc(n + 1, 1));
      JP2KMemcpy(label, text, n);
      JP2KFree(text);
      record->label = label;
      record->labelLength = static_cast<std::int32_t>(n);
    } else if (sub.type == kXml && !record->xml) {
      const std::int64_t n = sub.PayloadLength();
      if (n < 0) Fail(kJP2KBoxPayloadShort);
      record->xml = ReadBytes(sub, n, kJP2KBoxPayloadShort);
      record->xmlLength = n;
    }
    SkipRest(sub);
  }
  // A record without an XML box is still accepted, but its label decides the result.
  return record->label != nullptr;
}

// Keeps the first association labelled "gml.data" whose first inner association is labelled
// "gml.root-instance". Other associations are skipped and leave the record unchanged.
void BoxReader::ReadAssociation(const Box& b) {
  if (ff_->gml) {
    SkipRest(b);
    return;
  }
  Box label;
  if (!ReadHeader(b.end, &label)) return;
  if (label.type != kLbl) {
    SkipRest(label);
    SkipRest(b);
    return;
  }
  const std::int64_t n = label.PayloadLength();
  if (n < 0) Fail(kJP2KBoxPayloadShort);
  std::uint8_t* text = ReadBytes(label, n, kJP2KBoxPayloadShort);
  const bool gml = n >= 8 && std::memcmp(text, "gml.data", 8) == 0;
  JP2KFree(text);
  SkipRest(label);
  if (!gml) {
    SkipRest(b);
    return;
  }
  auto* data = static_cast<JP2KGMLData*>(JP2KCalloc(1, sizeof(JP2KGMLData)));
  std::memcpy(data->label, "gml.data", 9);
  try {
    JP2KGMLRecord** tail = &data->root;
    Box inner;
    bool first = true;
    while (ReadHeader(b.end, &inner)) {
      if (inner.type != kAsoc) {
        // The first box after the label must be an association. Later boxes of other types are
        // just skipped.
        if (first) Fail(kJP2KBoxTooShort);
        SkipRest(inner);
        continue;
      }
      auto* record = static_cast<JP2KGMLRecord*>(JP2KCalloc(1, sizeof(JP2KGMLRecord)));
      *tail = record;
      // The record is linked before it is filled, so freeing the list on failure also frees a
      // half-read record.
      tail = &record->next;
      ReadLabelAndXml(inner, record);
      SkipRest(inner);
      if (first) {
        first = false;
        // The length is tested first, so a record without a label is not compared through a null
        // pointer. Leaving the loop here leads to the check below, which drops the data.
        if (record->labelLength < 17 || std::memcmp(record->label, "gml.root-instance", 17) != 0)
          break;
      }
    }
    if (!data->root || data->root->labelLength < 17 ||
        std::memcmp(data->root->label, "gml.root-instance", 17) != 0) {
      JP2KFreeGMLData(data);
      data = nullptr;
    }
  } catch (...) {
    JP2KFreeGMLData(data);
    throw;
  }
  ff_->gml = data;
  SkipRest(b);
}

void BoxReader::ReadUuid(const Box& b) {
  const std::int64_t payload = b.PayloadLength();
  // An open-ended box has a payload length of -1 and is refused here along with short ones.
  if (payload < 16) Fail(kJP2KBoxTooShort);
  JP2KUUIDBox entry;
  for (auto& byte : entry.id) byte = static_cast<std::uint8_t>(Field(b, 1));
  entry.length = payload - 16;
  entry.data = ReadBytes(b, entry.length, kJP2KBoxPayloadShort);
  try {
    // Grows the array by one slot per box. Until the entry is stored, its data belong to nobody
    // but this method, hence the free when growing throws.
    ff_->uuidBoxes = static_cast<JP2KUUIDBox*>(
        JP2KRealloc(ff_->uuidBoxes, ff_->uuidCount * static_cast<std::int64_t>(sizeof(JP2KUUIDBox)),
                    (ff_->uuidCount + 1) * static_cast<std::int64_t>(sizeof(JP2KUUIDBox))));
  } catch (...) {
    JP2KFree(entry.data);
    throw;
  }
  ff_->uuidBoxes[ff_->uuidCount++] = entry;
}

void BoxReader::ReadXml(const Box& b) {
  const std::int64_t payload = b.PayloadLength();
  if (payload < 0) Fail(kJP2KBoxPayloadShort);
  JP2KXMLBox entry;
  entry.length = payload;
  entry.data = ReadBytes(b, payload, kJP2KBoxPayloadShort);
  try {
    ff_->xmlBoxes = static_cast<JP2KXMLBox*>(
        JP2KRealloc(ff_->xmlBoxes, ff_->xmlCount * static_cast<std::int64_t>(sizeof(JP2KXMLBox)),
                    (ff_->xmlCount + 1) * static_cast<std::int64_t>(sizeof(JP2KXMLBox))));
  } catch (...) {
    JP2KFree(entry.data);
    throw;
  }
  ff_->xmlBoxes[ff_->xmlCount++] = entry;
}

int BoxReader::ReadTopLevel() {
  if (mgr_->EnsureAvailable(1) != 0) return kJP2KInvalidBoxStructure;
  Box b;
  while (ReadHeader(dataEnd_, &b)) {
    if (b.type == kSignature) {
      ReadSignature(b);
    } else if (b.type == kFtyp) {
      ReadFileType(b);
    } else if (b.type == kJp2h) {
      ReadHeaderBox(b);
    } else if (b.type == kJp2c) {
      // Reading stops right after this box's header, leaving the cursor on the first byte of the
      // codestream. Boxes behind the codestream are not read.
      ff_->codestreamFound = true;
      ff_->codestreamOffset = Here();
      // Zero means that the length is not given, as for a box that runs to the end.
      ff_->codestreamLength = b.lbox >= 9 ? b.lbox - b.headerLength : 0;
      return kJP2KCodestreamFound;
    } else if (b.type == kJplh) {
      // A layer header of exactly 8 bytes holds nothing, so it goes straight to SkipRest.
      if (b.lbox == 0 || b.lbox >= 9) ReadLayerHeader(b);
    } else if (b.type == kRreq) {
      ReadReaderRequirements(b);
    } else if (b.type == kFtbl) {
      ReadFragmentTable(b);
    } else if (b.type == kAsoc) {
      ReadAssociation(b);
    } else if (b.type == kUuid) {
      ReadUuid(b);
    } else if (b.type == kXml) {
      ReadXml(b);
    } else if (b.lbox == 0) {
      // An unknown box that runs to the end: go on after its header.
      continue;
    }
    SkipRest(b);
  }
  // The boxes ended without a codestream, which is an error even if each of them was well formed.
  return kJP2KInvalidBoxStructure;
}

}  // namespace

// Overwrites the record without freeing anything, so it must be new or already released.
void JP2KFileFormatSetUp(JP2KFileFormat* ff) {
  *ff = JP2KFileFormat{};
  ff->imageHeader = static_cast<JP2KImageHeader*>(JP2KCalloc(1, sizeof(JP2KImageHeader)));
}

int JP2KFileFormatReadBoxes(JP2KFileFormat* ff, JP2KDecDataMgr* mgr) {
  if (!ff || !mgr) return kJP2KInvalidArgument;
  std::int64_t dataEnd = kUnbounded;
  // Seeks to the end to learn the length, then returns to the old position so that the data
  // manager's next read continues where it was. If the stream cannot seek or reports a negative
  // length, the top level stays unbounded.
  if (mgr->stream && mgr->stream->IsSeekable()) {
    const std::int64_t here = mgr->stream->Position();
    const std::int64_t length = mgr->stream->Seek(kJP2KSeekEnd, 0);
    if (length >= 0) dataEnd = length;
    mgr->stream->Seek(kJP2KSeekStart, here);
  }
  BoxReader reader(ff, mgr, dataEnd);
  try {
    return reader.ReadTopLevel();
  } catch (const BoxFailure& failure) {
    return failure.code;
  }
}

// Frees what the record still holds and clears the pointers. Anything handed over to another owner
// must have its pointer cleared in the record beforehand, or it would be freed twice.
void JP2KFileFormatRelease(JP2KFileFormat* ff) {
  if (!ff) return;
  JP2KFreeChannelDefinitions(ff->channelDefinitions);
  ff->channelDefinitions = nullptr;
  if (ff->imageHeader) {
    JP2KFree(ff->imageHeader->depthCodes);
    JP2KFree(ff->imageHeader->signedFlags);
    JP2KFree(ff->imageHeader);
    ff->imageHeader = nullptr;
  }
  // Properties not handed over to the image parameters.
  JP2KFreeColorSpecs(ff->colorSpecs);
  ff->colorSpecs = nullptr;
  JP2KFreePalette(ff->palette);
  ff->palette = nullptr;
  JP2KFreeXMLBoxes(ff->xmlBoxes, ff->xmlCount);
  ff->xmlBoxes = nullptr;
  JP2KFreeUUIDBoxes(ff->uuidBoxes, ff->uuidCount);
  ff->uuidBoxes = nullptr;
  JP2KFreeGMLData(ff->gml);
  ff->gml = nullptr;
}
