/*
 * Builds OpenGL ES 2 contexts over a single EGL display and tells callers which context the
 * calling thread has current. EglContext::create passes through the on/off switch, the library
 * check and the shared display before it chooses a configuration, and each step that fails ends
 * with a reason instead of an exception. The display, once opened, is shared by all contexts and
 * only read afterwards. A mutex-guarded map gives each context made here a serial number, entered
 * in create and removed in the destructor, so that currentContextSerial can tell apart two
 * contexts that had the same handle at different times.
 */
#include "platform/gles/egl_context.h"

#include "platform/gles/gles_library.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>

namespace platform::gles {
namespace {

// Atomic because any thread may call create while another one flips the switch.
std::atomic<bool> gContextsEnabled{true};

// The outcome of opening the display: either display is set, or it stays EGL_NO_DISPLAY and
// failure holds the reason that create reports.
struct DisplayState {
  EGLDisplay display = EGL_NO_DISPLAY;
  bool surfaceless = false;
  std::string failure;
};

// Looks for name as a whole word in a space-separated list; a null list has no extensions. A bare
// strstr would accept prefixes: looking for "EGL_KHR_image" in "EGL_KHR_image_base EGL_KHR_image",
// the first hit is followed by '_' and is rejected, the search goes on n characters later, and the
// second hit ends at the terminator and counts.
bool hasExtension(const char* list, const char* name) {
  if (!list) return false;
  const std::size_t n = std::strlen(name);
  for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += n) {
    // The order matters: p[-1] is read only when p is not the start of the list.
    const bool startOk = p == list || p[-1] == ' ';
    const bool endOk = p[n] == '\0' || p[n] == ' ';
    if (startOk && endOk) return true;
  }
  return false;
}

// Opens the display once: the surfaceless platform when the client
// extensions offer it, else the default display.
const DisplayState& displayState() {
  // Both are static, so the first outcome, a failure included, stands for the rest of the process.
  // Threads that arrive during the first call wait in call_once and then see the finished state.
  static DisplayState state;
  static std::once_flag once;
  std::call_once(once, [] {
    // Without a display this asks for the client extensions; an EGL that does not know the query
    // answers null, which hasExtension takes as an empty list.
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (hasExtension(clientExtensions, "EGL_MESA_platform_surfaceless")) {
      auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
          eglGetProcAddress("eglGetPlatformDisplayEXT"));
      if (getPlatformDisplay) {
        EGLDisplay display =
            getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        // A surfaceless display that cannot be had or initialised is no failure yet: control falls
        // through to the default display below.
        if (display != EGL_NO_DISPLAY && eglInitialize(display, nullptr, nullptr)) {
          state.display = display;
          state.surfaceless = true;
          return;
        }
      }
    }
    EGLDisplay display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (display == EGL_NO_DISPLAY) {
      state.failure = "no EGL display";
      return;
    }
    if (!eglInitialize(display, nullptr, nullptr)) {
      state.failure = "the EGL display cannot be initialised";
      return;
    }
    state.display = display;
  });
  return state;
}

}  // namespace

// The current context is a property of the thread, so two threads can get different answers at the
// same moment.
void* currentContextHandle() {
  // Asked by the engine's GPU caches on every run, which must not open the
  // library for the question.
  if (!eglInProcess()) return nullptr;
  EGLContext context = eglGetCurrentContext();
  return context == EGL_NO_CONTEXT ? nullptr : static_cast<void*>(context);
}

namespace {
// The serial of every live context, by handle.
std::mutex gSerialMutex;
std::map<void*, std::uint64_t> gSerials;
// Starts at 1 because 0 is the answer for no context.
std::uint64_t gNextSerial = 1;
}  // namespace

// Also 0 for a context that is current but was not made by EglContext::create, since only create
// enters serials.
std::uint64_t currentContextSerial() {
  void* current = currentContextHandle();
  if (!current) return 0;
  const std::lock_guard<std::mutex> lock(gSerialMutex);
  const auto it = gSerials.find(current);
  return it == gSerials.end() ? 0 : it->second;
}

// Only create reads the switch: contexts that already exist go on working after it is turned off.
void setContextsEnabled(bool enabled) { gContextsEnabled = enabled; }
bool contextsEnabled() { return gContextsEnabled; }

