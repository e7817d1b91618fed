// The fixture of the GPU back end's tests: a GL context current on the
// test's thread (skipped without a display, see platform/gles), and the
// process-wide texture pool emptied after each test.
#pragma once

#include <GLES2/gl2.h>

#include <cstdint>
#include <vector>

#include "engine/gpu/textures.h"
#include "platform/gles/gles_test_support.h"

namespace gpu {

class GpuTest : public platform::gles::GlesTest {
 protected:
  void TearDown() override {
    if (context_) TextureRecyclePool::instance().Drain();
    platform::gles::GlesTest::TearDown();
  }
};

// One RGBA pixel of the bound framebuffer.
inline std::vector<std::uint8_t> PixelAt(std::int32_t x, std::int32_t y) {
  return ReadPixelsRGBA(x, y, 1, 1);
}

}  // namespace gpu
