// What raster painters hand the GPU back end, and the two refusals the back
// end and the painters throw: GLES2UnimplementedException has the page
// drawn on the CPU path instead.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace gpu {

// The GPU drawing of an element (or of the page) cannot be done: draw it on
// the CPU instead.
class GLES2UnimplementedException : public std::runtime_error {
 public:
  explicit GLES2UnimplementedException(const std::string& message)
      : std::runtime_error(message) {}
};

// The element marks nothing: skip it.
class GLES2NonMarkingObjectException : public std::exception {
 public:
  const char* what() const noexcept override { return "non-marking object"; }
};

// The per-element record of the GPU back end.
struct gpuElementAttributes {
  bool hasColor = false;
  bool isAxisAlignedRect = false;
  std::uint8_t color[3] = {0, 0, 0};
  std::uint8_t opacity = 255;
  std::int32_t blendMode = 0;  // PDF blend mode number; 0 is Normal

  void SetColor(std::uint8_t c0, std::uint8_t c1, std::uint8_t c2) {
    color[0] = c0;
    color[1] = c1;
    color[2] = c2;
    hasColor = true;
  }
};

// The GPU compositor a painter would queue its drawing with; only ever
// passed by pointer.
class gpuCompositor;

}  // namespace gpu
