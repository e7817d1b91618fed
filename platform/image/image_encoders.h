// The program's one PNG encoder (libpng) and its JPEG encoder
// (libjpeg-turbo): pixels in memory to file bytes. Used by every command
// that writes images.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace platform {

// Pixel layouts an encoder accepts: grey, RGB, or RGBA with straight (not
// premultiplied) alpha, 8 bits a channel.
enum class PixelLayout { kGray = 1, kRgb = 3, kRgba = 4 };

// A PNG of the pixels, rows row_bytes apart (0: packed). Throws
// std::invalid_argument for an empty size or rows shorter than the layout
// needs, std::bad_alloc when memory fails.
std::vector<std::uint8_t> EncodePng(std::uint32_t width, std::uint32_t height, PixelLayout layout,
                                    const std::uint8_t* pixels, std::size_t row_bytes = 0);

// A baseline JPEG at quality 1 to 100 (alpha, if any, is dropped). Throws as
// EncodePng.
std::vector<std::uint8_t> EncodeJpeg(std::uint32_t width, std::uint32_t height,
                                     PixelLayout layout, const std::uint8_t* pixels,
                                     int quality = 90, std::size_t row_bytes = 0);

// Writes bytes to a file; false when it cannot be written whole.
bool WriteFileBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

}  // namespace platform
