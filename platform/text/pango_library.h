// Pango and cairo, loaded at the first text a process shapes (see
// platform/shared_library.h): the functions the text system calls, cairo's
// and GLib's among them (taken from Pango's own dependencies). Without the
// library, shaped text is not available: text measures empty, no bitmap
// is drawn, lines break only at line ends, and printing text fails with
// the reason.
#pragma once

#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <string>

#include "platform/shared_library.h"

namespace platform::text {

// Every function of the table, by its name in the library.
// clang-format off
#define FOLIVO_PANGO_FUNCTIONS(F)                                                                  \
  F(cairo_clip) F(cairo_copy_path) F(cairo_create) F(cairo_destroy) F(cairo_font_options_create)                      \
  F(cairo_font_options_destroy) F(cairo_font_options_set_hint_metrics) F(cairo_glyph_path)                             \
  F(cairo_font_options_set_hint_style) F(cairo_image_surface_create) F(cairo_image_surface_get_data)\
  F(cairo_image_surface_get_stride) F(cairo_move_to) F(cairo_new_path) F(cairo_paint)         \
  F(cairo_path_destroy)                                \
  F(cairo_pdf_surface_create_for_stream) F(cairo_rectangle) F(cairo_restore) F(cairo_save)         \
  F(cairo_set_operator) F(cairo_set_scaled_font) F(cairo_set_source_rgb) F(cairo_show_page) F(cairo_status_to_string)       \
  F(cairo_surface_destroy) F(cairo_surface_finish) F(cairo_surface_flush) F(cairo_surface_status)  \
  F(g_free) F(g_object_ref) F(g_object_unref) F(g_unichar_isspace) F(g_utf8_get_char) F(g_utf8_make_valid)         \
  F(pango_attr_font_features_new) F(pango_attr_insert_hyphens_new) F(pango_attr_list_insert)     \
  F(pango_attr_list_new)                                                                           \
  F(pango_attr_list_unref) F(pango_cairo_context_set_font_options)                                 \
  F(pango_cairo_context_set_resolution) F(pango_cairo_create_layout)                               \
  F(pango_cairo_font_get_scaled_font) F(pango_cairo_font_map_get_default)                        \
  F(pango_cairo_font_map_new) F(pango_cairo_show_layout) F(pango_context_get_metrics)      \
  F(pango_context_set_round_glyph_positions) F(pango_fc_font_description_from_pattern)             \
  F(pango_font_description_free) F(pango_font_description_from_string)                             \
  F(pango_font_description_new) F(pango_font_description_set_absolute_size)                        \
  F(pango_font_description_set_family) F(pango_font_description_set_size)                          \
  F(pango_font_description_to_string) F(pango_font_map_create_context)                             \
  F(pango_font_metrics_get_ascent) F(pango_font_metrics_get_descent) F(pango_font_metrics_unref)   \
  F(pango_language_get_default) F(pango_layout_get_baseline) F(pango_layout_get_extents)          \
  F(pango_layout_get_line_readonly) F(pango_layout_get_lines_readonly)                                                               \
  F(pango_layout_new) F(pango_layout_set_alignment) F(pango_layout_set_attributes)                 \
  F(pango_layout_set_auto_dir) F(pango_layout_set_font_description) F(pango_layout_set_text)       \
  F(pango_layout_set_width) F(pango_layout_set_wrap)
// clang-format on

struct PangoLibrary {
#define FOLIVO_PANGO_MEMBER(name) decltype(&::name) name = nullptr;
  FOLIVO_PANGO_FUNCTIONS(FOLIVO_PANGO_MEMBER)
#undef FOLIVO_PANGO_MEMBER
};

// The library's SONAME.
inline constexpr const char* kPangoSoname = "libpangocairo-1.0.so.0";

// Points every function of the table at the library's.
bool BindPangoLibrary(const SharedLibrary& library, PangoLibrary& table, std::string& error);

// The process's table, loaded at the first call: null when the library or
// one of its functions is missing (error() says which).
LibraryTable<PangoLibrary>& PangoLibraryTable();
inline const PangoLibrary* LoadPangoLibrary() { return PangoLibraryTable().get(); }
// The table, where a Pango object exists (so the table was loaded).
const PangoLibrary& PangoCairo();

}  // namespace platform::text
