// What the viewer lends the engine to draw comment and field text: a
// bitmap generator that renders text into RGB and alpha bytes (for text no
// font resource can carry), and the line splitter that lays text out into
// lines and character advances for the vector appearance. The engine only
// calls them; the viewer implements them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "docapi/nq/string.h"

namespace nqdoc {

class BitmapAppearanceGenerator {
 public:
  virtual ~BitmapAppearanceGenerator() = default;
  virtual void setText(const nq::String& text) = 0;
  virtual void setFont(const nq::String& name, float size) = 0;
  // 0 left, 1 centre, 2 right.
  virtual void setAlignment(std::int32_t alignment) = 0;
  virtual void setTextColor(float red, float green, float blue) = 0;
  virtual void setMargins(float left, float top, float right, float bottom) = 0;
  // Comb fields: one character centred in each of count cells (0: no comb).
  virtual void setCombCount(std::uint64_t) {}
  // Renders the text into width x height pixels at the resolution (pixels
  // per inch); false when nothing was made.
  virtual bool generateBitmap(std::int64_t width, std::int64_t height, float resolution,
                              bool first, bool second) = 0;
  // The last bitmap: RGB, 3 bytes a pixel, and alpha, 1 byte a pixel.
  virtual const std::uint8_t* getImageData() = 0;
  virtual const std::uint8_t* getAlphaData() = 0;
  virtual std::size_t getImageDataSize() = 0;
  virtual std::size_t getAlphaDataSize() = 0;
};

// One laid-out line: its UTF-8 text and the advance of each of its
// characters, in text space units at the font size.
struct LaidOutLine {
  std::string text;
  std::vector<float> advances;
};

class LineSplitter {
 public:
  virtual ~LineSplitter() = default;
  // The text (UTF-8) broken into lines no wider than width at the font and
  // size.
  virtual std::vector<LaidOutLine> splitLines(const std::string& text, const std::string& fontName,
                                              float size, float width) = 0;
  // The distance from one baseline to the next.
  virtual float lineHeight(float size) const = 0;
};

// The splitter the field layouts lay multi-line text out with: the host
// installs a factory; without one createLineSplitter answers null.
using LineSplitterFactory = std::unique_ptr<LineSplitter> (*)();
void setLineSplitterFactory(LineSplitterFactory factory);
std::unique_ptr<LineSplitter> createLineSplitter();

// The bitmap generator for work no viewer lends one to (flattening a form
// that asks for new appearances): the host installs a factory; without
// one createBitmapAppearanceGenerator answers null.
using BitmapAppearanceGeneratorFactory = std::unique_ptr<BitmapAppearanceGenerator> (*)();
void setBitmapAppearanceGeneratorFactory(BitmapAppearanceGeneratorFactory factory);
std::unique_ptr<BitmapAppearanceGenerator> createBitmapAppearanceGenerator();

}  // namespace nqdoc
