// libFuzzer harness of annotation drawing: the input describes the page's
// Annots array (up to eight annotations: subtype, flags, appearance and its
// states, Rect, BBox and Matrix, QuadPoints, InkList, borders, colours,
// field attributes and Parent links that may loop), drawn with the page by
// DrawPageToRaster into 64 x 64. Whatever the array holds, the drawing ends
// in the client's Finished, never a crash, a hang or unbounded memory.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/render/testing/page_drawing_support.h"
#include "tests/support/fuzz_input_reader.h"
#include "tests/support/pdf_writer.h"

namespace {

using folivo::testing::FuzzInputReader;

std::string AnnotationFuzzStream(const std::string& entries, const std::string& data) {
  return "<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
         "\nendstream";
}

// A number: mostly small, sometimes huge (PDF syntax has no exponents).
std::string AnnotationFuzzNumber(FuzzInputReader& in) {
  const std::uint8_t kind = in.Byte();
  const double v = static_cast<std::int16_t>(in.U16()) / 4.0;
  if (kind % 16 == 0) return (v < 0 ? "-1" : "1") + std::string(300 + kind % 9, '0');
  return std::to_string(v);
}

std::string AnnotationFuzzNumbers(FuzzInputReader& in, int count) {
  std::string out = "[";
  for (int i = 0; i < count; ++i) out += AnnotationFuzzNumber(in) + " ";
  return out + "]";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;
  FuzzInputReader in(data, size);
  static const char* const kSubtypes[] = {"Text", "Highlight", "Underline", "StrikeOut", "Ink",
                                          "Link", "Widget", "Square"};
  // Objects: 5 and 6 appearance streams (6 invokes 5, 5 may invoke 6), 7
  // on are the annotations.
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "", "",
      AnnotationFuzzStream("/Type /XObject /Subtype /Form /BBox " + AnnotationFuzzNumbers(in, 4) +
                               " /Matrix " + AnnotationFuzzNumbers(in, 6) +
                               " /Resources << /XObject << /B 6 0 R >> >>",
                           in.Byte() & 1 ? "1 0 0 rg 0 0 10 10 re f /B Do" : "0 0 1 RG 1 1 8 8 re S"),
      AnnotationFuzzStream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] "
                           "/Resources << /XObject << /A 5 0 R >> >>",
                           "0 g 2 2 3 3 re f /A Do")};
  const int count = 1 + in.Byte() % 8;
  std::string annots = "[";
  for (int i = 0; i < count; ++i) {
    const int number = 7 + i;
    annots += std::to_string(number) + " 0 R ";
    const std::uint8_t choice = in.Byte();
    std::string a = "<< /Subtype /" + std::string(kSubtypes[choice % 8]) +
                    " /F " + std::to_string(in.Byte() % 64) + " /Rect " +
                    AnnotationFuzzNumbers(in, 4) + " /P 3 0 R";
    switch (in.Byte() % 5) {
      case 1: a += " /AP << /N 5 0 R /D 6 0 R >>"; break;
      case 2: a += " /AP << /N << /On 5 0 R /Off 6 0 R >> >> /AS /On"; break;
      case 3: a += " /AP << /N << /On 5 0 R >> >> /AS /Off"; break;
      case 4: a += " /AP << /N << >> >>"; break;
      default: break;
    }
    const std::uint8_t extras = in.Byte();
    if (extras & 1) a += " /QuadPoints " + AnnotationFuzzNumbers(in, in.Byte() % 17);
    if (extras & 2) a += " /C " + AnnotationFuzzNumbers(in, in.Byte() % 5);
    if (extras & 4) a += " /Popup << >> /Contents (c)";
    if (extras & 8) a += " /InkList [" + AnnotationFuzzNumbers(in, in.Byte() % 5) + "]";
    if (extras & 16) a += " /BS << /W " + AnnotationFuzzNumber(in) + " /S /" +
                          (in.Byte() & 1 ? "D" : "U") + " /D " + AnnotationFuzzNumbers(in, 2) + " >>";
    if (extras & 32) a += " /Border " + AnnotationFuzzNumbers(in, in.Byte() % 5);
    if (extras & 64) a += " /FT /" + std::string(in.Byte() & 1 ? "Ch" : "Btn") + " /Ff " +
                          std::to_string(in.U32() & 0x7fffffff);
    // Parent: another annotation, maybe itself or one that points back.
    if (extras & 128) a += " /Parent " + std::to_string(7 + in.Byte() % count) + " 0 R";
    if (choice & 8) a += " /IRT 5 0 R /RT /" + std::string(choice & 16 ? "R" : "Group");
    objects.push_back(a + " >>");
  }
  objects[2] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 64 64] /Contents 4 0 R /Rotate " +
               std::to_string(90 * (in.Byte() % 4)) + " /Annots " + annots + "] >>";
  objects[3] = AnnotationFuzzStream("", "0.5 g 0 0 64 64 re f");
  auto document = morvane::pdf::render::testing::OpenPdf(folivo::testing::WritePdf(objects));
  if (!document) return 0;
  morvane::pdf::render::testing::RecordingClient client;
  morvane::pdf::render::testing::DrawToPicture(*document, 0, 72, client, nullptr, true);
  if (client.finished != 1) __builtin_trap();
  return 0;
}
