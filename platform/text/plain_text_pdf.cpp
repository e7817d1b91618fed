/*
 * Prints one box of plain text on a one-page PDF held in memory, and measures how high such text
 * will be at a given width. Both functions check their numbers, get the library, create a cairo
 * PDF surface that writes into a string, and lay out the text through the same helper, so the
 * measured height matches what is printed. Bad numbers throw invalid_argument; a missing library
 * or a failed surface throws runtime_error.
 */
#include "platform/text/plain_text_pdf.h"

#include <cmath>
#include <memory>
#include <stdexcept>

#include "platform/font_locator.h"
#include "platform/text/pango_library.h"

namespace platform::text {

namespace {

// cairo may call this many times for one document, so the bytes are appended. The closure is the
// output string, which must outlive the surface.
cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// NaN and infinities fail too. Below 1e6, a length times PANGO_SCALE stays under 1.024e9 and fits
// an int. Zero passes, so a caller that needs a positive length checks that itself.
bool Usable(double value) { return std::isfinite(value) && value >= 0 && value < 1e6; }

using Layout = std::unique_ptr<PangoLayout, void (*)(gpointer)>;

// The text laid out in the style, wrapped to the width, for the context.
Layout MakeLayout(const PangoLibrary& pango, cairo_t* cr, std::string_view text, const PlainTextStyle& style,
                  double width) {
  Layout layout(pango.pango_cairo_create_layout(cr), pango.g_object_unref);
  const std::unique_ptr<PangoFontDescription, decltype(pango.pango_font_description_free)> font(
      pango.pango_font_description_new(), pango.pango_font_description_free);
  pango.pango_font_description_set_family(font.get(), style.family.empty() ? "Helvetica" : style.family.c_str());
  // An absolute size is in the surface's units, which are points for a PDF: 12 becomes 12,288
  // Pango units. An ordinary size would be scaled by the font map's resolution as well.
  pango.pango_font_description_set_absolute_size(font.get(), style.size * PANGO_SCALE);
  pango.pango_layout_set_font_description(layout.get(), font.get());
  pango.pango_layout_set_width(layout.get(), static_cast<int>(width * PANGO_SCALE));
  pango.pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
  // 1 stands for right and 2 for centre; every other value falls to left.
  pango.pango_layout_set_alignment(layout.get(), style.alignment == 1   ? PANGO_ALIGN_RIGHT
                                                 : style.alignment == 2 ? PANGO_ALIGN_CENTER
                                                                        : PANGO_ALIGN_LEFT);
  pango.pango_layout_set_text(layout.get(), text.data(), static_cast<int>(text.size()));
  return layout;
}

bool UsableStyle(const PlainTextStyle& style) {
  return std::isfinite(style.size) && style.size > 0 && style.size <= 10000;
}

// Gives the table or throws with the loader's reason, so the code after it needs no null checks.
const PangoLibrary& Pango() {
  // Pango holds fontconfig's fonts until the process ends.
  platform::KeepFontconfigAtExit();
  const PangoLibrary* pango = LoadPangoLibrary();
  if (!pango) throw std::runtime_error("shaped text not available: " + PangoLibraryTable().error());
  return *pango;
}

}  // namespace

// The height and y serve to place the top edge, while the text wraps to the width alone. On a page
// 200 high, a box at y 10 with height 20 starts 200 - (10 + 20) = 170 below the top.
std::string PrintPlainTextPdf(std::string_view text, const PlainTextStyle& style, double x,
                              double y, double width, double height, double pageWidth,
                              double pageHeight) {
  // The box must lie wholly within the page; touching its edge is allowed.
  if (!Usable(x) || !Usable(y) || !Usable(width) || !Usable(height) || !Usable(pageWidth) ||
      !Usable(pageHeight) || width <= 0 || height <= 0 || pageWidth < x + width ||
      pageHeight < y + height || !UsableStyle(style))
    throw std::invalid_argument("plain text box");
  const PangoLibrary* pango = &Pango();
  // Declared before the surface, so it is destroyed after it and the write callback never meets a
  // dead string.
  std::string pdf;
  const std::unique_ptr<cairo_surface_t, decltype(pango->cairo_surface_destroy)> surface(
      pango->cairo_pdf_surface_create_for_stream(&AppendBytes, &pdf, pageWidth, pageHeight),
      pango->cairo_surface_destroy);
  const std::unique_ptr<cairo_t, decltype(pango->cairo_destroy)> cr(
      pango->cairo_create(surface.get()), pango->cairo_destroy);
  const Layout layout = MakeLayout(*pango, cr.get(), text, style, width);
  pango->cairo_set_source_rgb(cr.get(), style.red / 255.0, style.green / 255.0, style.blue / 255.0);
  // cairo's y runs down from the top of the page: the box's top edge.
  pango->cairo_move_to(cr.get(), x, pageHeight - (y + height));
  pango->pango_cairo_show_layout(cr.get(), layout.get());
  pango->cairo_show_page(cr.get());
  // Writes out the rest of the document. Until this returns pdf is incomplete, and afterwards
  // destroying the surface adds nothing to it.
  pango->cairo_surface_finish(surface.get());
  // Read after finishing, so that errors from the final writes are seen as well.
  if (pango->cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS || pdf.empty())
    throw std::runtime_error(
        pango->cairo_status_to_string(pango->cairo_surface_status(surface.get())));
  return pdf;
}

double PlainTextHeight(std::string_view text, const PlainTextStyle& style, double width) {
  if (!Usable(width) || width <= 0 || !UsableStyle(style)) throw std::invalid_argument("plain text width");
  const PangoLibrary& pango = Pango();
  // Laid out for a PDF surface, as printed (its metrics, not a screen's).
  std::string discarded;
  // The page height of 1 does not limit the result, since nothing is drawn and only the layout is
  // measured. The string is still needed, because destroying the surface finishes the document and
  // writes to it.
  const std::unique_ptr<cairo_surface_t, decltype(pango.cairo_surface_destroy)> surface(
      pango.cairo_pdf_surface_create_for_stream(&AppendBytes, &discarded, width, 1), pango.cairo_surface_destroy);
  const std::unique_ptr<cairo_t, decltype(pango.cairo_destroy)> cr(pango.cairo_create(surface.get()),
                                                                    pango.cairo_destroy);
  const Layout layout = MakeLayout(pango, cr.get(), text, style, width);
  PangoRectangle logical{};
  // The logical rectangle counts full line heights, blank lines included, where the ink rectangle
  // would cover only the drawn marks.
  pango.pango_layout_get_extents(layout.get(), nullptr, &logical);
  return static_cast<double>(logical.height) / PANGO_SCALE;
}

}  // namespace platform::text
