// Field and comment text drawn into a bitmap, for appearances of text that
// no font of the document can show: shaped by Pango (bidirectional text,
// fallback faces for scripts the font lacks) and drawn by cairo into a
// premultiplied ARGB surface. Out: an RGB plane (un-premultiplied) and,
// for a transparent bitmap, the alpha plane of real coverage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace folivo {

class KNBitmapAppearanceGenerator {
 public:
  // The largest side made, in pixels.
  static constexpr std::uint64_t kMaximumSide = 4096;

  KNBitmapAppearanceGenerator();
  ~KNBitmapAppearanceGenerator();

  void setText(const std::string& text);
  // The platform font standing for the PDF font name at size points; a
  // size that is not a positive number keeps the font as it was.
  void setFont(const std::optional<std::string>& pdfFontName, float size);
  // 0 left, 1 centred, 2 right; other values keep the alignment.
  void setAlignment(std::int32_t alignment);
  // Components from 0 to 1 (others are clamped; not a number gives 0).
  void setTextColor(float red, float green, float blue);
  void setMargins(float left, float top, float right, float bottom);
  void setHint(std::int32_t) {}
  // One character centred in each of count cells (0: no comb).
  void setCombCount(std::uint64_t count) { combCount_ = count; }

  // Renders once: later calls leave the planes as they are. Nothing is
  // made for a side of 0 or above kMaximumSide, or a resolution that is not
  // a positive number. True when the planes were made.
  bool generateBitmap(std::uint64_t width, std::uint64_t height, double dpi, bool transparent,
                      bool singleLine);

  const std::uint8_t* getImageData() const { return rgb_.empty() ? nullptr : rgb_.data(); }
  const std::uint8_t* getAlphaData() const { return alpha_.empty() ? nullptr : alpha_.data(); }
  std::size_t getImageDataSize() const { return rgb_.size(); }
  std::size_t getAlphaDataSize() const { return alpha_.size(); }

  const std::string& platformFontName() const { return fontName_; }

 private:
  std::string text_;
  std::string fontName_ = "Helvetica";
  float fontSize_ = 12;
  std::int32_t alignment_ = 0;
  float color_[3] = {0, 0, 0};
  float left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;
  std::uint64_t combCount_ = 0;
  std::vector<std::uint8_t> rgb_, alpha_;
};

}  // namespace folivo
