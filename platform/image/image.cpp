/*
 * Decodes JPEG and PNG bytes into premultiplied RGBA images and scales them. Read loads a file and
 * Decode picks the decoder by signature. The decoder runs the C library inside a guarded function,
 * where library errors arrive by longjmp and become a return code; the outer function frees the
 * library's state before it throws. The scaling functions build new images and carry over EXIF,
 * orientation and the grey flag. The pixel limit is process-wide atomic state, which a decode
 * copies before it parses the header.
 */
#include "platform/image/image.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

// After <cstdio>: the JPEG library's header needs size_t and FILE.
#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

namespace platform {
namespace {

// 2^28 is 268,435,456 pixels, for example 16384 × 16384, which take 1 GiB as RGBA. An image of
// exactly the limit passes.
std::atomic<std::uint64_t> image_pixel_limit{std::uint64_t{1} << 28};

// Because it throws, the decoders call it after their guarded function has returned 2 and the
// library's state is freed, not from inside. Both sides come from 32-bit values, so the 64-bit
// product cannot overflow.
void CheckPixelLimit(std::uint64_t width, std::uint64_t height) {
  if (width == 0 || height == 0) throw ImageError("image has no pixels");
  if (width * height > GetImagePixelLimit())
    throw ImageError("image of " + std::to_string(width) + " x " + std::to_string(height) +
                     " pixels is larger than the pixel limit");
}

// --- JPEG

struct JpegFailure {
  // Must stay the first member: JpegErrorExit casts the library's err pointer back to the whole
  // JpegFailure.
  jpeg_error_mgr library;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX] = {};
};

// The library requires that its error exit does not return. The message is formatted before the
// jump because DecodeJpeg puts it into the exception.
void JpegErrorExit(j_common_ptr info) {
  auto* failure = reinterpret_cast<JpegFailure*>(info->err);
  info->err->format_message(info, failure->message);
  std::longjmp(failure->jump, 1);
}

// Warnings stay silent, except the one for data that ends early: the library
// would pad the missing rows with grey and call the image whole.
void JpegMessage(j_common_ptr info, int level) {
  if (level == -1 && info->err->msg_code == JWRN_JPEG_EOF) info->err->error_exit(info);
}

// The decoder's state lives outside the guarded function: nothing with a
// destructor may sit in a frame the library's error exit jumps over.
struct JpegDecode {
  jpeg_decompress_struct info;
  JpegFailure failure;
  std::vector<std::uint8_t>* rgba = nullptr;
  std::uint64_t limit = 0;
  bool too_large = false;
  std::vector<std::uint8_t> row;  // CMYK scanline
};

// 0 on success, 1 when the library failed, 2 when the header is beyond the
// limit.
int RunJpegDecode(JpegDecode& d, const std::uint8_t* bytes, std::size_t size) {
  // setjmp gives 0 on the direct call and 1 when JpegErrorExit jumps back here. The jump target is
  // valid only while this function is running.
  if (setjmp(d.failure.jump)) return 1;
  jpeg_mem_src(&d.info, bytes, static_cast<unsigned long>(size));
  jpeg_read_header(&d.info, TRUE);
  const std::uint64_t w = d.info.image_width;
  const std::uint64_t h = d.info.image_height;
  if (w == 0 || h == 0 || w * h > d.limit) return 2;
  const bool cmyk = d.info.jpeg_color_space == JCS_CMYK || d.info.jpeg_color_space == JCS_YCCK;
  // With JCS_EXT_RGBA the library writes the final layout itself, alpha 255 included. It has no
  // conversion from CMYK to RGB, so those files come out as CMYK (YCCK is converted to it) and are
  // turned into RGBA below.
  d.info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  jpeg_start_decompress(&d.info);
  d.rgba->assign(4 * w * h, 0);
  if (cmyk) d.row.resize(4 * w);
  while (d.info.output_scanline < d.info.output_height) {
    // Computed before the read, because jpeg_read_scanlines advances output_scanline and the CMYK
    // conversion still needs the start of this row.
    std::uint8_t* out = d.rgba->data() + 4 * w * d.info.output_scanline;
    JSAMPROW rows[1] = {cmyk ? d.row.data() : out};
    jpeg_read_scanlines(&d.info, rows, 1);
    if (cmyk) {
      // Adobe's CMYK JPEGs store inverted inks: the bytes are 255 − ink.
      const bool inverted = d.info.saw_Adobe_marker;
      for (std::uint64_t x = 0; x < w; ++x) {
        int c = d.row[4 * x], m = d.row[4 * x + 1], y = d.row[4 * x + 2], k = d.row[4 * x + 3];
        if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
        // Each byte now holds the light its ink lets through, so red is cyan times black. Adding
        // 127 rounds to the nearest: c = 200 and k = 128 give (25600 + 127) / 255 = 100.
        out[4 * x] = static_cast<std::uint8_t>((c * k + 127) / 255);
        out[4 * x + 1] = static_cast<std::uint8_t>((m * k + 127) / 255);
        out[4 * x + 2] = static_cast<std::uint8_t>((y * k + 127) / 255);
        out[4 * x + 3] = 255;
      }
    }
  }
  jpeg_finish_decompress(&d.info);
  return 0;
}

Image DecodeJpeg(const std::uint8_t* bytes, std::size_t size) {
  auto d = std::make_unique<JpegDecode>();
  d->info.err = jpeg_std_error(&d->failure.library);
  d->failure.library.error_exit = JpegErrorExit;
  d->failure.library.emit_message = JpegMessage;
  jpeg_create_decompress(&d->info);
  std::vector<std::uint8_t> rgba;
  d->rgba = &rgba;
  d->limit = GetImagePixelLimit();
  int result;
  try {
    result = RunJpegDecode(*d, bytes, size);
  } catch (...) {  // the pixels' allocation
    jpeg_destroy_decompress(&d->info);
    throw;
  }
  const std::uint32_t width = d->info.image_width;
  const std::uint32_t height = d->info.image_height;
  const bool gray = d->info.jpeg_color_space == JCS_GRAYSCALE;
  const std::string message = d->failure.message;
  jpeg_destroy_decompress(&d->info);
  if (result == 1) throw ImageError("corrupt JPEG: " + message);
  if (result == 2) CheckPixelLimit(width, height);
  Image image(width, height, std::move(rgba));
  image.set_gray(gray);
  const ExifData exif = ReadJpegExif(bytes, size);
  image.set_exif(exif.exif);
  image.set_orientation(exif.orientation);
  return image;
}

// --- PNG

struct PngSource {
  const std::uint8_t* bytes;
  std::size_t size;
  std::size_t at;
};

void PngRead(png_structp png, png_bytep out, png_size_t n) {
  auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
  // at stays within size, so the subtraction cannot wrap; comparing n with the bytes left also
  // avoids an overflow in at + n.
  if (n > source->size - source->at) png_error(png, "truncated PNG");
  std::memcpy(out, source->bytes + source->at, n);
  source->at += n;
}

void PngWarning(png_structp, png_const_charp) {}

// The library's own handler prints the message; the caller's error says enough.
void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// The row pointers are kept here rather than in RunPngDecode, where a jump out of the library
// would skip the vector's destructor.
struct PngDecode {
  png_structp png = nullptr;
  png_infop info = nullptr;
  PngSource source{};
  std::vector<std::uint8_t>* rgba = nullptr;
  std::vector<png_bytep> rows;
  std::uint64_t limit = 0;
  png_uint_32 width = 0;
  png_uint_32 height = 0;
};

int RunPngDecode(PngDecode& d) {
  if (setjmp(png_jmpbuf(d.png))) return 1;
  png_set_read_fn(d.png, &d.source, PngRead);
  png_read_info(d.png, d.info);
  d.width = png_get_image_width(d.png, d.info);
  d.height = png_get_image_height(d.png, d.info);
  if (d.width == 0 || d.height == 0 || std::uint64_t{d.width} * d.height > d.limit) return 2;
  const int colour = png_get_color_type(d.png, d.info);
  // The calls from here on bring the colour types to 8-bit RGBA: palette and grey become RGB, low
  // bit depths are expanded, 16 bits are scaled to 8, a tRNS chunk becomes alpha, and an image
  // without alpha gets 255. They must be made before png_read_update_info, which applies them to
  // the row size.
  if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(d.png);
  if (colour == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(d.png, d.info) < 8)
    png_set_expand_gray_1_2_4_to_8(d.png);
  if (png_get_valid(d.png, d.info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(d.png);
  png_set_scale_16(d.png);
  if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA)
    png_set_gray_to_rgb(d.png);
  png_set_add_alpha(d.png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(d.png);
  png_read_update_info(d.png, d.info);
  // The row pointers below are 4 × width bytes apart, so a longer row would run into the next one
  // and, at the last row, past the buffer. png_error jumps back to the setjmp above, which returns
  // 1.
  if (png_get_rowbytes(d.png, d.info) != 4 * std::size_t{d.width})
    png_error(d.png, "unexpected PNG row layout");
  d.rgba->assign(4 * std::uint64_t{d.width} * d.height, 0);
  d.rows.resize(d.height);
  for (png_uint_32 y = 0; y < d.height; ++y)
    d.rows[y] = d.rgba->data() + 4 * std::uint64_t{d.width} * y;
  png_read_image(d.png, d.rows.data());
  // Reads on to the end chunk, so a file cut off after its pixels fails as well.
  png_read_end(d.png, nullptr);
  return 0;
}

Image DecodePng(const std::uint8_t* bytes, std::size_t size) {
  auto d = std::make_unique<PngDecode>();
  d->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
  if (d->png == nullptr) throw std::bad_alloc();
  d->info = png_create_info_struct(d->png);
  if (d->info == nullptr) {
    png_destroy_read_struct(&d->png, nullptr, nullptr);
    throw std::bad_alloc();
  }
  // The library's own checks: no chunk may ask for more than the file holds.
  png_set_user_limits(d->png, 0x7fffffff, 0x7fffffff);
  png_set_chunk_malloc_max(d->png, 64u << 20);
  d->source = {bytes, size, 0};
  std::vector<std::uint8_t> rgba;
  d->rgba = &rgba;
  d->limit = GetImagePixelLimit();
  int result;
  try {
    result = RunPngDecode(*d);
  } catch (...) {  // the pixels' allocation
    png_destroy_read_struct(&d->png, &d->info, nullptr);
    throw;
  }
  png_destroy_read_struct(&d->png, &d->info, nullptr);
  if (result == 1) throw ImageError("corrupt or truncated PNG");
  if (result == 2) CheckPixelLimit(d->width, d->height);
  // Premultiply: the platform's images carry premultiplied alpha.
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    const unsigned a = rgba[i + 3];
    // Alpha 255 would leave the colour as it is, so opaque pixels are skipped. Alpha 0 turns any
    // colour into 0, since (0 + 127) / 255 is 0.
    if (a == 255) continue;
    for (int k = 0; k < 3; ++k)
      rgba[i + k] = static_cast<std::uint8_t>((rgba[i + k] * a + 127) / 255);
  }
  return Image(d->width, d->height, std::move(rgba));
}

}  // namespace

std::uint64_t GetImagePixelLimit() { return image_pixel_limit.load(); }
void SetImagePixelLimit(std::uint64_t pixels) { image_pixel_limit.store(pixels); }

// The members are set before the check because ByteCount reads them. A 2 × 3 image needs 24 bytes;
// a 0 × 0 one takes an empty vector.
Image::Image(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> rgba)
    : width_(width), height_(height), rgba_(std::move(rgba)) {
  if (rgba_.size() != ByteCount()) throw std::invalid_argument("RGBA size does not match");
}

Image Image::Decode(const std::uint8_t* bytes, std::size_t size) {
  static constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // The size is tested before the bytes, so nothing is read beyond a short or empty input, which
  // ends in the ImageError below.
  if (size >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF)
    return DecodeJpeg(bytes, size);
  if (size >= 8 && std::memcmp(bytes, kPngSignature, 8) == 0) return DecodePng(bytes, size);
  throw ImageError("not a JPEG or PNG file");
}

Image Image::Read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ImageError("cannot open " + path.string());
  std::vector<std::uint8_t> bytes;
  try {
    // A read that fails (a directory opens, then cannot be read) throws
    // from the stream buffer, whatever the stream's exception mask.
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } catch (const std::ios_base::failure&) {
    throw ImageError("cannot read " + path.string());
  }
  if (in.bad()) throw ImageError("cannot read " + path.string());
  return Decode(bytes.data(), bytes.size());
}

