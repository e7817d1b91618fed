// An OpenGL ES 2 context over EGL, current on the thread that makes it. The
// display is opened once per process and never terminated: Mesa's display
// owns blocks that stay reachable until exit, and a second open would only
// repeat the driver's start-up. Drawing goes into framebuffer objects; the
// context's own surface is a 1 x 1 pbuffer, or none on the surfaceless
// platform.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform::gles {

class EglContext {
 public:
  // A new context (client version 2) made current on the calling thread,
  // or null with the reason in *whyNot when no display, configuration or
  // context can be had, or when contexts are switched off.
  static std::unique_ptr<EglContext> create(std::string* whyNot = nullptr);

  ~EglContext();
  EglContext(const EglContext&) = delete;
  EglContext& operator=(const EglContext&) = delete;

  // Makes the context current on the calling thread; false when EGL
  // refuses.
  bool makeCurrent();
  // Leaves no context current on the calling thread.
  void releaseCurrent();
  bool isCurrent() const;

 private:
  EglContext() = default;
  void* context_ = nullptr;
  void* surface_ = nullptr;
};

// The context current on the calling thread (an opaque handle), null when
// none: GL names belong to a context, so caches of names check it.
void* currentContextHandle();
// A number of the current context that no other context of the process
// ever had (a handle may be reused once its context is gone); 0 when none.
std::uint64_t currentContextSerial();

// Test switch: with contexts off, create answers null ("GPU switched off"),
// as on a machine without a display or driver.
void setContextsEnabled(bool enabled);
bool contextsEnabled();

}  // namespace platform::gles
