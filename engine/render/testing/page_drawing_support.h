// Test support only: a page of a PDF drawn by DrawPageToRaster into RGB
// pixels at a resolution, with what its draw client heard; the same page
// drawn by pdftoppm and mutool; and the PSNR of two pictures. Tests,
// benchmarks and the fuzz harness share it.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/document/document.h"
#include "engine/document/page_boxes.h"
#include "engine/document/page_map.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/engine_pointers.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/raster/raster.h"
#include "engine/render/page_drawing.h"
#include "engine/store/array.h"
#include "engine/store/test_pdf.h"
#include "tests/support/testing.h"

namespace morvane::pdf::render::testing {

// R, G, B a pixel, top row first.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;

  bool empty() const { return rgb.empty(); }
  std::vector<int> At(int x, int y) const {
    const std::size_t i = 3 * (static_cast<std::size_t>(y) * width + x);
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
  std::string Ppm() const {
    return "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n" +
           std::string(rgb.begin(), rgb.end());
  }
};

// Records what a drawing reports.
class RecordingClient : public DrawClient {
 public:
  void HandleDisplayEvent(int kind, int code, int value) override {
    events.push_back({kind, code, value});
  }
  void ReportProgress(int count, const mvk::int_rectangle* dirty,
                      imaging_model::TransparencyGroup&) override {
    ++reports;
    last_progress_count = count;
    if (dirty && !mvk::rectangle::is_empty(*dirty)) progress.push_back(*dirty);
  }
  void Finished(int count, imaging_model::TransparencyGroup&, std::exception_ptr e) override {
    ++finished;
    finished_count = count;
    error = e;
  }
  int GetRequiredFieldHighlightColor() override { return -1; }
  int GetFieldHighlightColor() override { return -1; }
  std::optional<store::Dictionary> GetAppearanceOverride(const store::Dictionary&) override {
    return std::nullopt;
  }

  std::vector<std::vector<int>> events;
  std::vector<mvk::int_rectangle> progress;
  int reports = 0;
  int last_progress_count = 0;
  int finished = 0;
  int finished_count = 0;
  std::exception_ptr error;
};

// The name of an error's kind: "none", "corrupt_data", "stack", "memory" or
// "other".
inline std::string ErrorKind(const std::exception_ptr& error) {
  if (!error) return "none";
  try {
    std::rethrow_exception(error);
  } catch (const mvk::corrupt_data&) {
    return "corrupt_data";
  } catch (const mvk::stack_too_deep_exception&) {
    return "stack";
  } catch (const std::bad_alloc&) {
    return "memory";
  } catch (...) {
    return "other";
  }
}

inline std::unique_ptr<mvk::pdf::document> OpenPdf(const std::string& bytes) {
  auto document = std::make_unique<mvk::pdf::document>(
      mvk::make_engine_unique<store::Store>(store::testing::MemoryData(bytes)));
  if (!document->store().Open()) return nullptr;
  return document;
}

// The page's visible box and its size in pixels at the resolution, as the
// peers size their pictures (rounded up).
struct PageFrame {
  Rectangle box;
  Matrix matrix;
  mvk::int_rectangle device;
};

inline PageFrame FrameOf(mvk::pdf::document& document, std::int32_t page_index, double dpi) {
  PageFrame frame;
  const double s = dpi / 72;
  try {
    const document::PageID id =
        document::GetPageMap(document.caches(), document.store()).GetPageIDForIndex(page_index);
    std::int32_t rotation = 0;
    document::GetPageBoxAndRotation(document::GetPageDictionary(document.store(), id), frame.box,
                                    rotation);
  } catch (const std::exception&) {
    frame.box = {0, 0, 100, 100};
  }
  frame.matrix = {s, 0, 0, -s, -frame.box.x * s, (frame.box.y + frame.box.height) * s};
  frame.device = {0, 0, static_cast<std::int32_t>(std::ceil(frame.box.width * s - 1e-6)),
                  static_cast<std::int32_t>(std::ceil(frame.box.height * s - 1e-6))};
  return frame;
}

// Draws the page into an RGB raster over white paper; the colour read
// flattened on white (the paper the group starts from), and the alpha.
// reference_is_page: annotations keep their size and orientation at this
// drawing's own matrix (as the peers draw them), else at the identity.
inline Picture DrawToPicture(mvk::pdf::document& document, std::int32_t page_index, double dpi,
                             DrawClient& client, std::vector<std::uint8_t>* alpha = nullptr,
                             bool reference_is_page = false) {
  const PageFrame frame = FrameOf(document, page_index, dpi);
  mvk::transient_heap_scope scope;
  MorvaneContext& context = GetMorvaneContext();
  const imaging_model::Raster* raster = imaging_model::MakeRaster(
      scope.heap(), context, scope.heap(), frame.device, imaging_model::GroupRasterLayout(3, false));
  DrawPageToRaster(raster->painterViews(), document, page_index,
                   reference_is_page ? frame.matrix : Matrix{}, frame.matrix, frame.device,
                   client);
  Picture picture;
  picture.width = frame.device.x1;
  picture.height = frame.device.y1;
  const imaging_model::PlaneView* colour = raster->colour();
  const imaging_model::PlaneDescriptor& d = *colour->descriptor;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      for (int i = 0; i < 3; ++i)
        picture.rgb.push_back(colour->data[d.firstOffset + x * d.xStep + y * d.yStep +
                                           i * d.channelStep]);
      if (alpha) {
        const imaging_model::PlaneDescriptor& a = *raster->alpha()->descriptor;
        alpha->push_back(raster->alpha()->data[a.firstOffset + x * a.xStep + y * a.yStep]);
      }
    }
  }
  return picture;
}

