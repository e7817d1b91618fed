/*
 * Turns GL's error flags and framebuffer status into exceptions, and answers whether framebuffer
 * fetch can be used. The extension lookup is cached for the process, while the test switch is read
 * on every query.
 */
#include "engine/gpu/gl_objects.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>

#include "engine/foundation/base/exceptions.h"

namespace gpu {
namespace {

std::atomic<bool> gFetchProbeEnabled{true};

// Matches whole space-separated names only: a longer name that merely begins with the one sought
// is passed over and the search goes on behind it. The name must not be empty, or the loop would
// not advance.
bool extensionListed(const char* list, const char* name) {
  if (!list) return false;
  const std::size_t n = std::strlen(name);
  for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += n) {
    if ((p == list || p[-1] == ' ') && (p[n] == '\0' || p[n] == ' ')) return true;
  }
  return false;
}

}  // namespace

void CheckGLError() {
  switch (glGetError()) {
    case GL_NO_ERROR:
      return;
    case GL_INVALID_ENUM:
    case GL_INVALID_VALUE:
    case GL_INVALID_OPERATION:
    case GL_INVALID_FRAMEBUFFER_OPERATION:
      throw std::out_of_range("");
    case GL_OUT_OF_MEMORY:
      throw std::bad_alloc();
    default:
      throw mvk::unknown();
  }
}

void CheckFramebufferComplete() {
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    throw framebuffer_incomplete();
  }
}

bool HasFramebufferFetch() {
  static bool answer = false;
  static std::once_flag once;
  // The first call needs a current context: a null extension string counts as unsupported, and
  // that answer stays.
  std::call_once(once, [] {
    answer = extensionListed(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)),
                             "GL_EXT_shader_framebuffer_fetch");
  });
  return answer && gFetchProbeEnabled;
}

void setFramebufferFetchProbeEnabled(bool enabled) { gFetchProbeEnabled = enabled; }

// Only the first error is named, for example "0x0500" for GL_INVALID_ENUM. The draining loop is
// bounded so that a driver that keeps reporting errors cannot hang it.
void ThrowOnGLError(const char* where) {
  const GLenum first = glGetError();
  if (first == GL_NO_ERROR) return;
  // GL keeps one flag per error kind: read them all so the next page starts
  // clean.
  for (int i = 0; i < 8 && glGetError() != GL_NO_ERROR; ++i) {
  }
  char code[16];
  std::snprintf(code, sizeof code, "0x%04X", static_cast<unsigned>(first));
  throw GLES2UnimplementedException(std::string(where) + " - GL error " + code);
}

}  // namespace gpu
