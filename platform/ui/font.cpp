#include "platform/ui/font.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <unordered_map>
#include <utility>

#include "engine/fonts/standard_fonts.h"
#include "platform/text/pango_text.h"
#include "platform/utf8.h"

namespace platform::ui {
namespace {

namespace pt = platform::text;

// The character drawn for one that differs from it only in width or in a
// line-breaking rule: the spaces of typesetting and the no-break spaces
// (lines are broken on the text itself, so these keep their rule) and the
// hyphens, which the Latin faces lack and would otherwise take from a
// fallback face of other measures.
std::string_view StandIn(std::uint32_t c) {
  if (c == '\t' || c == '\n' || c == '\r' || c == 0x00A0 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
      c == 0x205F || c == 0x3000)
    return " ";
  if (c == 0x2010 || c == 0x2011 || c == 0x2212) return "-";
  if (c == 0x2012) return "\xE2\x80\x93";  // the figure dash, as wide as an en dash
  return {};
}

std::uint32_t DecodeAt(std::string_view text, std::size_t at, std::size_t length) {
  const auto b = static_cast<unsigned char>(text[at]);
  std::uint32_t c = length == 1 ? b : length == 2 ? b & 0x1F : length == 3 ? b & 0x0F : b & 0x07;
  for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(text[at + k]) & 0x3F);
  return c;
}

// Valid UTF-8 (NUL and malformed bytes as U+FFFD), its stand-ins put in
// when one_line.
std::string ShapingText(std::string_view utf8, bool one_line) {
  std::string text = pt::pangoSafeText(std::string(utf8));
  if (!one_line) return text;
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = std::max<std::size_t>(1, Utf8CharacterLength(std::string_view(text).substr(i)));
    const std::string_view stand_in = StandIn(DecodeAt(text, i, length));
    out += stand_in.empty() ? std::string_view(text).substr(i, length) : stand_in;
    i += length;
  }
  return out;
}

// Whether a character is shaped in any text as it is alone: the Latin,
// Greek, Cyrillic, CJK and Hangul letters and the punctuation, symbols and
// forms of those blocks; not the combining marks, the joining, reordering
// and right-to-left scripts, the format controls (joiners, direction
// marks) or the variation selectors.
bool ShapesAlone(std::uint32_t c) {
  if (c < 0x20) return false;
  if (c < 0x0300) return c < 0x7F || c >= 0xA0;
  if (c < 0x0370) return false;  // combining diacritics
  if (c < 0x0483) return true;   // Greek, Cyrillic letters
  if (c < 0x048A) return false;  // Cyrillic combining marks
  if (c < 0x0530) return true;
  if (c >= 0x1E00 && c < 0x2000) return true;  // Latin and Greek extended
  if (c >= 0x2000 && c < 0x2070)
    return !(c >= 0x200B && c <= 0x200F) && !(c >= 0x2028 && c <= 0x202E) && !(c >= 0x2060 && c <= 0x206F);
  if (c >= 0x2070 && c < 0x20D0) return true;  // super- and subscripts, currency
  if (c >= 0x2100 && c < 0x2C00) return true;  // letterlike, arrows, maths, shapes, dingbats
  if (c >= 0x3000 && c < 0x302A) return true;  // CJK punctuation
  if (c >= 0x3041 && c < 0x3099) return true;  // hiragana
  if (c >= 0x30A0 && c < 0x3100) return true;  // katakana
  if (c >= 0x3400 && c < 0xA000) return true;  // CJK ideographs
  if (c >= 0xAC00 && c < 0xD7A4) return true;  // Hangul syllables
  if (c >= 0xFF01 && c < 0xFFEF) return true;  // full- and half-width forms
  return false;
}

bool IsTrailingSpace(std::string_view line) {
  if (line.empty()) return false;
  if (line.back() == ' ' || line.back() == '\t' || line.back() == '\n' || line.back() == '\r') return true;
  // The ideographic space, the only wide one that ends lines of CJK text.
  return line.size() >= 3 && line.substr(line.size() - 3) == "\xE3\x80\x80";
}

