// libFuzzer harness of image painting: the input's first bytes choose an
// image XObject's dictionary (size, depth, colour space, Decode, ImageMask,
// a colour-key Mask, an SMask or a Mask image, a filter, huge and zero
// values among them) and the matrix it is drawn by (scaled, rotated,
// skewed, singular); the rest is the image's data. It is drawn by Do into
// a 64 x 64 page, under constant alpha or not. Any input must end in kept
// failures or the engine's exceptions, never a crash, a hang or unbounded
// memory.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <new>
#include <string>

#include "engine/render/testing/page_raster.h"

namespace {

using namespace morvane::pdf;

class ImageChoices {
 public:
  ImageChoices(const std::uint8_t* p, const std::uint8_t* end) : p_(p), end_(end) {}
  int Next() { return p_ < end_ ? *p_++ : 0; }
  std::string Size() {
    static const char* const kOdd[] = {"0", "-1", "2000000000", "65536", "1", "3", "17"};
    const int v = Next();
    if (v >= 249) return kOdd[v - 249];
    return std::to_string(v % 40 + 1);
  }
  std::string Number() {
    static const char* const kOdd[] = {"0", "-0.0", "0.000001", "100000000", "-20", "1", "0.5"};
    const int v = Next();
    if (v >= 249) return kOdd[v - 249];
    return std::to_string((v - 128) / 2.0);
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

std::string FuzzImageStream(const std::string& entries, const std::string& data) {
  return "<< /Type /XObject /Subtype /Image " + entries + " /Length " +
         std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 8192) return 0;
  ImageChoices in(data, data + size);
  static const char* const kSpaces[] = {"/DeviceGray",
                                        "/DeviceRGB",
                                        "/DeviceCMYK",
                                        "[/Indexed /DeviceRGB 3 <ff000000ff000000ff808080>]",
                                        "[/ICCBased 7 0 R]",
                                        "/Pattern",
                                        "[/Separation /S /DeviceGray 8 0 R]",
                                        "/Nothing"};
  static const char* const kFilters[] = {"",
                                         "/Filter /ASCIIHexDecode",
                                         "/Filter /FlateDecode",
                                         "/Filter /DCTDecode",
                                         "/Filter /RunLengthDecode",
                                         "/Filter /CCITTFaxDecode",
                                         "/Filter /LZWDecode",
                                         "/Filter /JPXDecode"};
  static const int kDepths[] = {1, 2, 4, 8, 16, 3, 0, -1};
  const int flags = in.Next();
  const int kind = in.Next();
  std::string entries = "/Width " + in.Size() + " /Height " + in.Size();
  if (flags & 1) {
    entries += " /ImageMask true";
  } else {
    entries += " /ColorSpace " + std::string(kSpaces[kind & 7]) + " /BitsPerComponent " +
               std::to_string(kDepths[(kind >> 3) & 7]);
  }
  entries += " " + std::string(kFilters[(flags >> 1) & 7]);
  if (flags & 16) entries += " /Decode " + in.Numbers(2 + 2 * (kind >> 6));
  switch ((flags >> 5) & 3) {
    case 1:
      entries += " /Mask " + in.Numbers(2 + 2 * (kind & 3));
      break;
    case 2:
      entries += " /SMask 5 0 R";
      break;
    case 3:
      entries += " /Mask 6 0 R";
      break;
    default:
      break;
  }
  const std::string matrix = in.Numbers(6);
  const std::string samples = in.Rest();
  try {
    content::testing::TestDocument document(render::testing::OnePage(
        std::string(flags & 128 ? "/A gs " : "") + "0.2 0.5 0.8 rg q " +
            matrix.substr(1, matrix.size() - 2) + " cm /I Do Q",
        "<< /XObject << /I 9 0 R >> /ExtGState << /A << /ca 0.5 >> >> >>",
        {{5, FuzzImageStream("/Width 3 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8",
                             "abcdef")},
         {6, FuzzImageStream("/Width 4 /Height 4 /ImageMask true", "\x0f\xf0\x55\xaa")},
         {7, "<< /N 1 /Length 0 >>\nstream\n\nendstream"},
         {8, "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>"},
         {9, FuzzImageStream(entries, samples)}},
        "[0 0 64 64]"));
    render::testing::DrawPage(document, 3, 72);
  } catch (const std::bad_alloc&) {
  } catch (const std::exception&) {
  }
  return 0;
}
