/*
 * Keeps a document's rendering records, forwards the viewer's memory and context lock requests to
 * the engine, and converts text between UTF-8, PDFDocEncoding and UTF-16BE. The records only
 * narrow between clears: an event stays noted and a cleared layer flag stays cleared until both
 * containers are emptied together. The PDFDocEncoding functions share one lookup table, built on
 * first use and only read afterwards. The encoders append to the caller's buffer, so bytes already
 * there are kept.
 */
#include "docapi/empdf/document_services.h"

#include <array>
#include <new>

#include "engine/foundation/base/context_lock.h"
#include "engine/foundation/base/engine_heap.h"
#include "engine/gpu/texture_atlas.h"

namespace empdf {

bool RenderingRecords::noteRenderingEvent(std::int32_t event, std::int32_t value1,
                                          std::int32_t value2) {
  return events_.emplace(event, value1, value2).second;
}

// Bits other than the two layer flags are masked out on both sides, so asking for no layer is
// always granted. With only the overlay flag left (2), asking for 2 gives 2 == 2, but asking for
// both gives 2 against 3 and is refused.
bool RenderingRecords::mayUseGpu(const PageID& page, std::uint8_t layers) const {
  const auto found = gpuFlags_.find(page);
  if (found == gpuFlags_.end()) return true;
  return (layers & found->second & (kGpuPageLayer | kGpuOverlayLayer)) ==
         (layers & (kGpuPageLayer | kGpuOverlayLayer));
}

void RenderingRecords::clearFlag(const PageID& page, std::uint8_t flag) {
  // A page gets an entry only at its first fallback, starting with both flags so that the layer
  // not being cleared stays allowed: 3 without flag 1 leaves 2.
  const auto [entry, made] = gpuFlags_.try_emplace(page, kGpuPageLayer | kGpuOverlayLayer);
  entry->second &= static_cast<std::uint8_t>(~flag);
}

void RenderingRecords::clear() {
  events_.clear();
  gpuFlags_.clear();
}

void purgeEngineMemory(std::uint64_t targetBytes) {
  mvk::reclaim_memory(targetBytes);
  // The documents' glyph and image textures go too, each emptied on the
  // thread that paints it, when next painted.
  gpu::RequestGpuCachePurge();
}

morvane::ContextLock* lockEngineContext() {
  auto* lock = new morvane::ContextLock(morvane::GetMorvaneContext());
  if (lock->outermost()) return lock;
  // A nested lock is deleted at once, so the caller has something to release only when its own
  // call took the engine.
  delete lock;
  return nullptr;
}

// The header only forward-declares the lock type, so the deletion has to happen here, where the
// type is complete. Null is accepted, which lets a caller pass back whatever lockEngineContext
// gave it.
void unlockEngineContext(morvane::ContextLock* lock) { delete lock; }

std::int32_t decodeUTF8CodePoint(Utf8Cursor& cursor) {
  const std::size_t at = static_cast<std::size_t>(cursor.current - cursor.start);
  if (at >= cursor.size) return -1;
  const std::uint8_t lead = cursor.current[0];
  std::size_t length;
  std::int32_t value;
  if (lead < 0x80) {
    length = 1;
    value = lead;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2;
    value = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    value = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    value = lead & 0x07;
  } else {
    return -1;
  }
  // The bound is checked before any continuation byte is read. The subtraction cannot wrap,
  // because the position is already known to be below the size.
  if (length > cursor.size - at) return -1;
  for (std::size_t i = 1; i < length; ++i) {
    const std::uint8_t next = cursor.current[i];
    if ((next & 0xC0) != 0x80) return -1;
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    value = value << 6 | (next & 0x3F);
  }
  // The cursor moves only once the whole sequence has been accepted, so each failure above leaves
  // it and the count untouched.
  cursor.current += length;
  ++cursor.count;
  return value;
}

namespace {

// Code points above Latin-1 that PDFDocEncoding holds, with their bytes.
struct PdfDocEncodingPair {
  std::uint16_t codePoint;
  std::uint8_t byte;
};
constexpr PdfDocEncodingPair kPdfDocEncodingUpper[] = {
    {0x0131, 0x9A}, {0x0141, 0x95}, {0x0142, 0x9B}, {0x0152, 0x96}, {0x0153, 0x9C}, {0x0160, 0x97},
    {0x0161, 0x9D}, {0x0178, 0x98}, {0x017D, 0x99}, {0x017E, 0x9E}, {0x0192, 0x86}, {0x02C6, 0x1A},
    {0x02C7, 0x19}, {0x02D8, 0x18}, {0x02D9, 0x1B}, {0x02DB, 0x1D}, {0x02DC, 0x1F}, {0x02DD, 0x1C},
    {0x2013, 0x85}, {0x2014, 0x84}, {0x2018, 0x8F}, {0x2019, 0x90}, {0x201A, 0x91}, {0x201C, 0x8D},
    {0x201D, 0x8E}, {0x201E, 0x8C}, {0x2020, 0x81}, {0x2021, 0x82}, {0x2022, 0x80}, {0x2026, 0x83},
    {0x2030, 0x8B}, {0x2039, 0x88}, {0x203A, 0x89}, {0x2044, 0x87}, {0x20AC, 0xA0}, {0x2122, 0x92},
    {0x2212, 0x8A}, {0xFB01, 0x93}, {0xFB02, 0x94}, {0xFFE1, 0xA3},
};

// The table as 256 optional pages of 256 entries (-1: no byte), by the
// code point's high byte.
class PdfDocEncodingTable {
 public:
  // Latin-1 maps to itself first, and the later calls overwrite the exceptions, so the order
  // matters. Code points 0x81 to 0x9F all share byte 0x80, and 0xA0 becomes a plain space because
  // byte 0xA0 belongs to 0x20AC.
  PdfDocEncodingTable() {
    for (std::int32_t c = 0; c <= 0xFF; ++c) set(c, static_cast<std::int16_t>(c));
    set(0x7F, -1);
    set(0xAD, -1);
    for (std::int32_t c = 0x81; c <= 0x9F; ++c) set(c, 0x80);
    set(0xA0, 0x20);
    for (const PdfDocEncodingPair& pair : kPdfDocEncodingUpper) set(pair.codePoint, pair.byte);
  }

