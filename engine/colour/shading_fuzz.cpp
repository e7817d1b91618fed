// libFuzzer harness over smooth shadings: the input's first bytes choose
// the dictionary (ShadingType 1 to 7, colour space, function, Coords,
// Domain, Extend, Background, BBox, bit counts, Decode, VerticesPerRow)
// and the shading matrix; the rest is the mesh or patch data. The shading
// is painted over 64 × 64 pixels and every pixel read back. Any input must
// end in the engine's exceptions or a finished raster: never a read beyond
// a buffer, an allocation the dictionary claims without the data, or a
// hang (the run's -timeout bounds each input).
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "engine/colour/smooth_shade.h"
#include "engine/colour/unmanaged_color_space.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/raster/raster_painter.h"
#include "engine/store/test_pdf.h"
#include "tests/support/pdf_writer.h"

namespace {

using namespace morvane;

class Bytes {
 public:
  Bytes(const std::uint8_t* p, const std::uint8_t* end) : p_(p), end_(end) {}
  int Next() { return p_ < end_ ? *p_++ : 0; }
  // A number from a byte: small integers around 0 and a few extremes.
  std::string Number(double scale) {
    const int v = Next();
    if (v == 255) return "1e300";
    if (v == 254) return "-0.0";
    return std::to_string((v - 128) * scale / 32.0);
  }
  std::string Numbers(int count, double scale) {
    std::string out = "[";
    for (int i = 0; i < count; ++i) out += Number(scale) + " ";
    return out + "]";
  }
  std::string Rest() const { return std::string(reinterpret_cast<const char*>(p_), end_ - p_); }

 private:
  const std::uint8_t* p_;
  const std::uint8_t* end_;
};

const char* const kSpaces[] = {"/DeviceGray",
                               "/DeviceRGB",
                               "/DeviceCMYK",
                               "/Pattern",
                               "[/Indexed /DeviceRGB 1 <FF0000 00FF00>]",
                               "[/Separation /Spot /DeviceRGB 5 0 R]",
                               "[/DeviceN [/A /B] /DeviceCMYK 6 0 R]",
                               "[/Separation /All /DeviceGray 5 0 R]"};
const int kComponents[] = {1, 3, 4, 0, 1, 1, 2, 1};
const int kBits[] = {1, 2, 4, 8, 12, 16, 24, 32, 0, 33, 7};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 8) return 0;
  Bytes in(data, data + size);
  const int type = in.Next() % 9;  // 0 and 8 are refused
  const int space = in.Next() % 8;
  const int flags = in.Next();
  std::string entries = "/ShadingType " + std::to_string(type) + " /ColorSpace " + kSpaces[space];
  const int inputs = type == 1 ? 2 : 1;
  const int n = kComponents[space];
  // 7: a function of the wrong shape for the type.
  if (flags & 1) entries += inputs == 2 ? " /Function 7 0 R" : " /Function 8 0 R";
  if (flags & 2) entries += " /Background " + in.Numbers(n, 1);
  if (flags & 4) entries += " /BBox " + in.Numbers(4, 16);
  if (flags & 8)
    entries += " /Extend [" + std::string(flags & 16 ? "true" : "false") + " " +
               (flags & 32 ? "true" : "false") + "]";
  if (flags & 64) entries += " /Domain " + in.Numbers(type == 1 ? 4 : 2, 1);
  if (flags & 128) entries += " /Matrix " + in.Numbers(6, 4);
  entries += " /Coords " + in.Numbers(6, 16);
  const int k = (flags & 1) ? 1 : (n > 0 ? n : 1);
  entries += " /BitsPerCoordinate " + std::to_string(kBits[in.Next() % 11]);
  entries += " /BitsPerComponent " + std::to_string(kBits[in.Next() % 11]);
  entries += " /BitsPerFlag " + std::to_string(kBits[in.Next() % 11]);
  const int per_row = in.Next();
  entries += " /VerticesPerRow " +
             std::string(per_row == 255 ? "1073741824" : std::to_string(per_row % 8));
  entries += " /Decode " + in.Numbers(4 + 2 * k, 8);
  const morvane::Matrix matrix{(in.Next() - 128) / 16.0, (in.Next() - 128) / 64.0,
                               (in.Next() - 128) / 64.0, (in.Next() - 128) / 16.0,
                               (in.Next() - 128) / 2.0,  (in.Next() - 128) / 2.0};
  const bool by_sh = flags & 2 ? (in.Next() & 1) : true;
  const std::string stream = "<< " + entries + " /Length " + std::to_string(in.Rest().size()) +
                             " >>\nstream\n" + in.Rest() + "\nendstream";

  mvk::transient_heap_scope scope;
  try {
    auto store = pdf::store::testing::OpenBytes(folivo::testing::WritePdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>", "<< >>",
         stream, "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 0.5 0] /N 1 >>",
         "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [1 0.5 0 1] /N 1 >>",
         "<< /FunctionType 2 /Domain [0 1 0 1] /C0 [0] /C1 [1] /N 1 >>",
         "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 2 >>"}));
    if (!store->Open()) return 0;
    pdf::pdfcolor::ColorSpaceCache cache(&GetMorvaneContext());
    pdf::render::SmoothShadeTarget target;
    target.context = &GetMorvaneContext();
    target.space = color::GetUnmanagedColorSpace(
        color::GetDeviceColorSpaceCache(GetMorvaneContext()), color::kDeviceRGB);
    target.cache = &cache;
    const mvk::int_rectangle area{0, 0, 64, 64};
    imaging_model::RasterPainter* painter = pdf::render::CreateSmoothShadeRP(
        target, area, matrix, 1, by_sh, store->GetObject({4, 0}).AsDictionary());
    if (painter) {
      // Every run of every row, its colour bytes read.
      mvk::transient_heap& heap = scope.heap();
      const imaging_model::PlaneView* none[3] = {nullptr, nullptr, nullptr};
      auto* set = heap.create<imaging_model::BlitWalkerSet>(GetMorvaneContext(), heap, none,
                                                            nullptr, painter);
      set->SetRow(area.y0);
      volatile unsigned sum = 0;
      for (std::int32_t y = area.y0; y < area.y1; ++y, set->IncrementRow()) {
        for (std::int32_t x = area.x0; x < area.x1;) {
          const std::int32_t end = painter->SetXImpl(x, area.x1);
          if (end <= x || end > area.x1) __builtin_trap();
          const imaging_model::WalkerTriple& t = painter->currentTriple();
          for (; x < end; ++x)
            if (t.colour && t.colour->row) sum = sum + *t.colour->At(x);
        }
      }
    }
  } catch (const mvk::corrupt_data&) {
  } catch (const mvk::unimplemented&) {
  } catch (const std::overflow_error&) {
  } catch (const std::out_of_range&) {
  } catch (const std::bad_alloc&) {
  }
  return 0;
}
