// Test support for shadings: a small document whose object 4 is the
// shading (objects 5 and up whatever it refers to), a shading painted over
// a device rectangle and read back pixel by pixel, and the bit packing of
// mesh and patch data.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/colour/smooth_shade.h"
#include "engine/colour/unmanaged_color_space.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/raster/painter_test_support.h"
#include "engine/store/test_pdf.h"
#include "tests/support/pdf_writer.h"

namespace morvane::pdf::render::shading_testing {

// "<< entries /Length n >> stream data endstream".
inline std::string StreamObject(const std::string& entries, const std::string& data) {
  return "<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
         "\nendstream";
}

// Packs fields of given widths, most significant bit first; Align pads to
// a byte.
class BitWriter {
 public:
  BitWriter& Put(std::uint64_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
      current_ = static_cast<std::uint8_t>(current_ << 1 | ((value >> i) & 1));
      if (++count_ == 8) Flush();
    }
    return *this;
  }
  BitWriter& Align() {
    while (count_ != 0) Put(0, 1);
    return *this;
  }
  std::string bytes() {
    Align();
    return bytes_;
  }

 private:
  void Flush() {
    bytes_.push_back(static_cast<char>(current_));
    current_ = 0;
    count_ = 0;
  }
  std::string bytes_;
  std::uint8_t current_ = 0;
  int count_ = 0;
};

// A painted pixel: coverage (shape × alpha / 255) and colour.
struct Pixel {
  int coverage = 0;
  std::vector<int> colour;
};

class ShadingFixture : public ::testing::Test {
 protected:
  // The document; returns object 4.
  store::Dictionary Load(const std::string& shading, const std::vector<std::string>& more = {}) {
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                        "<< /Type /Pages /Kids [] /Count 0 >>", "<< >>", shading};
    objects.insert(objects.end(), more.begin(), more.end());
    store_ = store::testing::OpenBytes(folivo::testing::WritePdf(objects));
    if (!store_->Open()) throw std::runtime_error("test document does not open");
    return store_->GetObject({4, 0}).AsDictionary();
  }

  SmoothShadeTarget Target(std::int32_t family = color::kDeviceRGB) {
    SmoothShadeTarget target;
    target.context = &GetMorvaneContext();
    target.space =
        color::GetUnmanagedColorSpace(color::GetDeviceColorSpaceCache(GetMorvaneContext()), family);
    target.cache = &cache_;
    return target;
  }

  imaging_model::RasterPainter* Make(const std::string& shading, const mvk::int_rectangle& area,
                                     const Matrix& matrix = {}, bool by_sh = false,
                                     const std::vector<std::string>& more = {}) {
    target_ = Target(family_);
    return CreateSmoothShadeRP(target_, area, matrix, 1, by_sh, Load(shading, more));
  }

  // Every pixel of the area, row by row.
  std::vector<Pixel> Pull(imaging_model::RasterPainter& painter, const mvk::int_rectangle& area) {
    const int n = static_cast<int>(target_.space->ComponentCount());
    const imaging_model::test_support::Pulled pulled =
        imaging_model::test_support::Pull(heap_, GetMorvaneContext(), painter, area, n);
    std::vector<Pixel> out;
    for (std::size_t i = 0; i + 2 + n <= pulled.samples.size(); i += 2 + n) {
      Pixel p;
      p.coverage = pulled.samples[i] * pulled.samples[i + 1] / 255;
      for (int c = 0; c < n; ++c) p.colour.push_back(pulled.samples[i + 2 + c]);
      out.push_back(p);
    }
    return out;
  }
  std::vector<Pixel> Paint(const std::string& shading, const mvk::int_rectangle& area,
                           const Matrix& matrix = {}, bool by_sh = false,
                           const std::vector<std::string>& more = {}) {
    imaging_model::RasterPainter* painter = Make(shading, area, matrix, by_sh, more);
    if (!painter) return {};
    return Pull(*painter, area);
  }

  std::int32_t family_ = color::kDeviceRGB;
  mvk::transient_heap_scope scope_;
  mvk::transient_heap& heap_ = scope_.heap();
  std::unique_ptr<store::Store> store_;
  pdfcolor::ColorSpaceCache cache_{&GetMorvaneContext()};
  SmoothShadeTarget target_;
};

// The byte a component in [0, 1] becomes.
inline int ByteOf(double c) { return static_cast<int>(255 * std::min(std::max(c, 0.0), 1.0)); }

}  // namespace morvane::pdf::render::shading_testing
