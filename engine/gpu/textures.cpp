/*
 * Makes, recycles and releases GL textures, and wraps the render buffers, framebuffers, clears and
 * read-backs drawn with them. A texture looks for a pooled name of its exact size and formats
 * before generating one, and its destructor offers the name back, so storage moves between
 * short-lived objects without being redefined. The pool, its byte count and its context handle are
 * shared by the whole process and have no lock here. Nearly everything acts on GL's current
 * bindings, and the upload methods do not bind, so callers bind the texture first.
 */
#include "engine/gpu/textures.h"

#include <GLES2/gl2ext.h>

#include <string>
#include <tuple>

#include "platform/gles/egl_context.h"

namespace gpu {

// Compares all four fields, so two keys are equivalent in the pool's map exactly when operator==
// holds; leaving one out would hand out storage of the wrong shape or format.
bool texture2DRecycleKey::operator<(const texture2DRecycleKey& other) const {
  return std::tie(internalFormat, format, width, height) <
         std::tie(other.internalFormat, other.format, other.width, other.height);
}

// The recycle pool.

TextureRecyclePool& TextureRecyclePool::instance() {
  static TextureRecyclePool pool;
  return pool;
}

std::uint64_t TextureRecyclePool::BytesOf(const texture2DRecycleKey& key) {
  // Any internal format other than GL_ALPHA and GL_RGB counts as 4 bytes a texel. A 2048 × 2048
  // GL_RGBA key gives 16,777,216 bytes, exactly kMaxEntryBytes, which Give still accepts.
  std::uint64_t perTexel = 4;
  if (key.internalFormat == GL_ALPHA) perTexel = 1;
  if (key.internalFormat == GL_RGB) perTexel = 3;
  return static_cast<std::uint64_t>(key.width) * static_cast<std::uint64_t>(key.height) *
         perTexel;
}

// Runs before the pool touches any name, in Give, Take and Drain. Because Give refuses to store
// without a current context, a null context_ implies an empty pool.
void TextureRecyclePool::forgetOtherContext() {
  void* current = platform::gles::currentContextHandle();
  if (current == context_) return;
  // The names were made in a context that is gone or not current: they are
  // not ours to delete or hand out here.
  lru_.clear();
  // byKey_ holds iterators into lru_, so both are emptied together; a bucket left behind would
  // dangle.
  byKey_.clear();
  bytes_ = 0;
  context_ = current;
}

// Needs a non-empty lru_. The entry leaves its bucket, then the byte count, then GL, and the list
// last, since oldest refers into the list until pop_back.
void TextureRecyclePool::evictOldest() {
  Entry& oldest = lru_.back();
  auto found = byKey_.find(oldest.key);
  if (found != byKey_.end()) {
    auto& entries = found->second;
    for (auto it = entries.begin(); it != entries.end(); ++it) {
      // Give appends to a bucket and Take removes from its front, so the oldest entry overall is
      // also the first of its bucket and the search ends at once.
      if (*it == std::prev(lru_.end())) {
        entries.erase(it);
        break;
      }
    }
    // Empty buckets are never kept: Take calls front() on whatever bucket it finds.
    if (entries.empty()) byKey_.erase(found);
  }
  bytes_ -= BytesOf(oldest.key);
  glDeleteTextures(1, &oldest.name);
  lru_.pop_back();
}

bool TextureRecyclePool::Give(GLuint name, const texture2DRecycleKey& key) {
  // Also turns away the {-1, -1, -1, -1} key, which is how a texture marks its name as not
  // poolable.
  if (key.width <= 0 || key.height <= 0) return false;
  const std::uint64_t size = BytesOf(key);
  if (size > kMaxEntryBytes) return false;
  forgetOtherContext();
  if (context_ == nullptr) return false;
  // Makes room before inserting, so neither limit is exceeded even briefly. With two 16 MiB
  // entries held, a third of that size evicts one; with 12 small entries, one goes whatever its
  // size. An entry of at most 16 MiB always fits once the list is empty.
  while (!lru_.empty() && (lru_.size() >= kMaxEntries || bytes_ + size > kMaxBytes)) {
    evictOldest();
  }
  lru_.push_front({name, key});
  byKey_[key].push_back(lru_.begin());
  bytes_ += size;
  return true;
}

std::optional<GLuint> TextureRecyclePool::Take(const texture2DRecycleKey& key) {
  if (key.width <= 0 || key.height <= 0) return std::nullopt;
  forgetOtherContext();
  auto found = byKey_.find(key);
  if (found == byKey_.end()) return std::nullopt;
  Lru::iterator entry = found->second.front();
  found->second.pop_front();
  if (found->second.empty()) byKey_.erase(found);
  // The name and size are read before the erase, which invalidates entry.
  const GLuint name = entry->name;
  bytes_ -= BytesOf(entry->key);
  lru_.erase(entry);
  return name;
}

void TextureRecyclePool::Drain() {
  // Drops names of another context first, so the deletions below reach only names made in the
  // current one.
  forgetOtherContext();
  while (!lru_.empty()) evictOldest();
}

// Searches the list as it stands, without the context check, so it can still report names that the
// next Give, Take or Drain will forget.
bool TextureRecyclePool::holds(GLuint name) const {
  for (const Entry& entry : lru_) {
    if (entry.name == name) return true;
  }
  return false;
}

// Textures.

namespace {

GLint maxTextureSize() {
  GLint size = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
  return size;
}

void checkSize(std::int32_t width, std::int32_t height) {
  // Zero is allowed; such a texture simply never enters the pool. The limit is asked of the
  // driver, so a context must be current.
  if (width < 0 || height < 0 || width > maxTextureSize() || height > maxTextureSize()) {
    throw GLES2UnimplementedException("gpuTexture2D - size beyond the driver's limit");
  }
}

}  // namespace

gpuTexture2D::gpuTexture2D(std::int32_t width, std::int32_t height, GLint magFilter,
                           GLint minFilter, GLint wrapS, GLint wrapT, GLint internalFormat,
                           GLenum format, const void* pixels, std::int32_t packedBits,
                           bool anisotropic)
    : width_(packedBits != 0 ? static_cast<std::int32_t>((std::int64_t{width} + 7) / 8) : width),
      height_(height),
      internalFormat_(internalFormat),
      packedBits_(packedBits) {
  // Checks texels, not bits: with a limit of 4096, a packed texture may be 32,768 samples wide, as
  // (32768 + 7) / 8 = 4096.
  checkSize(width_, height_);
  texture_.key = {width_, height_, internalFormat, static_cast<std::int32_t>(format)};
  // Errors left by earlier calls are not this texture's.
  while (glGetError() != GL_NO_ERROR) {
  }
  if (std::optional<GLuint> pooled = TextureRecyclePool::instance().Take(texture_.key)) {
    texture_.name = GLTextureName(*pooled, true);
    texture_.recycled = true;
  } else {
    texture_.name = GLTextureName::generate();
  }
  try {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glBindTexture(GL_TEXTURE_2D, texture_.name.get());
    // Set on both paths, because a recycled name still carries the wraps and filters of its last
    // use.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrapS);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrapT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    if (anisotropic) {
      GLfloat maxAnisotropy = 1.0f;
      glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &maxAnisotropy);
      if (glGetError() == GL_NO_ERROR) {
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, maxAnisotropy);
        glGetError();  // a driver without the extension refuses: no anisotropy
      }
    }
    if (texture_.recycled) {
      // The storage already has this size and format, so only the pixels are replaced. With null
      // pixels nothing is uploaded and the previous user's contents remain, so the caller must
      // draw or clear before sampling.
      UploadSubImage(0, 0, width_, height_, pixels, format);
    } else {
      // A virtual call during construction runs this class's version, which is why a derived class
      // that defines its own storage uses the NoStorage constructor.
      DefineStorage(format, pixels);
    }
    CheckStorage("gpuTexture2D");
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, so the name is handed on
    // here. After CheckStorage fails the key is refused and the name is deleted.
    if (!TextureRecyclePool::instance().Give(texture_.name.get(), texture_.key)) {
      texture_.name.reset();
    } else {
      texture_.name.release();
    }
    throw;
  }
}

