/*
 * Replaces or deletes one paragraph by driving the interactive edit tool with no screen behind it.
 * EditParagraphAt reads the page's extents, taps the point, then begins and ends the edit on a
 * HeadlessEditHandler. The handler keeps the HTML it is given when editing starts and prints the
 * replacement from it when asked for the edited paragraph. Failures do not leave as exceptions
 * from the printing step: they gather in the handler's error text, and success is read from the
 * transaction index.
 */
#include "tools/paragraph_edit_session.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>

#include "docapi/empdf/pdf_document.h"
#include "docapi/empdf/pdf_renderer.h"
#include "engine/authoring/font_family.h"
#include "engine/document/page_boxes.h"
#include "engine/document/page_map.h"
#include "engine/foundation/base/transaction_manager.h"
#include "engine/store/store.h"
#include "platform/text/plain_text_pdf.h"
#include "viewer/textedit/pv_pdf_edit_tool_handler.h"

namespace folivo::cli {

namespace {

// The value of a CSS declaration in the first run span's style.
std::string Declaration(const std::string& html, const std::string& name) {
  const std::size_t span = html.find("<span class=\"as atr\" style=\"");
  if (span == std::string::npos) return {};
  const std::size_t end = html.find("\">", span);
  const std::string style =
      html.substr(span, end == std::string::npos ? std::string::npos : end - span);
  const std::size_t at = style.find(name + ":");
  if (at == std::string::npos) return {};
  const std::size_t from = at + name.size() + 1;
  // A quoted family holds no unescaped quote; the declaration ends at ';'
  // outside quotes.
  bool quoted = false;
  // Example: in font-family:'A&quot;B';font-size:12px the first ';' belongs to an entity inside
  // the quotes, so the scan runs on and yields 'A&quot;B' with its quotes.
  std::size_t i = from;
  for (; i < style.size(); ++i) {
    // An escaped quote must not toggle the quoted state. After a trailing backslash i ends one
    // past the size, which substr tolerates because it clamps the count.
    if (style[i] == '\\') {
      ++i;
      continue;
    }
    if (style[i] == '\'') quoted = !quoted;
    if (style[i] == ';' && !quoted) break;
  }
  return style.substr(from, i - from);
}

// Turns a quoted CSS family into the bare name: 'A\'s &amp; B' becomes A's & B. A name that does
// not open with a quote comes back unchanged; otherwise the last character is dropped as the
// closing quote.
std::string Unquoted(const std::string& family) {
  if (family.size() < 2 || family.front() != '\'') return family;
  std::string out;
  for (std::size_t i = 1; i + 1 < family.size(); ++i) {
    // A backslash directly before the closing quote has nothing to escape and is kept as a
    // character.
    if (family[i] == '\\' && i + 2 < family.size()) {
      out += family[++i];
    } else if (family.compare(i, 6, "&quot;") == 0) {
      out += '"';
      i += 5;
    } else if (family.compare(i, 5, "&amp;") == 0) {
      out += '&';
      i += 4;
    } else {
      out += family[i];
    }
  }
  return out;
}

class HeadlessEditHandler final : public PVPDFEditToolHandler {
 public:
  HeadlessEditHandler(PDFEditViewServices services, std::optional<std::string> text,
                      double pageWidth, double pageHeight, double pageBottom)
      : PVPDFEditToolHandler(std::move(services)),
        text_(std::move(text)),
        pageWidth_(pageWidth),
        pageHeight_(pageHeight),
        pageBottom_(pageBottom) {}

