#include "platform/text/text_metrics.h"

#include <algorithm>
#include <cmath>

#include "platform/text/pango_text.h"

namespace platform::text {

TextExtent measureText(const std::string& platformFontName, float size, const std::string& text,
                       std::optional<double> wrapWidth) {
  if (!std::isfinite(size) || size <= 0) return {};
  // Without shaped text nothing is measured.
  const PangoLibrary* loaded = LoadPangoLibrary();
  if (!loaded) return {};
  const PangoLibrary& pango = *loaded;
  // Each thread measures with its own layout (Pango's font maps are per thread).
  thread_local PangoPointer<PangoContext> context;
  thread_local PangoPointer<PangoLayout> layout;
  if (!layout) {
    context = makePointContext();
    layout = makeLayout(context.get());
  }
  const FontDescription font = describePlatformFont(platformFontName, std::min(size, 1e5f));
  pango.pango_layout_set_font_description(layout.get(), font.get());
  const std::string safe = pangoSafeText(text);
  pango.pango_layout_set_text(layout.get(), safe.data(),
                              static_cast<int>(std::min<std::size_t>(safe.size(), 1 << 30)));
  if (wrapWidth && std::isfinite(*wrapWidth) && *wrapWidth > 0) {
    pango.pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
    pango.pango_layout_set_width(layout.get(),
                                 static_cast<int>(std::min(*wrapWidth, 1e6) * PANGO_SCALE));
  } else {
    pango.pango_layout_set_width(layout.get(), -1);
  }
  PangoRectangle logical;
  pango.pango_layout_get_extents(layout.get(), nullptr, &logical);
  return {static_cast<double>(logical.width) / PANGO_SCALE,
          static_cast<double>(logical.height) / PANGO_SCALE};
}

}  // namespace platform::text
