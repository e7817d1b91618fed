// libFuzzer harness of comment text: the input, cut at NUL bytes, gives
// (1) text split into font runs with the CMap probe, (2) appearance text
// for the free-text parser, and (3) to (5) the /Rect, /DA and /Contents of
// a free text on a page turned by 90, whose properties are read back and
// whose appearance is made again (vector text, or a bitmap from a
// generator that paints a pattern) before the file is saved. Nothing may
// crash, hang or grow without bound.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "docapi/empdf/ap_content_stream_writer.h"
#include "docapi/empdf/comment_fonts.h"
#include "docapi/empdf/pdf_comment.h"
#include "docapi/empdf/testing/recording_client.h"
#include "docapi/empdf/text_appearance.h"
#include "docapi/nq/appearance_generator.h"
#include "engine/foundation/base/engine_heap.h"
#include "engine/foundation/base/library.h"
#include "engine/store/store.h"
#include "tests/support/pdf_writer.h"

namespace {

class PatternGenerator final : public nqdoc::BitmapAppearanceGenerator {
 public:
  void setText(const nq::String&) override {}
  void setFont(const nq::String&, float) override {}
  void setAlignment(std::int32_t) override {}
  void setTextColor(float, float, float) override {}
  void setMargins(float, float, float, float) override {}
  bool generateBitmap(std::int64_t w, std::int64_t h, float, bool, bool) override {
    rgb_.assign(static_cast<std::size_t>(w * h * 3), 0x80);
    alpha_.assign(static_cast<std::size_t>(w * h), 0xC0);
    return true;
  }
  const std::uint8_t* getImageData() override { return rgb_.data(); }
  const std::uint8_t* getAlphaData() override { return alpha_.data(); }
  std::size_t getImageDataSize() override { return rgb_.size(); }
  std::size_t getAlphaDataSize() override { return alpha_.size(); }

 private:
  std::vector<std::uint8_t> rgb_, alpha_;
};

// PDF string text: parentheses and backslashes escaped.
std::string literalOf(const std::string& bytes) {
  std::string out = "(";
  for (const char c : bytes) {
    if (c == '(' || c == ')' || c == '\\') out += '\\';
    out += c;
  }
  return out + ")";
}

int FreeTextFuzzOne(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> pieces;
  for (std::size_t at = 0; pieces.size() < 5;) {
    const std::size_t end = std::min(input.find('\0', at), input.size());
    pieces.push_back(input.substr(at, end - at));
    if (end >= input.size()) break;
    at = end + 1;
  }
  pieces.resize(5);
  std::vector<empdf::FontRun> runs;
  empdf::getFontRuns(uft::String(pieces[0]), runs);
  for (const empdf::FontRun& run : runs) (void)empdf::encodeRunText(run);
  (void)empdf::checkFontEncodings(uft::String(pieces[0]), true);

  empdf::testing::RecordingClient client;
  client.bytes = folivo::testing::WritePdf({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate 90 /Annots [4 0 R] >>",
      "<< /Type /Annot /Subtype /FreeText /Rect [" + pieces[2] + "] /DA " + literalOf(pieces[3]) +
          " /Contents " + literalOf(pieces[4]) + " >>",
  });
  empdf::testing::DocumentPointer document = empdf::testing::OpenDocument(client, "file:///f.pdf");
  auto& pdf = static_cast<empdf::PDFDocument&>(*document);
  if (!pdf.loaded() || pdf.getIntPageCount() < 1) return 0;
  // The harness's own read of the annotation may meet a broken object.
  morvane::pdf::store::Dictionary annotation;
  try {
    annotation = pdf.store()->GetObject({4, 0}).AsDictionary();
  } catch (...) {
    return 0;
  }
  auto comment =
      empdf::PDFCommentFactory::newComment(&pdf, annotation, pdf.getPageIDForIndex(0));
  if (!comment) return 0;
  auto& freeText = static_cast<empdf::PDFFreeTextComment&>(*comment);
  uft::Dict parsed = uft::Dict::create(8);
  try {
    (void)freeText.parseAppearanceText(pieces[1], parsed);
  } catch (...) {
  }
  uft::Dict properties = uft::Dict::create(16);
  freeText.loadProperties(properties);
  freeText.getProperty(properties, nqdoc::prop::kDefaultAppearance);
  uft::Dict params = uft::Dict::create(8);
  uft::Vector lines = uft::Vector::create();
  lines.append(uft::String(pieces[4]));
  params.set(uft::Value::fromInt(nqdoc::prop::kTextLines), lines);
  params.set(uft::Value::fromInt(nqdoc::prop::kFontSize), uft::Value::fromFloat(12));
  params.set(uft::Value::fromInt(nqdoc::prop::kBitmapGenerator),
             empdf::makeBitmapGeneratorParameter(std::make_shared<PatternGenerator>()));
  freeText.generateAppearance(params);
  uft::Dict back = uft::Dict::create(16);
  freeText.loadProperties(back);
  return 0;
}

}  // namespace

#ifndef FOLIVO_FREE_TEXT_FUZZ_SEEDS
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static mvk::library_scope library;
  static const bool limited = mvk::set_memory_limits(64ull << 20, 16ull << 20, 1ull << 30, ~0ull);
  (void)limited;
  return FreeTextFuzzOne(data, size);
}
#endif
