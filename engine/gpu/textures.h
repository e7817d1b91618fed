// Textures, render buffers and framebuffers of the GPU back end, and the
// process-wide pool that recycles texture names: the compositor and the
// transparency groups make and drop short-lived textures of the same few
// sizes many times per page.
#pragma once

#include <GLES2/gl2.h>

#include <cstdint>
#include <list>
#include <map>
#include <optional>
#include <vector>

#include "engine/foundation/base/geometry.h"
#include "engine/gpu/gl_objects.h"

namespace gpu {

// Size and formats of a texture's storage; ordered by internal format,
// then format, width, height.
struct texture2DRecycleKey {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t internalFormat = 0;
  std::int32_t format = 0;

  bool operator<(const texture2DRecycleKey& other) const;
  bool operator==(const texture2DRecycleKey& other) const = default;
};

// Texture names with storage of a known key, least recently pooled evicted
// first: at most 12 entries and 32 MiB, no entry above 16 MiB. Names belong
// to the context they were made in; when another context is current the
// pool forgets what it held (those names died with their context).
class TextureRecyclePool {
 public:
  static constexpr std::size_t kMaxEntries = 12;
  static constexpr std::uint64_t kMaxEntryBytes = 16u << 20;
  static constexpr std::uint64_t kMaxBytes = 32u << 20;

  static TextureRecyclePool& instance();

  // Takes ownership of the name; false (the caller deletes it) when the key
  // is refused.
  bool Give(GLuint name, const texture2DRecycleKey& key);
  // The oldest pooled name of the key, if any; the caller owns it.
  std::optional<GLuint> Take(const texture2DRecycleKey& key);
  // Deletes every pooled name.
  void Drain();

  std::size_t count() const { return lru_.size(); }
  std::uint64_t bytes() const { return bytes_; }
  bool holds(GLuint name) const;

  static std::uint64_t BytesOf(const texture2DRecycleKey& key);

 private:
  struct Entry {
    GLuint name;
    texture2DRecycleKey key;
  };
  using Lru = std::list<Entry>;  // newest first
  void forgetOtherContext();
  void evictOldest();

  Lru lru_;
  std::map<texture2DRecycleKey, std::list<Lru::iterator>> byKey_;
  std::uint64_t bytes_ = 0;
  void* context_ = nullptr;
};

struct GLTexture2D {
  GLTextureName name;
  texture2DRecycleKey key;
  bool recycled = false;  // storage of exactly this key is already defined
};

// A texture as a paint holds it.
class gpuTexture {
 public:
  virtual ~gpuTexture() = default;
};

class gpuTexture2D : public gpuTexture {
 public:
  // A texture of width × height (for packedBits, 1-bit samples eight to a
  // byte: (width + 7) / 8 texels wide) with its filters and wraps; pixels
  // (rows of format, unpack alignment 1) may be null. Throws
  // GLES2UnimplementedException when the size is negative or above the
  // driver's limit, or when GL cannot make the storage.
  gpuTexture2D(std::int32_t width, std::int32_t height, GLint magFilter, GLint minFilter,
               GLint wrapS, GLint wrapT, GLint internalFormat, GLenum format,
               const void* pixels, std::int32_t packedBits = 0, bool anisotropic = false);
  // Gives the name back to the recycle pool, or deletes it.
  ~gpuTexture2D() override;
  gpuTexture2D(const gpuTexture2D&) = delete;
  gpuTexture2D& operator=(const gpuTexture2D&) = delete;

  // CPU address of the pixels: none for a plain texture.
  virtual std::uint8_t* MapPixels() { return nullptr; }
  virtual void UnmapPixels() {}

  std::int32_t GetWidth() const { return width_; }
  std::int32_t GetHeight() const { return height_; }
  GLuint GetName() const { return texture_.name.get(); }
  GLint GetInternalFormat() const { return internalFormat_; }
  bool IsRecycled() const { return texture_.recycled; }
  const texture2DRecycleKey& GetKey() const { return texture_.key; }
  // Forgets the name without deleting it: it belongs to a context that is
  // gone or not current (deleting it here could delete another object).
  void AbandonName() { texture_.name.release(); }