gpuTexture2D::gpuTexture2D(NoStorage, std::int32_t width, std::int32_t height,
                           GLint internalFormat)
    : width_(width), height_(height), internalFormat_(internalFormat) {
  checkSize(width, height);
  // This key keeps the name out of the pool for good, since the base class does not know what
  // storage the derived class will define.
  texture_.key = {-1, -1, -1, -1};
  texture_.name = GLTextureName::generate();
}

gpuTexture2D::~gpuTexture2D() {
  if (!texture_.name.owned()) return;
  // Once the pool has accepted the name, ownership must be released, or the name would be deleted
  // while still pooled.
  if (TextureRecyclePool::instance().Give(texture_.name.get(), texture_.key)) {
    texture_.name.release();
  }
}

void gpuTexture2D::CheckStorage(const char* where) {
  const GLenum error = glGetError();
  if (error == GL_NO_ERROR) return;
  // GL can hold several error flags, so the rest are cleared before throwing.
  while (glGetError() != GL_NO_ERROR) {
  }
  // The name's storage is not what its key says: never pool it.
  texture_.key = {-1, -1, -1, -1};
  throw GLES2UnimplementedException(std::string(where) + " - texture storage not made" +
                                    (error == GL_OUT_OF_MEMORY ? " (out of memory)" : ""));
}