// The switch and the libraries are checked before displayState, because that function calls EGL
// and keeps its first result for good.
std::unique_ptr<EglContext> EglContext::create(std::string* whyNot) {
  auto fail = [whyNot](const std::string& reason) {
    if (whyNot) *whyNot = reason;
    return std::unique_ptr<EglContext>();
  };
  if (!gContextsEnabled) return fail("GPU switched off");
  if (const std::string why = glesLibrariesError(); !why.empty()) return fail(why);
  const DisplayState& state = displayState();
  if (state.display == EGL_NO_DISPLAY) return fail(state.failure);
  // The bound API is per-thread state in EGL, so it is set on each call and not once with the
  // display.
  if (!eglBindAPI(EGL_OPENGL_ES_API)) return fail("EGL has no OpenGL ES API");

  // The pbuffer bit: the default window type matches no configuration on a
  // headless display.
  const EGLint configAttributes[] = {EGL_SURFACE_TYPE,    EGL_PBUFFER_BIT,
                                     EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT,
                                     EGL_RED_SIZE,        8,
                                     EGL_GREEN_SIZE,      8,
                                     EGL_BLUE_SIZE,       8,
                                     EGL_ALPHA_SIZE,      8,
                                     EGL_NONE};
  EGLConfig config = nullptr;
  EGLint configCount = 0;
  // eglChooseConfig succeeds even when nothing matches, so the count has to be checked as well.
  if (!eglChooseConfig(state.display, configAttributes, &config, 1, &configCount) ||
      configCount < 1) {
    return fail("no RGBA8 OpenGL ES 2 configuration");
  }
  const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
  // EGL_NO_CONTEXT as the share context: textures, buffers and programs of one context do not
  // exist in another.
  EGLContext context =
      eglCreateContext(state.display, config, EGL_NO_CONTEXT, contextAttributes);
  if (context == EGL_NO_CONTEXT) return fail("no OpenGL ES 2 context");

  // From here on the object owns the context, so the failure returns below destroy it and its
  // serial through the destructor. The constructor is private, which rules out std::make_unique.
  std::unique_ptr<EglContext> result(new EglContext());
  result->context_ = context;
  {
    const std::lock_guard<std::mutex> lock(gSerialMutex);
    // Assigning by handle gives a reused handle a new number: if the context with serial 1 is
    // destroyed and the next one gets the same handle, that handle now maps to 2.
    gSerials[context] = gNextSerial++;
  }
  // On the default display the context gets a surface to be made current with; 1 x 1 is enough
  // because drawing goes into framebuffer objects.
  if (!state.surfaceless) {
    const EGLint pbufferAttributes[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
    EGLSurface surface = eglCreatePbufferSurface(state.display, config, pbufferAttributes);
    if (surface == EGL_NO_SURFACE) return fail("no pbuffer surface");
    result->surface_ = surface;
  }
  // This replaces whatever context the calling thread had current before.
  if (!result->makeCurrent()) return fail("the context cannot be made current");
  return result;
}

EglContext::~EglContext() {
  const DisplayState& state = displayState();
  // EGL puts off the destruction of a context that is still current, so it is released first. A
  // context that is not current here leaves the thread's present one alone.
  if (isCurrent()) releaseCurrent();
  if (surface_) eglDestroySurface(state.display, static_cast<EGLSurface>(surface_));
  if (context_) {
    eglDestroyContext(state.display, static_cast<EGLContext>(context_));
    const std::lock_guard<std::mutex> lock(gSerialMutex);
    gSerials.erase(context_);
  }
}

bool EglContext::makeCurrent() {
  // A null surface_ is the surfaceless case; the same surface serves for drawing and reading.
  EGLSurface surface = surface_ ? static_cast<EGLSurface>(surface_) : EGL_NO_SURFACE;
  return eglMakeCurrent(displayState().display, surface, surface,
                        static_cast<EGLContext>(context_)) == EGL_TRUE;
}

void EglContext::releaseCurrent() {
  eglMakeCurrent(displayState().display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

// True only on the thread where the context is current; the null check keeps an object without a
// context from matching a thread that has none.
bool EglContext::isCurrent() const {
  return context_ != nullptr && eglGetCurrentContext() == static_cast<EGLContext>(context_);
}

}  // namespace platform::gles
