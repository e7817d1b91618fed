// libFuzzer harness of tiling patterns: the input's first bytes choose the
// pattern dictionary (PaintType, TilingType, BBox, XStep, YStep, Matrix,
// including zero, negative, tiny and huge values), the rest is the cell's
// content, which can use the pattern itself and a Multiply state. A 64 x 64
// page is filled with the pattern, coloured or uncoloured. Any input must
// end in kept failures or the engine's exceptions, never a crash, a hang
// or unbounded memory.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <new>
#include <string>

#include "engine/render/testing/page_raster.h"

namespace {

using namespace morvane::pdf;

class Choices {
 public:
  Choices(const std::uint8_t* p, const std::uint8_t* end) : p_(p), end_(end) {}
  int Next() { return p_ < end_ ? *p_++ : 0; }
  std::string Number() {
    static const char* const kOdd[] = {"0", "-0.0", "0.000001", "100000000", "-20", "1", "0.5"};
    const int v = Next();
    if (v >= 249) return kOdd[v - 249];
    return std::to_string((v - 64) / 4.0);
  }
  std::string Numbers(int n) {
    std::string out = "[";
    for (int i = 0; i < n; ++i) out += Number() + " ";
    return out + "]";
  }
  std::string Rest() const { return std::string(reinterpret_cast<const char*>(p_), end_ - p_); }

 private:
  const std::uint8_t* p_;
  const std::uint8_t* end_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;
  Choices in(data, data + size);
  const int flags = in.Next();
  std::string entries = "/Type /Pattern /PatternType 1 /PaintType " +
                        std::to_string(flags % 3 + (flags & 64 ? 0 : 1)) + " /TilingType " +
                        std::to_string((flags >> 2) % 5) + " /BBox " + in.Numbers(4) + " /XStep " +
                        in.Number() + " /YStep " + in.Number() +
                        " /Resources << /Pattern << /P 5 0 R >> /ExtGState << /M << /BM "
                        "/Multiply >> >> >>";
  if (flags & 128) entries += " /Matrix " + in.Numbers(6);
  const std::string cell = in.Rest();
  const std::string fill = (flags & 32) ? "/CS0 cs 0.2 0.4 0.6 /P scn" : "/Pattern cs /P scn";
  try {
    content::testing::TestDocument document(render::testing::OnePage(
        fill + " 0 0 64 64 re f 0 0 1 RG 4 w 10 10 m 50 40 l S",
        "<< /Pattern << /P 5 0 R >> /ColorSpace << /CS0 [/Pattern /DeviceRGB] >> >>",
        {{5, "<< " + entries + " /Length " + std::to_string(cell.size()) + " >>\nstream\n" + cell +
                 "\nendstream"}},
        "[0 0 64 64]"));
    render::testing::DrawPage(document, 3, 72);
  } catch (const std::bad_alloc&) {
  } catch (const std::exception&) {
  }
  return 0;
}
