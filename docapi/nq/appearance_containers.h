// The appearances the viewer hands to the engine for a comment it draws:
// a bitmap (RGB and alpha bytes of width x height pixels) or a vector
// drawing (content-stream text in the drawing's own units).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace nqdoc {

class BitmapAppearanceContainer {
 public:
  BitmapAppearanceContainer(std::int64_t width, std::int64_t height,
                            std::vector<std::uint8_t> rgb, std::vector<std::uint8_t> alpha)
      : width_(width), height_(height), rgb_(std::move(rgb)), alpha_(std::move(alpha)) {}

  std::int64_t getWidth() const { return width_; }
  std::int64_t getHeight() const { return height_; }
  const std::uint8_t* getImageData() const { return rgb_.data(); }
  const std::uint8_t* getAlphaData() const { return alpha_.data(); }
  std::size_t getImageDataSize() const { return rgb_.size(); }
  std::size_t getAlphaDataSize() const { return alpha_.size(); }

 private:
  std::int64_t width_;
  std::int64_t height_;
  std::vector<std::uint8_t> rgb_;
  std::vector<std::uint8_t> alpha_;
};

class VectorAppearanceContainer {
 public:
  VectorAppearanceContainer(std::int64_t width, std::int64_t height, std::string content)
      : width_(width), height_(height), content_(std::move(content)) {}

  std::int64_t getWidth() const { return width_; }
  std::int64_t getHeight() const { return height_; }
  const std::string& getContent() const { return content_; }

 private:
  std::int64_t width_;
  std::int64_t height_;
  std::string content_;
};

}  // namespace nqdoc
