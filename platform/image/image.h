// A still image as the platform hands it to the app: pixels at scale 1 as
// RGBA bytes, alpha premultiplied and last, rows packed top to bottom, with
// the photo's EXIF entries. The EXIF orientation is kept beside the pixels,
// never applied to them: callers see the sensor's rows, as the cleaning
// library expects.
//
// JPEG and PNG files are decoded here (grey, palette, 16-bit and alpha PNGs
// expanded to 8-bit RGBA; grey, RGB and CMYK JPEGs). The size is checked
// against a pixel limit from the file's header, before any pixel memory is
// taken, so a hostile header cannot ask for gigabytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/image/exif.h"

namespace platform {

// A file that is not a readable JPEG or PNG: truncated, corrupt, of another
// kind, or larger than the pixel limit. what() says which.
class ImageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The most pixels (width × height) a decoded image may have: 2^28 unless
// set. Process-wide.
std::uint64_t GetImagePixelLimit();
void SetImagePixelLimit(std::uint64_t pixels);

class Image {
 public:
  Image() = default;
  // width × height pixels of premultiplied RGBA (4 × width × height bytes).
  Image(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> rgba);

  // Decodes a JPEG or PNG file held in memory (told apart by signature).
  // Throws ImageError.
  static Image Decode(const std::uint8_t* bytes, std::size_t size);
  // Reads and decodes a file; an unreadable file is an ImageError too.
  static Image Read(const std::filesystem::path& path);

  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  bool empty() const { return width_ == 0 || height_ == 0; }
  // 4 × width × height bytes.
  const std::vector<std::uint8_t>& rgba() const { return rgba_; }
  std::uint64_t ByteCount() const { return std::uint64_t{4} * width_ * height_; }

  // The photo's EXIF sub-IFD entries (empty without EXIF).
  const ExifDictionary& exif() const { return exif_; }
  void set_exif(ExifDictionary exif) { exif_ = std::move(exif); }
  // The EXIF orientation tag (1 to 8; 1 when absent), not applied.
  int orientation() const { return orientation_; }
  void set_orientation(int orientation) { orientation_ = orientation; }
  // An 8-bit grey image (red, green and blue equal, alpha 255): what a grey
  // JPEG decodes to and what GrayImage makes; encoders write one channel.
  bool is_gray() const { return gray_; }
  void set_gray(bool gray) { gray_ = gray; }

 private:
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
  std::vector<std::uint8_t> rgba_;
  ExifDictionary exif_;
  int orientation_ = 1;
  bool gray_ = false;
};

// The RGBA bytes of an image in a new buffer from malloc (the caller frees
// it with free, or hands it to the cleaning library, which does); null for
// an empty image or when memory fails.
std::uint8_t* CopyRgbaBytes(const Image& image);

// The image reduced by factor (1 to 255) to ceil(width / factor) ×
// ceil(height / factor): the whole source is drawn into that rectangle,
// each target pixel the area-weighted mean of the source pixels it covers.
// Factor 0 counts as 1. EXIF and orientation travel along.
Image DownsampleImage(const Image& image, std::uint32_t factor);

// The image reduced by factor (clamped to 1 … 255 and the shorter side) to
// floor(width / factor) × floor(height / factor), each target pixel the
// rounded mean of its factor × factor block; the last width % factor
// columns and height % factor rows are left out. Integer sums over whole
// rows, so that a camera frame is reduced in a few milliseconds. EXIF,
// orientation and greyness travel along.
Image BoxReduceImage(const Image& image, std::uint32_t factor);

// The image drawn into width × height pixels (each at least 1), each target
// pixel the area-weighted mean of the source pixels it covers (a nearer
// copy when enlarging). EXIF, orientation and greyness travel along.
Image ResizeImage(const Image& image, std::uint32_t width, std::uint32_t height);

}  // namespace platform
