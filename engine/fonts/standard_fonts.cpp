#include "engine/fonts/standard_fonts.h"

#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/standard_font_widths.h"
#include "engine/store/dictionary.h"

namespace morvane::pdf::text {
namespace {

struct StandardNameRow {
  int index;
  const char* names[4];  // unused slots null
};

constexpr StandardNameRow kStandardNameRows[] = {
    {8, {"Times-Roman", "TimesNewRoman", "TimesNewRomanPSMT", "Times New Roman"}},
    {9, {"Times-Bold", "TimesNewRoman,Bold", "TimesNewRomanPS-BoldMT", "Times New Roman,Bold"}},
    {10,
     {"Times-Italic", "TimesNewRoman,Italic", "TimesNewRomanPS-ItalicMT",
      "Times New Roman,Italic"}},
    {11,
     {"Times-BoldItalic", "TimesNewRoman,BoldItalic", "TimesNewRomanPS-BoldItalicMT",
      "Times New Roman,BoldItalic"}},
    {12, {"Symbol"}},
    {4, {"Helvetica", "Arial", "ArialMT"}},
    {5, {"Helvetica-Bold", "Arial,Bold", "Arial-BoldMT"}},
    {6, {"Helvetica-Oblique", "Arial,Italic", "Arial-ItalicMT"}},
    {7, {"Helvetica-BoldOblique", "Arial,BoldItalic", "Arial-BoldItalicMT"}},
    {0, {"Courier", "CourierNew", "CourierNewPSMT", "Courier New"}},
    {1, {"Courier-Bold", "CourierNew,Bold", "CourierNewPS-BoldMT", "Courier New,Bold"}},
    {2, {"Courier-Oblique", "CourierNew,Italic", "CourierNewPS-ItalicMT", "Courier New,Italic"}},
    {3,
     {"Courier-BoldOblique", "CourierNew,BoldItalic", "CourierNewPS-BoldItalicMT",
      "Courier New,BoldItalic"}},
    {13, {"ZapfDingbats"}},
};

constexpr StandardFontMetrics kStandardMetrics[kStandardFontCount] = {
    {-23, -250, 715, 805, 629, -157},   {-113, -250, 749, 801, 629, -157},
    {-27, -250, 849, 805, 629, -157},   {-57, -250, 869, 801, 629, -157},
    {-166, -225, 1000, 931, 718, -207}, {-170, -228, 1003, 962, 718, -207},
    {-170, -225, 1116, 931, 718, -207}, {-174, -228, 1114, 962, 718, -207},
    {-168, -218, 1000, 898, 683, -217}, {-168, -218, 1000, 935, 683, -217},
    {-169, -217, 1010, 883, 683, -217}, {-200, -218, 996, 921, 683, -217},
    {-180, -293, 1090, 1010, 0, 0},     {-1, -143, 981, 820, 0, 0},
};

// strncmp(text, name, text length): the text agrees with the name's first
// characters, both ending together at a NUL counting as agreement.
bool LeadingPartOf(std::string_view text, const char* name) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char a = text[i];
    const char b = name[i];
    if (a != b) return false;
    if (a == '\0') return true;
  }
  return true;
}

}  // namespace

int MatchStandardFontName(std::string_view base_font) {
  for (const StandardNameRow& row : kStandardNameRows) {
    for (const char* name : row.names) {
      if (name && LeadingPartOf(base_font, name)) return row.index;
    }
  }
  return kNotStandardFont;
}

int StandardFontIndex(const store::Dictionary& font) {
  const store::Object base_font = font.Get("BaseFont");
  const store::ObjectKind kind = base_font.GetKind();
  if (kind != store::ObjectKind::kName && kind != store::ObjectKind::kString)
    throw mvk::corrupt_data();
  return MatchStandardFontName(base_font.GetBytes());
}

const StandardFontMetrics& GetStandardFontMetrics(int index) {
  return kStandardMetrics[index >= 0 && index < kStandardFontCount ? index : 4];
}

const std::uint16_t* GetStandardWidths(int index) { return mvk::standard_font_widths(index); }

}  // namespace morvane::pdf::text
