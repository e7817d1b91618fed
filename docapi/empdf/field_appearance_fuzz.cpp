// libFuzzer harness of the generated field appearances: the input's lines
// become the widget's Rect, MK, BS, DA, MaxLen, Ff and Opt entries (raw PDF
// syntax) and the rest its old appearance content, in a fixed one-page
// document; the appearance is generated with a value and a generator that
// fills a pattern, for the text layout and for a list box, read back, and
// must parse with the engine's content parser and hold no number that is
// not finite. Nothing may crash, hang or grow without bound.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "docapi/empdf/pdf_field.h"
#include "docapi/empdf/pdf_field_manager.h"
#include "docapi/empdf/testing/content_check.h"
#include "docapi/empdf/testing/recording_client.h"
#include "docapi/nq/appearance_generator.h"
#include "engine/foundation/base/engine_heap.h"
#include "engine/foundation/base/library.h"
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
    // The layout bounds the size; a bound here keeps a fault from hiding.
    if (w <= 0 || h <= 0 || w > 4096 || h > 4096) std::abort();
    rgb_.assign(static_cast<std::size_t>(w * h * 3), 0x5A);
    return true;
  }
  const std::uint8_t* getImageData() override { return rgb_.data(); }
  const std::uint8_t* getAlphaData() override { return nullptr; }
  std::size_t getImageDataSize() override { return rgb_.size(); }
  std::size_t getAlphaDataSize() override { return 0; }

 private:
  std::vector<std::uint8_t> rgb_;
};

std::string stripNewlines(std::string s) {
  for (char& c : s)
    if (c == '\r' || c == '\n') c = ' ';
  return s;
}

}  // namespace

int fieldAppearanceFuzzOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (parts.size() < 7) {
    const std::size_t end = input.find('\n', start);
    parts.push_back(input.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) {
      start = input.size();
      break;
    }
    start = end + 1;
  }
  parts.resize(7);
  const std::string old = input.substr(std::min(start, input.size()));
  static const char* const kFieldKeys[] = {"/Rect", "/MK", "/BS", "/DA", "/MaxLen", "/Ff", "/Opt"};
  std::string entries;
  for (std::size_t i = 0; i < parts.size(); ++i)
    if (!parts[i].empty()) entries += std::string(kFieldKeys[i]) + " " + stripNewlines(parts[i]) + " ";
  const bool oldParses = empdf::testing::ParsesAsFiniteContent(old);
  for (const char* type : {"/Tx", "/Ch"}) {
    const std::string bytes = folivo::testing::WritePdf({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>",
        "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
        "<< /Fields [5 0 R] /DA (/Helv 0 Tf 0 g) >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Annots [5 0 R] >>",
        "<< /Type /Annot /Subtype /Widget /P 4 0 R /T (f) /FT " + std::string(type) + " " + entries +
            " /AP << /N 6 0 R >> >>",
        "<< /Length " + std::to_string(old.size()) + " >>\nstream\n" + old + "\nendstream",
    });
    empdf::testing::RecordingClient client;
    client.bytes = bytes;
    empdf::testing::DocumentPointer document = empdf::testing::OpenDocument(client, "file:///f.pdf");
    auto& pdf = static_cast<empdf::PDFDocument&>(*document);
    if (!pdf.loaded() || pdf.getIntPageCount() < 1) continue;
    auto& manager = *static_cast<empdf::PDFFieldManager*>(pdf.getFieldManager());
    // The input's entries may leave the widget unreadable: the store's
    // exception, as any caller would meet it.
    std::optional<morvane::pdf::store::Dictionary> dictionary;
    try {
      dictionary = pdf.store()->GetObject({5, 0}).AsDictionary();
    } catch (const std::exception&) {
      continue;
    }
    const auto widget =
        empdf::PDFField::create(&pdf, &manager, pdf.getPageIDForIndex(0), *dictionary);
    PatternGenerator generator;
    for (const char* value : {"Ab 12\n\xE4\xB8\xAD", "2,0,x", ""}) {
      (void)widget->generateAppearance(value, &generator);
      std::vector<char> content;
      if (!widget->getAppearance(content, false)) continue;
      // Old content that reads well stays so with what the layouts add.
      const std::string text(content.begin(), content.end());
      if (oldParses && !empdf::testing::ParsesAsFiniteContent(text)) std::abort();
      (void)widget->getAppearance(content, true);
    }
  }
  return 0;
}

#ifndef FOLIVO_FIELD_APPEARANCE_FUZZ_SEEDS
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static mvk::library_scope library;
  static const bool limited = mvk::set_memory_limits(64ull << 20, 16ull << 20, 1ull << 30, ~0ull);
  (void)limited;
  return fieldAppearanceFuzzOneInput(data, size);
}
#endif