// The page drawn by "pdftoppm" or "mutool" at the resolution; empty when
// the program is missing or fails.
inline Picture DrawWithPeer(const std::string& program, const std::string& pdf, double dpi) {
  if (!folivo::testing::HaveProgram(program)) return {};
  folivo::testing::TemporaryDirectory folder;
  const folivo::testing::TemporaryFile file(".pdf", pdf);
  const std::string r = std::to_string(static_cast<int>(dpi));
  std::string command, image;
  if (program == "mutool") {
    image = (folder.path() / "x.ppm").string();
    command = "mutool draw -q -r " + r + " -o " + folivo::testing::ShellQuote(image) + " " +
              folivo::testing::ShellQuote(file.path().string()) + " 1 2>/dev/null";
  } else {
    image = (folder.path() / "x-1.ppm").string();
    command = "pdftoppm -r " + r + " -f 1 -l 1 " +
              folivo::testing::ShellQuote(file.path().string()) + " " +
              folivo::testing::ShellQuote((folder.path() / "x").string()) + " 2>/dev/null";
  }
  if (folivo::testing::RunCommand(command).exit_code != 0) return {};
  std::FILE* in = std::fopen(image.c_str(), "rb");
  if (!in) return {};
  std::fclose(in);
  const std::string pnm = folivo::testing::ReadFile(image);
  Picture picture;
  if (std::sscanf(pnm.c_str(), "P6 %d %d", &picture.width, &picture.height) != 2) return {};
  const std::string pixels = folivo::testing::PnmPixels(pnm);
  if (pixels.size() != 3u * picture.width * picture.height) return {};
  picture.rgb.assign(pixels.begin(), pixels.end());
  return picture;
}

// The PSNR of two pictures over the pixels they share (a size that differs
// by a pixel is cropped); infinity when they are equal there.
inline double Psnr(const Picture& a, const Picture& b) {
  const int w = std::min(a.width, b.width);
  const int h = std::min(a.height, b.height);
  double sum = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      for (int i = 0; i < 3; ++i) {
        const double d = double(a.rgb[3 * (y * a.width + x) + i]) - b.rgb[3 * (y * b.width + x) + i];
        sum += d * d;
      }
    }
  }
  if (sum == 0) return INFINITY;
  const double mse = sum / (3.0 * w * h);
  return 10 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace morvane::pdf::render::testing
