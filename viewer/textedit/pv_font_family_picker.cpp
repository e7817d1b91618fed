// The paragraph editor's font pickers.
#include "viewer/textedit/pv_font_family_picker.h"

#include <algorithm>
#include <cctype>

#include "viewer/comments/pv_pdf_edit_font_utils.h"
#include "viewer/textedit/pv_pdf_edit_font_styles.h"

namespace folivo {

namespace {

// Case-insensitive first, then the exact text, so the order is total.
bool FamilyBefore(const std::string& a, const std::string& b) {
  // The parameter is unsigned char because std::tolower is undefined for negative values other
  // than EOF, which a plain char holding a non-ASCII byte can give.
  const auto lower = [](unsigned char c) { return std::tolower(c); };
  // Compared in both directions, so that "differs only in case" can be told from "sorts after":
  // both results are false only when the lowercased texts are equal.
  const bool less = std::lexicographical_compare(
      a.begin(), a.end(), b.begin(), b.end(),
      [&](char x, char y) { return lower(static_cast<unsigned char>(x)) < lower(static_cast<unsigned char>(y)); });
  const bool greater = std::lexicographical_compare(
      b.begin(), b.end(), a.begin(), a.end(),
      [&](char x, char y) { return lower(static_cast<unsigned char>(x)) < lower(static_cast<unsigned char>(y)); });
  // "Zeta" against "zeta" gives false both ways and falls to the byte comparison, where 'Z' (90)
  // precedes 'z' (122), so "Zeta" comes first.
  if (less || greater) return less;
  return a < b;
}

}  // namespace

// Keeps a reference to the fonts, which must outlive the picker because each row reads its faces
// again.
PVFontFamilyPicker::PVFontFamilyPicker(const PVPDFEditFontUtils& fonts, const PVFontInfo& highlight,
                                       const std::vector<std::string>& disallowedFontFamilies)
    : fonts_(fonts) {
  for (const std::string& family : fonts.families()) {
    // Exact, case-sensitive match: disallowing "Zeta" leaves "zeta" in the list.
    if (std::find(disallowedFontFamilies.begin(), disallowedFontFamilies.end(), family) !=
        disallowedFontFamilies.end())
      continue;
    if (fonts.facesOf(family).empty()) continue;
    families_.push_back(family);
  }
  // Must come before the highlight lookup, since the highlighted row is an index into the sorted
  // list.
  std::sort(families_.begin(), families_.end(), FamilyBefore);
  if (!highlight.fontFamily.empty()) {
    const auto found = std::find(families_.begin(), families_.end(), highlight.fontFamily);
    if (found != families_.end()) highlightRow_ = static_cast<std::size_t>(found - families_.begin());
  }
  // One slot for each final row; -1 means the primary face has not been looked up yet.
  primaryIndex_.assign(families_.size(), -1);
}

// Not const, because the first request for a row stores its primary face index for later ones. A
// row past the end gives an empty black cell.
PVFontPickerRow PVFontFamilyPicker::cellForRow(std::size_t row) {
  PVFontPickerRow cell;
  if (row >= families_.size()) return cell;
  const std::vector<std::string> faces = fonts_.facesOf(families_[row]);
  if (primaryIndex_[row] == -1)
    primaryIndex_[row] = static_cast<std::int64_t>(PVPDFEditFontStyles::getPrimaryFontIndexForFamily(faces));
  cell.text = families_[row];
  // The bounds check leaves the font name empty when the index does not fit the faces, for
  // instance when there are none.
  if (static_cast<std::size_t>(primaryIndex_[row]) < faces.size())
    cell.fontName = faces[static_cast<std::size_t>(primaryIndex_[row])];
  if (row == highlightRow_) cell.textColor = PVFontFamilyPickerConstants::highlightedCellTextColor();
  cell.disclosure = faces.size() > 1;
  return cell;
}

// The first call uses up the one scroll even when no row is marked, so later calls answer nothing.
std::optional<std::size_t> PVFontFamilyPicker::rowToScrollToOnAppear() {
  if (didScroll_) return std::nullopt;
  didScroll_ = true;
  if (highlightRow_ == kNoRow) return std::nullopt;
  return highlightRow_;
}

std::optional<std::string> PVFontFamilyPicker::didSelectFontFamily(std::size_t row) const {
  if (row >= families_.size()) return std::nullopt;
  const std::vector<std::string> faces = fonts_.facesOf(families_[row]);
  // Exactly one face answers directly; an empty family answers nothing, as one with several faces
  // does.
  if (faces.size() < 2 && !faces.empty()) return faces.front();
  return std::nullopt;
}

// The faces are held by the picker itself, so unlike the family picker it needs the fonts only
// during construction.
PVFontNamePickerForFontFamily::PVFontNamePickerForFontFamily(const PVPDFEditFontUtils& fonts,
                                                             std::string fontFamily,
                                                             const PVFontInfo& highlight)
    : faces_(fonts.facesOf(fontFamily)), highlight_(highlight), highlighted_(highlight.fontFamily == fontFamily) {}

PVFontPickerRow PVFontNamePickerForFontFamily::cellForRow(std::size_t row) const {
  PVFontPickerRow cell;
  if (row >= faces_.size()) return cell;
  cell.text = faces_[row];
  cell.fontName = faces_[row];
  if (highlighted_ && faces_[row] == highlight_.fontName)
    cell.textColor = PVFontFamilyPickerConstants::highlightedCellTextColor();
  return cell;
}

}  // namespace folivo
