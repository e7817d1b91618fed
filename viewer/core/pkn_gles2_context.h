// The viewer's one OpenGL ES 2 context, in which the engine thread paints
// texture tiles: the EGL context (current on the engine thread, made
// there), the GPU back end's programs and shared resources, the output
// framebuffer, the render contexts lent to each paint, the two shared tile
// textures, and the record of UI animations in progress. No UI context is
// made: the views take the image a texture tile copies out after each
// paint.
//
// Made by the first sharedInstance while the GPU rendering flag is on and
// kept for the run; a context, program or framebuffer that cannot be made
// ends start-up with one note, and tiles are then painted on the CPU.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "engine/gpu/programs.h"
#include "engine/gpu/render_context.h"
#include "engine/gpu/textures.h"
#include "engine/gpu/transparency_group.h"
#include "viewer/core/kn_tile_key.h"

namespace platform::gles {
class EglContext;
}

namespace folivo {

class PKNGLES2Context {
 public:
  // UI animation flags.
  static constexpr std::int32_t kPageSwipe = 1;
  static constexpr std::int32_t kDoubleTap = 2;

  // The context; null when the application's GPU flag or the preference
  // "enableEGLRendering" is off, or when start-up failed (the first call
  // makes it; any thread but the engine thread).
  static PKNGLES2Context* sharedInstance();
  // Why there is no context ("" when there is one or none was asked).
  static std::string startupNote();
  // Whether tiles are painted on the GPU: the flag on and the context made.
  static bool isGPURenderingEnabled();

  // Makes the context current on the calling thread, the engine thread,
  // when it is not (the engine thread of a later application object);
  // false when EGL refuses.
  bool makeCurrentOnEngineThread();

  gpu::gpuGlobals* gpuGlobals() { return &globals_; }
  gpu::gpuRenderResources* renderResources() { return &resources_; }
  gpu::gpuTransparencyStack* transparencyStack() { return &stack_; }
  gpu::gpuFrameBuffer* outputFrameBuffer() { return output_.get(); }

  // A render context for one paint into the framebuffer (the output
  // framebuffer when none is given), night mode as the application's
  // (engine thread).
  std::unique_ptr<gpu::gpuRenderContext> acquireRenderContext(gpu::gpuFrameBuffer* target = nullptr,
                                                               gpu::gpuTransparencyStack* stack = nullptr);
  // Ends the paint's use of it and flushes.
  void releaseRenderContext(std::unique_ptr<gpu::gpuRenderContext> context);
  // The shared texture of the key's kind (page and reflow tiles share one,
  // thumbnails have the other), made anew when its size is not the key's.
  gpu::gpuCVTexture2D* allocateTextureForTile(const KNTileKey& key);
  void deallocateTextureForTile(const KNTileKey&, gpu::gpuCVTexture2D*) {}
  // The largest texture side the driver takes.
  std::int32_t maxTileSize() const { return max_texture_size_; }

  // The notices of UI animations: a page swipe or double tap begins or
  // ends; any other name changes nothing. The condition is 1 while a flag
  // is set.
  void setUIState(const std::string& notification);
  void clearUIState(const std::string& notification);
  std::int32_t uiStateFlags() const;
  std::int32_t uiCondition() const;

 private:
  PKNGLES2Context() = default;
  // On the engine thread; false (and the note) when something cannot be
  // made.
  bool initializeContext(std::string& note);

  std::unique_ptr<platform::gles::EglContext> context_;
  gpu::gpuGlobals globals_;
  gpu::gpuRenderResources resources_;
  gpu::gpuTransparencyStack stack_;
  std::unique_ptr<gpu::gpuTexture2D> output_texture_;
  std::unique_ptr<gpu::gpuFrameBuffer> output_;
  std::unique_ptr<gpu::gpuCVTexture2D> page_texture_;
  std::unique_ptr<gpu::gpuCVTexture2D> thumbnail_texture_;
  std::int32_t max_texture_size_ = 0;
  mutable std::mutex ui_mutex_;
  std::int32_t ui_flags_ = 0;
  std::int32_t ui_condition_ = 0;
};

}  // namespace folivo
