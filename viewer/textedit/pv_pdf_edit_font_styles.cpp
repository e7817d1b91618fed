// Bold and italic of the paragraph editor as switches between faces.
#include "viewer/textedit/pv_pdf_edit_font_styles.h"

#include <algorithm>
#include <cctype>

#include "viewer/comments/pv_pdf_edit_font_utils.h"

namespace folivo {

namespace {

std::string LowerFaceName(std::string_view name) {
  std::string lower(name);
  // The cast matters for bytes above 127, as in UTF-8 names: where char is signed they are
  // negative, and tolower is undefined for such values.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

bool HasAny(const std::string& text, std::initializer_list<std::string_view> words) {
  return std::any_of(words.begin(), words.end(),
                     [&](std::string_view word) { return text.find(word) != std::string::npos; });
}

// The size is tested first, since for a text shorter than the ending the unsigned subtraction
// would wrap round and compare would throw.
bool EndsWith(const std::string& text, std::string_view end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

// Reads the weight from the name alone, on the scale from 100 to 900; a name without a weight word
// is 400. "Semi-Bold" is lowered and joined to "semibold" and gives 600.
int PVPDFEditFontStyles::faceWeight(std::string_view name) {
  std::string lower = LowerFaceName(name);
  // "Semi-Bold", "Extra Light": the words as one.
  lower.erase(std::remove_if(lower.begin(), lower.end(), [](char c) { return c == '-' || c == ' '; }),
              lower.end());
  // The longer words first: "extrabold" is no plain "bold".
  if (HasAny(lower, {"extralight", "ultralight"})) return 200;
  if (HasAny(lower, {"semibold", "demibold"})) return 600;
  if (HasAny(lower, {"extrabold", "ultrabold"})) return 800;
  if (HasAny(lower, {"black", "heavy"})) return 900;
  if (HasAny(lower, {"thin", "hairline"})) return 100;
  // Plain "light" and "bold" may be tested only after the compounds that contain them, or
  // "extralight" would end here with 300.
  if (HasAny(lower, {"light"})) return 300;
  if (HasAny(lower, {"medium"})) return 500;
  if (HasAny(lower, {"bold"})) return 700;
  return 400;
}

PVPDFEditFontStyles::PVPDFEditFontStyles(const morvane::pdf::authoring::PlatformFontTable& table,
                                         const PVPDFEditFontUtils& fonts)
    : table_(table), fonts_(fonts) {}

// The words count wherever they stand in the name, so "Semibold" is bold here as well. Results are
// kept under the name exactly as passed in.
PVPDFEditFontStyle PVPDFEditFontStyles::getFontStyle(const std::string& name) {
  if (const auto found = fontStyleCache_.find(name); found != fontStyleCache_.end())
    return found->second;
  const std::string lower = LowerFaceName(name);
  const PVPDFEditFontStyle style{HasAny(lower, {"bold", "heavy", "black"}),
                                 HasAny(lower, {"italic", "oblique"})};
  fontStyleCache_.emplace(name, style);
  return style;
}

PVPDFEditFontStyle PVPDFEditFontStyles::getFamilyStyleAvailability(const std::string& name) {
  if (const auto found = familyStyleCache_.find(name); found != familyStyleCache_.end())
    return found->second;
  // Returned without being cached, so a font that is not installed now is looked up again at the
  // next call.
  if (!morvane::pdf::authoring::IsInstalledFont(table_, name)) return {};
  const PVPDFEditFontStyle current = getFontStyle(name);
  PVPDFEditFontStyle answer;
  for (const std::string& face : fonts_.facesOf(fonts_.familyOf(name))) {
    if (!morvane::pdf::authoring::IsInstalledFont(table_, face)) continue;
    const PVPDFEditFontStyle s = getFontStyle(face);
    // A face counts only if it differs in this one trait. From a regular face, a family whose only
    // other face is Bold Italic offers neither switch.
    if (s.bold != current.bold && s.italic == current.italic) answer.bold = true;
    if (s.italic != current.italic && s.bold == current.bold) answer.italic = true;
  }
  // Kept per face, not per family, because the answer is relative to the style of the face asked
  // about.
  familyStyleCache_.emplace(name, answer);
  return answer;
}

// Finds the face to change to when bold (true) or italic (false) is switched; none when the font
// is not installed or no face of its family fits.
std::optional<std::string> PVPDFEditFontStyles::toggleTarget(const std::string& name, bool bold) {
  if (!morvane::pdf::authoring::IsInstalledFont(table_, name)) return std::nullopt;
  const PVPDFEditFontStyle current = getFontStyle(name);
  std::vector<std::string> faces;
  for (std::string& face : fonts_.facesOf(fonts_.familyOf(name)))
    if (morvane::pdf::authoring::IsInstalledFont(table_, face)) faces.push_back(std::move(face));
  // Must come before the indexing below, as getPrimaryFontIndexForFamily returns 0 for an empty
  // list too.
  if (faces.empty()) return std::nullopt;
  const bool exactlyThat = bold ? current.bold && !current.italic : current.italic && !current.bold;
  // Switching off the only trait leads to the family's main face, not to the first one that fits:
  // from Bold in a family of Light, Regular and Bold this is Regular, even with Light listed
  // first.
  if (exactlyThat) return faces[getPrimaryFontIndexForFamily(faces)];
  // The other cases take the first face that differs in the switched trait alone, so Bold Italic
  // with bold switched goes to an italic face that is not bold.
  for (const std::string& face : faces) {
    const PVPDFEditFontStyle s = getFontStyle(face);
    const bool qualifies = bold ? s.bold != current.bold && s.italic == current.italic
                                : s.italic != current.italic && s.bold == current.bold;
    if (qualifies) return face;
  }
  return std::nullopt;
}

std::size_t PVPDFEditFontStyles::getPrimaryFontIndexForFamily(
    const std::vector<std::string>& faces) {
  // The first name ending in one of these words wins, wherever it stands in the list.
  for (std::size_t i = 0; i < faces.size(); ++i) {
    const std::string lower = LowerFaceName(faces[i]);
    if (EndsWith(lower, "regular") || EndsWith(lower, "book")) return i;
  }
  // Otherwise the last name without a style word: {"X-Bold", "X", "X-Light"} gives 1. The
  // decrement inside the condition lets the unsigned index stop after 0 instead of wrapping round.
  for (std::size_t i = faces.size(); i-- > 0;) {
    if (!HasAny(LowerFaceName(faces[i]), {"bold", "italic", "light", "condensed", "oblique",
                                          "medium", "heavy"}))
      return i;
  }
  // Reached when every name has a style word, or when the list is empty; an index into an empty
  // list is not valid, so the caller has to rule that out.
  return 0;
}

std::vector<std::string> PVPDFEditFontStyles::disallowedFontFamilies(
    const std::vector<std::string>& excluded) {
  std::vector<std::string> families = {"Al Nile",  "Arial Hebrew", "Damascus", "Farah",
                                       "Geeza Pro", "Mishafi",     "Symbol",   "Zapf Dingbats"};
  // The caller's names follow the fixed ones as given, and duplicates are kept.
  families.insert(families.end(), excluded.begin(), excluded.end());
  return families;
}

}  // namespace folivo
