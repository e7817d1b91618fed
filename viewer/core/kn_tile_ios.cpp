/*
 * Keeps the pixels of page tiles and hands them to the views as RGBA images, with two kinds of
 * storage behind one wrapper, KNTileIOS. A memory tile is written through checkOut and checkIn or
 * the copy methods, set complete and turned into an image when a view asks. Its bytes then move
 * into a read-only mapping of an unnamed file, and a later write brings them back. A GPU tile
 * keeps its pixels as an image between paints and holds a texture only from acquire to release.
 * Methods that hold a tile's lock call others that take it again, so that lock has to be
 * recursive.
 */
#include "viewer/core/kn_tile_ios.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include "platform/files/files.h"
#include "viewer/core/kn_app.h"
#include "viewer/core/kn_prefs.h"
#include "viewer/core/kn_thread_manager.h"
#include "viewer/core/pkn_gles2_context.h"
#include "viewer/core/viewer_assert.h"

namespace folivo {
namespace {

// Guards the list of keys in use. The delayed mapping takes it while holding a tile's lock, so
// code that holds this one must not go on to take a tile's lock. As a function static it is built
// on first use, whatever the order of static initialisation.
std::recursive_mutex& keysInUseLock() {
  static std::recursive_mutex mutex;
  return mutex;
}
// Read and changed only under keysInUseLock. One list serves all tiles of the process.
std::vector<KNTileKey>& keysInUse() {
  static std::vector<KNTileKey> keys;
  return keys;
}

// False also when there is no thread manager; exists() is asked first so that the manager is not
// consulted before it is there.
bool onMainLoop() { return KNThreadManager::exists() && KNThreadManager::isUIThread(); }

// Empty unless setPixelFileOpenerForTesting has put a function here.
std::function<int()>& pixelFileOpener() {
  static std::function<int()> opener;
  return opener;
}

// A file without a name for a tile's pixels: a memfd, else an O_TMPFILE
// in the caches folder. -1 when neither can be had.
int openPixelFile() {
  // An installed opener replaces both ways below, and its -1 is final: neither of them is tried
  // after it.
  if (pixelFileOpener()) return pixelFileOpener()();
  const int fd = ::memfd_create("folivo-tile", MFD_CLOEXEC);
  // Only a kernel without memfd_create leads to the folder. Other errors, such as having no
  // descriptor left, return -1 at once, and the tile then stays in memory.
  if (fd >= 0 || errno != ENOSYS) return fd;
  const std::string folder = platform::files::CachesFolder();
  if (folder.empty()) return -1;
  return ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
}

// Every byte, or false.
bool writeWhole(int fd, const std::uint8_t* bytes, std::size_t size) {
  // pwrite may take fewer bytes than asked, so the loop goes on from what is done: if 600 of 1000
  // bytes were written, the next call writes 400 at offset 600.
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pwrite(fd, bytes + done, size - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    // A result of zero counts as failure too; otherwise the loop could spin without progress.
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

// The image must not be null. Tiles without an image return a null container instead of making an
// empty one.
KNCGImageContainer::KNCGImageContainer(std::shared_ptr<const platform::Image> image)
    : image_(std::move(image)) {
  KN_ASSERT(image_ != nullptr);
}

// ---- PKNTile

PKNTile::PKNTile(const KNTileKey& key, std::int32_t layout)
    : key_(key), layout_(layout), bytes_per_pixel_(bytesPerPixelOf(layout)) {}

// Makes the tile together with its memory. A tile whose size is zero, negative or above
// kMaxTileBytes, or whose memory cannot be had, is still returned, in the state kTileNoStorage, so
// callers check the state and not the pointer.
std::shared_ptr<PKNTile> PKNTile::make(const KNTileKey& key, std::int32_t layout) {
  std::shared_ptr<PKNTile> tile(new PKNTile(key, layout));
  // Negative sides become 0, and the product is taken in 64 bits: two sides of 2^31 - 1 at 4 bytes
  // a pixel come to just under 2^64, so it does not wrap before the comparison with the limit.
  const std::uint64_t width = static_cast<std::uint64_t>(std::max(key.mTileSize.width, 0));
  const std::uint64_t height = static_cast<std::uint64_t>(std::max(key.mTileSize.height, 0));
  const std::uint64_t bytes = width * height * tile->bytes_per_pixel_;
  tile->buffer_size_ = bytes <= kMaxTileBytes ? static_cast<std::size_t>(bytes) : 0;
  if (tile->buffer_size_ > 0) tile->mem_buffer_ = allocate(tile->buffer_size_);
  tile->state_.store(tile->mem_buffer_ ? kTileEmpty : kTileNoStorage);
  return tile;
}

// munmap needs the length as well as the address, so the deleter carries it along with the buffer.
void PKNTile::Unmap::operator()(std::uint8_t* pixels) const {
  if (pixels) ::munmap(pixels, bytes);
}

// Anonymous pages come from the kernel filled with zeros, so a new tile starts with all its bytes
// zero. A failure gives a null buffer, which make turns into kTileNoStorage.
PKNTile::Buffer PKNTile::allocate(std::size_t bytes) {
  void* pixels = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pixels == MAP_FAILED) return Buffer(nullptr, Unmap{bytes});
  return Buffer(static_cast<std::uint8_t*>(pixels), Unmap{bytes});
}

// The memory buffer releases itself through its deleter; the file mapping and its descriptor are
// plain values and have to be released here.
PKNTile::~PKNTile() {
  std::lock_guard guard(lock_);
  if (mapped_buffer_) ::munmap(mapped_buffer_, buffer_size_);
  if (mapped_file_ >= 0) ::close(mapped_file_);
}

// A tile has its pixels in the memory buffer or in the mapping, not in both, and in neither
// without storage. The pointer holds only while the tile's lock is held, since a mapping or
// unmapping moves the pixels; the copy methods therefore keep both locks around its use.
const std::uint8_t* PKNTile::activeBuffer() const {
  std::lock_guard guard(lock_);
  return mem_buffer_ ? mem_buffer_.get() : mapped_buffer_;
}

bool PKNTile::memoryMapped() const {
  std::lock_guard guard(lock_);
  return mapped_buffer_ != nullptr;
}

bool PKNTile::hasCachedImage() const {
  std::lock_guard guard(lock_);
  return cached_image_ != nullptr;
}

// The preference is read at each attempt, so turning it off stops new mappings and leaves the
// existing ones as they are.
bool PKNTile::mappingEnabled() { return KNPrefs::shared().get_mmapCacheTiles(); }

void PKNTile::setTileState(std::int32_t state) {
  const std::int32_t old = state_.load();
  // A discarded tile stays discarded, so a paint that ends late cannot bring it back to complete.
  if (old == state || old == kTileDiscarded) return;
  state_.store(state);
  if (state != kTileComplete) return;
  // A tile of a key in use is not mapped from another thread at this moment. For the others
  // mapBuffer still does nothing unless an image has already been made.
  if (!KNTileIOS::isTileKeyInUse(key_) || onMainLoop()) mapBuffer();
  // Otherwise the view's taking of the image schedules the mapping.
}

// Gives a pointer to the pixel at the minimum corner; the maximum corner is ignored. In a tile 100
// pixels wide at 4 bytes each, (10, 2) lies at byte 4 * (100 * 2 + 10) = 840. The pointer outlives
// the guard here, so the caller holds the tile's lock until checkIn, or mapBuffer could release
// the memory in between.
std::uint8_t* PKNTile::checkOut(std::int32_t xMin, std::int32_t yMin, std::int32_t, std::int32_t,
                                std::size_t* stride) {
  std::lock_guard guard(lock_);
  // The mapping is read-only: whoever checks out may write.
  if (mapped_buffer_) unmapBuffer();
  // Set before the checks below, so the caller gets the row length even when the result is null.
  if (stride) *stride = bytes_per_pixel_ * static_cast<std::size_t>(std::max(key_.mTileSize.width, 0));
  if (!mem_buffer_) return nullptr;
  if (xMin < 0 || yMin < 0 || xMin >= key_.mTileSize.width || yMin >= key_.mTileSize.height)
    return nullptr;
  return mem_buffer_.get() +
         bytes_per_pixel_ * (static_cast<std::size_t>(key_.mTileSize.width) * yMin + xMin);
}

// The image is a converted copy and would go on showing the old pixels; dropping it makes the next
// image() build a new one. Until then a pending mapping finds no image and leaves the tile in
// memory.
void PKNTile::checkIn(std::uint8_t*) { releaseCachedCGImage(); }

void PKNTile::fill(std::int32_t xMin, std::int32_t yMin, std::int32_t xMax, std::int32_t yMax,
                   std::int32_t rgb) {
  std::lock_guard guard(lock_);
  prepareForCopy();
  // The tile's bytes are blue, green, red and a fourth byte: the fill of a
  // 32-bit little-endian word, colour in the low three bytes.
  fillPixels(mem_buffer_.get(), key_.mTileSize, layout_, xMin, yMin, xMax, yMax, rgb);
  releaseCachedCGImage();
}

// To be called before any write to mem_buffer_: while the tile is mapped that buffer is null, and
// only unmapBuffer fills it again.
void PKNTile::prepareForCopy() {
  std::lock_guard guard(lock_);
  if (mapped_buffer_) unmapBuffer();
}

// Converts the pixels once and keeps the result until the next write. The image owns its bytes, so
// a view can hold it while the tile is repainted, mapped or destroyed. Null when the tile has no
// pixels.
std::shared_ptr<const platform::Image> PKNTile::image() {
  std::lock_guard guard(lock_);
  if (!cached_image_) {
    const std::uint8_t* pixels = mem_buffer_ ? mem_buffer_.get() : mapped_buffer_;
    if (!pixels) return nullptr;
    const auto width = static_cast<std::uint32_t>(key_.mTileSize.width);
    const auto height = static_cast<std::uint32_t>(key_.mTileSize.height);
    std::vector<std::uint8_t> rgba(std::size_t{4} * width * height);
    const bool alpha = layout_ == kLayoutBGRA;
    for (std::size_t i = 0, n = std::size_t{width} * height; i < n; ++i) {
      const std::uint8_t* p = pixels + 4 * i;
      std::uint8_t* q = rgba.data() + 4 * i;
      // Blue, green, red becomes red, green, blue: the bytes 10, 20, 30, 0 of an opaque tile give
      // 30, 20, 10, 255. The fourth byte is kept only in the layout with alpha.
      q[0] = p[2];
      q[1] = p[1];
      q[2] = p[0];
      q[3] = alpha ? p[3] : 255;
    }
    cached_image_ = std::make_shared<const platform::Image>(width, height, std::move(rgba));
  }
  // Only an image taken on the main loop from a complete tile starts the move to a file. An
  // unfinished tile is still to be written, and mapping it would mean copying the pixels back for
  // the next write.
  if (!mapped_buffer_ && state_.load() == kTileComplete && onMainLoop()) {
    can_map_buffer_ = true;
    scheduleMapping();
  }
  return cached_image_;
}

std::shared_ptr<KNCGImageContainer> PKNTile::imageContainer() {
  std::shared_ptr<const platform::Image> picture = image();
  return picture ? std::make_shared<KNCGImageContainer>(std::move(picture)) : nullptr;
}

// Called with the tile's lock held, which keeps the generation read here in step with the tile.
// Several requests may wait at once; the first to get through mapBuffer's opening check raises the
// generation, and the others then end without effect.
void PKNTile::scheduleMapping() {
  const std::uint64_t generation = mapping_generation_;
  std::weak_ptr<PKNTile> weak = weak_from_this();
  // On the main loop, not the thread that set the state: the engine thread
  // runs no delayed requests.
  KNThreadManager::postFunctionToUIThreadDelayed(
      nullptr,
      [weak, generation] {
        // The request holds the tile weakly, so waiting does not keep a tile alive that the cache
        // and the views have let go.
        const std::shared_ptr<PKNTile> tile = weak.lock();
        if (!tile) return;
        std::lock_guard guard(tile->lock_);
        // A different generation means that the tile was mapped, unmapped or taken out of the
        // cache since the request was made.
        if (tile->mapping_generation_ != generation || tile->mapped_buffer_) return;
        if (KNTileIOS::isTileKeyInUse(tile->key_) && !tile->can_map_buffer_) return;
        tile->mapBuffer();
      },
      static_cast<int>(mapBufferDelay * 1000));
}

// Ends the waiting mapping requests, since moving the pixels of a tile that has left the cache
// would be wasted work. Pixels that are mapped already stay so until a write or the destructor.
void PKNTile::removedFromCache() {
  std::lock_guard guard(lock_);
  ++mapping_generation_;
}

// Moves the pixels from private memory to a file mapping, in the order file, size, bytes, mapping,
// release of the memory. Each failure on the way closes the descriptor and returns with
// mem_buffer_ untouched, so the tile goes on working from memory.
void PKNTile::mapBuffer() {
  std::lock_guard guard(lock_);
  // A tile without an image has not been shown yet or has been written since, so its bytes stay in
  // memory, where the next image() or write needs them.
  if (!cached_image_ || !mappingEnabled()) return;
  ++mapping_generation_;
  can_map_buffer_ = false;
  // Thumbnails stay in memory. The other conditions cover a tile already mapped and one without
  // pixels.
  if (key_.mTileType == kThumbnailTile || mapped_buffer_ || !mem_buffer_ || buffer_size_ == 0) return;
  const int fd = openPixelFile();
  if (fd < 0) return;
  // The file is sized, then written whole, before anything is mapped: a
  // mapping past its end would fault on read.
  if (::ftruncate(fd, static_cast<off_t>(buffer_size_)) != 0 ||
      !writeWhole(fd, mem_buffer_.get(), buffer_size_)) {
    ::close(fd);
    return;
  }
  void* mapping = ::mmap(nullptr, buffer_size_, PROT_READ, MAP_SHARED, fd, 0);
  if (mapping == MAP_FAILED) {
    ::close(fd);
    return;
  }
  mapped_file_ = fd;
  mapped_buffer_ = static_cast<std::uint8_t*>(mapping);
  // Only now, with the mapping in place, is the memory given up; from here checkOut and the copy
  // methods have to go through unmapBuffer first.
  mem_buffer_.reset();
}

// The way back from mapBuffer: the pixels are copied into fresh writable memory before the mapping
// goes, as they exist nowhere else in the tile's own form. The raised generation also ends
// requests made earlier.
void PKNTile::unmapBuffer() {
  std::lock_guard guard(lock_);
  ++mapping_generation_;
  can_map_buffer_ = false;
  if (!mapped_buffer_) return;
  Buffer buffer = allocate(buffer_size_);
  KN_ASSERT(buffer != nullptr);
  std::memcpy(buffer.get(), mapped_buffer_, buffer_size_);
  ::munmap(mapped_buffer_, buffer_size_);
  ::close(mapped_file_);
  mapped_buffer_ = nullptr;
  mapped_file_ = -1;
  mem_buffer_ = std::move(buffer);
}

void PKNTile::setPixelFileOpenerForTesting(std::function<int()> opener) {
  pixelFileOpener() = std::move(opener);
}

void PKNTile::releaseCachedCGImage() {
  std::lock_guard guard(lock_);
  cached_image_.reset();
}

// Both tiles must be memory tiles of the same size and pixel width, which lets one memcpy of
// buffer_size_ bytes do the work.
void PKNTile::copyPixels(PKNTileProtocol& source) {
  auto* other = dynamic_cast<PKNTile*>(&source);
  KN_ASSERT(other != nullptr && other->key_.mTileSize == key_.mTileSize &&
            other->bytes_per_pixel_ == bytes_per_pixel_);
  // scoped_lock takes the two locks without deadlock even when two threads copy between the same
  // tiles in opposite directions.
  std::scoped_lock guard(lock_, other->lock_);
  prepareForCopy();
  // The source is only read, so it may stay mapped; the destination has been brought back to
  // memory first.
  const std::uint8_t* from = other->activeBuffer();
  if (!mem_buffer_ || !from) return;
  std::memcpy(mem_buffer_.get(), from, buffer_size_);
  releaseCachedCGImage();
}

void PKNTile::copyRawPixels(const std::uint8_t* bytes, std::size_t length,
                            std::int32_t source_row_pixels, bool grey) {
  std::lock_guard guard(lock_);
  prepareForCopy();
  if (!mem_buffer_ || !bytes) return;
  const std::size_t stride = bytes_per_pixel_ * static_cast<std::size_t>(key_.mTileSize.width);
  const auto height = static_cast<std::size_t>(key_.mTileSize.height);
  // A block longer than the tile is refused whole: a tile of 100 x 50 at 4 bytes a pixel takes at
  // most 20000 bytes. A shorter one with the tile's own row length overwrites just the first
  // bytes.
  if (stride * height < length) return;
  if (source_row_pixels == key_.mTileSize.width) {
    std::memcpy(mem_buffer_.get(), bytes, length);
  } else {
    // Each row of the tile takes the start of its source row; the source
    // must hold every row it is read from.
    if (source_row_pixels < key_.mTileSize.width || height == 0) return;
    const std::size_t source_stride = bytes_per_pixel_ * static_cast<std::size_t>(source_row_pixels);
    if ((height - 1) * source_stride + stride > length) return;
    for (std::size_t y = 0; y < height; ++y)
      std::memcpy(mem_buffer_.get() + y * stride, bytes + y * source_stride, stride);
  }
  if (grey)
    flipPixelsInGrayScale(layout_, mem_buffer_.get(),
                          static_cast<std::size_t>(key_.mTileSize.width) * height);
  releaseCachedCGImage();
}

// Both rectangles are in one common coordinate system, and each tile's first pixel lies at the
// minimum corner of its own. With columns 256 to 512 for the destination and 128 to 384 for the
// source, the shared columns are 256 to 384: 128 pixels go from source column 128 to destination
// column 0.
void PKNTile::copyOverlappingPixelsFromTile(PKNTileProtocol& source,
                                            const nq::IntegralRect& dest_rect,
                                            const nq::IntegralRect& src_rect) {
  auto* other = dynamic_cast<PKNTile*>(&source);
  if (!other || other->bytes_per_pixel_ != bytes_per_pixel_) return;
  std::scoped_lock guard(lock_, other->lock_);
  prepareForCopy();
  const std::uint8_t* from = other->activeBuffer();
  if (!mem_buffer_ || !from) return;
  // Each rectangle also kept within its own tile's pixels.
  const nq::IntegralRect dest = intersection(
      dest_rect, {dest_rect.xMin, dest_rect.yMin, dest_rect.xMin + key_.mTileSize.width,
                  dest_rect.yMin + key_.mTileSize.height});
  const nq::IntegralRect src = intersection(
      src_rect, {src_rect.xMin, src_rect.yMin, src_rect.xMin + other->key_.mTileSize.width,
                 src_rect.yMin + other->key_.mTileSize.height});
  const nq::IntegralRect common = intersection(dest, src);
  // Tiles that do not meet leave the destination's pixels and its image as they were.
  if (common.xMax <= common.xMin || common.yMax <= common.yMin) return;
  const std::size_t bpp = bytes_per_pixel_;
  const std::size_t to_stride = bpp * static_cast<std::size_t>(key_.mTileSize.width);
  const std::size_t from_stride = bpp * static_cast<std::size_t>(other->key_.mTileSize.width);
  const std::size_t bytes = bpp * static_cast<std::size_t>(common.xMax - common.xMin);
  for (std::int32_t row = common.yMin; row < common.yMax; ++row)
    std::memcpy(mem_buffer_.get() + to_stride * static_cast<std::size_t>(row - dest_rect.yMin) +
                    bpp * static_cast<std::size_t>(common.xMin - dest_rect.xMin),
                from + from_stride * static_cast<std::size_t>(row - src_rect.yMin) +
                    bpp * static_cast<std::size_t>(common.xMin - src_rect.xMin),
                bytes);
  releaseCachedCGImage();
}

// ---- PKNCVTextureBasedTile

std::shared_ptr<PKNCVTextureBasedTile> PKNCVTextureBasedTile::make(const KNTileKey& key,
                                                                   std::int32_t layout) {
  return std::shared_ptr<PKNCVTextureBasedTile>(new PKNCVTextureBasedTile(key, layout));
}

PKNCVTextureBasedTile::~PKNCVTextureBasedTile() = default;

// Takes the lock and keeps a discarded tile discarded, but starts no mapping: this kind of tile
// has no buffer to move into a file.
void PKNCVTextureBasedTile::setTileState(std::int32_t state) {
  std::lock_guard guard(lock_);
  const std::int32_t old = state_.load();
  if (old == state || old == kTileDiscarded) return;
  state_.store(state);
}

std::shared_ptr<KNCGImageContainer> PKNCVTextureBasedTile::imageContainer() {
  std::lock_guard guard(lock_);
  return cached_image_ ? std::make_shared<KNCGImageContainer>(cached_image_) : nullptr;
}

// Shares the source's image instead of copying its bytes, which works because images are constant
// and a change makes a new one. A source without an image leaves this tile without one too. The
// source is asked before the own lock is taken, so the two locks are not held together.
void PKNCVTextureBasedTile::copyPixels(PKNTileProtocol& source) {
  const std::shared_ptr<KNCGImageContainer> image = source.imageContainer();
  std::lock_guard guard(lock_);
  cached_image_ = image ? image->CGImage() : nullptr;
}

void PKNCVTextureBasedTile::copyRawPixels(const std::uint8_t* bytes, std::size_t length,
                                          std::int32_t, bool) {
  KN_ASSERT(layout_ == kLayoutOpaqueBGRX);
  const auto width = static_cast<std::uint32_t>(std::max(key_.mTileSize.width, 0));
  const auto height = static_cast<std::uint32_t>(std::max(key_.mTileSize.height, 0));
  // The bytes must cover the whole tile in tightly packed rows; otherwise the former image stays.
  // The row length and the grey flag of the interface have no effect here.
  if (!bytes || length < std::size_t{4} * width * height) return;
  std::vector<std::uint8_t> rgba(std::size_t{4} * width * height);
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    rgba[i] = bytes[i + 2];
    rgba[i + 1] = bytes[i + 1];
    rgba[i + 2] = bytes[i];
    rgba[i + 3] = 255;
  }
  std::lock_guard guard(lock_);
  cached_image_ = std::make_shared<const platform::Image>(width, height, std::move(rgba));
}

void PKNCVTextureBasedTile::copyOverlappingPixelsFromTile(PKNTileProtocol& source,
                                                          const nq::IntegralRect& dest_rect,
                                                          const nq::IntegralRect& src_rect) {
  const std::shared_ptr<KNCGImageContainer> from = source.imageContainer();
  std::lock_guard guard(lock_);
  // Without an image of its own the tile has nothing to copy into, so it stays as it is.
  if (!cached_image_ || !from) return;
  const platform::Image& src = *from->CGImage();
  const platform::Image& dst = *cached_image_;
  const nq::IntegralRect common = intersection(
      intersection(dest_rect, {dest_rect.xMin, dest_rect.yMin, dest_rect.xMin + static_cast<std::int32_t>(dst.width()),
                               dest_rect.yMin + static_cast<std::int32_t>(dst.height())}),
      intersection(src_rect, {src_rect.xMin, src_rect.yMin, src_rect.xMin + static_cast<std::int32_t>(src.width()),
                              src_rect.yMin + static_cast<std::int32_t>(src.height())}));
  if (common.xMax <= common.xMin || common.yMax <= common.yMin) return;
  // The image is constant and may be held by a view, so its pixels are copied, changed in the copy
  // and put into a new image.
  std::vector<std::uint8_t> rgba = dst.rgba();
  const std::size_t bytes = 4 * static_cast<std::size_t>(common.xMax - common.xMin);
  for (std::int32_t row = common.yMin; row < common.yMax; ++row)
    std::memcpy(rgba.data() + 4 * (static_cast<std::size_t>(row - dest_rect.yMin) * dst.width() +
                                   static_cast<std::size_t>(common.xMin - dest_rect.xMin)),
                src.rgba().data() + 4 * (static_cast<std::size_t>(row - src_rect.yMin) * src.width() +
                                         static_cast<std::size_t>(common.xMin - src_rect.xMin)),
                bytes);
  cached_image_ = std::make_shared<const platform::Image>(dst.width(), dst.height(), std::move(rgba));
}

// Sets up one paint on the engine thread: the GL context is made current first, then come the
// texture, the framebuffer around it and the render context. Null when the context cannot be made
// current. A successful call is paired with releaseGpuRenderContext, which takes the pixels out
// and gives the texture back.
gpu::gpuRenderContext* PKNCVTextureBasedTile::acquireGpuRenderContext() {
  PKNGLES2Context* gles = PKNGLES2Context::sharedInstance();
  KN_ASSERT(gles != nullptr);
  if (!gles->makeCurrentOnEngineThread()) return nullptr;
  std::lock_guard guard(lock_);
  const std::int32_t width = key_.mTileSize.width, height = key_.mTileSize.height;
  texture_ = gles->allocateTextureForTile(key_);
  initialized_ = false;
  // An image of the tile's exact size is loaded into the texture, so that a further paint
  // continues from the earlier one. The rows are copied singly because a texture row may be longer
  // than 4 * width bytes.
  if (cached_image_ && cached_image_->width() == static_cast<std::uint32_t>(width) &&
      cached_image_->height() == static_cast<std::uint32_t>(height)) {
    std::uint8_t* pixels = texture_->MapPixels();
    KN_ASSERT(pixels != nullptr);
    const std::size_t row = 4 * static_cast<std::size_t>(width);
    for (std::int32_t y = 0; y < height; ++y)
      std::memcpy(pixels + texture_->BytesPerRow() * y, cached_image_->rgba().data() + row * y, row);
    texture_->UnmapPixels();
    initialized_ = true;
  }
  // The texture attached to a framebuffer of the paint, checked complete.
  framebuffer_ = std::make_unique<gpu::gpuFrameBuffer>(texture_);
  framebuffer_->Bind(0, 0, width, height);
  stack_ = std::make_unique<gpu::gpuTransparencyStack>();
  context_ = gles->acquireRenderContext(framebuffer_.get(), stack_.get());
  context_->SetBounds(0, 0, width, height);
  // Pixels already in the texture are the backdrop the paint goes over.
  context_->SetCopyOutputIntoGroup(initialized_);
  // A fresh texture starts as plain grey where the paint leaves gaps. The night value is the day
  // value inverted: 255 - 192 = 63. Thumbnails are not cleared.
  if (!initialized_ && key_.mTileType != kThumbnailTile) {
    const float grey = context_->IsNightMode() ? 63.0f / 255 : 192.0f / 255;
    gpu::Clear(grey, grey, grey, 1);
  }
  return context_.get();
}

void PKNCVTextureBasedTile::releaseGpuRenderContext(gpu::gpuRenderContext* context) {
  PKNGLES2Context* gles = PKNGLES2Context::sharedInstance();
  std::lock_guard guard(lock_);
  // A context other than the one this tile handed out is ignored.
  if (!gles || context != context_.get()) return;
  // The render context goes back before the framebuffer it was acquired with is destroyed.
  gles->releaseRenderContext(std::move(context_));
  framebuffer_.reset();
  // The texture's pixels become the image the views take.
  const auto width = static_cast<std::uint32_t>(key_.mTileSize.width);
  const auto height = static_cast<std::uint32_t>(key_.mTileSize.height);
  const std::uint8_t* pixels = texture_->MapPixels();
  texture_->UnmapPixels();
  if (pixels) {
    std::vector<std::uint8_t> rgba(std::size_t{4} * width * height);
    for (std::uint32_t y = 0; y < height; ++y)
      std::memcpy(rgba.data() + std::size_t{4} * width * y, pixels + texture_->BytesPerRow() * y,
                  std::size_t{4} * width);
    // An opaque tile must not show through, so whatever alpha the paint left is replaced by 255.
    if (layout_ == kLayoutOpaqueBGRX)
      for (std::size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
    cached_image_ = std::make_shared<const platform::Image>(width, height, std::move(rgba));
  }
  gles->deallocateTextureForTile(key_, texture_);
  texture_ = nullptr;
}

// Gives the renderer a memory bitmap to paint on in place of the texture, filled from the tile's
// image or with grey. The tile keeps no pointer to the bitmap, so it is the caller's to release.
nqdoc::Surface* PKNCVTextureBasedTile::createCompatibleSurface(std::int32_t kind, bool copy) {
  if (kind != nqdoc::kSurfaceMemory) return nullptr;
  auto* bitmap = new KNBitmap(key_.mTileSize, kLayoutBGRA, key_);
  std::lock_guard guard(lock_);
  if (copy && cached_image_ && bitmap->pixels().size() == cached_image_->rgba().size()) {
    const std::vector<std::uint8_t>& rgba = cached_image_->rgba();
    std::uint8_t* out = bitmap->data();
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
      // Red and blue change places again, from the image's order to that of the bitmap; alpha is
      // kept.
      out[i] = rgba[i + 2];
      out[i + 1] = rgba[i + 1];
      out[i + 2] = rgba[i];
      out[i + 3] = rgba[i + 3];
    }
    // The tile's pixels are night grey already; the renderer paints in
    // day colours over day colours.
    if (KNApp::IsRegistered() && KNApp::Get().isNightMode())
      bitmap->flipColorsInGrayScale(out, rgba.size() / 4);
  } else {
    // Used when no copy is asked for, when there is no image, or when its size differs. The value
    // is the day grey of acquireGpuRenderContext, 192 in each channel.
    bitmap->fill(0, 0, bitmap->width(), bitmap->height(), 0xC0C0C0);
  }
  return bitmap;
}

// ---- KNTileIOS

KNTileIOS::KNTileIOS(std::int32_t layout, std::shared_ptr<PKNTileProtocol> tile, const KNTileKey& key)
    : KNTile(tile ? tile->key().mTileSize : nq::IntegralSize{}, layout, key), tile_(std::move(tile)) {}

// Needs a tile behind the wrapper, while most calls below do nothing or return a neutral value
// without one.
std::int32_t KNTileIOS::getSurfaceKind() {
  KN_ASSERT(tile_ != nullptr);
  return tile_->surfaceKind();
}

std::uint8_t* KNTileIOS::checkOut(std::int32_t xMin, std::int32_t yMin, std::int32_t xMax,
                                  std::int32_t yMax, std::size_t* stride) {
  return tile_ ? tile_->checkOut(xMin, yMin, xMax, yMax, stride) : nullptr;
}

void KNTileIOS::checkIn(std::uint8_t* pixels) {
  if (tile_) tile_->checkIn(pixels);
}

void KNTileIOS::fill(std::int32_t xMin, std::int32_t yMin, std::int32_t xMax, std::int32_t yMax,
                     std::int32_t rgb) {
  if (tile_) tile_->fill(xMin, yMin, xMax, yMax, rgb);
}

void KNTileIOS::prepareForCopy() {
  if (tile_) tile_->prepareForCopy();
}

// The source must be a KNTileIOS with a tile behind it. The overlapping copy below is more lenient
// and returns silently instead.
void KNTileIOS::copyPixels(const std::shared_ptr<KNTile>& source) {
  auto* other = dynamic_cast<KNTileIOS*>(source.get());
  KN_ASSERT(other != nullptr && other->tile_ != nullptr);
  if (tile_) tile_->copyPixels(*other->tile_);
}

void KNTileIOS::copyPixels(const std::uint8_t* bytes, std::size_t length,
                           std::int32_t source_row_pixels, bool grey) {
  if (tile_) tile_->copyRawPixels(bytes, length, source_row_pixels, grey);
}

void KNTileIOS::copyOverlappingPixelsFromTile(const std::shared_ptr<KNTile>& source,
                                              const nq::IntegralRect& dest_rect,
                                              const nq::IntegralRect& src_rect, bool grey) {
  auto* other = dynamic_cast<KNTileIOS*>(source.get());
  if (!tile_ || !other || !other->tile_) return;
  // Inverts the source tile's own pixels, not a copy of them, so the source stays inverted after
  // the call.
  if (grey) source->flipTileColorsInGrayScale();
  tile_->copyOverlappingPixelsFromTile(*other->tile_, dest_rect, src_rect);
}

gpu::gpuRenderContext* KNTileIOS::acquireGpuRenderContext() {
  if (!tile_) return nullptr;
  KN_ASSERT(tile_->surfaceKind() == nqdoc::kSurfaceGpu);
  return tile_->acquireGpuRenderContext();
}

void KNTileIOS::releaseGpuRenderContext(gpu::gpuRenderContext* context) {
  if (!tile_) return;
  KN_ASSERT(tile_->surfaceKind() == nqdoc::kSurfaceGpu);
  tile_->releaseGpuRenderContext(context);
}

// Only GPU tiles provide a separate surface; for a memory tile the result is null.
nqdoc::Surface* KNTileIOS::createCompatibleSurface(std::int32_t kind, bool copy) {
  if (!tile_ || tile_->surfaceKind() != nqdoc::kSurfaceGpu) return nullptr;
  return tile_->createCompatibleSurface(kind, copy);
}

// A wrapper without a tile looks like a tile whose memory could not be had, so callers need only
// one check.
std::int32_t KNTileIOS::getTileState() { return tile_ ? tile_->state() : kTileNoStorage; }
// Lets a caller hold the tile over several calls, for instance from checkOut to checkIn. Each lock
// needs its unlock on the same thread.
void KNTileIOS::lock() {
  if (tile_) tile_->lock().lock();
}
void KNTileIOS::unlock() {
  if (tile_) tile_->lock().unlock();
}
std::int32_t KNTileIOS::getOverlayRequirement() {
  return tile_ ? tile_->overlayRequirement() : kOverlayUnknown;
}
void KNTileIOS::setOverlayRequirement(std::int32_t requirement) {
  if (tile_) tile_->setOverlayRequirement(requirement);
}
std::int32_t KNTileIOS::getProgress() { return tile_ ? tile_->progress() : 0; }
void KNTileIOS::setProgress(std::int32_t progress) {
  if (tile_) tile_->setProgress(progress);
}
void KNTileIOS::setTileState(std::int32_t state) {
  if (tile_) tile_->setTileState(state);
}

// Inverts a memory tile in place. The lock is held from checkOut to checkIn so that no mapping can
// move the pixels meanwhile, and checkIn drops the image made from the old colours.
void KNTileIOS::flipTileColorsInGrayScale() {
  if (!tile_ || tile_->surfaceKind() != nqdoc::kSurfaceMemory) return;
  std::lock_guard guard(tile_->lock());
  std::size_t stride = 0;
  std::uint8_t* pixels = checkOut(0, 0, width(), height(), &stride);
  if (pixels)
    flipColorsInGrayScale(pixels, static_cast<std::size_t>(width()) * static_cast<std::size_t>(height()));
  checkIn(pixels);
}

// Returns null when the size is not allowed or the memory cannot be had. The GPU branch needs no
// storage check, because such a tile takes its texture only when it is painted.
std::shared_ptr<KNTile> KNTileIOS::createTile(const KNTileKey& key, bool opaque) {
  const std::int32_t layout = opaque ? kLayoutOpaqueBGRX : kLayoutBGRA;
  if (!canCreateTileOfSize(key.mTileSize)) return nullptr;
  if (PKNGLES2Context::isGPURenderingEnabled())
    return std::make_shared<KNTileIOS>(layout, PKNCVTextureBasedTile::make(key, layout), key);
  std::shared_ptr<PKNTile> tile = PKNTile::make(key, layout);
  if (tile->state() == kTileNoStorage) return nullptr;
  return std::make_shared<KNTileIOS>(layout, std::move(tile), key);
}

// Unlike createTile it checks no size and returns a tile even when a memory tile got no storage;
// the state kTileNoStorage then tells the caller. Cache tiles are opaque.
std::shared_ptr<KNTile> KNTileIOS::createCacheTile(const KNTileKey& key) {
  if (PKNGLES2Context::isGPURenderingEnabled())
    return std::make_shared<KNTileIOS>(kLayoutOpaqueBGRX,
                                       PKNCVTextureBasedTile::make(key, kLayoutOpaqueBGRX), key);
  return std::make_shared<KNTileIOS>(kLayoutOpaqueBGRX, PKNTile::make(key, kLayoutOpaqueBGRX), key);
}

// The limits are inclusive and apply to each side separately: on a screen of 1024 x 768 a tile of
// that size is allowed and one of 1025 x 10 is not. GPU tiles are measured against the context's
// largest tile instead. A side of zero passes here.
bool KNTileIOS::canCreateTileOfSize(nq::IntegralSize size) {
  if (PKNGLES2Context::isGPURenderingEnabled()) {
    const std::int32_t most = PKNGLES2Context::sharedInstance()->maxTileSize();
    return size.width >= 0 && size.height >= 0 && size.width <= most && size.height <= most;
  }
  const KNScreenSize screen = KNApp::Get().getScreenSize();
  return size.width >= 0 && size.height >= 0 && size.width <= screen.width &&
         size.height <= screen.height;
}

// Null for a null tile, for another kind of tile and for one without an image.
std::shared_ptr<KNCGImageContainer> KNTileIOS::getImageContainer(const std::shared_ptr<KNTile>& tile) {
  auto* ios = dynamic_cast<KNTileIOS*>(tile.get());
  return ios && ios->tile_ ? ios->tile_->imageContainer() : nullptr;
}

// Adds without looking for an equal key, so the list may hold duplicates.
void KNTileIOS::addTileKeyInUse(const KNTileKey& key) {
  std::lock_guard guard(keysInUseLock());
  keysInUse().push_back(key);
}

// Drops every equal entry, so one call undoes any number of adds of the same key; uses are not
// counted.
void KNTileIOS::removeTileKeyInUse(const KNTileKey& key) {
  std::lock_guard guard(keysInUseLock());
  std::erase_if(keysInUse(), [&](const KNTileKey& k) { return k == key; });
}

bool KNTileIOS::isTileKeyInUse(const KNTileKey& key) {
  std::lock_guard guard(keysInUseLock());
  return std::any_of(keysInUse().begin(), keysInUse().end(),
                     [&](const KNTileKey& k) { return k == key; });
}

// Takes channels from 0 to 1 and inverts their plain mean: (0.9, 0.6, 0.3) has the mean 0.6 and
// gives grey 0.4, white gives black. The result is opaque, and the hue is lost, so a second call
// restores only greys.
utils::RGBAColour utils::flipColorInGrayScale(double red, double green, double blue) {
  const double grey = 1 - (red + green + blue) / 3;
  return {grey, grey, grey, 1};
}

}  // namespace folivo
