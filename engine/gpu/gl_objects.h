// Owning wrappers of GL object names, the GL error check and the
// framebuffer checks of the GPU back end. All GL calls are made on the
// thread whose context is current; nothing here locks.
#pragma once

#include <GLES2/gl2.h>

#include <utility>

#include "engine/gpu/gpu_element.h"

namespace gpu {

// A framebuffer that is not complete. It is a refusal of the GPU path as
// well: where nobody falls back to another copy, the page goes to the CPU.
class framebuffer_incomplete : public GLES2UnimplementedException {
 public:
  framebuffer_incomplete() : GLES2UnimplementedException("") {}
};

// A GL object name with its owned flag; destroying or overwriting an owned
// name deletes it, moving moves ownership.
template <void (*Gen)(GLsizei, GLuint*), void (*Delete)(GLsizei, const GLuint*)>
class GLName {
 public:
  GLName() = default;
  // Adopts an existing name.
  GLName(GLuint name, bool owned) : name_(name), owned_(owned) {}
  ~GLName() { reset(); }
  GLName(GLName&& other) noexcept : name_(other.name_), owned_(other.owned_) {
    other.name_ = 0;
    other.owned_ = false;
  }
  GLName& operator=(GLName&& other) noexcept {
    if (this != &other) {
      reset();
      name_ = std::exchange(other.name_, 0);
      owned_ = std::exchange(other.owned_, false);
    }
    return *this;
  }
  GLName(const GLName&) = delete;
  GLName& operator=(const GLName&) = delete;

  static GLName generate() {
    GLuint name = 0;
    Gen(1, &name);
    return GLName(name, true);
  }
  void reset() {
    if (owned_ && name_ != 0) Delete(1, &name_);
    name_ = 0;
    owned_ = false;
  }
  // Gives the name up without deleting it.
  GLuint release() {
    owned_ = false;
    return std::exchange(name_, 0);
  }
  GLuint get() const { return name_; }
  bool owned() const { return owned_; }

 private:
  GLuint name_ = 0;
  bool owned_ = false;
};

namespace gl_detail {
inline void genTextures(GLsizei n, GLuint* names) { glGenTextures(n, names); }
inline void deleteTextures(GLsizei n, const GLuint* names) { glDeleteTextures(n, names); }
inline void genFramebuffers(GLsizei n, GLuint* names) { glGenFramebuffers(n, names); }
inline void deleteFramebuffers(GLsizei n, const GLuint* names) { glDeleteFramebuffers(n, names); }
inline void genRenderbuffers(GLsizei n, GLuint* names) { glGenRenderbuffers(n, names); }
inline void deleteRenderbuffers(GLsizei n, const GLuint* names) {
  glDeleteRenderbuffers(n, names);
}
inline void genBuffers(GLsizei n, GLuint* names) { glGenBuffers(n, names); }
inline void deleteBuffers(GLsizei n, const GLuint* names) { glDeleteBuffers(n, names); }
}  // namespace gl_detail

using GLTextureName = GLName<&gl_detail::genTextures, &gl_detail::deleteTextures>;
using GLFramebuffer = GLName<&gl_detail::genFramebuffers, &gl_detail::deleteFramebuffers>;
using GLRenderbuffer = GLName<&gl_detail::genRenderbuffers, &gl_detail::deleteRenderbuffers>;
using GLBuffer = GLName<&gl_detail::genBuffers, &gl_detail::deleteBuffers>;

// Reads glGetError: no error returns; the invalid-argument codes throw
// std::out_of_range (empty message), GL_OUT_OF_MEMORY std::bad_alloc, any
// other code mvk::unknown.
void CheckGLError();

// Throws framebuffer_incomplete unless the bound framebuffer is complete.
void CheckFramebufferComplete();

// Whether the driver offers GL_EXT_shader_framebuffer_fetch: asked once per
// process (the answer holds for the whole run, whichever context is current
// later), and false while the test switch has the probe off.
bool HasFramebufferFetch();
void setFramebufferFetchProbeEnabled(bool enabled);

// The errors GL has recorded since the last check, as a refusal of the GPU
// path: the page is drawn again on the CPU rather than shown half-drawn.
// where names the step in the message.
void ThrowOnGLError(const char* where);

}  // namespace gpu