std::uint8_t* CopyRgbaBytes(const Image& image) {
  if (image.empty()) return nullptr;
  auto* bytes = static_cast<std::uint8_t*>(std::malloc(image.rgba().size()));
  if (bytes != nullptr) std::memcpy(bytes, image.rgba().data(), image.rgba().size());
  return bytes;
}

namespace {

// Coverage of source cells by target cells along one axis, when n source
// cells are drawn into m target cells: for target i, the first source cell
// it touches and the weight of each touched cell (summing to 1).
struct AxisWeights {
  std::vector<std::uint32_t> first;
  std::vector<std::vector<double>> weights;
};

// Target i spans i × scale to (i + 1) × scale on the source axis, and each cell's weight is its
// covered length divided by scale. For n = 5 and m = 2 the scale is 2.5: target 0 takes cells 0, 1
// and 2 with weights 0.4, 0.4 and 0.2, target 1 takes cells 2, 3 and 4 with 0.2, 0.4 and 0.4. Both
// counts must be at least 1.
AxisWeights AreaWeights(std::uint32_t n, std::uint32_t m) {
  AxisWeights axis;
  axis.first.resize(m);
  axis.weights.resize(m);
  const double scale = static_cast<double>(n) / m;
  for (std::uint32_t i = 0; i < m; ++i) {
    const double lo = i * scale;
    const double hi = std::min<double>(n, (i + 1) * scale);
    const auto first = static_cast<std::uint32_t>(lo);
    axis.first[i] = first;
    for (std::uint32_t s = first; s < n && s < hi; ++s) {
      const double covered = std::min<double>(s + 1, hi) - std::max<double>(s, lo);
      axis.weights[i].push_back(covered / scale);
    }
  }
  return axis;
}

}  // namespace

