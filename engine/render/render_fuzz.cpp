// libFuzzer harness of the render consumer: the input is a page's content,
// drawn over white into a 64 x 64 RGB page group, with resources that give
// it constant alphas, blend modes, Alpha and Luminosity soft masks (one
// whose group sets itself again), colour spaces of every kind the consumer
// chooses a paint source for, shading and tiling patterns, and forms (one
// with a group, one that draws itself), and fonts: an embedded TrueType
// (/TT), CFF (/CF) and Type 1 (/T1) face of Debian's, when installed, and a
// Type 3 font (/T3) whose two glyphs, a played (d0) and b cached (d1), are
// the fuzzed content too and see these resources, fonts included.
// Malformed content must end in
// kept failures or the engine's exceptions, never a crash, a hang or
// unbounded memory.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <map>
#include <new>
#include <string>

#include "engine/render/document_fonts_installer.h"
#include "engine/render/testing/embedded_fonts.h"
#include "engine/render/testing/page_raster.h"

namespace {

using namespace morvane::pdf;

const char* const kResources =
    "<< /ExtGState << /A << /ca 0.5 /CA 0.25 >> /B << /BM /Multiply >> /D << /BM /Difference "
    "/ca 0.7 >> /L << /SMask << /S /Luminosity /G 6 0 R /BC [0.5] /TR << /FunctionType 2 "
    "/Domain [0 1] /C0 [1] /C1 [0] /N 1 >> >> >> /M << /SMask << /S /Alpha /G 7 0 R >> >> "
    "/S 8 0 R /N << /SMask /None >> /K << /TK false /AIS true >> >> "
    "/ColorSpace << /I [/Indexed /DeviceRGB 1 <FF000000FF00>] /Sep [/Separation /None "
    "/DeviceGray << /FunctionType 2 /Domain [0 1] /N 1 >>] /P [/Pattern /DeviceRGB] "
    "/C [/ICCBased << /N 4 >>] >> "
    "/Pattern << /Sh << /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB "
    "/Coords [0 0 64 0] /Function << /FunctionType 2 /Domain [0 1] /N 1 >> >> >> "
    "/T << /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 4 4] /XStep 4 /YStep 4 >> >> "
    "/Shading << /Sh << /ShadingType 3 /ColorSpace /DeviceGray /Coords [0 0 0 0 0 9] "
    "/Function << /FunctionType 2 /Domain [0 1] /N 1 >> >> >> "
    "/XObject << /F 9 0 R /G 10 0 R >> /Properties << /O 11 0 R >> "
    "/Font << /T3 13 0 R /TT 20 0 R /T1 23 0 R /CF 26 0 R >> >>";

std::string FuzzStream(const std::string& entries, const std::string& data) {
  return "<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
         "\nendstream";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;
  render::InstallDocumentFonts();
  const std::string content(reinterpret_cast<const char*>(data), size);
  const std::string form = "/Type /XObject /Subtype /Form /BBox [0 0 64 64] ";
  try {
    std::map<std::int32_t, std::string> objects;
    if (render::testing::HaveEmbeddedFontFaces()) objects = render::testing::FontObjects(20);
    objects.merge(std::map<std::int32_t, std::string>{
         {6, FuzzStream(form + "/Group << /S /Transparency /CS /DeviceRGB >>",
                        "0.3 1 0 rg 8 8 40 40 re f")},
         {7, FuzzStream(form + "/Resources << /ExtGState << /S 8 0 R >> >>",
                        "/S gs 0 g 4 4 30 50 re f")},
         {8, "<< /SMask << /S /Alpha /G 7 0 R >> >>"},
         {9, FuzzStream(form + "/Matrix [0.5 0 0 0.5 8 8] /Group << /S /Transparency /K true >> "
                               "/Resources << /XObject << /F 9 0 R >> >>",
                        "1 0 0 rg 0 0 30 30 re f /F Do")},
         {10, FuzzStream(form + "/Resources 12 0 R", content)},
         {11, "<< /Type /OCG /Name (o) >>"},
         {12, kResources},
         {13, "<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] "
              "/CharProcs << /a 14 0 R /b 15 0 R >> /Encoding << /Differences [97 /a /b] >> "
              "/FirstChar 97 /LastChar 98 /Widths [800 900] /Resources 12 0 R >>"},
         {14, FuzzStream("", "800 0 d0 " + content)},
         {15, FuzzStream("", "900 0 0 0 900 900 d1 " + content)}});
    content::testing::TestDocument document(render::testing::OnePage(
        content, kResources, std::move(objects), "[0 0 64 64]",
        "/OCProperties << /OCGs [11 0 R] /D << /OFF [11 0 R] >> >>"));
    render::testing::DrawPage(document, 3, 72);
  } catch (const std::bad_alloc&) {
  } catch (const std::exception&) {
  }
  return 0;
}
