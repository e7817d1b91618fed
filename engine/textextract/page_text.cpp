#include "engine/textextract/page_text.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "engine/content/begin_marked_content_dl_entry.h"
#include "engine/content/content_dl.h"
#include "engine/content/content_record.h"
#include "engine/content/page_display_list.h"
#include "engine/document/document_caches.h"
#include "engine/document/page_map.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/geometry.h"
#include "engine/foundation/base/utf32_to_utf8.h"
#include "engine/foundation/pdf/text_string_reader.h"
#include "engine/render/document_fonts_installer.h"
#include "engine/render/text_context.h"
#include "engine/store/array.h"
#include "engine/store/byte_string_data.h"
#include "engine/store/content_stream_container.h"
#include "engine/store/dictionary.h"
#include "engine/store/store.h"
#include "engine/store/text_string_to_utf8.h"
#include "engine/textextract/bidi_order.h"
#include "engine/textextract/text_dl_consumer.h"

namespace morvane::pdf::textextract {

namespace page_text_detail {

// Collects the characters of visible runs and breaks them into lines and
// words by where their glyphs stand on the page.
class PageTextCollector final : public TextDLConsumer {
 public:
  PageTextCollector(TextConsumerSetup& setup, const content::ContentRecord* record,
                    document::PageID page)
      : TextDLConsumer(setup, record, page) {}

  std::string text;

  // Ends the last line: text is then the page's.
  void Finish() { FlushLine(); }

  // The text of the annotations' normal appearances, each after the page's
  // content as it is drawn: an annotation that cannot be read loses only
  // itself.
  void PlayAnnotationAppearances(const store::Dictionary& page) {
    const std::optional<store::Array> annotations = page.GetOptionalArray("Annots");
    if (!annotations) return;
    for (std::size_t i = 0; i < annotations->size(); ++i) {
      try {
        PlayAppearance(annotations->Get(i).AsDictionary());
      } catch (const std::bad_alloc&) {
        throw;
      } catch (const std::exception&) {
        KeepFailure(std::current_exception());
      }
    }
  }

 protected:
  bool BeginTextRun(bool, bool visible) override {
    if (!visible) return false;
    const render::TextContext& run = *current_run();
    direction_ = WritingDirection(run);
    size_ = std::isfinite(run.deviceScale) ? run.deviceScale : 0;
    return true;
  }
  void EndTextRun() override {}
  bool BeginString(const std::uint8_t*, const std::uint8_t*, render::TextContext& run,
                   const text::CharCodeMap&, bool, bool) override {
    string_start_ = run.stringStarts[current_position().string];
    return true;
  }
  void EndString(bool) override {}
  bool BeginGlyph(bool) override {
    const render::TextContext& run = *current_run();
    const std::uint64_t i = string_start_ + current_position().glyph;
    const Point before = run.GetGlyphPointDevice(i, 0, 1);
    const Point after = run.GetGlyphPointDevice(i, 1, 1);
    // A glyph that starts off the page, in a run that reaches onto it, is
    // not read.
    const Rectangle& page = crop_box();
    const Point middle{(before.x + after.x) / 2, (before.y + after.y) / 2};
    const auto on_page = [&page](Point p) {
      return p.x >= page.x && p.x <= page.x + page.width && p.y >= page.y &&
             p.y <= page.y + page.height;
    };
    if (!on_page(before) && !on_page(middle)) return false;
    if (have_glyph_) {
      const Point from_line{before.x - line_origin_.x, before.y - line_origin_.y};
      const double off_line = line_direction_.x * from_line.y - line_direction_.y * from_line.x;
      const double size = std::fmax(size_, line_size_);
      const Point gap_vector{before.x - last_end_.x, before.y - last_end_.y};
      const double gap = direction_.x * gap_vector.x + direction_.y * gap_vector.y;
      if (!(std::fabs(off_line) <= size / 2)) {
        pending_ = '\n';
      } else if (gap > size_ / 5 && pending_ != '\n') {
        pending_ = ' ';
      }
    }
    if (!have_glyph_ || pending_ == '\n') {
      line_origin_ = before;
      line_direction_ = direction_;
      line_size_ = size_;
    }
    have_glyph_ = true;
    last_end_ = after;
    glyph_along_ = before.x * line_direction_.x + before.y * line_direction_.y;
    glyph_end_ = after.x * line_direction_.x + after.y * line_direction_.y;
    glyph_started_ = true;
    return true;
  }
  void EndGlyph() override {}
  void AddCharacter(std::uint32_t c, bool) override {
    // Inside a span that states its text, that text stands for the glyphs.
    if (Span* span = ReplacingSpan()) {
      if (!span->emitted) {
        PutSeparator(true);
        AddUnit(span->actual_text);
        span->emitted = true;
      }
      return;
    }
    // Unmapped codes and C1 controls carry no text (the peers keep C0
    // controls); white space of any kind separates.
    if (c == 0 || (c >= 0x7F && c <= 0x9F)) return;
    if (c >= 0x09 && c <= 0x0D) c = ' ';
    PutSeparator(c != ' ');
    if (glyph_started_ || units_.empty()) {
      AddUnit({});
      glyph_started_ = false;
    }
    units_.back().reading.Add(c);
    AppendUtf8(line_text_, c);
  }

