#include "platform/text/pango_text.h"

#include <map>
#include <mutex>
#include <string_view>

#include "platform/font_locator.h"
#include "platform/fontconfig_library.h"
#include "platform/text/font_names.h"
#include "platform/text/text_metrics.h"
#include "platform/utf8.h"

namespace platform::text {

namespace {

// The names the mapping falls back to, and the dingbats face, as the
// installed URW faces' PostScript names.
std::string_view substituteFace(std::string_view name) {
  static const std::map<std::string_view, std::string_view> faces{
      {"Helvetica", "NimbusSans-Regular"},
      {"Helvetica-Bold", "NimbusSans-Bold"},
      {"Helvetica-Oblique", "NimbusSans-Italic"},
      {"Helvetica-BoldOblique", "NimbusSans-BoldItalic"},
      {"TimesNewRomanPSMT", "NimbusRoman-Regular"},
      {"TimesNewRomanPS-BoldMT", "NimbusRoman-Bold"},
      {"TimesNewRomanPS-ItalicMT", "NimbusRoman-Italic"},
      {"TimesNewRomanPS-BoldItalicMT", "NimbusRoman-BoldItalic"},
      {"Courier", "NimbusMonoPS-Regular"},
      {"Courier-Bold", "NimbusMonoPS-Bold"},
      {"Courier-Oblique", "NimbusMonoPS-Italic"},
      {"Courier-BoldOblique", "NimbusMonoPS-BoldItalic"},
      {"ZapfDingbatsITC", "D050000L"},
  };
  const auto found = faces.find(name);
  return found == faces.end() ? name : found->second;
}

// The description (without size) of the face of a PostScript name, from
// the pattern fontconfig lists for it; empty when none is listed.
std::string descriptionOfPostScriptName(const std::string& name) {
  std::string text;
  // Pango's own fontconfig: loaded with it.
  const FontconfigLibrary* fc = FontconfigLibraryTable().get();
  if (!fc) return text;
  FcPattern* pattern = fc->FcPatternCreate();
  if (!pattern) return text;
  // The name is a pattern value, never pattern text to parse.
  fc->FcPatternAddString(pattern, FC_POSTSCRIPT_NAME,
                         reinterpret_cast<const FcChar8*>(name.c_str()));
  FcObjectSet* objects = fc->FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_WEIGHT, FC_SLANT, FC_WIDTH,
                                              FC_FONTFORMAT, nullptr);
  FcFontSet* set = objects ? fc->FcFontList(nullptr, pattern, objects) : nullptr;
  if (set) {
    // Prefer an sfnt face (the OpenType copy of a URW font over its Type 1 one).
    FcPattern* chosen = nullptr;
    for (int i = 0; i < set->nfont; ++i) {
      FcChar8* format = nullptr;
      if (!chosen) chosen = set->fonts[i];
      if (fc->FcPatternGetString(set->fonts[i], FC_FONTFORMAT, 0, &format) == FcResultMatch &&
          std::string_view(reinterpret_cast<const char*>(format)) != "Type 1") {
        chosen = set->fonts[i];
        break;
      }
    }
    if (chosen) {
      const PangoLibrary& pango = PangoCairo();
      PangoFontDescription* d = pango.pango_fc_font_description_from_pattern(chosen, FALSE);
      if (d) {
        char* s = pango.pango_font_description_to_string(d);
        text = s;
        pango.g_free(s);
        pango.pango_font_description_free(d);
      }
    }
    fc->FcFontSetDestroy(set);
  }
  if (objects) fc->FcObjectSetDestroy(objects);
  fc->FcPatternDestroy(pattern);
  return text;
}

}  // namespace

std::optional<std::string> resolvedFontName(const std::string& platformFontName) {
  if (isInstalledFontName(platformFontName)) return platformFontName;
  const std::string substitute(substituteFace(platformFontName));
  if (substitute != platformFontName && isInstalledFontName(substitute)) return substitute;
  return std::nullopt;
}

void PangoObjectDeleter::operator()(void* object) const {
  if (object) PangoCairo().g_object_unref(object);
}

FontDescription describePlatformFont(const std::string& platformName, double size) {
  const PangoLibrary* pango = LoadPangoLibrary();
  if (!pango) return FontDescription();
  static std::mutex mutex;
  static std::map<std::string, std::string, std::less<>> cache;
  std::string text;
  {
    const std::lock_guard<std::mutex> lock(mutex);
    // Pango holds fontconfig's state for the process from here on.
    static const bool kept = (platform::KeepFontconfigAtExit(), true);
    (void)kept;
    auto found = cache.find(platformName);
    if (found == cache.end()) {
      std::string description = descriptionOfPostScriptName(platformName);
      if (description.empty())
        description = descriptionOfPostScriptName(std::string(substituteFace(platformName)));
      if (description.empty()) description = "Sans";
      found = cache.emplace(platformName, std::move(description)).first;
    }
    text = found->second;
  }
  FontDescription d(pango->pango_font_description_from_string(text.c_str()));
  pango->pango_font_description_set_size(d.get(), static_cast<gint>(size * PANGO_SCALE + 0.5));
  return d;
}

PangoPointer<PangoContext> makePointContext(PangoFontMap* fontMap) {
  const PangoLibrary* pango = LoadPangoLibrary();
  if (!pango) return nullptr;
  PangoPointer<PangoContext> context(
      pango->pango_font_map_create_context(fontMap ? fontMap : pango->pango_cairo_font_map_get_default()));
  pango->pango_cairo_context_set_resolution(context.get(), 72);
  cairo_font_options_t* options = pango->cairo_font_options_create();
  pango->cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  pango->cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  pango->pango_cairo_context_set_font_options(context.get(), options);
  pango->cairo_font_options_destroy(options);
  pango->pango_context_set_round_glyph_positions(context.get(), FALSE);
  return context;
}

PangoPointer<PangoLayout> makeLayout(PangoContext* context) {
  if (!context) return nullptr;
  const PangoLibrary& pango = PangoCairo();
  PangoPointer<PangoLayout> layout(pango.pango_layout_new(context));
  pango.pango_layout_set_auto_dir(layout.get(), FALSE);
  PangoAttrList* attributes = pango.pango_attr_list_new();
  pango.pango_attr_list_insert(attributes, pango.pango_attr_insert_hyphens_new(FALSE));
  pango.pango_layout_set_attributes(layout.get(), attributes);
  pango.pango_attr_list_unref(attributes);
  return layout;
}

std::string pangoSafeText(const std::string& text) {
  // NUL ends a Pango string: it is replaced too.
  std::string out = MendedUtf8(text);
  for (std::size_t at = out.find('\0'); at != std::string::npos; at = out.find('\0', at + 3))
    out.replace(at, 1, "\xEF\xBF\xBD");
  return out;
}

const char* nextUtf8Character(const char* text) {
  const auto lead = static_cast<unsigned char>(*text);
  return text + (lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4);
}

}  // namespace platform::text

#if defined(__SANITIZE_ADDRESS__)
// Pango's font maps keep fontconfig's patterns for the life of the
// process, and fontconfig is then never finalised (see
// platform::KeepFontconfigAtExit): what they hold at exit is no leak. Weak:
// a program with suppressions of its own keeps those.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
extern "C" __attribute__((weak)) const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif
