// The paragraph editor's bold and italic: never synthesised, each a switch
// to another installed face of the same family, so only the platform's
// faces reach the printed paragraph. The styles of a face are read from
// its name and kept per name for the editor's life.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/authoring/font_family.h"

namespace folivo {

class PVPDFEditFontUtils;

struct PVPDFEditFontStyle {
  bool bold = false;
  bool italic = false;
  bool operator==(const PVPDFEditFontStyle&) const = default;
};

class PVPDFEditFontStyles {
 public:
  // The editor's font table (faces it may use) and the platform's faces
  // by family; both outlive this.
  PVPDFEditFontStyles(const morvane::pdf::authoring::PlatformFontTable& table,
                      const PVPDFEditFontUtils& fonts);

  // Bold for "bold", "heavy" or "black" in the lower-cased name; italic
  // for "italic" or "oblique".
  PVPDFEditFontStyle getFontStyle(const std::string& name);
  // Whether the face's family has a face differing in boldness only
  // (bold) and one differing in italic only (italic); neither for a name
  // outside the table (not kept).
  PVPDFEditFontStyle getFamilyStyleAvailability(const std::string& name);
  // The face a bold (or italic) toggle switches the named face to: off to
  // the family's primary face from a face carrying exactly that style, else
  // the first face differing in that style only; none when the name is
  // outside the table or no face qualifies.
  std::optional<std::string> toggleTarget(const std::string& name, bool bold);

  // Among the faces in the platform's order: the first whose lower-cased
  // name ends with "regular" or "book"; else the last with none of the
  // style words; else the first (0 for none).
  static std::size_t getPrimaryFontIndexForFamily(const std::vector<std::string>& faces);
  // The eight families the editor never offers, then the excluded ones.
  static std::vector<std::string> disallowedFontFamilies(const std::vector<std::string>& excluded);
  // The CSS weight (100 to 900) a face's name says: "thin" 100,
  // "extralight" or "ultralight" 200, "light" 300, "medium" 500,
  // "semibold" or "demibold" 600, "extrabold" or "ultrabold" 800, "black"
  // or "heavy" 900, another "bold" 700, else 400.
  static int faceWeight(std::string_view name);

 private:
  const morvane::pdf::authoring::PlatformFontTable& table_;
  const PVPDFEditFontUtils& fonts_;
  std::map<std::string, PVPDFEditFontStyle, std::less<>> fontStyleCache_;
  std::map<std::string, PVPDFEditFontStyle, std::less<>> familyStyleCache_;
};

}  // namespace folivo