  bool startParagraphEditing(const std::string& html, std::int32_t, double xMin, double yMin,
                             double xMax, double yMax) override {
    html_ = html;
    // Minima round down and maxima up, so the whole-number box still contains the paragraph: 10.4
    // to 20.2 becomes 10 to 21.
    box_ = {static_cast<std::int32_t>(std::floor(xMin)),
            static_cast<std::int32_t>(std::floor(yMin)), static_cast<std::int32_t>(std::ceil(xMax)),
            static_cast<std::int32_t>(std::ceil(yMax))};
    editorShown_ = true;
    return true;
  }
  double getScreenScale() override { return 1; }
  nq::IntegralRect getEditBoxRect() override { return box_; }
  bool isPDFEditToolActive() override { return true; }
  bool switchToEditPDFTool() override { return true; }
  morvane::pdf::authoring::PlatformFontTable getPlatformFontTable() override {
    // Built on the first call and kept for the life of the process; each call returns a copy.
    static const morvane::pdf::authoring::PlatformFontTable fonts =
        morvane::pdf::authoring::InstalledPlatformFonts();
    return fonts;
  }
  void tearDownEditingUI() override {}
  void releaseEditingViews() override {}
  void renderEditedParagraphToPDF(const std::uint8_t*& bytes, std::size_t& length) override {
    // Cleared first, so that a refusal or an exception below leaves the caller with no bytes.
    bytes = nullptr;
    length = 0;
    try {
      const PrintStyle style = PrintStyleOfHtml(html_);
      platform::text::PlainTextStyle print;
      print.family = style.family;
      print.size = style.size;
      print.red = style.red;
      print.green = style.green;
      print.blue = style.blue;
      print.alignment = style.alignment;
      const nq::RealRect box = paragraphBox();
      const double width = std::max(box.xMax - box.xMin, 1.0);
      double height = std::max(box.yMax - box.yMin, 1.0);
      const double x = std::max(box.xMin, 0.0);
      double y = std::max(box.yMin, 0.0);
      // Longer text grows the box downward, down to the page's edge; what
      // would not fit there is refused rather than cut.
      const double needed = platform::text::PlainTextHeight(text_.value_or(""), print, width);
      if (needed > height) {
        // The top edge stays put while the bottom moves down. With y 700, height 20 and 50 needed,
        // top is 720 and y becomes 670; with a top of 30 the bottom would be -20, and the text is
        // refused.
        const double top = y + height;
        if (top - needed < std::max(pageBottom_, 0.0)) {
          refusal_ = "the new text does not fit on the page below its paragraph";
          return;
        }
        y = top - needed;
        height = needed;
      }
      // The page is widened or heightened if the box reaches past it, so the print is not cut at
      // the right or top.
      printed_ = platform::text::PrintPlainTextPdf(text_.value_or(""), print, x, y, width, height,
                                                   std::max(pageWidth_, x + width),
                                                   std::max(pageHeight_, y + height));
      // Points into printed_, so the bytes last only until releaseRenderedParagraphPDF or the next
      // print.
      bytes = reinterpret_cast<const std::uint8_t*>(printed_.data());
      length = printed_.size();
    } catch (const std::exception& e) {
      error = e.what();
    }
  }
  void updateBBoxesDisplay() override {}
  void resetBBoxes() override {}
  // An empty replacement still counts as a change; only an absent one, a deletion, reports none.
  std::uint64_t hasPendingChanges() override { return text_ ? kEditTextChanged : 0; }
  void releaseRenderedParagraphPDF() override { printed_.clear(); }
  // A refusal of ours is the reason given, not the handler's general one.
  void showMessage(const std::string& text) override { error = refusal_.empty() ? text : refusal_; }
  void trackCommitEvent(std::uint64_t) override {}

  std::string error;

