// nqdoc::Renderer: draws the pages of one document for one view and
// answers the questions a view asks about what it shows (hit tests,
// highlights, selections). A document makes one for each view through
// Document::createRenderer; the renderer keeps its document alive until it
// is released. empdf::PDFRenderer is the PDF implementation; hit tests,
// highlights and selection add their operations after these.
//
// nqdoc::RendererClient is the view's side of a renderer; the viewer's
// bridge object is also the document's client. nqdoc::Surface is a pixel
// target the view owns: memory it lends for a paint (checkOut/checkIn) or
// a GPU frame buffer.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "docapi/nq/range_info.h"
#include "engine/document/page_id.h"

namespace gpu {
class gpuRenderContext;
}
namespace nq {
struct DocRect;
}

namespace nqdoc {

class Comment;
class Location;
class Surface;

// An affine matrix [a b c d e f]; (x, y) maps to (a·x + c·y + e,
// b·x + d·y + f).
struct Matrix {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  bool operator==(const Matrix&) const = default;
};

// The page as the view shows it: its visible box in page space and its
// rotation in degrees (0, 90, 180 or 270).
struct PageInfo {
  double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  std::int32_t rotation = 0;
};

// What paint takes of the view's reflow layout: the offset subtracted from
// device positions.
struct ReflowLayoutParams {
  double x = 0, y = 0;
};

// getReflowPageHeight's question and answer.
struct ReflowPageParams {
  morvane::pdf::document::PageID page;
  double scale = 1;
  double width = 0;
};
struct ReflowPageHeight {
  double height = 0;
  bool complexPage = false;
};

// A device point passed as one word: x in the low 32 bits, y in the high.
using DevicePoint = std::uint64_t;
inline constexpr DevicePoint makeDevicePoint(std::int32_t x, std::int32_t y) {
  return static_cast<std::uint32_t>(x) | (std::uint64_t{static_cast<std::uint32_t>(y)} << 32);
}
inline constexpr std::int32_t devicePointX(DevicePoint p) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(p));
}
inline constexpr std::int32_t devicePointY(DevicePoint p) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(p >> 32));
}

// Paint flags: page content, the overlay of comments and form-field
// widgets, printing (only printable annotations, no links).
inline constexpr std::int32_t kPaintPageContent = 1;
inline constexpr std::int32_t kPaintOverlay = 2;
inline constexpr std::int32_t kPaintPrinting = 0x10;
// Paint option: the page content goes over a transparent backdrop, not
// over white paper.
inline constexpr std::int32_t kPaintOptionTransparentBackdrop = 0x10;

// Pixel layouts of the surfaces a renderer paints into: the low nibble
// selects gray (0), RGB (1) or BGR (2); 0x10 puts an alpha byte first, 0x20
// last; 0x100 a padding byte first, 0x200 last.
inline constexpr std::int32_t kPixelLayoutGray = 0;
inline constexpr std::int32_t kPixelLayoutRGB = 1;
inline constexpr std::int32_t kPixelLayoutBGR = 2;
inline constexpr std::int32_t kPixelLayoutRGBA = 0x21;
inline constexpr std::int32_t kPixelLayoutBGRA = 0x22;

// Surface kinds.
inline constexpr std::int32_t kSurfaceMemory = 0;
inline constexpr std::int32_t kSurfaceGpu = 1;

class Surface {
 public:
  virtual ~Surface() = default;
  virtual std::int32_t getSurfaceKind() = 0;
  virtual std::int32_t getPixelLayout() = 0;
  // 256 bytes mapping gray values, or null.
  virtual const std::uint8_t* getToneTable(std::int32_t unused) = 0;
  // Attached to the page's top transparency group when not null.
  virtual void* getGroupAttachment(std::int32_t unused) = 0;
  // 0 none, 1 two levels, 2 four, 3 eight (gray surfaces).
  virtual std::int32_t getDitherMode(std::int32_t unused) = 0;
  // The first byte of the region and its row stride; null when the pixels
  // cannot be had.
  virtual std::uint8_t* checkOut(std::int32_t xMin, std::int32_t yMin, std::int32_t xMax,
                                 std::int32_t yMax, std::size_t* stride) = 0;
  // Ends checkOut's access (null after a GPU pass).
  virtual void checkIn(std::uint8_t* pixels) = 0;
  virtual gpu::gpuRenderContext* acquireGpuRenderContext() = 0;
  virtual void releaseGpuRenderContext(gpu::gpuRenderContext* context) = 0;
  // A new surface the caller owns and deletes.
  virtual Surface* createCompatibleSurface(std::int32_t kind, bool overlayOnly) = 0;
};