// Rounding up keeps the edge pixels: a width of 10 with factor 4 gives (10 + 3) / 4 = 3 columns,
// each covering 3.33 source columns rather than 4.
Image DownsampleImage(const Image& image, std::uint32_t factor) {
  if (factor <= 1 || image.empty()) return image;
  const std::uint32_t w = image.width(), h = image.height();
  return ResizeImage(image, (w + factor - 1) / factor, (h + factor - 1) / factor);
}

Image BoxReduceImage(const Image& image, std::uint32_t factor) {
  const std::uint32_t w = image.width(), h = image.height();
  // The minimum includes w and h, so an empty image makes factor 0 and returns before the
  // divisions below.
  factor = std::min({factor, 255u, w, h});
  if (factor <= 1 || image.empty()) return image;
  const std::uint32_t tw = w / factor, th = h / factor;
  // For w = 10 and factor 4, tw is 2 and covered is 4 × 2 × 4 = 32 of the row's 40 bytes; the last
  // two pixels are passed over.
  const std::size_t row_bytes = std::size_t{4} * w, covered = std::size_t{4} * tw * factor;
  // A sum is at most 255 × 255 × 255: 32 bits hold it.
  const std::uint32_t area = factor * factor, half = area / 2;
  std::vector<std::uint32_t> columns(covered);
  std::vector<std::uint8_t> rgba(std::size_t{4} * tw * th);
  const std::uint8_t* src = image.rgba().data();
  std::uint8_t* out = rgba.data();
  for (std::uint32_t y = 0; y < th; ++y) {
    // The block's rows added column by column (a loop the compiler
    // vectorises), then each block's columns.
    std::fill(columns.begin(), columns.end(), 0u);
    for (std::uint32_t k = 0; k < factor; ++k) {
      const std::uint8_t* row = src + row_bytes * (std::size_t{y} * factor + k);
      for (std::size_t i = 0; i < covered; ++i) columns[i] += row[i];
    }
    const std::uint32_t* column = columns.data();
    for (std::uint32_t x = 0; x < tw; ++x, out += 4) {
      std::uint32_t sum[4] = {0, 0, 0, 0};
      for (std::uint32_t j = 0; j < factor; ++j, column += 4)
        for (int c = 0; c < 4; ++c) sum[c] += column[c];
      // Adding half the area rounds to the nearest, halves upwards: a 2 × 2 block with sum 6 gives
      // (6 + 2) / 4 = 2.
      for (int c = 0; c < 4; ++c) out[c] = static_cast<std::uint8_t>((sum[c] + half) / area);
    }
  }
  Image reduced(tw, th, std::move(rgba));
  reduced.set_exif(image.exif());
  reduced.set_orientation(image.orientation());
  reduced.set_gray(image.is_gray());
  return reduced;
}