void TrimTrailingSpaces(std::string& line) {
  while (IsTrailingSpace(line)) line.resize(line.back() & 0x80 ? line.size() - 3 : line.size() - 1);
}

void AppendNumber(std::string& out, double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", std::isfinite(value) ? value : 0.0);
  std::string_view s(text);
  while (s.back() == '0') s.remove_suffix(1);
  if (s.back() == '.') s.remove_suffix(1);
  if (s == "-0") s = "0";
  out += s;
  out += ' ';
}

// The process's shaper: a cairo font map of its own (the toolkit's and the
// back end's font maps are each their thread's), one context and layout,
// the faces' descriptions, and what it shaped. Every use holds the lock,
// so text may be measured from any thread. Never destroyed: Pango keeps
// fontconfig's state to the end of the process anyway.
class Shaper {
 public:
  static Shaper* Get() {
    static Shaper* const shaper = [] { return pt::LoadPangoLibrary() ? new Shaper() : nullptr; }();
    return shaper;
  }

  std::shared_ptr<const ShapedLine> Shape(const Font& font, std::string_view utf8) {
    const std::string text = ShapingText(utf8, true);
    std::string key = Key(font);
    const std::lock_guard<std::mutex> lock(mutex_);
    if (auto line = ShapeByCharacter(key, font, text)) return line;
    key += text;
    auto found = lines_.find(key);
    if (found != lines_.end()) return found->second;
    auto line = LayOut(font, text);
    // Bounded: a list of many rows measures each once while it is shown.
    if (lines_.size() >= 8192) lines_.clear();
    return lines_.emplace(std::move(key), std::move(line)).first->second;
  }

  ShapedLine ShapeWhole(const Font& font, std::string_view utf8) {
    const std::lock_guard<std::mutex> lock(mutex_);
    return *LayOut(font, ShapingText(utf8, true));
  }

  std::vector<std::string> BreakLines(const Font& font, std::string_view utf8, double width) {
    const std::string text = ShapingText(utf8, false);
    const std::lock_guard<std::mutex> lock(mutex_);
    const double units = std::isfinite(width) ? std::max(0.0, width) * PANGO_SCALE : -1;
    Prepare(font, text, units > 1e9 ? -1 : static_cast<int>(units));
    std::vector<std::string> lines;
    for (GSList* l = pango_.pango_layout_get_lines_readonly(layout_.get()); l; l = l->next) {
      const auto* line = static_cast<const PangoLayoutLine*>(l->data);
      std::string piece = text.substr(std::min<std::size_t>(line->start_index, text.size()),
                                      static_cast<std::size_t>(std::max(0, line->length)));
      TrimTrailingSpaces(piece);
      lines.push_back(std::move(piece));
    }
    if (lines.empty()) lines.emplace_back();
    return lines;
  }

 private:
  Shaper()
      : pango_(pt::PangoCairo()),
        font_map_(pango_.pango_cairo_font_map_new()),
        context_(pt::makePointContext(font_map_.get())),
        layout_(pango_.pango_layout_new(context_.get())) {
    // Lines take their direction from their first strong character; the
    // faces' own advances, without kerning or optional ligatures; no
    // hyphen drawn where a word is cut.
    pango_.pango_layout_set_auto_dir(layout_.get(), TRUE);
    PangoAttrList* attributes = pango_.pango_attr_list_new();
    pango_.pango_attr_list_insert(attributes, pango_.pango_attr_insert_hyphens_new(FALSE));
    pango_.pango_attr_list_insert(attributes, pango_.pango_attr_font_features_new("kern 0, liga 0, clig 0"));
    pango_.pango_layout_set_attributes(layout_.get(), attributes);
    pango_.pango_attr_list_unref(attributes);
    pango_.pango_layout_set_wrap(layout_.get(), PANGO_WRAP_WORD_CHAR);
    surface_ = pango_.cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_ = pango_.cairo_create(surface_);
  }