  std::int32_t byteOf(std::int32_t codePoint) const {
    if (codePoint < 0 || codePoint > 0xFFFF) return -1;
    const auto& page = pages_[static_cast<std::size_t>(codePoint >> 8)];
    return page ? (*page)[static_cast<std::size_t>(codePoint & 0xFF)] : -1;
  }

 private:
  // Entries are 16 bits wide so that -1 stays distinct from byte 0xFF. A page is filled with -1
  // when first needed, which leaves its unset entries without a byte.
  void set(std::int32_t codePoint, std::int16_t byte) {
    auto& page = pages_[static_cast<std::size_t>(codePoint >> 8)];
    if (!page) {
      page = std::make_unique<std::array<std::int16_t, 256>>();
      page->fill(-1);
    }
    (*page)[static_cast<std::size_t>(codePoint & 0xFF)] = byte;
  }

  std::array<std::unique_ptr<std::array<std::int16_t, 256>>, 256> pages_;
};

}  // namespace

std::int32_t pdfDocEncodingByte(std::int32_t codePoint) {
  static const PdfDocEncodingTable table;
  return table.byteOf(codePoint);
}

bool encodePDFDocEncoding(const std::vector<std::int32_t>& codePoints,
                          std::vector<std::uint8_t>& out) {
  bool all = true;
  for (const std::int32_t codePoint : codePoints) {
    // A -1 entry is passed over without making the result false, unlike a code point that has no
    // byte.
    if (codePoint == -1) continue;
    const std::int32_t byte = pdfDocEncodingByte(codePoint);
    if (byte < 0) {
      all = false;
      continue;
    }
    out.push_back(static_cast<std::uint8_t>(byte));
  }
  return all;
}

// Units are written as they come: surrogates are neither paired nor checked, and bits above the
// low 16 are dropped.
bool encodeUTF16BE(const std::vector<std::int32_t>& units, std::vector<std::uint8_t>& out) {
  for (const std::int32_t unit : units) {
    out.push_back(static_cast<std::uint8_t>(unit >> 8 & 0xFF));
    out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
  }
  return true;
}

std::unique_ptr<std::uint8_t[]> toUTF16BE(const uft::String& text, std::size_t* byteLength) {
  const uft::UTF16String utf16(text.c_str(), text.length());
  const std::u16string_view units = utf16.view();
  // The extra byte keeps the request above zero for empty text; it is neither written nor counted
  // in the length. On failure the caller's length is left unchanged.
  std::unique_ptr<std::uint8_t[]> bytes(new (std::nothrow) std::uint8_t[units.size() * 2 + 1]);
  if (!bytes) return nullptr;
  for (std::size_t i = 0; i < units.size(); ++i) {
    bytes[2 * i] = static_cast<std::uint8_t>(units[i] >> 8);
    bytes[2 * i + 1] = static_cast<std::uint8_t>(units[i] & 0xFF);
  }
  if (byteLength) *byteLength = units.size() * 2;
  return bytes;
}

}  // namespace empdf
