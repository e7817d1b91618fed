// Test support: the strings of a small page fed into inferred lines the
// way the structure builder feeds them.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/content/page_display_list.h"
#include "engine/document/document.h"
#include "engine/document/page_map.h"
#include "engine/document/testing/test_document.h"
#include "engine/fonts/pdf_font.h"
#include "engine/render/document_fonts_installer.h"
#include "engine/render/text_context.h"
#include "engine/store/test_pdf.h"
#include "engine/textextract/inferred_line.h"
#include "engine/textextract/string_summary.h"
#include "engine/textextract/text_dl_consumer.h"

namespace morvane::pdf::textextract::line_testing {

// Helvetica as F1 (standard encoding) and as F2 (WinAnsi); a Japanese
// font without a program, horizontal as F3 and vertical as F4 (UCS-2
// codes, drawn by the collection's platform font); Helvetica as F5 whose
// codes a to e read as the Hebrew letters alef to he.
inline std::unique_ptr<mvk::pdf::document> LinePage(const std::string& content) {
  render::InstallDocumentFonts();
  std::map<std::int32_t, std::string> objects = {
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
      {3,
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
       "/Resources << /Font << /F1 5 0 R /F2 6 0 R /F3 7 0 R /F4 8 0 R /F5 11 0 R >> >> >>"},
      {4, store::testing::StreamObject("", content)},
      {5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
      {6, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"},
      {7, "<< /Type /Font /Subtype /Type0 /BaseFont /Ryumin-Light /Encoding /UniJIS-UCS2-H "
          "/DescendantFonts [9 0 R] >>"},
      {8, "<< /Type /Font /Subtype /Type0 /BaseFont /Ryumin-Light /Encoding /UniJIS-UCS2-V "
          "/DescendantFonts [9 0 R] >>"},
      {9, "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Ryumin-Light /CIDSystemInfo "
          "<< /Registry (Adobe) /Ordering (Japan1) /Supplement 2 >> /FontDescriptor 10 0 R >>"},
      {10, "<< /Type /FontDescriptor /FontName /Ryumin-Light /Flags 4 "
           "/FontBBox [0 -141 1000 859] /ItalicAngle 0 /Ascent 859 /Descent -141 "
           "/CapHeight 700 /StemV 80 >>"},
      {11, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 12 0 R >>"},
      {12, store::testing::StreamObject(
               "", "/CIDInit /ProcSet findresource begin 12 dict begin begincmap "
                   "1 begincodespacerange <00> <FF> endcodespacerange "
                   "1 beginbfrange <61> <65> <05D0> endbfrange endcmap CMapName currentdict "
                   "/CMap defineresource pop end end")},
  };
  auto document = mvk::pdf::testing::OpenDocument(objects);
  EXPECT_TRUE(document->store().Open());
  return document;
}

// Feeds every string into one line as the structure builder does: a
// string that breaks the line starts the next one. Keeps each class and
// the lines as they were flushed.
class LineFeeder : public TextDLConsumer {
 public:
  LineFeeder(TextConsumerSetup& setup, const content::ContentRecord* record, document::PageID page)
      : TextDLConsumer(setup, record, page), line(heap) {}

  mvk::transient_heap heap{512, 128};
  InferredLine line;
  std::vector<LineClass> classes;
  std::vector<InferredLine> flushed;

  void Finish() {
    if (!line.empty) Flush();
  }

 protected:
  // As the structure builder flushes a line: its range is set, then it is
  // kept and reset.
  void Flush() {
    line.firstPosition = line.items.front().start;
    line.lastPosition = line.items.back().end;
    flushed.push_back(line);
    line.Reset();
  }
  bool BeginTextRun(bool, bool) override { return true; }
  void EndTextRun() override {}
  bool BeginString(const std::uint8_t* begin, const std::uint8_t* end, render::TextContext& run,
                   const text::CharCodeMap& map, bool, bool invisible) override {
    const std::shared_ptr<StringSummary> s =
        MakeStringSummary(begin, end, current_position(), run, *this,
                          state().GetFont()->glyph_info(), map, invisible);
    LineClass c = line.Classify(*s, current_position(), true);
    classes.push_back(c);
    if (c == LineClass::kBreak) {
      Flush();
      c = line.Classify(*s, current_position(), true);
      EXPECT_EQ(c, LineClass::kStartLine);
    }
    line.AddRun(*s, current_position(), c, c == LineClass::kStartLine || c == LineClass::kBreak);
    return false;
  }
  void EndString(bool) override {}
  bool BeginGlyph(bool) override { return false; }
  void EndGlyph() override {}
  void AddCharacter(std::uint32_t, bool) override {}
};

struct Fed {
  std::vector<LineClass> classes;
  std::vector<InferredLine> lines;
};

inline Fed Feed(const std::string& content) {
  auto doc = LinePage(content);
  const document::PageID page =
      document::GetPageMap(doc->caches(), doc->store()).GetPageIDForIndex(0);
  auto list = document::MakePageDisplayList(document::GetPageDictionary(doc->store(), page),
                                            &doc->caches());
  TextConsumerSetup setup(&doc->caches());
  LineFeeder feeder(setup, &list->content_record(), page);
  EnumerateDisplayList(feeder, *list);
  feeder.Finish();
  // The detached lines live in the feeder's heap: not kept.
  for (InferredLine& l : feeder.flushed) l.detachedLines.clear();
  return {feeder.classes, feeder.flushed};
}

inline std::string At(double x, const char* text, const char* font = "/F1 10") {
  char buffer[160];
  std::snprintf(buffer, sizeof buffer, "BT %s Tf %.6f 50 Td (%s) Tj ET ", font, x, text);
  return buffer;
}

}  // namespace morvane::pdf::textextract::line_testing