  // The text shaped by Pango on one line.
  std::shared_ptr<ShapedLine> LayOut(const Font& font, const std::string& text, int* glyph_count = nullptr,
                                     PangoFont** first_face = nullptr) {
    Prepare(font, text, -1);
    auto line = std::make_shared<ShapedLine>();
    PangoRectangle logical{};
    pango_.pango_layout_get_extents(layout_.get(), nullptr, &logical);
    line->width = static_cast<double>(logical.width) / PANGO_SCALE;
    line->height = static_cast<double>(logical.height) / PANGO_SCALE;
    int count = 0;
    if (PangoLayoutLine* first = pango_.pango_layout_get_line_readonly(layout_.get(), 0)) {
      int x = 0;
      for (GSList* r = first->runs; r; r = r->next) {
        const auto* run = static_cast<const PangoGlyphItem*>(r->data);
        PangoFont* face = run->item->analysis.font;
        if (first_face && r == first->runs) *first_face = face;
        count += run->glyphs->num_glyphs;
        for (int i = 0; i < run->glyphs->num_glyphs; ++i) {
          const PangoGlyphInfo& info = run->glyphs->glyphs[i];
          if (auto outline = Outline(face, info.glyph))
            line->glyphs.push_back({std::move(outline),
                                    {static_cast<double>(x + info.geometry.x_offset) / PANGO_SCALE,
                                     static_cast<double>(info.geometry.y_offset) / PANGO_SCALE}});
          x += info.geometry.width;
        }
      }
    }
    if (glyph_count) *glyph_count = count;
    return line;
  }

  // Text of characters that shape on their own (no joining, marks,
  // reordering or contextual forms, with kerning and optional ligatures
  // off) in the font's own face is the run of each character's own shape:
  // Pango shapes each character once and the text is put together from
  // those. Null for text with any other character, or one the face lacks
  // (Pango gives the spaces and punctuation beside a face fallen back to
  // that face too).
  std::shared_ptr<const ShapedLine> ShapeByCharacter(const std::string& key, const Font& font, const std::string& text) {
    std::unordered_map<std::uint32_t, Shaped>& shapes = characters_[key];
    auto line = std::make_shared<ShapedLine>();
    for (std::size_t i = 0; i < text.size();) {
      const std::size_t length = std::max<std::size_t>(1, Utf8CharacterLength(std::string_view(text).substr(i)));
      const std::uint32_t c = DecodeAt(text, i, length);
      if (!ShapesAlone(c)) return nullptr;
      auto found = shapes.find(c);
      if (found == shapes.end()) {
        Shaped shaped;
        int count = 0;
        PangoFont* face = nullptr;
        const auto one = LayOut(font, text.substr(i, length), &count, &face);
        shaped.advance = one->width;
        shaped.alone = count <= 1 && one->glyphs.size() <= 1 && face == OwnFace(key, font);
        if (!one->glyphs.empty()) shaped.glyph = one->glyphs[0];
        found = shapes.emplace(c, std::move(shaped)).first;
      }
      const Shaped& shaped = found->second;
      if (!shaped.alone) return nullptr;
      if (shaped.glyph.outline)
        line->glyphs.push_back({shaped.glyph.outline, {line->width + shaped.glyph.origin.x, shaped.glyph.origin.y}});
      line->width += shaped.advance;
      i += length;
    }
    return line;
  }

  // The face Pango takes for the font's Latin letters: the font's own.
  PangoFont* OwnFace(const std::string& key, const Font& font) {
    auto found = own_faces_.find(key);
    if (found == own_faces_.end()) {
      PangoFont* face = nullptr;
      LayOut(font, "x", nullptr, &face);
      found = own_faces_.emplace(key, face).first;
    }
    return found->second;
  }

  static std::string Key(const Font& font) {
    std::string key(1 + sizeof(double), '\0');
    key[0] = static_cast<char>(font.StandardIndex());
    const double size = font.size();
    std::memcpy(key.data() + 1, &size, sizeof size);
    return key;
  }

