// The command line's paragraph editor: the tool handler with a headless
// platform part. A tap on a page point takes the paragraph's HTML, begins
// the edit, prints the replacement text as a web view would print the
// edited paragraph (plain text with Pango and cairo: the HTML's first run's
// family, size and colour, wrapped to the paragraph's box, aligned as the
// paragraph), and commits it as one undoable edit, or deletes it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "docapi/nq/document.h"

namespace empdf {
class PDFDocument;
class PDFRenderer;
}  // namespace empdf

namespace morvane::pdf::transactions {
class TransactionManager;
}

namespace folivo::cli {

enum class ParagraphEditResult { kDone, kNoParagraph, kFailed };

// What the HTML of a paragraph says of its first run and its alignment.
struct PrintStyle {
  std::string family;
  double size = 12;
  std::uint8_t red = 0, green = 0, blue = 0;
  // 0 left, 1 right, 2 centre.
  int alignment = 0;
};
PrintStyle PrintStyleOfHtml(const std::string& html);

// text: the replacement, or none to delete the paragraph.
ParagraphEditResult EditParagraphAt(empdf::PDFDocument& document, empdf::PDFRenderer& renderer,
                                    morvane::pdf::transactions::TransactionManager& transactions,
                                    const nqdoc::PageID& page, double x, double y,
                                    const std::optional<std::string>& text, std::string& error);

}  // namespace folivo::cli