void gpuTexture2D::DefineStorage(GLenum format, const void* pixels) {
  glTexImage2D(GL_TEXTURE_2D, 0, internalFormat_, width_, height_, 0, format, GL_UNSIGNED_BYTE,
               pixels);
}

void gpuTexture2D::Bind() const { glBindTexture(GL_TEXTURE_2D, texture_.name.get()); }

// Takes an index, 0 for GL_TEXTURE0, and leaves that unit active, so later binds land on it too.
void gpuTexture2D::BindToUnit(GLenum unit) const {
  glActiveTexture(GL_TEXTURE0 + unit);
  Bind();
}

void gpuTexture2D::UploadSubImage(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                                  const void* pixels, GLenum format) {
  if (!pixels) return;
  glPixelStorei(GL_UNPACK_ALIGNMENT, static_cast<GLint>(unpackAlignment_));
  glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, w, h, format, GL_UNSIGNED_BYTE, pixels);
}

void gpuTexture2D::UploadBitPackedSubImage(std::int32_t x, std::int32_t y, std::int32_t w,
                                           std::int32_t h, const void* pixels) {
  glPixelStorei(GL_UNPACK_ALIGNMENT, static_cast<GLint>(unpackAlignment_));
  // Eight samples make one alpha texel: x = 16 and w = 24 become column 2 and 3 texels. Rows are
  // not packed, so y and h pass unchanged.
  glTexSubImage2D(GL_TEXTURE_2D, 0, x / 8, y, w / 8, h, GL_ALPHA, GL_UNSIGNED_BYTE, pixels);
}

void gpuTexture2D::Redefine(std::int32_t width, std::int32_t height, const void* pixels) {
  // Recycled storage is left alone and the call returns silently with the old size.
  if (texture_.recycled) return;
  checkSize(width, height);
  width_ = width;
  height_ = height;
  // The key follows the new size, so the pool later files the name under the storage it really
  // has.
  texture_.key.width = width;
  texture_.key.height = height;
  glTexImage2D(GL_TEXTURE_2D, 0, internalFormat_, width, height, 0,
               static_cast<GLenum>(internalFormat_), GL_UNSIGNED_BYTE, pixels);
}

// CPU-addressable textures.

gpuCVTexture2D::gpuCVTexture2D(std::int32_t width, std::int32_t height, GLint internalFormat)
    : gpuTexture2D(NoStorage{}, width, height, internalFormat) {
  // Any format but GL_RGBA is treated as one-byte alpha, here and in the upload below.
  const std::size_t perPixel = internalFormat == GL_RGBA ? 4 : 1;
  bytesPerRow_ = static_cast<std::size_t>(width) * perPixel;
  pixels_.assign(bytesPerRow_ * static_cast<std::size_t>(height), 0);
  while (glGetError() != GL_NO_ERROR) {
  }
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  Bind();
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  const GLenum format = internalFormat == GL_RGBA ? GL_RGBA : GL_ALPHA;
  glTexImage2D(GL_TEXTURE_2D, 0, format, width, height, 0, format, GL_UNSIGNED_BYTE,
               pixels_.data());
  CheckStorage("gpuCVTexture2D");
}

std::uint8_t* gpuCVTexture2D::MapPixels() {
  if (internalFormat_ == GL_RGBA && width_ > 0 && height_ > 0) {
    // The caller's framebuffer binding is saved and put back, also when the temporary framebuffer
    // is incomplete; in that case the result is null and no mapping starts.
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    GLFramebuffer reader = GLFramebuffer::generate();
    glBindFramebuffer(GL_FRAMEBUFFER, reader.get());
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, GetName(), 0);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (complete) {
      glPixelStorei(GL_PACK_ALIGNMENT, 1);
      // Overwrites the CPU copy, so mapping an RGBA texture again before unmapping loses edits not
      // yet uploaded.
      glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, pixels_.data());
    }
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    if (!complete) return nullptr;
  }
  mapped_ = true;
  return pixels_.data();
}

