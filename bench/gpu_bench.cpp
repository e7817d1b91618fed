// The GPU back end on Mesa's software renderer (llvmpipe): triangles and
// transparency groups per second through the compositor into a 512 × 512
// page, batches per page, and the shader warm-up (compiling every program
// and drawing each kind once). Each benchmark skips when no EGL display can
// be had.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/gpu/compositor.h"
#include "engine/gpu/programs.h"
#include "engine/gpu/render_context.h"
#include "engine/gpu/transparency_group.h"
#include "platform/gles/egl_context.h"

namespace {

constexpr std::int32_t kSide = 512;

// A context, the programs and shared resources, and a page of kSide².
struct GpuPage {
  std::unique_ptr<platform::gles::EglContext> egl;
  gpu::gpuGlobals globals;
  gpu::gpuRenderResources resources;
  gpu::gpuTransparencyStack stack;
  std::unique_ptr<gpu::gpuTexture2D> output;
  std::unique_ptr<gpu::gpuFrameBuffer> outputBuffer;
  std::unique_ptr<gpu::gpuRenderContext> context;

  bool Open(benchmark::State& state) {
    setenv("LIBGL_ALWAYS_SOFTWARE", "true", 0);
    setenv("GALLIUM_DRIVER", "llvmpipe", 0);
    std::string why;
    egl = platform::gles::EglContext::create(&why);
    if (!egl) {
      state.SkipWithError(("no OpenGL ES context: " + why).c_str());
      return false;
    }
    gpu::loadShaders(globals);
    gpu::createRenderResources(resources);
    output = std::make_unique<gpu::gpuTexture2D>(kSide, kSide, GL_NEAREST, GL_NEAREST,
                                                 GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_RGBA,
                                                 GL_RGBA, nullptr);
    outputBuffer = std::make_unique<gpu::gpuFrameBuffer>(output.get());
    context = std::make_unique<gpu::gpuRenderContext>(&globals, &resources, outputBuffer.get(),
                                                      &stack, false);
    context->SetBounds(0, 0, kSide, kSide);
    return true;
  }
  ~GpuPage() {
    if (!egl) return;
    context.reset();
    outputBuffer.reset();
    output.reset();
    gpu::TextureRecyclePool::instance().Drain();
    gpu::destroyRenderResources(resources);
    gpu::unloadShaders(globals);
  }
};

BTESS::TessPathHandle Triangle(double x, double y, double size) {
  const BTESS::sPoint points[4] = {{x, y}, {x + size, y}, {x, y + size}, {x, y}};
  const std::uint32_t ops[4] = {BTESS::kMoveTo, BTESS::kLineTo, BTESS::kLineTo,
                                BTESS::kClosePath};
  BTESS::TessPathHandle path;
  BTESS::buildTessPath(path, 4, points, ops, 0, nullptr, 0);
  return path;
}

// A page of n small filled triangles in a grid, colours cycling through
// eight, presented and read back.
void BM_GpuTriangles(benchmark::State& state) {
  GpuPage page;
  if (!page.Open(state)) return;
  const int n = static_cast<int>(state.range(0));
  std::vector<BTESS::TessPathHandle> paths;
  for (int i = 0; i < n; ++i) paths.push_back(Triangle((i * 7) % (kSide - 8), (i / 73 * 5) % (kSide - 8), 6));
  std::uint64_t batches = 0, pages = 0;
  for (auto _ : state) {
    gpu::gpuTransparencyGroup group(*page.context, nullptr, 0, 0, kSide, kSide, true);
    page.stack.Push(*page.context, &group);
    gpu::gpuCompositor& compositor = *page.context->GetCompositor();
    compositor.StartPage({0, 0, kSide, kSide});
    const std::uint64_t before = compositor.BatchesDrawn();
    for (int i = 0; i < n; ++i) {
      gpu::gpuElementAttributes a;
      a.SetColor(static_cast<std::uint8_t>(i % 8 * 32), 64, 128);
      compositor.AddPathElement(BTESS::kIdentityMatrix, *paths[i], gpu::kAntialiasRequest, a);
    }
    compositor.EndPage(true);
    batches += compositor.BatchesDrawn() - before;
    page.stack.Pop();
    std::uint8_t pixel[4];
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    benchmark::DoNotOptimize(pixel[0]);
    ++pages;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * n);
  state.counters["batches/page"] = pages ? static_cast<double>(batches) / pages : 0;
}
BENCHMARK(BM_GpuTriangles)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Groups of 64 × 64 with one fill each, non-isolated, composited with
// Multiply at half opacity: start, backdrop removal and the deferred blend.
void BM_GpuGroups(benchmark::State& state) {
  GpuPage page;
  if (!page.Open(state)) return;
  gpu::gpuTransparencyGroup pageGroup(*page.context, nullptr, 0, 0, kSide, kSide, true);
  page.stack.Push(*page.context, &pageGroup);
  gpu::gpuCompositor& compositor = *page.context->GetCompositor();
  auto square = Triangle(0, 0, 512);
  int i = 0;
  for (auto _ : state) {
    const std::uint32_t x = static_cast<std::uint32_t>(i * 64 % (kSide - 64));
    gpu::gpuTransparencyGroup group(*page.context, &pageGroup, x, x, 64, 64, false);
    page.stack.Push(*page.context, &group);
    gpu::gpuElementAttributes a;
    a.SetColor(200, 30, 90);
    compositor.AddPathElement(BTESS::kIdentityMatrix, *square, 0, a);
    compositor.Flush();
    group.RemoveBackdrop(*page.context);
    page.stack.Pop();
    gpu::gpuElementAttributes composite;
    composite.opacity = 128;
    composite.blendMode = 1;
    group.Composite(*page.context, composite);
    ++i;
  }
  compositor.Flush();
  glFinish();
  page.stack.Pop();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GpuGroups)->Unit(benchmark::kMicrosecond);

// Compiling and linking every program, then the warm-up draws.
void BM_GpuWarmUp(benchmark::State& state) {
  GpuPage page;
  if (!page.Open(state)) return;
  for (auto _ : state) {
    gpu::gpuGlobals globals;
    gpu::loadShaders(globals);
    gpu::PrewarmShaders(globals, page.resources);
    glFinish();
    gpu::unloadShaders(globals);
  }
}
BENCHMARK(BM_GpuWarmUp)->Unit(benchmark::kMillisecond);

}  // namespace