  void Prepare(const Font& font, const std::string& text, int width) {
    const std::string key = Key(font);
    auto found = descriptions_.find(key);
    if (found == descriptions_.end())
      found = descriptions_.emplace(key, pt::describePlatformFont(font.FaceName(), font.size())).first;
    pango_.pango_layout_set_font_description(layout_.get(), found->second.get());
    pango_.pango_layout_set_width(layout_.get(), width);
    pango_.pango_layout_set_text(layout_.get(), text.c_str(), static_cast<int>(text.size()));
  }

  // The glyph's outline; null for one that inks nothing (a space, or a
  // character no installed face has).
  std::shared_ptr<const GlyphOutline> Outline(PangoFont* face, PangoGlyph glyph) {
    if (!face || (glyph & PANGO_GLYPH_UNKNOWN_FLAG) || glyph == PANGO_GLYPH_EMPTY) return nullptr;
    const auto key = std::make_pair(face, glyph);
    auto found = outlines_.find(key);
    if (found != outlines_.end()) return found->second;
    // The key's face stays alive as long as its outlines are kept.
    if (kept_faces_.insert(face).second) (pango_.g_object_ref)(face);
    std::shared_ptr<GlyphOutline> outline;
    cairo_scaled_font_t* scaled = pango_.pango_cairo_font_get_scaled_font(reinterpret_cast<PangoCairoFont*>(face));
    if (scaled) {
      pango_.cairo_set_scaled_font(cairo_, scaled);
      pango_.cairo_new_path(cairo_);
      const cairo_glyph_t one{glyph, 0, 0};
      pango_.cairo_glyph_path(cairo_, &one, 1);
      cairo_path_t* path = pango_.cairo_copy_path(cairo_);
      if (path && path->status == CAIRO_STATUS_SUCCESS && path->num_data > 0) {
        outline = std::make_shared<GlyphOutline>();
        double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
        for (int i = 0; i < path->num_data; i += std::max(1, path->data[i].header.length)) {
          const cairo_path_data_t* d = &path->data[i];
          const int points = d->header.type == CAIRO_PATH_CURVE_TO ? 3 : d->header.type == CAIRO_PATH_CLOSE_PATH ? 0 : 1;
          if (i + points >= path->num_data) break;
          for (int p = 1; p <= points; ++p) {
            AppendNumber(outline->content, d[p].point.x);
            AppendNumber(outline->content, d[p].point.y);
            x0 = std::min(x0, d[p].point.x), y0 = std::min(y0, d[p].point.y);
            x1 = std::max(x1, d[p].point.x), y1 = std::max(y1, d[p].point.y);
          }
          outline->content += d->header.type == CAIRO_PATH_MOVE_TO   ? "m\n"
                              : d->header.type == CAIRO_PATH_LINE_TO ? "l\n"
                              : d->header.type == CAIRO_PATH_CURVE_TO ? "c\n"
                                                                      : "h\n";
        }
        outline->content += "f\n";
        if (x1 >= x0 && y1 >= y0) outline->box = Rect(x0, y0, x1 - x0, y1 - y0);
        else outline.reset();
      }
      if (path) pango_.cairo_path_destroy(path);
    }
    if (outlines_.size() >= 65536) outlines_.clear();
    outlines_.emplace(key, outline);
    return outline;
  }

  struct Shaped {
    double advance = 0;
    ShapedLine::Glyph glyph;
    bool alone = false;  // one glyph (or none): shaped as in any text
  };

