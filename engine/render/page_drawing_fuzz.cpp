// libFuzzer harness of page drawing: the input is the content of a one-page
// PDF, drawn by DrawPageToRaster into a 64 x 64 raster. The page has a form
// resource whose content is the input too (under a rotated matrix and a
// BBox, so forms nest, clip to their box and meet themselves), an isolated
// group form, an ExtGState of constant alpha, and, by the first byte, a
// knockout page group or annotations. Malformed content must end in the
// client's Finished with an engine error or a kept failure, never a crash,
// a hang or unbounded memory.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/foundation/base/exceptions.h"
#include "engine/render/testing/page_drawing_support.h"
#include "tests/support/pdf_writer.h"

namespace {

std::string PageDrawingFuzzStream(const std::string& entries, const std::string& data) {
  return "<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
         "\nendstream";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 4096) return 0;
  const std::uint8_t flags = data[0];
  const std::string content(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string page_extra = std::string(flags & 1 ? "/Group << /S /Transparency /K true >> " : "") +
                                 (flags & 2 ? "/Annots [<< /Subtype /Square >> 6 0 R]" : "");
  const std::string form = "/Type /XObject /Subtype /Form ";
  const std::string pdf = folivo::testing::WritePdf({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 64 64] /Contents 4 0 R /Resources 7 0 R " +
          page_extra + " >>",
      PageDrawingFuzzStream("", content),
      PageDrawingFuzzStream(form + "/BBox [0 0 40 30] /Matrix [0.7 0.7 -0.7 0.7 32 0] "
                                   "/Resources 7 0 R",
                            content),
      PageDrawingFuzzStream(form + "/BBox [0 0 64 64] /Group << /S /Transparency /I true >>",
                            "0 0 1 rg 5 5 30 30 re f 1 0 0 rg 20 20 30 30 re f"),
      "<< /XObject << /F 5 0 R /G 6 0 R >> /ExtGState << /H << /ca 0.5 /CA 0.3 >> >> "
      "/Properties << /P << >> >> >>",
  });
  auto document = morvane::pdf::render::testing::OpenPdf(pdf);
  if (!document) return 0;
  morvane::pdf::render::testing::RecordingClient client;
  morvane::pdf::render::testing::DrawToPicture(*document, 0, 72, client);
  if (client.finished != 1) __builtin_trap();
  return 0;
}
