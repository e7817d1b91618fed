// Photos for the library's tests and the pickers' over it: a JPEG or PNG
// of a given size and shade written into a folder, then tagged by exiftool
// as a camera writes its photos (or with no camera entries at all), with a
// capture time given in days before a moment.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/image/image_encoders.h"
#include "tests/support/testing.h"

namespace platform::photos::testing {

enum class PhotoKind { kCameraJpeg, kPlainJpeg, kScreenshotPng };

// "YYYY:MM:DD HH:MM:SS" of a moment, local time.
inline std::string ExifDateTime(std::int64_t seconds) {
  const std::time_t moment = static_cast<std::time_t>(seconds);
  std::tm local{};
  localtime_r(&moment, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y:%m:%d %H:%M:%S", &local);
  return text;
}

// Writes the photo at folder/relative (folders made); taken_at, when given,
// goes into DateTimeOriginal. A white sheet on a dark ground when document
// is set, else an even grey. False when it could not be written or tagged.
inline bool WritePhoto(const std::filesystem::path& folder, const std::string& relative, PhotoKind kind,
                       std::optional<std::int64_t> taken_at, std::uint32_t width = 320, std::uint32_t height = 240,
                       bool document = true) {
  std::vector<std::uint8_t> rgb(std::size_t{3} * width * height, 60);
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) {
      const bool sheet = document && x > width / 5 && x < width * 4 / 5 && y > height / 8 && y < height * 7 / 8;
      for (int c = 0; c < 3; ++c) rgb[(std::size_t{y} * width + x) * 3 + c] = sheet ? 235 : document ? 40 : 128;
    }
  const std::filesystem::path path = folder / relative;
  std::error_code failed;
  std::filesystem::create_directories(path.parent_path(), failed);
  const bool png = kind == PhotoKind::kScreenshotPng;
  const auto bytes = png ? EncodePng(width, height, PixelLayout::kRgb, rgb.data())
                         : EncodeJpeg(width, height, PixelLayout::kRgb, rgb.data(), 90);
  if (!WriteFileBytes(path, bytes)) return false;
  std::string tags;
  if (kind == PhotoKind::kCameraJpeg)
    tags += " -Make=Fixture -Model=F1 -ExposureTime=0.01 -FocalLength=4.2 -ISO=100 -Flash=0 -MeteringMode=5";
  if (taken_at) tags += " -DateTimeOriginal=" + folivo::testing::ShellQuote(ExifDateTime(*taken_at));
  if (tags.empty()) return true;
  return folivo::testing::RunCommand("exiftool -q -n -overwrite_original" + tags + " " +
                                     folivo::testing::ShellQuote(path.string()))
             .exit_code == 0;
}

}  // namespace platform::photos::testing