  const pt::PangoLibrary& pango_;
  std::mutex mutex_;
  pt::PangoPointer<PangoFontMap> font_map_;
  pt::PangoPointer<PangoContext> context_;
  pt::PangoPointer<PangoLayout> layout_;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cairo_ = nullptr;
  std::map<std::string, pt::FontDescription> descriptions_;
  std::unordered_map<std::string, std::shared_ptr<const ShapedLine>> lines_;
  // By font: each character's shape alone.
  std::map<std::string, std::unordered_map<std::uint32_t, Shaped>> characters_;
  std::map<std::string, PangoFont*> own_faces_;
  std::map<std::pair<PangoFont*, PangoGlyph>, std::shared_ptr<const GlyphOutline>> outlines_;
  std::set<PangoFont*> kept_faces_;
};

}  // namespace

int Font::StandardIndex() const {
  const int base = family_ == Family::kMono ? 0 : family_ == Family::kSans ? 4 : 8;
  return base + (weight_ == Weight::kBold ? 1 : 0) + (italic_ ? 2 : 0);
}

std::string Font::FaceName() const {
  static constexpr const char* kFamilies[] = {"NimbusMonoPS", "NimbusSans", "NimbusRoman"};
  static constexpr const char* kStyles[] = {"Regular", "Bold", "Italic", "BoldItalic"};
  const int index = StandardIndex();
  return std::string(kFamilies[index / 4]) + "-" + kStyles[index % 4];
}

double Font::ascender() const {
  return morvane::pdf::text::GetStandardFontMetrics(StandardIndex()).ascent * size_ / 1000;
}

double Font::descender() const {
  return morvane::pdf::text::GetStandardFontMetrics(StandardIndex()).descent * size_ / 1000;
}

std::shared_ptr<const ShapedLine> Font::Shape(std::string_view utf8) const {
  static const auto empty = std::make_shared<const ShapedLine>();
  Shaper* shaper = Shaper::Get();
  if (!shaper || utf8.empty() || !(size_ > 0) || !std::isfinite(size_)) return empty;
  return shaper->Shape(*this, utf8);
}

ShapedLine Font::ShapeWhole(std::string_view utf8) const {
  Shaper* shaper = Shaper::Get();
  if (!shaper || utf8.empty() || !(size_ > 0) || !std::isfinite(size_)) return {};
  return shaper->ShapeWhole(*this, utf8);
}

double Font::LineHeightOf(std::string_view utf8) const {
  return std::max(line_height(), ShapeWhole(utf8.empty() ? std::string_view("M") : utf8).height);
}

double Font::Width(std::string_view utf8) const { return Shape(utf8)->width; }

std::string Font::Truncated(std::string_view utf8, double width) const {
  if (Width(utf8) <= width) return std::string(utf8);
  static constexpr std::string_view kEllipsis = "\xE2\x80\xA6";
  const std::string text = pt::pangoSafeText(std::string(utf8));
  // The character boundaries, then the longest start that fits with the
  // ellipsis after it (a start is narrower than a longer one).
  std::vector<std::size_t> ends{0};
  for (std::size_t i = 0; i < text.size();) {
    i += std::max<std::size_t>(1, Utf8CharacterLength(std::string_view(text).substr(i)));
    ends.push_back(i);
  }
  const auto cut = [&](std::size_t count) {
    std::string start = text.substr(0, ends[count]);
    TrimTrailingSpaces(start);
    return start + std::string(kEllipsis);
  };
  std::size_t low = 0, high = ends.size() - 1;
  while (low < high) {
    const std::size_t middle = (low + high + 1) / 2;
    if (Width(cut(middle)) <= width) low = middle;
    else high = middle - 1;
  }
  return low == 0 && Width(kEllipsis) > width ? std::string() : cut(low);
}

std::vector<std::string> Font::BreakLines(std::string_view utf8, double width) const {
  Shaper* shaper = Shaper::Get();
  if (!shaper || !(size_ > 0)) {
    // Without shaping, lines break only at line feeds.
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = utf8.find('\n', start)) != std::string_view::npos; start = end + 1)
      lines.emplace_back(utf8.substr(start, end - start));
    lines.emplace_back(utf8.substr(start));
    return lines;
  }
  return shaper->BreakLines(*this, utf8, width);
}

}  // namespace platform::ui
