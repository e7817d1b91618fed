// Small services of the PDF document: the records its renderer keeps on it
// (rendering events already reported, pages whose GPU drawing fell back to
// the CPU), the engine memory purge and context lock the viewer calls
// directly, and the text encodings comment strings are written in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "docapi/uft/string.h"
#include "engine/document/page_id.h"

namespace morvane {
class ContextLock;
}

namespace empdf {

using morvane::pdf::document::PageID;

// GPU layers of a page, as flags.
inline constexpr std::uint8_t kGpuPageLayer = 1;
inline constexpr std::uint8_t kGpuOverlayLayer = 2;

class RenderingRecords {
 public:
  RenderingRecords() { gpuFlags_.max_load_factor(1.0f); }

  // Records the event; true the first time.
  bool noteRenderingEvent(std::int32_t event, std::int32_t value1, std::int32_t value2);

  // Whether the asked layers (kGpuPageLayer, kGpuOverlayLayer) of the page
  // may still be drawn on the GPU; a page never fallen back may.
  bool mayUseGpu(const PageID& page, std::uint8_t layers) const;
  void pageLayerFellBack(const PageID& page) { clearFlag(page, kGpuPageLayer); }
  void overlayLayerFellBack(const PageID& page) { clearFlag(page, kGpuOverlayLayer); }

  void clear();

 private:
  void clearFlag(const PageID& page, std::uint8_t flag);

  std::set<std::tuple<std::int32_t, std::int32_t, std::int32_t>> events_;
  std::unordered_map<PageID, std::uint8_t> gpuFlags_;
};

// Purges engine cache memory down to the target (the viewer's answer to a
// low-memory warning), and has every document's GPU glyph and image tile
// caches emptied before their next paint.
void purgeEngineMemory(std::uint64_t targetBytes);

// A lock of the engine context for a viewer thread, or null when this
// thread already holds the engine (nothing to release then).
morvane::ContextLock* lockEngineContext();
void unlockEngineContext(morvane::ContextLock* lock);

// A cursor over UTF-8 bytes.
struct Utf8Cursor {
  const std::uint8_t* start = nullptr;
  const std::uint8_t* current = nullptr;
  std::size_t size = 0;
  std::size_t count = 0;  // characters read so far
};
// The next character, or -1 at the end and for a malformed or cut
// sequence (the cursor then stays on its first byte). Overlong forms and
// surrogates are not refused.
std::int32_t decodeUTF8CodePoint(Utf8Cursor& cursor);

// Appends the PDFDocEncoding byte of each code point (-1 entries are
// skipped); false when some code point has no byte (it is left out).
bool encodePDFDocEncoding(const std::vector<std::int32_t>& codePoints,
                          std::vector<std::uint8_t>& out);
// The PDFDocEncoding byte of a code point, or -1.
std::int32_t pdfDocEncodingByte(std::int32_t codePoint);
// Appends each 16-bit unit high byte first; always true.
bool encodeUTF16BE(const std::vector<std::int32_t>& units, std::vector<std::uint8_t>& out);
// The string as UTF-16BE bytes and their count; null when the buffer cannot
// be allocated.
std::unique_ptr<std::uint8_t[]> toUTF16BE(const uft::String& text, std::size_t* byteLength);

}  // namespace empdf