 private:
  std::optional<std::string> text_;
  // Right, top and bottom edges in page space, not the sizes of the media box.
  double pageWidth_, pageHeight_, pageBottom_;
  std::string html_, printed_, refusal_;
  nq::IntegralRect box_;
};

}  // namespace

PrintStyle PrintStyleOfHtml(const std::string& html) {
  PrintStyle style;
  style.family = Unquoted(Declaration(html, "font-family"));
  const std::string size = Declaration(html, "font-size");
  if (!size.empty()) {
    // strtod stops at the unit, so "14.5px" gives 14.5. A missing, non-finite or out-of-range size
    // leaves the default.
    const double value = std::strtod(size.c_str(), nullptr);
    if (std::isfinite(value) && value > 0 && value < 10000) style.size = value;
  }
  const std::string colour = Declaration(html, "color");
  int rgb[3] = {0, 0, 0};
  // Other colour notations stay black. "rgba(255,0,300,1)" gives 255, 0, 255: components are
  // clamped and the alpha is not read.
  if (colour.rfind("rgba(", 0) == 0) {
    const char* p = colour.c_str() + 5;
    for (int& c : rgb) {
      char* end = nullptr;
      c = std::clamp(static_cast<int>(std::strtol(p, &end, 10)), 0, 255);
      // Without a comma p stays where the number ended, so a list cut short gives zeros and never
      // reads past the terminator.
      p = *end == ',' ? end + 1 : end;
    }
  }
  style.red = static_cast<std::uint8_t>(rgb[0]);
  style.green = static_cast<std::uint8_t>(rgb[1]);
  style.blue = static_cast<std::uint8_t>(rgb[2]);
  if (html.find("paragraphAlignment=\"right\"") != std::string::npos) style.alignment = 1;
  if (html.find("paragraphAlignment=\"center\"") != std::string::npos) style.alignment = 2;
  return style;
}

ParagraphEditResult EditParagraphAt(empdf::PDFDocument& document, empdf::PDFRenderer& renderer,
                                    morvane::pdf::transactions::TransactionManager& transactions,
                                    const nqdoc::PageID& page, double x, double y,
                                    const std::optional<std::string>& text, std::string& error) {
  // The printed page reaches the page's far corner in page space.
  double width = 612, height = 792, bottom = 0;
  try {
    morvane::pdf::store::Store* store = document.store();
    if (!store) return ParagraphEditResult::kFailed;
    const morvane::pdf::store::Dictionary dictionary =
        morvane::pdf::document::GetPageDictionary(*store, page);
    const morvane::Rectangle box = morvane::pdf::document::GetPageMediaBox(dictionary);
    // A media box from (10, 20), 300 wide and 400 high, gives width 310, height 420 and bottom 20.
    width = std::max(box.x + box.width, 1.0);
    height = std::max(box.y + box.height, 1.0);
    bottom = box.y;
  } catch (const std::exception&) {
    return ParagraphEditResult::kFailed;
  }
  PDFEditViewServices services;
  // One thread plays the engine and the UI: posted work runs at once.
  services.postToEngine = [](std::function<void()> work) { work(); };
  services.postToEngineAndWait = [](std::function<void()> work) { work(); };
  services.postToUI = [](std::function<void()> work) { work(); };
  // Borrowed pointers; the handler lives only within this call, so both objects outlast it.
  services.renderer = &renderer;
  services.transactions = &transactions;
  HeadlessEditHandler handler(std::move(services), text, width, height, bottom);
  // The tap is tried only once a paragraph is found, and any answer but 2 ends the call before an
  // edit begins.
  if (!handler.findParagraphAt(page, false, x, y) ||
      handler.handleTapOnParagraph(page, 0, x, y) != 2)
    return ParagraphEditResult::kNoParagraph;
  handler.handleParagraphEditBegin();
  // Taken after the edit has begun, so that only what ending it commits counts as success.
  const std::uint64_t before = transactions.GetCurrentIndex();
  // Absent text sets the first argument, which asks for deletion.
  handler.handleParagraphEditEnd(!text.has_value(), PDFEditPageRefreshType::NoRefresh);
  if (transactions.GetCurrentIndex() == before) {
    error = handler.error.empty() ? "the paragraph could not be replaced" : handler.error;
    return ParagraphEditResult::kFailed;
  }
  return ParagraphEditResult::kDone;
}

}  // namespace folivo::cli
