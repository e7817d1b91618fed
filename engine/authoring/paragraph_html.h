// The HTML of one paragraph for the paragraph editor: every run a span of
// its font family, size, colour and spacing, placed on its line by
// relative offsets, every gap, kerning step and line break an element of
// its own, so that the editor's text lies over the printed text. The
// editor's page supplies the html and body tags and the style sheet of the
// classes and identifiers written here; this writes the markup and every
// number in it.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/authoring/font_family.h"
#include "engine/foundation/base/geometry.h"
#include "engine/textextract/authoring_capture.h"

namespace morvane::pdf::document {
class DocumentCaches;
}

namespace morvane::pdf::authoring {

class PDFAuthoringPageRecord;

// The family written for each font of a document, chosen once per font
// key and kept while the document is open.
class HtmlFontFamilyCache {
 public:
  // The family for the font record: chosen on first sight of its key; an
  // empty choice stays empty.
  std::string FamilyFor(const PDFAuthoringFontRecord& record, const PlatformFontTable& fonts);
  std::size_t size();

 private:
  std::mutex mutex_;
  std::map<store::IdentityRecord, std::string, FontKeyLess> families_;
};

// The document's cache, made on first use.
HtmlFontFamilyCache& GetHtmlFontFamilyCache(document::DocumentCaches& caches);

// A position in a run's text: the run's show-text entry, the piece, the
// character in the piece, and whether it lies just after that character.
struct HtmlTextPosition {
  std::uint64_t entry = 0;
  std::uint64_t piece = 0;
  std::uint64_t character = 0;
  bool after = false;
};

struct ParagraphHtmlState {
  HtmlFontFamilyCache* families = nullptr;
  const std::map<store::IdentityRecord, PDFAuthoringFontRecord, FontKeyLess>* fontRecords = nullptr;
  const std::vector<TextRun>* runs = nullptr;
  std::vector<std::uint64_t> runIndices;
  const PlatformFontTable* fontTable = nullptr;
  // The paragraph's bounds in its own frame.
  Rectangle layoutBox;
  // Pixels per unit.
  double scale = 1;
  double rotation = 0;
  // 1 left, 2 right, 4 centre.
  std::int32_t alignment = 0;
  bool markSelection = false;
  HtmlTextPosition selectionStart, selectionEnd;
};

// Where a run lands in the editor, in pixels from the top left of the box.
struct RunPlacement {
  double textScale = 0, fontSizePx = 0, baseline = 0, left = 0, top = 0, right = 0, bottom = 0;
};

// The placements of the state's runs in run-index order, and the line
// height (a whole number of pixels).
std::vector<RunPlacement> PlaceRuns(const ParagraphHtmlState& state, double& lineHeight);

// A font-family value: the family bare when it is a plain identifier
// (Helvetica), else a quoted CSS string escaped for a double-quoted HTML
// attribute ('Times New Roman').
std::string CssFontFamily(std::string_view family);

// Replaces out with the paragraph's document.
void ExportParagraphHtml(std::string& out, const ParagraphHtmlState& state);

// The runs' show-text entries, in run-index order, become the record's
// runs under edit.
void RecordRunsUnderEdit(PDFAuthoringPageRecord& record, std::uint64_t layer,
                         const std::vector<std::uint64_t>& runIndices);

}  // namespace morvane::pdf::authoring
