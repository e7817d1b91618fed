// nqdoc::Renderer: draws the pages of one document for one view and
// answers the questions a view asks about what it shows (hit tests,
// highlights, selections). A document makes one for each view through
// Document::createRenderer; the renderer keeps its document alive until it
// is released. empdf::PDFRenderer is the PDF implementation; painting, hit
// tests, highlights and selection add their operations after these.
//
// nqdoc::RendererClient is the view's side of a renderer; the viewer's
// bridge object is also the document's client.
#pragma once

#include <cstdint>

#include "engine/document/page_id.h"

namespace nqdoc {

class Location;

// An affine matrix [a b c d e f].
struct Matrix {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  bool operator==(const Matrix&) const = default;
};

class RendererClient {
 public:
  virtual ~RendererClient() = default;
};

// Pixel layouts of the surfaces a renderer paints into.
inline constexpr std::int32_t kPixelLayoutGray = 0;
inline constexpr std::int32_t kPixelLayoutRGB = 1;
inline constexpr std::int32_t kPixelLayoutBGR = 2;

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
  // A new location at the start of the page; the caller releases it. Null
  // after a failure.
  virtual Location* getLocationForPage(const morvane::pdf::document::PageID& page) = 0;

 protected:
  virtual ~Renderer() = default;
};

}  // namespace nqdoc
