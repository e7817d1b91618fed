// PlaneDescriptor: how one plane of samples (shape, alpha or colour) is
// addressed inside a byte buffer. It lives here, below the rasteriser,
// because the engine context holds the descriptor of the constant planes
// (one shared sample, every step zero) that every painter points at.
#pragma once

#include <cstdint>

namespace morvane::imaging_model {

struct PlaneDescriptor {
  // Samples per pixel in this plane; -1 marks a single-channel plane (shape
  // or alpha).
  std::int64_t channelCount = -1;
  // Byte offset of pixel (0, 0)'s first sample from the data pointer.
  std::int64_t firstOffset = 0;
  // Byte distance between a pixel's channels (negative for reversed order,
  // 0 for single-channel planes).
  std::int64_t channelStep = 0;
  // Byte distance between horizontally adjacent pixels (0: constant along x).
  std::int64_t xStep = 0;
  // Byte distance between rows (0: constant along y).
  std::int64_t yStep = 0;
  std::uint8_t packed = 1;

  bool operator==(const PlaneDescriptor&) const = default;
};

}  // namespace morvane::imaging_model
