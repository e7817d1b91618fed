/*
 * Lays a text out with Pango and reads its size, baseline and ink box back in points. The context
 * and layout are kept per thread and reused, so a call sets font, text, attributes and width anew
 * before it reads the extents. Without a usable size or a loaded Pango the result is all zeros.
 */
#include "platform/text/text_metrics.h"

#include <algorithm>
#include <cmath>

#include "platform/text/pango_text.h"

namespace platform::text {

TextExtent measureText(const std::string& platformFontName, float size, const std::string& text,
                       std::optional<double> wrapWidth, bool commonLigatures) {
  if (!std::isfinite(size) || size <= 0) return {};
  // Without shaped text nothing is measured.
  const PangoLibrary* loaded = LoadPangoLibrary();
  if (!loaded) return {};
  const PangoLibrary& pango = *loaded;
  // Each thread measures with its own layout (Pango's font maps are per thread).
  thread_local PangoPointer<PangoContext> context;
  thread_local PangoPointer<PangoLayout> layout;
  // The layout stands for both: context and layout are made together on a thread's first call.
  if (!layout) {
    context = makePointContext();
    layout = makeLayout(context.get());
  }
  const FontDescription font = describePlatformFont(platformFontName, std::min(size, 1e5f));
  pango.pango_layout_set_font_description(layout.get(), font.get());
  const std::string safe = pangoSafeText(text);
  // The length is passed as an int, so the bytes laid out stop at 1 << 30.
  pango.pango_layout_set_text(layout.get(), safe.data(),
                              static_cast<int>(std::min<std::size_t>(safe.size(), 1 << 30)));
  // The layout's own attributes (no hyphen drawn at a break), and the
  // features asked for; the layout keeps its own reference to the list.
  PangoAttrList* attributes = pango.pango_attr_list_new();
  // The list takes ownership of an inserted attribute, so just the list is released below.
  pango.pango_attr_list_insert(attributes, pango.pango_attr_insert_hyphens_new(FALSE));
  if (!commonLigatures)
    pango.pango_attr_list_insert(attributes,
                                 pango.pango_attr_font_features_new("liga 0, clig 0, dlig 0"));
  pango.pango_layout_set_attributes(layout.get(), attributes);
  pango.pango_attr_list_unref(attributes);
  if (wrapWidth && std::isfinite(*wrapWidth) && *wrapWidth > 0) {
    pango.pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
    // 100.5 points become 102912 Pango units; the cap of 1e6 points keeps the product inside an
    // int.
    pango.pango_layout_set_width(layout.get(),
                                 static_cast<int>(std::min(*wrapWidth, 1e6) * PANGO_SCALE));
  } else {
    // Turns wrapping off; otherwise the reused layout would keep the width of an earlier call.
    pango.pango_layout_set_width(layout.get(), -1);
  }
  PangoRectangle ink;
  PangoRectangle logical;
  pango.pango_layout_get_extents(layout.get(), &ink, &logical);
  const auto points = [](int units) { return static_cast<double>(units) / PANGO_SCALE; };
  TextExtent extent;
  extent.width = points(logical.width);
  extent.height = points(logical.height);
  // Baseline and ink are taken relative to the logical box's corner, which need not be at 0.
  extent.baseline = points(pango.pango_layout_get_baseline(layout.get()) - logical.y);
  if (ink.width > 0 && ink.height > 0) {
    extent.inkX = points(ink.x - logical.x);
    extent.inkY = points(ink.y - logical.y);
    extent.inkWidth = points(ink.width);
    extent.inkHeight = points(ink.height);
  }
  return extent;
}

}  // namespace platform::text