Image ResizeImage(const Image& image, std::uint32_t tw, std::uint32_t th) {
  tw = std::max<std::uint32_t>(tw, 1);
  th = std::max<std::uint32_t>(th, 1);
  const std::uint32_t w = image.width(), h = image.height();
  if (image.empty() || (tw == w && th == h)) return image;
  const AxisWeights xs = AreaWeights(w, tw);
  const AxisWeights ys = AreaWeights(h, th);
  // Row by row: each source row a target row needs is reduced to tw pixels
  // and added in with its weight, so only two rows of sums are held.
  const std::uint8_t* src = image.rgba().data();
  std::vector<double> reduced(std::size_t{4} * tw), sums(std::size_t{4} * tw);
  std::vector<std::uint8_t> rgba(std::size_t{4} * tw * th);
  for (std::uint32_t y = 0; y < th; ++y) {
    std::fill(sums.begin(), sums.end(), 0.0);
    // A source row that straddles two target rows is reduced again for each of them: from 5 rows
    // to 2, row 2 goes into both with weight 0.2.
    for (std::size_t k = 0; k < ys.weights[y].size(); ++k) {
      const std::uint8_t* row = src + std::size_t{4} * w * (ys.first[y] + k);
      for (std::uint32_t x = 0; x < tw; ++x) {
        double acc[4] = {0, 0, 0, 0};
        const std::uint32_t first = xs.first[x];
        for (std::size_t j = 0; j < xs.weights[x].size(); ++j)
          for (int c = 0; c < 4; ++c) acc[c] += xs.weights[x][j] * row[4 * (first + j) + c];
        for (int c = 0; c < 4; ++c) reduced[4 * x + c] = acc[c];
      }
      const double weight = ys.weights[y][k];
      for (std::size_t i = 0; i < sums.size(); ++i) sums[i] += weight * reduced[i];
    }
    std::uint8_t* out = rgba.data() + std::size_t{4} * tw * y;
    // The weights add up to 1 only within floating-point error, so the clamp keeps a result just
    // outside the range from wrapping in the cast to a byte.
    for (std::size_t i = 0; i < sums.size(); ++i)
      out[i] = static_cast<std::uint8_t>(std::clamp(std::lround(sums[i]), 0L, 255L));
  }
  Image out(tw, th, std::move(rgba));
  out.set_exif(image.exif());
  out.set_orientation(image.orientation());
  out.set_gray(image.is_gray());
  return out;
}

}  // namespace platform
