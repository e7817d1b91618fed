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

class gpuTexture2D;

// The per-element record of the GPU back end: what a painter fills for one
// queued element. The compositor reads the fields; the textures are not
// owned.
struct gpuElementAttributes {
  bool hasColor = false;
  bool isAxisAlignedRect = false;
  std::uint8_t color[3] = {0, 0, 0};
  std::uint8_t opacity = 255;
  std::int32_t blendMode = 0;  // PDF blend mode number; 0 is Normal
  // Fixed-function blending may draw the element (paths only).
  bool fixedBlendAllowed = true;
  // A device rectangle {x0, y0, x1, y1} outside which nothing is drawn.
  bool hasHardClip = false;
  std::int32_t hardClip[4] = {0, 0, 0, 0};
  // A mask texture (images, group rasters and masks only).
  gpuTexture2D* mask = nullptr;
  // A transparency group's texture, for a raster element.
  gpuTexture2D* raster = nullptr;
  // A pattern tile, with {tile width, tile height, x step, y step} and the
  // affine matrix from device space into the tile's space.
  gpuTexture2D* pattern = nullptr;
  float patternParameters[4] = {0, 0, 0, 0};
  float patternMatrix[6] = {1, 0, 0, 1, 0, 0};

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