class RendererClient {
 public:
  virtual ~RendererClient() = default;
  // Every 500 ms of painting: whether the view wants what is painted so
  // far, then partialPaintReady when it does.
  virtual bool shouldShowPartialPaint(Surface*) { return false; }
  virtual void partialPaintReady(Surface*, std::int32_t) {}
  // A paint was stopped (by the document client or an interruption).
  virtual void paintCancelled() {}
  // A part of the page could not be drawn on the GPU; it is painted on the
  // CPU from now on.
  virtual void reportCPUFallback(const morvane::pdf::document::PageID&, std::exception_ptr,
                                 const std::string&) {}
  virtual void reflowModeChanged(std::int32_t) {}
  virtual void renderingChanged() {}
  // The page-space rectangle of the page needs painting again (a found-text
  // highlight came or went).
  virtual void requestRepaint(const morvane::pdf::document::PageID&, const nq::DocRect&) {}
  // The text-selection highlight changed: the viewer draws it.
  virtual void updateTextHighlightView() {}
  virtual void textSelectionChanged(std::int32_t) {}
};

class Renderer {
 public:
  virtual std::int32_t constantQueryA() = 0;
  // Destroys the renderer.
  virtual void release() = 0;
  virtual std::int32_t constantQueryB() = 0;
  virtual std::int32_t constantQueryC() = 0;
  virtual bool isPixelLayoutSupported(std::int32_t layout) = 0;
  virtual void setViewportSize(std::int32_t unused, double width, double height) = 0;
  virtual void setMatrix(const Matrix& matrix) = 0;
  // Paints the device rectangle xy0 to xy1 of the surface: the page content
  // (paint), the given flags (paintWithMatrix) or one comment
  // (paintComment). True when the overlay drew a comment or a widget.
  virtual bool paint(Surface* surface, DevicePoint xy0, DevicePoint xy1,
                     const morvane::pdf::document::PageID& page, const PageInfo& info,
                     const ReflowLayoutParams& reflow) = 0;
  virtual bool paintWithMatrix(Surface* surface, DevicePoint xy0, DevicePoint xy1,
                               const morvane::pdf::document::PageID& page, const PageInfo& info,
                               const Matrix& matrix, std::int32_t flags) = 0;
  virtual bool paintComment(Surface* surface, DevicePoint xy0, DevicePoint xy1,
                            const morvane::pdf::document::PageID& page, const PageInfo& info,
                            const Matrix& matrix, Comment* comment) = 0;
  // Whether an annotation of the current page (but the hidden comment), or
  // a fillable form widget there, overlaps the page-space rectangle.
  virtual bool hasAnnotationsInRect(const nq::DocRect& rect) = 0;
  virtual bool supportsReflowMode() = 0;
  virtual std::int32_t getReflowMode() = 0;
  // 0 page layout, 1 reflow; answers the mode in force.
  virtual std::int32_t setReflowMode(std::int32_t mode) = 0;
  virtual void setPaintOptions(std::int32_t options) = 0;
  virtual std::int32_t getPaintOptions() = 0;
  virtual ReflowPageHeight getReflowPageHeight(const ReflowPageParams& params) = 0;
  // A new location at the start of the page; the caller releases it. Null
  // after a failure.
  virtual Location* getLocationForPage(const morvane::pdf::document::PageID& page) = 0;

  // Highlights of text (types 1 selection, 2 held range, 3 found text) and
  // text ranges; an index of -1 is none.
  virtual RangeInfo* getRangeInfo(Location* start, Location* end) = 0;
  virtual std::int64_t addHighlight(std::uint32_t type, Location* start, Location* end,
                                    nq::DocRect* box, double* handles, bool notify) = 0;
  virtual bool getSelectionRangeBounds(Location* start, Location* end,
                                       nq::SelectionRangeBounds* bounds) = 0;
  virtual void setHighlightColor(std::uint32_t type, std::int64_t index, std::uint32_t color) = 0;
  virtual std::uint32_t getHighlightColor(std::uint32_t type, std::int64_t index) = 0;
  virtual std::int64_t hasHighlights(std::uint32_t type) = 0;
  virtual bool getHighlight(std::uint32_t type, std::int64_t index, Location** start,
                            Location** end) = 0;
  virtual RangeInfo* getHighlightRangeInfo(std::uint32_t type, std::int64_t index) = 0;
  virtual void removeHighlight(std::uint32_t type, std::int64_t index, bool notify) = 0;
  virtual void removeAllHighlights(std::uint32_t type, bool notify) = 0;

  // Text under a page point (flags bit 1 required, bit 2 snaps to the
  // nearest glyph); the character, word or line around it (wordMode 0, 1
  // or 2), made the selection when anchor is 0 or no selection highlight
  // exists; the selection moved by character (granularity 0) or word (2).
  // Locations out are new.
  virtual bool hitTestForText(std::uint32_t flags, const morvane::pdf::document::PageID& page,
                              double x, double y, float tolerance) = 0;
  virtual nq::WordBoundaryResult getWordBoundary(const nq::DocPoint& point, std::uint32_t flags,
                                                 Location** start, Location** end,
                                                 std::int32_t anchor, std::int32_t wordMode) = 0;
  virtual std::int64_t updateTextSelection(Location* start, Location* end, std::int32_t which,
                                           std::uint32_t oneEnd, std::int32_t snap,
                                           std::int32_t granularity, nq::DocRect* box,
                                           double* handles) = 0;

 protected:
  virtual ~Renderer() = default;
};

}  // namespace nqdoc
