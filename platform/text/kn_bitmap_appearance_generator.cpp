/*
 * Draws a text into an off-screen cairo surface with Pango and keeps the pixels as a separate RGB
 * plane and, on request, an alpha plane. The setters just store cleaned values, so they must be
 * called before generateBitmap, which reads them all. That method scales points to pixels, lays
 * the text out as comb cells, a single line or wrapped lines, and converts the premultiplied
 * surface into the planes. Once planes exist they are not replaced, while a call that failed
 * leaves them empty and may be repeated.
 */
#include "platform/text/kn_bitmap_appearance_generator.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "platform/text/font_names.h"
#include "platform/text/pango_text.h"

namespace folivo {

namespace {

// NaN needs its own test because clamp compares, every comparison with NaN is false, and NaN would
// come back unchanged. Infinities clamp to 0 or 1.
float unitInterval(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }

// Keeps NaN and infinite margins out of the box arithmetic. Negative margins pass through and
// widen the box.
float finiteOrZero(float v) { return std::isfinite(v) ? v : 0.0f; }

struct CairoSurfaceDeleter {
  void operator()(cairo_surface_t* s) const {
    platform::text::PangoCairo().cairo_surface_destroy(s);
  }
};
struct CairoDeleter {
  void operator()(cairo_t* c) const { platform::text::PangoCairo().cairo_destroy(c); }
};

// The first paragraph of a text: a single-line field shows no more.
std::string firstLine(const std::string& text) {
  // Cuts at whichever of the two characters comes first, so "a\r\nb" gives "a". A text that starts
  // with a line break gives an empty line.
  const std::size_t end = text.find_first_of("\r\n");
  return end == std::string::npos ? text : text.substr(0, end);
}

}  // namespace

KNBitmapAppearanceGenerator::KNBitmapAppearanceGenerator() = default;
KNBitmapAppearanceGenerator::~KNBitmapAppearanceGenerator() = default;

void KNBitmapAppearanceGenerator::setText(const std::string& text) {
  // The drawing code reads this converted text, not the caller's string.
  text_ = platform::text::pangoSafeText(text);
}

void KNBitmapAppearanceGenerator::setFont(const std::optional<std::string>& pdfFontName,
                                          float size) {
  // Returns before either field is written, so name and size change together or not at all. NaN is
  // caught by isfinite, since NaN <= 0 is false.
  if (!std::isfinite(size) || size <= 0) return;
  fontName_ = platform::text::platformFontName(pdfFontName);
  fontSize_ = size;
}

void KNBitmapAppearanceGenerator::setAlignment(std::int32_t alignment) {
  if (alignment >= 0 && alignment <= 2) alignment_ = alignment;
}

void KNBitmapAppearanceGenerator::setTextColor(float red, float green, float blue) {
  color_[0] = unitInterval(red);
  color_[1] = unitInterval(green);
  color_[2] = unitInterval(blue);
}

void KNBitmapAppearanceGenerator::setMargins(float left, float top, float right, float bottom) {
  left_ = finiteOrZero(left);
  top_ = finiteOrZero(top);
  right_ = finiteOrZero(right);
  bottom_ = finiteOrZero(bottom);
}

bool KNBitmapAppearanceGenerator::generateBitmap(std::uint64_t width, std::uint64_t height,
                                                 double dpi, bool transparent, bool singleLine) {
  // Protects pointers that getImageData and getAlphaData have handed out: a second rendering would
  // replace the buffers behind them.
  if (!rgb_.empty() || !alpha_.empty()) return false;
  // The limit is checked on the 64-bit values, before the casts to int below, so those cannot cut
  // a large number down to a valid-looking one.
  if (width == 0 || height == 0 || width > kMaximumSide || height > kMaximumSide) return false;
  if (!std::isfinite(dpi) || dpi <= 0) return false;
  // Without shaped text no appearance is drawn.
  const platform::text::PangoLibrary* loaded = platform::text::LoadPangoLibrary();
  if (!loaded) return false;
  const platform::text::PangoLibrary& pango = *loaded;
  const int w = static_cast<int>(width), h = static_cast<int>(height);
  std::unique_ptr<cairo_surface_t, CairoSurfaceDeleter> surface(
      pango.cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
  // cairo reports a failed creation through the status of the surface it returns, not through a
  // null pointer.
  if (pango.cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return false;
  std::unique_ptr<cairo_t, CairoDeleter> cr(pango.cairo_create(surface.get()));
  // Clearing leaves each pixel at alpha 0, so the alpha read back later is the coverage of the
  // text alone. The other branch paints opaque white.
  if (transparent) {
    pango.cairo_set_operator(cr.get(), CAIRO_OPERATOR_CLEAR);
  } else {
    pango.cairo_set_source_rgb(cr.get(), 1, 1, 1);
  }
  pango.cairo_paint(cr.get());
  // Needed after the clear: with that operator still set, drawing the text would erase pixels
  // instead of colouring them.
  pango.cairo_set_operator(cr.get(), CAIRO_OPERATOR_OVER);

  // Pixels per point, with 72 points to the inch. At 300 dpi it is about 4.17, so a 12 point font
  // becomes 50 pixels high.
  const double s = dpi / 72;
  const double left = left_ * s, top = top_ * s, right = right_ * s, bottom = bottom_ * s;
  const double freeWidth = w - (left + right), freeHeight = h - (top + bottom);
  // The cap keeps the size within int once it is counted in Pango units: 100000 * 1024 is
  // 102400000.
  const double pointSize = std::min<double>(fontSize_ * s, 1e5);

  platform::text::PangoPointer<PangoContext> context = platform::text::makePointContext();
  platform::text::PangoPointer<PangoLayout> layout = platform::text::makeLayout(context.get());
  const platform::text::FontDescription font =
      platform::text::describePlatformFont(fontName_, pointSize);
  pango.pango_layout_set_font_description(layout.get(), font.get());
  PangoFontMetrics* metrics = pango.pango_context_get_metrics(context.get(), font.get(),
                                                              pango.pango_language_get_default());
  // Pango gives the metrics in its own units, PANGO_SCALE to a pixel here. They must be read
  // before the unref below releases them.
  const double lineHeight = static_cast<double>(pango.pango_font_metrics_get_ascent(metrics) +
                                                pango.pango_font_metrics_get_descent(metrics)) /
                            PANGO_SCALE;
  pango.pango_font_metrics_unref(metrics);
  pango.cairo_set_source_rgb(cr.get(), color_[0], color_[1], color_[2]);
  // Converts pixels to Pango units. The lower bound keeps the width positive, because Pango takes
  // -1 as "no width"; the upper bound gives 1024000000, which still fits an int.
  const auto units = [](double v) { return static_cast<int>(std::clamp(v, 1.0, 1e6) * PANGO_SCALE); };

  // Margins that use up the whole bitmap leave nothing to draw in. The call still succeeds, with
  // the bare background as its result.
  if (freeWidth > 0 && freeHeight > 0) {
    pango.cairo_save(cr.get());
    pango.cairo_rectangle(cr.get(), left, top, freeWidth, freeHeight);
    pango.cairo_clip(cr.get());
    // A comb count takes precedence over singleLine, which is not looked at in this branch.
    if (combCount_ > 0) {
      const double cell = freeWidth / static_cast<double>(combCount_);
      const double y = top + (freeHeight - lineHeight) / 2;
      pango.pango_layout_set_width(layout.get(), units(cell));
      pango.pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
      pango.pango_layout_set_alignment(layout.get(), PANGO_ALIGN_CENTER);
      std::uint64_t k = 0;
      // Stops at the end of the text or at the last cell, whichever comes first: spare cells stay
      // empty and spare characters are not drawn.
      for (const char* p = text_.c_str(); *p && k < combCount_;
           p = platform::text::nextUtf8Character(p), ++k) {
        const char* next = platform::text::nextUtf8Character(p);
        pango.pango_layout_set_text(layout.get(), p, static_cast<int>(next - p));
        pango.cairo_move_to(cr.get(), left + cell * static_cast<double>(k), y);
        pango.pango_cairo_show_layout(cr.get(), layout.get());
      }
    } else if (singleLine) {
      const double boxHeight = freeHeight >= lineHeight ? lineHeight : freeHeight;
      const double boxWidth = freeWidth + pointSize;
      const std::string line = firstLine(text_);
      // Without a width the layout does not wrap, but Pango then has no box to align the line in
      // either, so x is worked out from the measured width.
      pango.pango_layout_set_width(layout.get(), -1);
      pango.pango_layout_set_text(layout.get(), line.data(), static_cast<int>(line.size()));
      PangoRectangle logical;
      // Asks for the logical rectangle, which follows the advance widths, and not for the ink,
      // which would shift the line with the shape of its outer letters.
      pango.pango_layout_get_extents(layout.get(), nullptr, &logical);
      const double lineWidth = static_cast<double>(logical.width) / PANGO_SCALE;
      const double x = alignment_ == 1   ? left + (boxWidth - lineWidth) / 2
                       : alignment_ == 2 ? left + boxWidth - lineWidth
                                         : left;
      // cairo intersects clips, so this one can only narrow the clip set above; cairo_restore
      // undoes both.
      pango.cairo_rectangle(cr.get(), left, top, boxWidth, boxHeight);
      pango.cairo_clip(cr.get());
      pango.cairo_move_to(cr.get(), x, top);
      pango.pango_cairo_show_layout(cr.get(), layout.get());
    } else {
      pango.pango_layout_set_width(layout.get(), units(freeWidth));
      // Breaks between words, and inside a word that is wider than the box. Lines that run past
      // the bottom are cut by the clip.
      pango.pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
      pango.pango_layout_set_alignment(layout.get(), alignment_ == 1   ? PANGO_ALIGN_CENTER
                                                     : alignment_ == 2 ? PANGO_ALIGN_RIGHT
                                                                       : PANGO_ALIGN_LEFT);
      pango.pango_layout_set_text(layout.get(), text_.data(), static_cast<int>(text_.size()));
      pango.cairo_move_to(cr.get(), left, top);
      pango.pango_cairo_show_layout(cr.get(), layout.get());
    }
    pango.cairo_restore(cr.get());
  }
  // cairo requires a flush before the pixel memory is read directly.
  pango.cairo_surface_flush(surface.get());

  // The planes are built in locals and moved into the members when complete, so running out of
  // memory leaves no half-filled plane behind.
  try {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * h * 3);
    std::vector<std::uint8_t> alpha(transparent ? static_cast<std::size_t>(w) * h : 0);
    const unsigned char* data = pango.cairo_image_surface_get_data(surface.get());
    const int stride = pango.cairo_image_surface_get_stride(surface.get());
    std::uint8_t* o = rgb.data();
    for (int y = 0; y < h; ++y) {
      // Rows lie stride bytes apart, which may be more than w * 4, so each row is addressed from
      // the start of the data.
      const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
      for (int x = 0; x < w; ++x) {
        const std::uint32_t p = row[x];
        const unsigned a = p >> 24;
        const unsigned c[3] = {(p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF};
        // Divides the coverage out again, rounding to nearest: v = 64 at a = 128 gives (16320 +
        // 64) / 128 = 128. Alpha 0 is kept from the division, and full alpha needs none, which
        // covers opaque bitmaps.
        for (const unsigned v : c) *o++ = static_cast<std::uint8_t>(a == 0 ? 0 : a == 255 ? v : std::min(255u, (v * 255 + a / 2) / a));
        if (transparent) alpha[static_cast<std::size_t>(y) * w + x] = static_cast<std::uint8_t>(a);
      }
    }
    rgb_ = std::move(rgb);
    alpha_ = std::move(alpha);
  } catch (const std::bad_alloc&) {
    rgb_.clear();
    alpha_.clear();
    return false;
  }
  return true;
}

}  // namespace folivo
