/*
 * Turns rows of pixels into PNG or JPEG bytes in memory, and writes byte vectors to disk. Both
 * encoders check their arguments first, then run the C library in a helper guarded by setjmp that
 * reports failure as false, and free the library's state before they throw. Bad arguments have
 * been refused with invalid_argument by then, so a failed run is reported as bad_alloc.
 */
#include "platform/image/image_encoders.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

// After <cstdio>: the JPEG library's header needs size_t and FILE.
#include <jpeglib.h>
#include <png.h>

namespace platform {
namespace {

// Returns the distance in bytes between row starts. The layout's numeric value serves as the bytes
// per pixel, and row_bytes 0 means packed rows: a width of 10 at 3 bytes gives 30, a given 32 is
// kept, and 29 throws.
std::size_t CheckedRowBytes(std::uint32_t width, std::uint32_t height, PixelLayout layout,
                            const std::uint8_t* pixels, std::size_t row_bytes) {
  if (width == 0 || height == 0 || pixels == nullptr)
    throw std::invalid_argument("no pixels to encode");
  const std::size_t packed = std::size_t{width} * static_cast<std::size_t>(layout);
  if (row_bytes == 0) return packed;
  if (row_bytes < packed) throw std::invalid_argument("rows shorter than the image is wide");
  return row_bytes;
}

void PngWrite(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}

// PngWrite appends straight to the vector, so there is nothing to flush.
void PngFlush(png_structp) {}

struct PngEncode {
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::vector<std::uint8_t>* out = nullptr;
};

bool RunPngEncode(PngEncode& e, std::uint32_t width, std::uint32_t height, PixelLayout layout,
                  const std::uint8_t* pixels, std::size_t row_bytes) {
  // A library error jumps back here and becomes false. The output vector belongs to EncodePng,
  // whose frame the jump does not leave.
  if (setjmp(png_jmpbuf(e.png))) return false;
  png_set_write_fn(e.png, e.out, PngWrite, PngFlush);
  const int colour = layout == PixelLayout::kGray  ? PNG_COLOR_TYPE_GRAY
                     : layout == PixelLayout::kRgb ? PNG_COLOR_TYPE_RGB
                                                   : PNG_COLOR_TYPE_RGB_ALPHA;
  png_set_IHDR(e.png, e.info, width, height, 8, colour, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(e.png, 6);
  png_write_info(e.png, e.info);
  for (std::uint32_t y = 0; y < height; ++y)
    png_write_row(e.png, const_cast<png_bytep>(pixels + row_bytes * y));
  png_write_end(e.png, nullptr);
  return true;
}

struct JpegEncodeFailure {
  // First member, so that JpegEncodeErrorExit can cast the library's err pointer to the whole
  // struct.
  jpeg_error_mgr library;
  std::jmp_buf jump;
};

void JpegEncodeErrorExit(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JpegEncodeFailure*>(info->err)->jump, 1);
}

struct JpegEncode {
  jpeg_compress_struct info;
  JpegEncodeFailure failure;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
};

bool RunJpegEncode(JpegEncode& e, std::uint32_t width, std::uint32_t height, PixelLayout layout,
                   const std::uint8_t* pixels, int quality, std::size_t row_bytes) {
  if (setjmp(e.failure.jump)) return false;
  // With a null buffer and size 0 the library allocates the output with malloc and enlarges it as
  // needed; buffer and size describe the finished file after jpeg_finish_compress.
  jpeg_mem_dest(&e.info, &e.buffer, &e.size);
  e.info.image_width = width;
  e.info.image_height = height;
  // JPEG has no alpha channel: for four-byte pixels the library skips the last byte.
  e.info.input_components = layout == PixelLayout::kGray ? 1 : layout == PixelLayout::kRgb ? 3 : 4;
  e.info.in_color_space = layout == PixelLayout::kGray  ? JCS_GRAYSCALE
                          : layout == PixelLayout::kRgb ? JCS_RGB
                                                        : JCS_EXT_RGBA;
  // The defaults depend on in_color_space, so that must be set first. They also set a quality of
  // their own, so jpeg_set_quality has to follow.
  jpeg_set_defaults(&e.info);
  jpeg_set_quality(&e.info, quality, TRUE);
  jpeg_start_compress(&e.info, TRUE);
  while (e.info.next_scanline < height) {
    JSAMPROW row[1] = {const_cast<JSAMPROW>(pixels + row_bytes * e.info.next_scanline)};
    jpeg_write_scanlines(&e.info, row, 1);
  }
  jpeg_finish_compress(&e.info);
  return true;
}

}  // namespace

std::vector<std::uint8_t> EncodePng(std::uint32_t width, std::uint32_t height, PixelLayout layout,
                                    const std::uint8_t* pixels, std::size_t row_bytes) {
  row_bytes = CheckedRowBytes(width, height, layout, pixels, row_bytes);
  std::vector<std::uint8_t> out;
  PngEncode e;
  e.out = &out;
  e.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (e.png == nullptr) throw std::bad_alloc();
  e.info = png_create_info_struct(e.png);
  if (e.info == nullptr) {
    png_destroy_write_struct(&e.png, nullptr);
    throw std::bad_alloc();
  }
  const bool ok = RunPngEncode(e, width, height, layout, pixels, row_bytes);
  png_destroy_write_struct(&e.png, &e.info);
  if (!ok) throw std::bad_alloc();  // libpng fails on valid input only for memory
  return out;
}

std::vector<std::uint8_t> EncodeJpeg(std::uint32_t width, std::uint32_t height,
                                     PixelLayout layout, const std::uint8_t* pixels, int quality,
                                     std::size_t row_bytes) {
  row_bytes = CheckedRowBytes(width, height, layout, pixels, row_bytes);
  // Checked here so that an oversized image is reported as a bad argument and not as the bad_alloc
  // thrown for a failed run.
  if (width > JPEG_MAX_DIMENSION || height > JPEG_MAX_DIMENSION)
    throw std::invalid_argument("image too large for JPEG");
  auto e = std::make_unique<JpegEncode>();
  e->info.err = jpeg_std_error(&e->failure.library);
  e->failure.library.error_exit = JpegEncodeErrorExit;
  jpeg_create_compress(&e->info);
  // Quality is brought into 1 to 100: 0 becomes 1 and 150 becomes 100.
  const bool ok = RunJpegEncode(*e, width, height, layout, pixels,
                                quality < 1 ? 1 : quality > 100 ? 100 : quality, row_bytes);
  jpeg_destroy_compress(&e->info);
  std::vector<std::uint8_t> out;
  if (ok) out.assign(e->buffer, e->buffer + e->size);
  std::free(e->buffer);
  if (!ok) throw std::bad_alloc();
  return out;
}

// Replaces an existing file. A failure is returned as false, and a write that fails midway can
// leave a partial file behind.
bool WriteFileBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closed before the result is read, because buffered bytes may reach the disk only now and a
  // full disk would show up here.
  out.close();
  return static_cast<bool>(out);
}

}  // namespace platform
