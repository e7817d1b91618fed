// Test support only: image descriptions for the image pipes' and plans'
// tests.
#pragma once

#include <cstdint>

#include "engine/content/image_info.h"

namespace morvane::pdf::render::testing {

inline ImageInfo TestImageInfo(std::int32_t width, std::int32_t height, std::int64_t bpc,
                               std::uint64_t components) {
  ImageInfo info;
  info.width = width;
  info.height = height;
  info.bits_per_component = bpc;
  info.components = components;
  return info;
}

}  // namespace morvane::pdf::render::testing
