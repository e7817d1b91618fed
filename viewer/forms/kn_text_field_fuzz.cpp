// libFuzzer harness of text-field entry: the input's lines become the
// widget's DA, Q, MaxLen and Ff entries (raw PDF syntax) and its V, the
// rest the text typed; the viewer's rules read the DA, the scripts' format
// and date pattern, and fit an automatic size with the platform's
// measurement; the typed text, cut to MaxLen, is committed as V and the
// appearance generated with the platform's line splitter and bitmap
// generator. The appearance must parse with the engine's content parser and
// hold no number that is not finite; nothing may crash, hang or grow
// without bound.
#include <cmath>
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
#include "docapi/host/bitmap_appearance_generator.h"
#include "docapi/host/free_text_layout.h"
#include "docapi/nq/appearance_generator.h"
#include "engine/foundation/base/engine_heap.h"
#include "engine/foundation/base/library.h"
#include "platform/text/font_names.h"
#include "platform/text/text_metrics.h"
#include "tests/support/pdf_writer.h"
#include "viewer/forms/kn_text_field_rules.h"

namespace {

std::string fuzzLineOf(std::string s) {
  for (char& c : s)
    if (c == '\r' || c == '\n') c = ' ';
  return s;
}

// The first count characters (code points) of UTF-8 text.
std::string fuzzFirstCharacters(const std::string& text, std::int64_t count) {
  std::size_t at = 0;
  for (std::int64_t k = 0; k < count && at < text.size(); ++k) {
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  }
  return text.substr(0, at);
}

}  // namespace

int textFieldFuzzOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (parts.size() < 5) {
    const std::size_t end = input.find('\n', start);
    parts.push_back(input.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) {
      start = input.size();
      break;
    }
    start = end + 1;
  }
  parts.resize(5);
  const std::string typed = input.substr(std::min(start, input.size()));

  // The viewer's reading of the same entries.
  const folivo::forms::DefaultAppearance da = folivo::forms::parseDefaultAppearance(parts[0]);
  for (const float c : da.color)
    if (!(c >= 0 && c <= 1)) std::abort();
  if (!(da.fontSize >= 0) || !std::isfinite(da.fontSize)) std::abort();
  (void)folivo::forms::formatTypeOfScript(typed);
  (void)folivo::forms::parseDateFormat(typed, "AFDate_FormatEx");
  (void)folivo::forms::replaceColorInDefaultAppearance(parts[0], "0 0 1 rg");
  const std::string platformName = platform::text::platformFontName(parts[1].substr(0, 64));
  const std::string measured = typed.substr(0, 512);
  const float fitted = folivo::forms::fitFontSize(
      [&](float s) {
        const platform::text::TextExtent e = platform::text::measureText(platformName, s, measured);
        return folivo::forms::TextSize{e.width, e.height};
      },
      200, 20, (std::atoi(parts[3].c_str()) & folivo::forms::kFlagMultiline) != 0);
  if (!(fitted >= 4 && fitted <= 20.02f)) std::abort();
  // The fit of one line that measures a few times gives the same size.
  if ((std::atoi(parts[3].c_str()) & folivo::forms::kFlagMultiline) == 0 &&
      folivo::forms::fitFontSizeOfOneLine(
          [&](float s) {
            const platform::text::TextExtent e = platform::text::measureText(platformName, s, measured);
            return folivo::forms::TextSize{e.width, e.height};
          },
          200, 20) != fitted)
    std::abort();

  static const char* const kKeys[] = {"/DA", "/Q", "/MaxLen", "/Ff", "/V"};
  std::string entries;
  for (std::size_t i = 0; i < parts.size(); ++i)
    if (!parts[i].empty()) entries += std::string(kKeys[i]) + " " + fuzzLineOf(parts[i]) + " ";
  const std::string bytes = folivo::testing::WritePdf({
      "<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>",
      "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
      "<< /Fields [5 0 R] /DA (/Helv 0 Tf 0 g) >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Annots [5 0 R] >>",
      "<< /Type /Annot /Subtype /Widget /P 4 0 R /T (f) /FT /Tx /Rect [20 20 220 60] " + entries + " >>",
  });
  empdf::testing::RecordingClient client;
  client.bytes = bytes;
  nqdoc::setLineSplitterFactory(&nqhost::makeFreeTextLayout);
  empdf::testing::DocumentPointer document = empdf::testing::OpenDocument(client, "file:///f.pdf");
  auto& pdf = static_cast<empdf::PDFDocument&>(*document);
  if (!pdf.loaded() || pdf.getIntPageCount() < 1) return 0;
  auto& manager = *static_cast<empdf::PDFFieldManager*>(pdf.getFieldManager());
  std::optional<morvane::pdf::store::Dictionary> dictionary;
  try {
    dictionary = pdf.store()->GetObject({5, 0}).AsDictionary();
  } catch (const std::exception&) {
    return 0;
  }
  const auto widget = empdf::PDFField::create(&pdf, &manager, pdf.getPageIDForIndex(0), *dictionary);
  // What the editor lets through, committed as the text field commits it.
  const int maxLength = widget->getIntegerProperty("MaxLen", 0, true);
  const std::string value = maxLength > 0 ? fuzzFirstCharacters(typed, maxLength) : typed;
  const bool password = (widget->getIntegerProperty("Ff", 0, true) & folivo::forms::kFlagPassword) != 0;
  if (!password) {
    if (value.empty())
      widget->deleteProperty("V");
    else
      widget->setStringProperty("V", nq::String(value.data(), value.size()));
  }
  widget->setAutoFontSize(fitted);
  nqhost::HostBitmapAppearanceGenerator generator;
  (void)widget->generateAppearance(password ? nq::String("") : nq::String(value.data(), value.size()), &generator);
  if (generator.getImageDataSize() > 4096u * 4096u * 3u) std::abort();
  std::vector<char> content;
  if (widget->getAppearance(content, false) &&
      !empdf::testing::ParsesAsFiniteContent(std::string(content.begin(), content.end())))
    std::abort();
  return 0;
}

#ifndef FOLIVO_TEXT_FIELD_FUZZ_SEEDS
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static mvk::library_scope library;
  static const bool limited = mvk::set_memory_limits(64ull << 20, 16ull << 20, 1ull << 30, ~0ull);
  (void)limited;
  return textFieldFuzzOneInput(data, size);
}
#endif