  void BeginMarkedContent(const content::BeginMarkedContentDLEntry& entry) override {
    TextDLConsumer::BeginMarkedContent(entry);
    Span span;
    try {
      if (std::optional<std::string> actual = ActualTextOf(entry)) {
        span.replaces = true;
        span.actual_text = std::move(*actual);
      }
    } catch (const mvk::corrupt_data&) {
      // A property list that cannot be read states no text.
    }
    spans_.push_back(std::move(span));
  }

  void EndMarkedContent() override {
    TextDLConsumer::EndMarkedContent();
    if (spans_.empty()) return;
    Span span = std::move(spans_.back());
    spans_.pop_back();
    // Text stated for a span that showed no glyph (a replaced hyphen...).
    if (span.replaces && !span.emitted && !ReplacingSpan()) AddUnit(span.actual_text);
  }

 private:
  // Hidden (2) and NoView (32) annotations are not drawn.
  static constexpr std::int32_t kNotShown = 2 | 32;

  void PlayAppearance(const store::Dictionary& annotation) {
    if (annotation.GetInteger("F", 0) & kNotShown) return;
    const std::optional<store::Dictionary> appearances = annotation.GetOptionalDictionary("AP");
    if (!appearances) return;
    const std::optional<store::Dictionary> normal = appearances->GetOptionalDictionary("N");
    if (!normal) return;
    // A dictionary of states gives the one the annotation is in.
    std::optional<store::Dictionary> form;
    if (const std::optional<store::Object> state = annotation.GetOptionalName("AS"))
      form = normal->GetOptionalDictionary(state->GetBytes());
    if (!form && normal->GetOptionalArray("BBox")) form = normal;
    if (!form) return;
    const Rectangle bbox = RectangleOf(form->GetArray("BBox"));
    const Rectangle rect = RectangleOf(annotation.GetArray("Rect"));
    Matrix matrix;
    if (const std::optional<store::Array> m = form->GetOptionalArray("Matrix"); m && m->size() >= 6)
      matrix = {m->GetNumber(0), m->GetNumber(1), m->GetNumber(2),
                m->GetNumber(3), m->GetNumber(4), m->GetNumber(5)};
    // The appearance's box, through its matrix, fitted to the rectangle.
    const Rectangle shown = TransformRectBounds(bbox, matrix);
    if (!(shown.width > 0 && shown.height > 0)) return;
    const double sx = rect.width / shown.width, sy = rect.height / shown.height;
    const Matrix fit{sx, 0, 0, sy, rect.x - shown.x * sx, rect.y - shown.y * sy};
    content::ContentDL* list = content::MakeContentDLInHeap(
        render::CurrentStateHeap(),
        mvk::make_engine_unique<content::FormXObjectContentRecord>(std::nullopt, *form));
    PlayWithCopy(&list->content_record(), [&] {
      state().ConcatMatrix(fit);
      state().ConcatMatrix(matrix);
      PlayContentDL(*list, std::nullopt, bbox);
    });
  }

