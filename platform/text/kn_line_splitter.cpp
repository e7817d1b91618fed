/*
 * Breaks text into lines by letting Pango lay it out, then cutting the stored string at the byte
 * offsets where the laid-out lines start. Splitting and measuring share one layout, so a call that
 * uses it sets the text and width it needs and leaves them behind, while the font carries over
 * from setFont.
 */
#include "platform/text/kn_line_splitter.h"

#include <cmath>

#include "platform/text/font_names.h"
#include "platform/text/pango_text.h"

namespace folivo {

namespace {

// The range takes in LF, VT, FF and CR; the others are NEL and the Unicode line and paragraph
// separators.
bool isLineEnd(gunichar c) {
  return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Reads the function table, so it may be called only once a layout exists.
bool isBlankOrLineEnd(gunichar c) {
  return isLineEnd(c) || platform::text::PangoCairo().g_unichar_isspace(c) || c == 0x85;
}

}  // namespace

// The layout is built from the context, so the context must be declared first. Without the library
// both are null, and the methods test the layout alone.
struct KNLineSplitter::Pango {
  platform::text::PangoPointer<PangoContext> context = platform::text::makePointContext();
  platform::text::PangoPointer<PangoLayout> layout = platform::text::makeLayout(context.get());
};

KNLineSplitter::KNLineSplitter() : pango_(std::make_unique<Pango>()) {
  setFont(std::nullopt, 12);
}

// Defined here, where Pango is a complete type, as unique_ptr needs that to delete it.
KNLineSplitter::~KNLineSplitter() = default;

std::unique_ptr<KNLineSplitter> KNLineSplitter::create() {
  return std::unique_ptr<KNLineSplitter>(new KNLineSplitter());
}

void KNLineSplitter::setText(const std::string& text) { text_ = platform::text::pangoSafeText(text); }

void KNLineSplitter::setFont(const std::optional<std::string>& pdfFontName, float size) {
  // A bad size discards the font name too: Arial at -3 becomes Helvetica at 12.
  if (std::isfinite(size) && size > 0) {
    fontName_ = platform::text::platformFontName(pdfFontName);
    fontSize_ = size;
  } else {
    fontName_ = "Helvetica";
    fontSize_ = 12;
  }
  const platform::text::FontDescription d =
      platform::text::describePlatformFont(fontName_, fontSize_);
  if (pango_->layout)
    platform::text::PangoCairo().pango_layout_set_font_description(pango_->layout.get(), d.get());
}

void KNLineSplitter::splitTextIntoLines(float width, bool trim, std::vector<std::string>& lines) {
  lines.clear();
  if (text_.empty()) return;
  PangoLayout* layout = pango_->layout.get();
  // Without shaped text the text stays one line, unbroken.
  if (!layout) {
    lines.push_back(text_);
    return;
  }
  const platform::text::PangoLibrary& pango = platform::text::PangoCairo();
  pango.pango_layout_set_text(layout, text_.data(), static_cast<int>(text_.size()));
  pango.pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  if (std::isinf(width) && width > 0) {
    pango.pango_layout_set_width(layout, -1);
  } else {
    // Below one Pango unit every character stands alone, as at width 0.
    const double units = std::isfinite(width) && width > 0 ? std::min<double>(width, 1e6) * PANGO_SCALE : 1;
    // A width of 100 becomes 102,400 units. The cap of 1e6 points gives 1.024e9, which still fits
    // an int; zero, negative and NaN widths come out as 1 unit.
    pango.pango_layout_set_width(layout, static_cast<int>(std::max(1.0, units)));
  }
  // A line runs from its own start to the next line's, line ends and
  // blanks at the break included.
  std::vector<int> starts;
  // The list belongs to the layout and is not freed here. The starts are byte offsets into text_:
  // "Hello\r\n\r\nworld" gives 0, 7 and 9.
  for (GSList* l = pango.pango_layout_get_lines_readonly(layout); l; l = l->next)
    starts.push_back(static_cast<PangoLayoutLine*>(l->data)->start_index);
  const char* text = text_.data();
  for (std::size_t i = 0; i < starts.size(); ++i) {
    const std::size_t start = static_cast<std::size_t>(starts[i]);
    // Text that ends in a line end has an empty last line starting at the text's size; it is
    // dropped, so "Hello\n" gives one line.
    if (start >= text_.size()) break;
    const std::size_t end =
        i + 1 < starts.size() ? static_cast<std::size_t>(starts[i + 1]) : text_.size();
    // keep moves only past characters that stay, so blanks inside or before a word survive and
    // those at the end fall away. For "Hello\r\n" it stops at 5; a line of nothing but dropped
    // characters leaves it at start.
    std::size_t keep = start;
    for (const char* p = text + start; p < text + end; p = platform::text::nextUtf8Character(p)) {
      const gunichar c = pango.g_utf8_get_char(p);
      if (!(trim ? isBlankOrLineEnd(c) : isLineEnd(c)))
        keep = static_cast<std::size_t>(platform::text::nextUtf8Character(p) - text);
    }
    lines.emplace_back(text_, start, keep - start);
  }
}

double KNLineSplitter::lineWidth(const std::string& line) {
  PangoLayout* layout = pango_->layout.get();
  if (!layout) return 0;
  const platform::text::PangoLibrary& pango = platform::text::PangoCairo();
  const std::string safe = platform::text::pangoSafeText(line);
  // Clears the wrap width an earlier split may have left, which would otherwise fold the line and
  // measure too narrow.
  pango.pango_layout_set_width(layout, -1);
  pango.pango_layout_set_text(layout, safe.data(), static_cast<int>(safe.size()));
  PangoRectangle logical;
  pango.pango_layout_get_extents(layout, nullptr, &logical);
  return static_cast<double>(logical.width) / PANGO_SCALE;
}

}  // namespace folivo