void gpuCVTexture2D::UnmapPixels() {
  // Without a successful MapPixels there is nothing to upload, so a stray or repeated call does
  // nothing.
  if (!mapped_) return;
  mapped_ = false;
  Bind();
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width_, height_,
                  internalFormat_ == GL_RGBA ? GL_RGBA : GL_ALPHA, GL_UNSIGNED_BYTE,
                  pixels_.data());
}

// Render buffers and framebuffers.

gpuRenderBuffer::gpuRenderBuffer(GLenum internalFormat, std::int32_t width, std::int32_t height)
    : name_(GLRenderbuffer::generate()) {
  checkSize(width, height);
  while (glGetError() != GL_NO_ERROR) {
  }
  glBindRenderbuffer(GL_RENDERBUFFER, name_.get());
  glRenderbufferStorage(GL_RENDERBUFFER, internalFormat, width, height);
  if (glGetError() != GL_NO_ERROR) {
    throw GLES2UnimplementedException("gpuRenderBuffer - storage not made");
  }
  // The size is read back from GL, so the getters report what the driver allocated.
  glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &width_);
  glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &height_);
}

gpuFrameBuffer::gpuFrameBuffer() : name_(GLFramebuffer::generate()) {
  glBindFramebuffer(GL_FRAMEBUFFER, name_.get());
}

gpuFrameBuffer::gpuFrameBuffer(gpuRenderBuffer* color, gpuRenderBuffer* stencil,
                               gpuRenderBuffer* depth)
    : name_(GLFramebuffer::generate()),
      colorRenderBuffer_(color),
      stencilRenderBuffer_(stencil),
      depthRenderBuffer_(depth) {
  Attach();
  glDisable(GL_DEPTH_TEST);
}

gpuFrameBuffer::gpuFrameBuffer(gpuTexture2D* color, gpuRenderBuffer* stencil,
                               gpuRenderBuffer* depth)
    : name_(GLFramebuffer::generate()),
      colorTexture_(color),
      stencilRenderBuffer_(stencil),
      depthRenderBuffer_(depth) {
  Attach();
}

// Leaves this framebuffer bound. Null attachments are skipped, and the pointers are kept without
// ownership, so the attached objects must outlive their use here.
void gpuFrameBuffer::Attach() {
  glBindFramebuffer(GL_FRAMEBUFFER, name_.get());
  if (colorRenderBuffer_) {
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                              colorRenderBuffer_->GetName());
  } else if (colorTexture_) {
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                           colorTexture_->GetName(), 0);
  }
  if (stencilRenderBuffer_) {
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                              stencilRenderBuffer_->GetName());
  }
  if (depthRenderBuffer_) {
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                              depthRenderBuffer_->GetName());
  }
  CheckFramebufferComplete();
}

void gpuFrameBuffer::AttachTexture(gpuTexture2D* texture) {
  glBindFramebuffer(GL_FRAMEBUFFER, name_.get());
  colorTexture_ = texture;
  // Name 0 detaches the current colour attachment.
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                         texture ? texture->GetName() : 0, 0);
}

void gpuFrameBuffer::Bind() const { glBindFramebuffer(GL_FRAMEBUFFER, name_.get()); }

void gpuFrameBuffer::Bind(std::int32_t x, std::int32_t y, std::int32_t width,
                          std::int32_t height) const {
  Bind();
  glViewport(x, y, width, height);
}

// Clearing and reading.

void Clear(float r, float g, float b, float a) {
  glClearColor(r, g, b, a);
  glClear(GL_COLOR_BUFFER_BIT);
}

void ClearRect(const mvk::int_rectangle& rect, float r, float g, float b, float a) {
  glEnable(GL_SCISSOR_TEST);
  // Converts corners to origin and size: {10, 20, 40, 60} gives a 30 × 40 box at (10, 20). The
  // scissor test limits glClear, and is left off afterwards even if the caller had it on.
  glScissor(rect.x0, rect.y0, rect.x1 - rect.x0, rect.y1 - rect.y0);
  Clear(r, g, b, a);
  glDisable(GL_SCISSOR_TEST);
}

void MakeOpaque() {
  // glClear honours the colour mask, so only alpha is written. All four channels are then enabled,
  // whatever mask was set before.
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
  Clear(0, 0, 0, 1);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

std::vector<std::uint8_t> ReadPixelsRGBA(std::int32_t x, std::int32_t y, std::int32_t width,
                                         std::int32_t height) {
  if (width <= 0 || height <= 0) return {};
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) *
                                   static_cast<std::size_t>(height) * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  return pixels;
}

bool IsTabletIdiom() { return false; }

}  // namespace gpu
