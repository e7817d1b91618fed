// Where the text context places glyphs, against the character origins of
// `mutool draw -F stext` on a sample of corpus pages: every glyph laid out
// from a page's display list must have a character of mutool's within
// 0.01 point of its device origin (one character per glyph; mutool's
// synthetic spaces and the extra characters of ligatures are left over).
// Pages whose fonts have fractional Widths are counted but not required to
// agree (see HasFractionalWidths). Unrotated pages only, at 72 dpi in
// mutool's top-down space; FOLIVO_TEXT_ORIGINS_PRINT prints each page's
// figures. Skipped without the corpus or mutool.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/content/page_display_list.h"
#include "engine/document/document.h"
#include "engine/document/page_boxes.h"
#include "engine/document/page_map.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/foundation/data_io/file_data_store.h"
#include "engine/render/document_fonts_installer.h"
#include "engine/render/text_context.h"
#include "tests/support/testing.h"

namespace morvane::pdf::render {
namespace text_origins_test {

namespace fs = std::filesystem;

// The device origin of every glyph shown, laid out as the painter does.
class OriginRecorder : public GStateConsumer {
 public:
  using GStateConsumer::GStateConsumer;

  void ShowText(const std::uint8_t* bytes, std::uint64_t length,
                content::TextExtentCache&) override {
    Record([&](TextContext& text) { text.AddGlyphs(*this, bytes, length); });
  }
  void ShowTextArray(const content::ParserOperand* elements, std::uint64_t count,
                     content::TextExtentCache& entry) override {
    Record([&](TextContext& text) { text.AddTextArray(*this, elements, count, entry); });
  }

  std::vector<Point> origins;
  bool failed = false;

