// Ink from a photo of a signature on paper: every pixel keeps its colour
// and its alpha becomes the ink density left once the paper, its shading
// and marks of another colour (ruled lines, print) are taken away. Works on
// raw pixel planes; FixSignatureBridge takes and gives platform images.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/image/image.h"

namespace pods {

class FixSignature {
 public:
  // Pixel layout codes: alpha none, premultiplied last, last, none-skip-
  // last (0, 1, 3, 5: R, G, B first, alpha fourth); premultiplied first,
  // first, none-skip-first (2, 4, 6: alpha first); alpha only (7: one grey
  // byte); three-byte RGB (8). Straight alpha (3, 4) is put over white.
  // Only 8 bits per component, codes up to 8, rows long enough for the
  // width and a pixel source are accepted; otherwise width and height stay
  // 0 and every step does nothing.
  FixSignature(int format, std::int64_t width, std::int64_t height, int bits_per_component,
               std::int64_t bytes_per_row, const std::uint8_t* pixels);

  // The light levelled, background removal, ink colour, colour weighting,
  // faint marks dropped, then the greyscale finish (lift and gap filling)
  // or the bilevel one, then the removal of rule lines.
  void process(bool bilevel);
  // process, then width × height × 4 bytes: each pixel's colour with its
  // density as straight alpha.
  std::vector<std::uint8_t> processToRGBA(bool bilevel);
  // The signature's inclusive pixel bounds in the density plane, holding
  // each piece of its ink the search meets whole (a stroke's thin end, a
  // flourish); false (nothing written) when there is none. Rule lines
  // across the photo and specks of paper noise are left out of the search.
  bool findSignatureBox(std::int64_t& top, std::int64_t& bottom, std::int64_t& left, std::int64_t& right) const;

  std::int64_t width() const { return width_; }
  std::int64_t height() const { return height_; }
  const std::vector<std::uint8_t>& densityPlane() const { return density_; }
  const std::vector<std::uint8_t>& colorPlane() const { return color_; }
  const std::uint8_t* inkColor() const { return ink_; }

  // The steps one by one, for tests.
  // A photo's light falls off to a side or a corner, so that its paper is
  // darker on one side than faint ink on the other, and the paper's own
  // mean sets every cut after: each pixel is divided by the paper's colour
  // under it (read block by block, a 24th of the longer side and at least
  // kLightBlock pixels, as the mean of a block's brightest tenth, taken
  // from a brighter neighbour where ink covers most of a block, and
  // interpolated between the blocks' middles), so that paper is white
  // wherever the light fell.
  void levelLight();
  static constexpr std::int64_t kLightBlock = 16;
  void removeBackground();
  void estimateInkColor();
  void weightByColor();
  // Marks far fainter than the ink (printed rules, the paper's grain,
  // a stroke's faintest fringe) are paper: a density under a third of the
  // ink's (the 95th percentile of what is left) goes to 0. Without this
  // the finish's lift makes a light rule as dark as the ink wherever the
  // rule searches miss it (a rule bowed with the page).
  void dropFaintMarks();
  void greyscaleFinish();
  void bilevelFinish();
  // Thin rows and columns inked at kRuleInkFloor or more over three
  // quarters of their length (rule lines, a margin), with the faint edges
  // the finish gave them, take the weaker of the density either side:
  // strokes across them stay joined, the rule goes.
  void removeRules();
  static constexpr std::uint8_t kRuleInkFloor = 96;

 private:
  void NormaliseStrokeWidth(std::vector<std::uint8_t>& bits, std::int64_t row_bytes, std::int64_t percentage);

  bool four_bytes_per_pixel_ = false;
  std::int64_t width_ = 0, height_ = 0;
  int format_ = 0;
  std::vector<std::uint8_t> color_;
  std::vector<std::uint8_t> density_;
  // The density as process left it before the finish lifted it: how dark
  // each mark is beside the ink, which tells a pen's flourish from a
  // printed rule. Empty before process.
  std::vector<std::uint8_t> unlifted_;
  std::uint8_t ink_[3] = {0, 0, 0};
};

// The photo side: images in, ink on transparent out.
class FixSignatureBridge {
 public:
  // The largest side the extraction works on; larger photos are shrunk to
  // fit first, so no caller can make it take unbounded time or memory.
  static constexpr std::uint32_t kMaxSide = 2500;

  struct Box {
    double x = 0, y = 0, width = 0, height = 0;
  };
  struct Reduced {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> rgba;  // straight alpha
  };

  // The photo (premultiplied RGBA, transparency put over white first) shrunk
  // to fit kMaxSide × kMaxSide, processed: the extracted pixels at that size
  // and, in *box, the signature's box in the photo's own pixels (the whole
  // photo when none is found).
  static Reduced reduceSignature(const platform::Image& image, Box* box);
  // The same as a platform image (premultiplied).
  static platform::Image detectSignatureOnImage(const platform::Image& image, Box* box);
};

}  // namespace pods
