// The font pickers of the paragraph editor's toolbar, as the tables show
// them: the installed families (sorted without regard to case, the
// disallowed ones and those without faces left out), the family in use
// marked in red and scrolled to, each family drawn in its primary face;
// and a family's faces, the face in use marked when its family is the
// marked one. A family of one face is chosen from the first level.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/geometry.h"

namespace folivo {

class PVPDFEditFontUtils;

struct PVFontInfo {
  std::string fontName;
  std::string fontFamily;
};

struct PVFontFamilyPickerConstants {
  static constexpr char cellReuseIdentifier[] = "PVFontFamilyPickerCell";
  static platform::ui::Color highlightedCellTextColor() { return {1.0, 0.058, 0.058, 1.0}; }
};

// One row as a table shows it.
struct PVFontPickerRow {
  std::string text;
  // The face the text is drawn in.
  std::string fontName;
  platform::ui::Color textColor = platform::ui::Color::Black();
  bool disclosure = false;
};

class PVFontFamilyPicker {
 public:
  static constexpr std::size_t kNoRow = 9223372036854775807u;

  PVFontFamilyPicker(const PVPDFEditFontUtils& fonts, const PVFontInfo& highlight,
                     const std::vector<std::string>& disallowedFontFamilies);

  const std::vector<std::string>& sortedFontFamilyArray() const { return families_; }
  std::size_t fontFamilyIndexToHighlight() const { return highlightRow_; }
  std::size_t numberOfRows() const { return families_.size(); }
  PVFontPickerRow cellForRow(std::size_t row);
  // The row to show in the middle at the first appearance; none after it
  // or when no row is marked.
  std::optional<std::size_t> rowToScrollToOnAppear();
  // A family of one face answers that face (the choice is made); else
  // none (its faces' table opens).
  std::optional<std::string> didSelectFontFamily(std::size_t row) const;

 private:
  const PVPDFEditFontUtils& fonts_;
  std::vector<std::string> families_;
  std::vector<std::int64_t> primaryIndex_;
  std::size_t highlightRow_ = kNoRow;
  bool didScroll_ = false;
};

class PVFontNamePickerForFontFamily {
 public:
  PVFontNamePickerForFontFamily(const PVPDFEditFontUtils& fonts, std::string fontFamily,
                                const PVFontInfo& highlight);
  bool fontFamilyIsHighlighted() const { return highlighted_; }
  std::size_t numberOfRows() const { return faces_.size(); }
  PVFontPickerRow cellForRow(std::size_t row) const;
  std::string didSelectRow(std::size_t row) const { return row < faces_.size() ? faces_[row] : ""; }

 private:
  std::vector<std::string> faces_;
  PVFontInfo highlight_;
  bool highlighted_ = false;
};

}  // namespace folivo
