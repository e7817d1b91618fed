// folivo clean-scan IN -o OUT [--level 0-6] [--corners X,Y,X,Y,X,Y,X,Y]:
// finds the page in a photo (JPEG or PNG), straightens it and cleans it, and
// writes the page as PNG or JPEG (by OUT's extension). Corners are given as
// fractions of the photo in the order top-left, top-right, bottom-left,
// bottom-right, each x then y; without them the page is detected (the whole
// photo when no page is found). Without a level the automatic level (2) is
// used. Prints the corners used and the page's size and level.
//
// Exit codes: 0 written; 1 usage; 2 IN unreadable (a directory, no JPEG or
// PNG) or OUT unwritable; 3 no cleaned page. Messages read "folivo: FILE:
// what went wrong", as the other commands' do.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/image/image.h"
#include "platform/image/image_encoders.h"
#include "pods/image-cleaning/memory.h"
#include "pods/image-cleaning/shims/still_image_shim.h"
#include "tools/cli.h"
#include "tools/command.h"
#include "tools/file_arguments.h"

namespace folivo::cli {
namespace {

constexpr int kExitNoPage = 3;

struct CleanScanOptions {
  std::string in;
  std::string out;
  std::optional<int> level;
  std::optional<std::string> corners;
};

// Eight finite numbers separated by commas, or none.
std::optional<std::vector<double>> ParseCorners(const std::string& text) {
  std::vector<double> values;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) {
    try {
      std::size_t used = 0;
      const double v = std::stod(item, &used);
      if (used != item.size() || !std::isfinite(v)) return std::nullopt;
      values.push_back(v);
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }
  if (values.size() != 8 || (!text.empty() && text.back() == ',')) return std::nullopt;
  return values;
}

enum class OutputKind { kPng, kJpeg, kNone };

OutputKind KindOf(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (ext == ".png") return OutputKind::kPng;
  if (ext == ".jpg" || ext == ".jpeg") return OutputKind::kJpeg;
  return OutputKind::kNone;
}

std::string Number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6f", v);
  return text;
}

int RunCleanScan(const CleanScanOptions& options, std::ostream& out, std::ostream& err) {
  const OutputKind kind = KindOf(options.out);
  if (kind == OutputKind::kNone)
    return UsageError(err, "clean-scan", "OUT must end in .png, .jpg or .jpeg");
  std::optional<std::vector<double>> given;
  if (options.corners) {
    given = ParseCorners(*options.corners);
    if (!given)
      return UsageError(err, "clean-scan", "--corners takes eight numbers X,Y,X,Y,X,Y,X,Y");
  }

  if (const std::string problem = PathProblem(options.in); !problem.empty())
    return Fail(err, options.in, problem);
  std::shared_ptr<const platform::Image> image;
  try {
    image = std::make_shared<const platform::Image>(platform::Image::Read(options.in));
  } catch (const platform::ImageError& e) {
    return Fail(err, options.in, e.what());
  }
  auto shim = Brightwash::CSnapwashIOSShim::initWithUIImage(image);

  Brightwash::CCornersInfo corners;
  if (given) {
    const std::vector<double>& v = *given;
    corners.mLeftTopX = v[0];
    corners.mLeftTopY = v[1];
    corners.mRightTopX = v[2];
    corners.mRightTopY = v[3];
    corners.mLeftBottomX = v[4];
    corners.mLeftBottomY = v[5];
    corners.mRightBottomX = v[6];
    corners.mRightBottomY = v[7];
  } else if (shim->GetCorners(&corners) != Brightwash::kPublicOk) {
    // As the scan screens do: no page found, the whole photo.
    corners = Brightwash::CCornersInfo{};
    corners.mRightTopX = corners.mRightBottomX = 1;
    corners.mLeftBottomY = corners.mRightBottomY = 1;
  }

  Brightwash::CameraImageBuffer page;
  std::uint8_t level = 0;
  std::int32_t status;
  if (options.level) {
    level = static_cast<std::uint8_t>(*options.level);
    status = shim->CropAndCleanCustom(&corners, level, &page);
  } else {
    status = shim->CropAndCleanAuto(&corners, &level, &page);
  }
  // The corners as the crop ordered them.
  out << "corners";
  for (double v : {corners.mLeftTopX, corners.mLeftTopY, corners.mRightTopX, corners.mRightTopY,
                   corners.mLeftBottomX, corners.mLeftBottomY, corners.mRightBottomX,
                   corners.mRightBottomY})
    out << " " << Number(v);
  out << "\n";
  if (status != Brightwash::kPublicOk || page.mImageDataBuffer == nullptr) {
    Brightwash::MemFree(page.mImageDataBuffer);
    err << "folivo: " << options.in << ": no cleaned page (status " << status << ")\n";
    return kExitNoPage;
  }

  std::vector<std::uint8_t> file;
  try {
    // The page is opaque: its alpha is always 255.
    file = kind == OutputKind::kPng
               ? platform::EncodePng(page.mWidth, page.mHeight, platform::PixelLayout::kRgba,
                                     page.mImageDataBuffer)
               : platform::EncodeJpeg(page.mWidth, page.mHeight, platform::PixelLayout::kRgba,
                                      page.mImageDataBuffer);
  } catch (const std::exception& e) {
    Brightwash::MemFree(page.mImageDataBuffer);
    return Fail(err, options.out, std::string("the page cannot be encoded: ") + e.what());
  }
  Brightwash::MemFree(page.mImageDataBuffer);
  if (!platform::WriteFileBytes(options.out, file))
    return Fail(err, options.out, "cannot be written");
  out << "size " << page.mWidth << " " << page.mHeight << " level " << static_cast<int>(level)
      << "\n";
  return kExitOk;
}

}  // namespace

CommandRun SetUpCleanScanCommand(CLI::App& command) {
  auto options = std::make_shared<CleanScanOptions>();
  command.add_option("IN", options->in, "the photo (JPEG or PNG)")->required();
  command.add_option("-o,--output", options->out, "the cleaned page (.png, .jpg or .jpeg)")
      ->required();
  command.add_option("--level", options->level, "cleaning level 0 to 6 (default: automatic, 2)")
      ->check(CLI::Range(0, 6));
  command.add_option("--corners", options->corners,
                     "page corners as fractions: top-left, top-right, bottom-left, "
                     "bottom-right, each X,Y (default: detected)");
  return [options](std::ostream& out, std::ostream& err) {
    return RunCleanScan(*options, out, err);
  };
}

}  // namespace folivo::cli
