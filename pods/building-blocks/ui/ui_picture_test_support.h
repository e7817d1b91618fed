// For the tests of views on the recording back end: the window's picture
// against rsvg-convert's drawing of an SVG of the same geometry, as PSNR;
// both pictures kept in $FOLIVO_UI_PICTURES when it is set, for a look.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/image/image.h"
#include "platform/image/image_encoders.h"
#include "platform/ui/recording_back_end.h"
#include "tests/support/testing.h"

namespace pods::uitest {

inline std::string Base64(const std::vector<std::uint8_t>& bytes) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::uint32_t n = std::uint32_t{bytes[i]} << 16 | (i + 1 < bytes.size() ? std::uint32_t{bytes[i + 1]} << 8 : 0) |
                            (i + 2 < bytes.size() ? bytes[i + 2] : 0);
    out += kAlphabet[n >> 18 & 63];
    out += kAlphabet[n >> 12 & 63];
    out += i + 1 < bytes.size() ? kAlphabet[n >> 6 & 63] : '=';
    out += i + 2 < bytes.size() ? kAlphabet[n & 63] : '=';
  }
  return out;
}

// Over the red, green and blue of two pictures of one size.
inline double Psnr(const platform::Image& a, const platform::Image& b) {
  double sum = 0;
  std::size_t count = 0;
  for (std::size_t i = 0; i < a.rgba().size(); i += 4)
    for (int c = 0; c < 3; ++c, ++count) {
      const double d = double(a.rgba()[i + c]) - double(b.rgba()[i + c]);
      sum += d * d;
    }
  return sum == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * static_cast<double>(count) / sum);
}

// The SVG body drawn over white at the window's size and scale; 0 when the
// sizes differ.
inline double AgainstSvg(platform::ui::RecordingBackEnd& screen, const std::string& name, const std::string& body) {
  folivo::testing::TemporaryDirectory dir;
  const platform::ui::Size size = screen.window()->bounds().size;
  std::ostringstream svg;
  svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\""
      << size.width << "\" height=\"" << size.height << "\"><rect width=\"100%\" height=\"100%\" fill=\"white\"/>"
      << body << "</svg>";
  std::ofstream(dir.path() / "ref.svg") << svg.str();
  const std::string png = (dir.path() / "ref.png").string();
  EXPECT_EQ(folivo::testing::RunCommand("rsvg-convert -z " + std::to_string(int(screen.window()->scale())) + " -o " +
                                        folivo::testing::ShellQuote(png) + " " +
                                        folivo::testing::ShellQuote((dir.path() / "ref.svg").string()))
                .exit_code,
            0);
  const platform::Image theirs = platform::Image::Read(png);
  const platform::Image ours = screen.Snapshot();
  if (const char* keep = std::getenv("FOLIVO_UI_PICTURES")) {
    platform::WriteFileBytes(std::filesystem::path(keep) / (name + "-ours.png"),
                             platform::EncodePng(ours.width(), ours.height(), platform::PixelLayout::kRgba, ours.rgba().data()));
    std::filesystem::copy_file(png, std::filesystem::path(keep) / (name + "-rsvg.png"),
                               std::filesystem::copy_options::overwrite_existing);
  }
  EXPECT_EQ(theirs.width(), ours.width());
  EXPECT_EQ(theirs.height(), ours.height());
  if (theirs.width() != ours.width() || theirs.height() != ours.height()) return 0;
  const double psnr = Psnr(ours, theirs);
  std::printf("%s vs rsvg-convert: %.2f dB\n", name.c_str(), psnr);
  return psnr;
}

}  // namespace pods::uitest