  // {x, y, width, height} of a PDF rectangle array, normalised.
  static Rectangle RectangleOf(const store::Array& a) {
    if (a.size() < 4) throw mvk::corrupt_data();
    const double x0 = a.GetNumber(0), y0 = a.GetNumber(1), x1 = a.GetNumber(2),
                 y1 = a.GetNumber(3);
    return {std::fmin(x0, x1), std::fmin(y0, y1), std::fabs(x1 - x0), std::fabs(y1 - y0)};
  }

  // A marked-content section, and the ActualText it gives its glyphs.
  struct Span {
    bool replaces = false;
    bool emitted = false;
    std::string actual_text;
  };

  // The outermost open section that states its text, or null.
  Span* ReplacingSpan() {
    for (Span& span : spans_)
      if (span.replaces) return &span;
    return nullptr;
  }

  // The ActualText of a BDC's properties, inline or named in the
  // resources' Properties.
  std::optional<std::string> ActualTextOf(const content::BeginMarkedContentDLEntry& entry) {
    const content::ParserOperand* properties = entry.properties();
    if (!properties) return std::nullopt;
    if (properties->kind == store::ObjectKind::kDictionary) {
      const content::ParserOperand* actual = properties->GetDictionary().Find("ActualText");
      if (!actual || actual->kind != store::ObjectKind::kString) return std::nullopt;
      return mvk::pdf::text_string_to_utf8(actual->GetString().view());
    }
    if (properties->kind != store::ObjectKind::kName) return std::nullopt;
    const std::optional<store::Dictionary> resources = CurrentResources();
    if (!resources) return std::nullopt;
    const std::optional<store::Dictionary> named =
        resources->GetOptionalDictionary("Properties");
    if (!named) return std::nullopt;
    const std::optional<store::Dictionary> list =
        named->GetOptionalDictionary(properties->GetName().view());
    if (!list) return std::nullopt;
    const std::optional<store::Object> actual = list->GetOptionalString("ActualText");
    if (!actual) return std::nullopt;
    return mvk::pdf::text_string_to_utf8(*actual);
  }

  // The line break or space the glyphs' places asked for, before text.
  void PutSeparator(bool space_allowed) {
    if (pending_ == '\n') {
      while (!line_text_.empty() && line_text_.back() == ' ') line_text_.pop_back();
      while (!units_.empty() && units_.back().begin >= line_text_.size()) units_.pop_back();
      FlushLine();
      if (!text.empty() && text.back() != '\n') text += '\n';
    } else if (pending_ == ' ' && space_allowed) {
      const char last = LastByte();
      if (last != 0 && last != ' ' && last != '\n') {
        // Where the gap is: from the glyph before to the glyph after.
        AddGap(last_unit_end_, glyph_along_);
        glyph_started_ = true;
      }
    }
    pending_ = 0;
  }

  // One glyph's text (or a span's, or a space) of the line being read:
  // line_text_ from begin to the next unit's; what its characters read as
  // (a span's stated text: neutral), where it stands, and whether it is a
  // space read from a gap between glyphs drawn one after the other.
  struct Unit {
    std::size_t begin;
    UnitReading reading;
    double start, end;
    bool gap;

    DrawnUnit Drawn() const { return {reading.character(), start, end}; }
  };

  // A unit of the current glyph.
  void AddUnit(const std::string& piece) { AddUnit(piece, {}, glyph_along_, glyph_end_, false); }
  // A space read from a gap from start to end.
  void AddGap(double start, double end) {
    UnitReading space;
    space.Add(' ');
    AddUnit(" ", space, start, end, true);
  }
  void AddUnit(const std::string& piece, const UnitReading& reading, double start, double end, bool gap) {
    units_.push_back({line_text_.size(), reading, start, end, gap});
    last_unit_end_ = end;
    line_text_ += piece;
  }

