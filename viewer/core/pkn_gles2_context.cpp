/*
 * Starts the GPU context at most once per run and lends its shared parts to each paint.
 * sharedInstance checks the flags, makes the context on the engine thread and records either the
 * context or a note, which later calls reuse without a retry. A paint takes a tile texture and a
 * render context, then hands the latter back to be flushed. The UI animation flags stand apart,
 * under a mutex of their own.
 */
#include "viewer/core/pkn_gles2_context.h"

#include <exception>

#include "engine/gpu/compositor.h"
#include "engine/raster/accelerated_transparency_group.h"
#include "platform/gles/egl_context.h"
#include "viewer/core/kn_app.h"
#include "viewer/core/kn_prefs.h"
#include "viewer/core/kn_thread_manager.h"

namespace folivo {
namespace {

std::mutex& startupMutex() {
  static std::mutex mutex;
  return mutex;
}
// Guarded by startupMutex. Once tried is set, a null context means that start-up failed and note
// says why.
struct Startup {
  bool tried = false;
  PKNGLES2Context* context = nullptr;
  // What a failed start-up made, kept: its GL names belong to a context
  // that may be gone.
  PKNGLES2Context* failed = nullptr;
  std::string note;
};
Startup& startup() {
  static Startup state;
  return state;
}

// Read afresh on each call: switching the preference off hides a context already made, and
// switching it on again brings it back without a second start-up.
bool gpuFlagOn() {
  return KNApp::IsRegistered() && KNApp::Get().isGPURendering() &&
         KNPrefs::shared().get_enableEGLRendering();
}

const char kPageSwipeBegin[] = "PKNSideSwipeScrollViewConstants.notificationPageSwipeBegin";
const char kPageSwipeEnd[] = "PKNSideSwipeScrollViewConstants.notificationPageSwipeEnd";
const char kDoubleTapBegin[] = "PKNSideSwipeScrollViewConstants.notificationDoubleTapBegin";
const char kDoubleTapEnd[] = "PKNSideSwipeScrollViewConstants.notificationDoubleTapEnd";

// A begin and its end give the same bit, so the end clears what the begin set; 0 stands for a name
// that is not known.
std::int32_t flagOf(const std::string& name) {
  if (name == kPageSwipeBegin || name == kPageSwipeEnd) return PKNGLES2Context::kPageSwipe;
  if (name == kDoubleTapBegin || name == kDoubleTapEnd) return PKNGLES2Context::kDoubleTap;
  return 0;
}

}  // namespace

PKNGLES2Context* PKNGLES2Context::sharedInstance() {
  if (!gpuFlagOn()) return nullptr;
  // Held while the engine thread does the work, so a second caller waits for the finished result.
  // initializeContext must therefore call nothing that takes this mutex, such as startupNote.
  std::lock_guard lock(startupMutex());
  Startup& s = startup();
  if (!s.tried) {
    s.tried = true;
    // Never destroyed: the context lives as long as the run (its GL names
    // could only be deleted on the engine thread with it current).
    auto* made = new PKNGLES2Context();
    bool ok = false;
    std::string note;
    // Made on the engine thread, where it stays current.
    KNThreadManager::postFunctionToBackgroundThreadAndWait(
        nullptr, [&] { ok = made->initializeContext(note); });
    if (ok) {
      s.context = made;
    } else {
      s.note = note;
      s.failed = made;
    }
  }
  return s.context;
}

std::string PKNGLES2Context::startupNote() {
  std::lock_guard lock(startupMutex());
  return startup().note;
}

bool PKNGLES2Context::isGPURenderingEnabled() {
  if (!gpuFlagOn()) return false;
  std::lock_guard lock(startupMutex());
  return startup().context != nullptr;
}

// The context comes first because the GL calls after it need one current. Exceptions stop here and
// become the note, so the caller sees only false.
bool PKNGLES2Context::initializeContext(std::string& note) {
  std::string why;
  context_ = platform::gles::EglContext::create(&why);
  if (!context_) {
    note = "Failed to create ES context: " + why;
    return false;
  }
  try {
    GLint size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    max_texture_size_ = size;
    gpu::loadShaders(globals_);
    gpu::createRenderResources(resources_);
    output_ = std::make_unique<gpu::gpuFrameBuffer>();
    gpu::PrewarmShaders(globals_, resources_);
    glFlush();
  } catch (const std::exception& e) {
    note = std::string("the GPU programs or framebuffer cannot be made: ") + e.what();
    return false;
  }
  return true;
}

bool PKNGLES2Context::makeCurrentOnEngineThread() {
  if (context_->isCurrent()) return true;
  if (!context_->makeCurrent()) return false;
  return true;
}

std::unique_ptr<gpu::gpuRenderContext> PKNGLES2Context::acquireRenderContext(gpu::gpuFrameBuffer* target,
                                                                      gpu::gpuTransparencyStack* stack) {
  // Read once per render context, so a change of night mode shows from the next one acquired.
  const bool night = KNApp::IsRegistered() && KNApp::Get().isNightMode();
  return std::make_unique<morvane::imaging_model::AcceleratedRenderContext>(
      &globals_, &resources_, target ? target : output_.get(), stack ? stack : &stack_, night);
}

void PKNGLES2Context::releaseRenderContext(std::unique_ptr<gpu::gpuRenderContext> context) {
  context.reset();
  glFlush();
}

// A 64x32 page tile and then a 64x32 reflow tile get the same texture; a 65x32 page tile replaces
// it, and the pointer returned earlier is then dead.
gpu::gpuCVTexture2D* PKNGLES2Context::allocateTextureForTile(const KNTileKey& key) {
  std::unique_ptr<gpu::gpuCVTexture2D>& slot =
      key.mTileType == kThumbnailTile ? thumbnail_texture_ : page_texture_;
  if (!slot || slot->GetWidth() != key.mTileSize.width || slot->GetHeight() != key.mTileSize.height) {
    slot.reset();
    slot = std::make_unique<gpu::gpuCVTexture2D>(key.mTileSize.width, key.mTileSize.height, GL_RGBA);
  }
  return slot.get();
}

void PKNGLES2Context::setUIState(const std::string& notification) {
  const std::int32_t flag = flagOf(notification);
  std::lock_guard lock(ui_mutex_);
  if (flag == 0) return;
  // With swipe 1 and double tap 2, the flags go from 0 to 1 to 3; ending the swipe leaves 2, and
  // the condition stays 1 until that goes too.
  if (ui_flags_ == 0) ui_condition_ = 1;
  ui_flags_ |= flag;
}

void PKNGLES2Context::clearUIState(const std::string& notification) {
  const std::int32_t flag = flagOf(notification);
  std::lock_guard lock(ui_mutex_);
  // For an unknown name the flag is 0 and the mask keeps every bit, so nothing is cleared.
  ui_flags_ &= ~flag;
  if (ui_flags_ == 0) ui_condition_ = 0;
}

std::int32_t PKNGLES2Context::uiStateFlags() const {
  std::lock_guard lock(ui_mutex_);
  return ui_flags_;
}

std::int32_t PKNGLES2Context::uiCondition() const {
  std::lock_guard lock(ui_mutex_);
  return ui_condition_;
}

}  // namespace folivo
