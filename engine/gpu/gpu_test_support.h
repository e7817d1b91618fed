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

#include <memory>

#include "engine/gpu/compositor.h"
#include "engine/gpu/programs.h"
#include "engine/gpu/render_context.h"
#include "engine/gpu/transparency_group.h"
#include "engine/tessellator/tess_path.h"

namespace gpu {

// A page of width × height drawn through a render context into an output
// texture of the same size: the programs, shared resources, the page group
// pushed and the page started.
class GpuPageTest : public GpuTest {
 protected:
  static constexpr std::int32_t kWidth = 64;
  static constexpr std::int32_t kHeight = 48;

  void SetUp() override {
    GpuTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    loadShaders(globals_);
    createRenderResources(resources_);
    output_ = std::make_unique<gpuTexture2D>(kWidth, kHeight, GL_NEAREST, GL_NEAREST,
                                             GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_RGBA,
                                             GL_RGBA, nullptr);
    outputBuffer_ = std::make_unique<gpuFrameBuffer>(output_.get());
    Clear(0, 0, 0, 0);
    renderContext_ = std::make_unique<gpuRenderContext>(&globals_, &resources_, outputBuffer_.get(),
                                                     &stack_, false);
    renderContext_->SetBounds(0, 0, kWidth, kHeight);
  }

  void TearDown() override {
    if (context_) {
      while (stack_.Size() > 0) stack_.Pop();
      page_.reset();
      renderContext_.reset();
      outputBuffer_.reset();
      output_.reset();
      destroyRenderResources(resources_);
      unloadShaders(globals_);
    }
    GpuTest::TearDown();
  }

  gpuRenderContext& Context() { return *renderContext_; }
  gpuCompositor& Compositor() { return *renderContext_->GetCompositor(); }

  // The page group over the whole output, isolated, started.
  void BeginPage() {
    page_ = std::make_unique<gpuTransparencyGroup>(Context(), nullptr, 0, 0, kWidth, kHeight,
                                                   true);
    stack_.Push(Context(), page_.get());
    Compositor().StartPage({0, 0, kWidth, kHeight});
  }
  // Presents the page over white and answers the output's RGBA pixels.
  std::vector<std::uint8_t> EndPage(bool blend = true) {
    Compositor().EndPage(blend);
    stack_.Pop();
    outputBuffer_->Bind();
    return ReadPixelsRGBA(0, 0, kWidth, kHeight);
  }

  gpuGlobals globals_;
  gpuRenderResources resources_;
  gpuTransparencyStack stack_;
  std::unique_ptr<gpuTexture2D> output_;
  std::unique_ptr<gpuFrameBuffer> outputBuffer_;
  std::unique_ptr<gpuRenderContext> renderContext_;
  std::unique_ptr<gpuTransparencyGroup> page_;
};

// A tessellator path from points and ops.
inline BTESS::TessPathHandle MakePath(const std::vector<BTESS::sPoint>& points,
                                      const std::vector<std::uint32_t>& ops, bool evenOdd = false) {
  BTESS::TessPathHandle path;
  BTESS::buildTessPath(path, points.size(), points.data(), ops.data(), evenOdd ? 1 : 0, nullptr,
                       0);
  return path;
}

inline BTESS::TessPathHandle MakeRectPath(double x0, double y0, double x1, double y1) {
  return MakePath({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}},
                  {BTESS::kMoveTo, BTESS::kLineTo, BTESS::kLineTo, BTESS::kLineTo,
                   BTESS::kClosePath});
}

inline gpuElementAttributes Colored(std::uint8_t r, std::uint8_t g, std::uint8_t b,
                                    std::uint8_t alpha = 255, std::int32_t blendMode = 0) {
  gpuElementAttributes a;
  a.SetColor(r, g, b);
  a.opacity = alpha;
  a.blendMode = blendMode;
  return a;
}

// Pixel (x, y) of RGBA rows of the given width.
inline std::vector<std::uint8_t> PixelOf(const std::vector<std::uint8_t>& rgba,
                                         std::int32_t width, std::int32_t x, std::int32_t y) {
  const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 4;
  return {rgba[at], rgba[at + 1], rgba[at + 2], rgba[at + 3]};
}

}  // namespace gpu