  void Bind() const;
  void BindToUnit(GLenum unit) const;
  void SetUnpackAlignment(std::int64_t alignment) { unpackAlignment_ = alignment; }
  // Uploads rows of format into the rectangle; nothing when pixels is null.
  void UploadSubImage(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                      const void* pixels, GLenum format);
  // The same for a bit-packed texture; x and w in bits (multiples of 8).
  void UploadBitPackedSubImage(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                               const void* pixels);
  // New storage of another size, the internal format also the upload
  // format; only on a texture that was not recycled (the palettes).
  void Redefine(std::int32_t width, std::int32_t height, const void* pixels);

 protected:
  struct NoStorage {};
  // For a texture whose storage the derived class defines.
  gpuTexture2D(NoStorage, std::int32_t width, std::int32_t height, GLint internalFormat);
  virtual void DefineStorage(GLenum format, const void* pixels);
  void CheckStorage(const char* where);

  GLTexture2D texture_;
  std::int64_t unpackAlignment_ = 1;
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  GLint internalFormat_ = 0;
  std::int32_t packedBits_ = 0;
};

// A texture whose pixels the CPU can also address: a CPU copy of the
// texture's contents. Mapping reads the texture back (RGBA through a
// framebuffer; alpha textures, which GL ES cannot render into, keep the copy
// last uploaded); unmapping uploads the copy. Never pooled.
class gpuCVTexture2D : public gpuTexture2D {
 public:
  gpuCVTexture2D(std::int32_t width, std::int32_t height, GLint internalFormat);
  ~gpuCVTexture2D() override = default;

  std::uint8_t* MapPixels() override;
  void UnmapPixels() override;
  std::size_t BytesPerRow() const { return bytesPerRow_; }

 private:
  std::vector<std::uint8_t> pixels_;
  std::size_t bytesPerRow_ = 0;
  bool mapped_ = false;
};

class gpuRenderBuffer {
 public:
  // Storage of the internal format (GL_RGBA4, GL_STENCIL_INDEX8, ...);
  // throws GLES2UnimplementedException when GL cannot make it.
  gpuRenderBuffer(GLenum internalFormat, std::int32_t width, std::int32_t height);
  GLuint GetName() const { return name_.get(); }
  std::int32_t GetWidth() const { return width_; }
  std::int32_t GetHeight() const { return height_; }

 private:
  GLRenderbuffer name_;
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
};

// A framebuffer; it owns its GL name only, the attachments belong to whoever
// made them.
class gpuFrameBuffer {
 public:
  // No attachments; generated and bound.
  gpuFrameBuffer();
  // Attaches, checks completeness, turns depth testing off.
  gpuFrameBuffer(gpuRenderBuffer* color, gpuRenderBuffer* stencil, gpuRenderBuffer* depth);
  // Attaches the colour texture (level 0) and checks completeness.
  explicit gpuFrameBuffer(gpuTexture2D* color, gpuRenderBuffer* stencil = nullptr,
                          gpuRenderBuffer* depth = nullptr);
  gpuFrameBuffer(const gpuFrameBuffer&) = delete;
  gpuFrameBuffer& operator=(const gpuFrameBuffer&) = delete;

  // Binds and attaches the texture (or none) as colour; no completeness
  // check.
  void AttachTexture(gpuTexture2D* texture);
  void Bind() const;
  void Bind(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) const;
  GLuint GetName() const { return name_.get(); }
  gpuRenderBuffer* GetColorRenderBuffer() const { return colorRenderBuffer_; }
  gpuTexture2D* GetColorTexture() const { return colorTexture_; }

 private:
  void Attach();

  GLFramebuffer name_;
  gpuRenderBuffer* colorRenderBuffer_ = nullptr;
  gpuTexture2D* colorTexture_ = nullptr;
  gpuRenderBuffer* stencilRenderBuffer_ = nullptr;
  gpuRenderBuffer* depthRenderBuffer_ = nullptr;
};

// Clears the bound framebuffer.
void Clear(float r, float g, float b, float a);
// Clears the rectangle {x0, y0, x1, y1} only.
void ClearRect(const mvk::int_rectangle& rect, float r, float g, float b, float a);
// Sets every alpha to one and keeps colour.
void MakeOpaque();

// RGBA rows of the bound framebuffer's rectangle, bottom row first (GL's
// order), 4 × width bytes a row.
std::vector<std::uint8_t> ReadPixelsRGBA(std::int32_t x, std::int32_t y, std::int32_t width,
                                         std::int32_t height);

// The flush threshold of the compositor, fixed at start: 16,384 triangles
// on tablet-class screens, 8,192 on phones; Linux hosts count as phones.
bool IsTabletIdiom();

}  // namespace gpu