  // A line of right-to-left letters may be drawn in any order (a run
  // drawn leftwards, runs drawn in visual order with each drawn
  // leftwards): its spaces are where its glyphs stand apart, left to
  // right, each read before the later drawn of the two glyphs beside it,
  // and the gaps between glyphs drawn one after the other are none.
  void SpaceAsShown() {
    std::vector<Unit> units;
    std::vector<std::string> pieces;
    for (std::size_t i = 0; i < units_.size(); ++i) {
      if (units_[i].gap) continue;
      const std::size_t end = i + 1 < units_.size() ? units_[i + 1].begin : line_text_.size();
      units.push_back(units_[i]);
      pieces.push_back(line_text_.substr(units_[i].begin, end - units_[i].begin));
    }
    std::vector<DrawnUnit> drawn;
    for (const Unit& unit : units) drawn.push_back(unit.Drawn());
    std::vector<const ShownGap*> before(units.size(), nullptr);
    const std::vector<ShownGap> gaps = GapsOfShownLine(drawn.data(), drawn.size(), line_size_ / 5);
    for (const ShownGap& gap : gaps) before[std::max(gap.left, gap.right)] = &gap;
    units_.clear();
    line_text_.clear();
    for (std::size_t i = 0; i < units.size(); ++i) {
      if (const ShownGap* gap = before[i])
        AddGap(std::max(drawn[gap->left].start, drawn[gap->left].end),
               std::min(drawn[gap->right].start, drawn[gap->right].end));
      AddUnit(pieces[i], units[i].reading, units[i].start, units[i].end, false);
    }
  }

  // The last byte of the text so far, the line's included; 0 for none.
  char LastByte() const {
    if (!line_text_.empty()) return line_text_.back();
    return text.empty() ? 0 : text.back();
  }

  // The line read into text, in logical order (bidi_order.h). A space
  // stands in the gap it was read from.
  void FlushLine() {
    if (std::any_of(units_.begin(), units_.end(), [](const Unit& unit) { return unit.reading.rightToLeft(); }))
      SpaceAsShown();
    std::vector<DrawnUnit> drawn;
    drawn.reserve(units_.size());
    for (const Unit& unit : units_) drawn.push_back(unit.Drawn());
    const std::vector<std::size_t> order = LogicalOrderOfDrawnLine(drawn.data(), drawn.size());
    for (std::size_t i : order) {
      const std::size_t end = i + 1 < units_.size() ? units_[i + 1].begin : line_text_.size();
      text.append(line_text_, units_[i].begin, end - units_[i].begin);
    }
    if (order.empty()) text += line_text_;
    line_text_.clear();
    units_.clear();
  }

  std::vector<Span> spans_;
  std::string line_text_;
  std::vector<Unit> units_;
  // The current glyph's start and the end of its advance along the line,
  // whether its first character is still to come, and where the last
  // unit's advance ended.
  double glyph_along_ = 0;
  double glyph_end_ = 0;
  bool glyph_started_ = false;
  double last_unit_end_ = 0;
  Point direction_{1, 0};
  double size_ = 0;
  std::uint64_t string_start_ = 0;
  bool have_glyph_ = false;
  Point line_origin_;
  Point line_direction_{1, 0};
  double line_size_ = 0;
  Point last_end_;
  char pending_ = 0;
};

}  // namespace page_text_detail

void AppendUtf8(std::string& out, std::uint32_t c) {
  mvk::append_utf8(out, (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF ? 0xFFFD : c);
}

std::string ExtractPageText(document::DocumentCaches& caches, document::PageID page,
                            std::exception_ptr* first_failure) {
  render::InstallDocumentFonts();
  const store::Dictionary dictionary = document::GetPageDictionary(caches.store(), page);
  const std::shared_ptr<document::PageDisplayList> list =
      document::GetRepresentation(document::GetPageDisplayListCache(caches), dictionary);
  TextConsumerSetup setup(&caches);
  page_text_detail::PageTextCollector collector(setup, &list->content_record(), page);
  std::exception_ptr failure;
  try {
    EnumerateDisplayList(collector, *list);
    collector.PlayAnnotationAppearances(dictionary);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    // What played before the damage is the page's text all the same.
    failure = std::current_exception();
  }
  if (first_failure) *first_failure = collector.first_failure() ? collector.first_failure() : failure;
  collector.Finish();
  std::string text = std::move(collector.text);
  if (!text.empty() && text.back() != '\n') text += '\n';
  return text;
}

}  // namespace morvane::pdf::textextract