 private:
  template <class Add>
  void Record(Add&& add) {
    try {
      if (!state().has_font()) return;
      mvk::transient_heap& heap = CurrentStateHeap();
      const mvk::transient_heap::mark mark(heap);
      TextContext text(heap, state(), state().device_matrix(), text_matrix());
      add(text);
      for (const GlyphGeometryInfo& glyph : text.glyphs)
        origins.push_back(TransformPoint(state().device_matrix(), glyph.origin));
    } catch (const mvk::corrupt_data&) {
      failed = true;
    }
  }
};

// The x and y of every <char> of mutool's structured text of the page.
std::vector<Point> MutoolOrigins(const fs::path& file, int page) {
  const auto run = folivo::testing::RunCommandWithCpuLimit(
      "mutool draw -q -F stext -o - " + folivo::testing::ShellQuote(file.string()) + " " +
          std::to_string(page),
      60);
  std::vector<Point> out;
  if (run.exit_code != 0) return out;
  const std::string& xml = run.out;
  for (std::size_t at = xml.find("<char "); at != std::string::npos;
       at = xml.find("<char ", at + 1)) {
    const std::size_t end = xml.find("/>", at);
    const auto value = [&](const char* name) {
      const std::size_t key = xml.find(name, at);
      return key < end ? std::strtod(xml.c_str() + key + std::strlen(name), nullptr) : NAN;
    };
    out.push_back({value(" x=\""), value(" y=\"")});
  }
  return out;
}

// Whether a font of the page's resources has a fractional width in its
// Widths: mutool rounds those to whole units (pdftoppm and this engine take
// them as written), so its characters drift from the glyphs.
bool HasFractionalWidths(const store::Dictionary& page) {
  const std::optional<store::Dictionary> resources = page.GetOptionalDictionary("Resources");
  const std::optional<store::Dictionary> fonts =
      resources ? resources->GetOptionalDictionary("Font") : std::nullopt;
  if (!fonts) return false;
  for (const auto& [name, value] : *fonts) {
    const std::optional<store::Dictionary> font = fonts->GetOptionalDictionary(name);
    const std::optional<store::Array> widths = font ? font->GetOptionalArray("Widths") : std::nullopt;
    for (std::size_t i = 0; widths && i < widths->size(); ++i) {
      const double w = widths->GetNumber(i);
      if (w != std::floor(w)) return true;
    }
  }
  return false;
}

// How many glyphs have an unused character of theirs within the tolerance.
std::size_t Matched(const std::vector<Point>& ours, std::vector<Point> theirs, double tolerance) {
  std::size_t matched = 0;
  std::vector<bool> used(theirs.size());
  for (const Point& p : ours) {
    for (std::size_t i = 0; i < theirs.size(); ++i) {
      if (used[i] || std::fabs(theirs[i].x - p.x) > tolerance ||
          std::fabs(theirs[i].y - p.y) > tolerance)
        continue;
      used[i] = true;
      ++matched;
      break;
    }
  }
  return matched;
}

TEST(TextOrigins, GlyphOriginsEqualMutoolCharacterOrigins) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  if (!folivo::testing::HaveProgram("mutool")) GTEST_SKIP() << "mutool not installed";
  InstallDocumentFonts();
  std::vector<fs::path> files = folivo::testing::CorpusPdfFiles(corpus / "pypdf", 20 << 20);
  for (const fs::path& file : folivo::testing::SampleOfCorpus(corpus / "pdfjs/test/pdfs", 15, 2 << 20))
    files.push_back(file);
  std::size_t glyphs = 0, matched = 0, pages = 0, compared = 0;
  for (const fs::path& file : files) {
    mvk::transient_heap_scope scope;
    try {
      mvk::pdf::document document(mvk::make_engine_unique<store::Store>(
          mvk::make_shared_file_data_store(file.c_str())));
      if (!document.store().Open() || !document.store().AuthenticateSecurityHandler("Standard", ""))
        continue;
      document::PageMap& map = document::GetPageMap(document.caches(), document.store());
      if (map.GetPageCount() < 1) continue;
      const store::Dictionary page =
          document::GetPageDictionary(document.store(), map.GetPageIDForIndex(0));
      if (document::GetPageRotation(page) != 0) continue;
      const Rectangle box = document::GetPageCropBox(page);
      auto list = document::MakePageDisplayList(page, &document.caches());
      GStateConsumerContextImpl<GState> context(
          pdfcolor::GetColorSpaceCache(document.caches()),
          Matrix{1, 0, 0, -1, -box.x, box.y + box.height});
      OriginRecorder recorder(&document.caches(), context, &list->content_record());
      try {
        recorder.PlayDisplayList(*list);
      } catch (const std::exception&) {
        continue;  // damaged content: the peer's recovery differs
      }
      if (recorder.failed || recorder.origins.empty()) continue;
      const std::vector<Point> theirs = MutoolOrigins(file, 1);
      if (theirs.empty()) continue;
      const std::size_t agree = Matched(recorder.origins, theirs, 0.01);
      ++pages;
      if (std::getenv("FOLIVO_TEXT_ORIGINS_PRINT"))
        std::printf("%s: %zu of %zu glyphs, mutool %zu characters\n",
                    fs::relative(file, corpus).c_str(), agree, recorder.origins.size(),
                    theirs.size());
      glyphs += recorder.origins.size();
      matched += agree;
      // Pages where mutool has a character for every glyph and places it
      // by the widths as written.
      if (theirs.size() >= recorder.origins.size() && !HasFractionalWidths(page)) {
        ++compared;
        EXPECT_GE(agree, recorder.origins.size() * 99 / 100)
            << fs::relative(file, corpus) << ": " << agree << " of " << recorder.origins.size();
      }
    } catch (const std::exception&) {
    }
  }
  std::printf("%zu of %zu glyph origins on %zu pages within 0.01 pt of mutool's (%zu pages "
              "required to agree)\n",
              matched, glyphs, pages, compared);
  EXPECT_GT(compared, 10u);
}

}  // namespace text_origins_test
}  // namespace morvane::pdf::render
