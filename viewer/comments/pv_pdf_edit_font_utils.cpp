// The paragraph editor's view of the installed fonts.
#include "viewer/comments/pv_pdf_edit_font_utils.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <optional>
#include <utility>

#include "platform/font_locator.h"

namespace folivo {

namespace {

// The engine's own faces (fonts-urw-base35): always embeddable.
constexpr std::string_view kBuiltInFamilies[] = {
    "C059",         "D050000L",          "Nimbus Mono PS", "Nimbus Roman", "Nimbus Sans",
    "Nimbus Sans Narrow", "P052",         "Standard Symbols PS", "URW Bookman", "URW Gothic",
    "Z003"};

// These are excluded by name, whether or not they are installed and whatever their fsType says.
constexpr std::string_view kAlwaysExcluded[] = {"Apple SD Gothic Neo", "Apple Color Emoji"};

bool IsBuiltIn(std::string_view family) {
  return std::find(std::begin(kBuiltInFamilies), std::end(kBuiltInFamilies), family) !=
         std::end(kBuiltInFamilies);
}

// Faces that cannot be located or read are left out, so familyOf answers empty for them and
// getInstalledFontTable keeps them.
std::vector<PVPDFEditFontUtils::Face> PlatformFaces() {
  std::vector<PVPDFEditFontUtils::Face> faces;
  for (const std::string& name : platform::ListPostScriptNames()) {
    const std::optional<platform::FontFace> located = platform::FindFontFace(name);
    if (!located) continue;
    PVPDFEditFontUtils::Face face;
    if (!PVPDFEditFontUtils::readFace(located->file, located->index, face)) continue;
    // readFace fills in the family and fsType but not this name. The platform's own spelling is
    // used because lookups compare it exactly.
    face.postscriptName = name;
    faces.push_back(std::move(face));
  }
  return faces;
}

}  // namespace

PVPDFEditFontUtils::PVPDFEditFontUtils(std::vector<Face> faces) : faces_(std::move(faces)) {
  for (std::string_view name : kAlwaysExcluded) excluded_.emplace_back(name);
  for (const Face& face : faces_) {
    // One face that may not be embedded is enough to exclude its whole family. Faces without a
    // family are skipped, so an empty name never enters excluded_.
    if (face.family.empty() || IsBuiltIn(face.family) ||
        fontPermissionsAllowEmbedding(face.fsType))
      continue;
    if (std::find(excluded_.begin(), excluded_.end(), face.family) == excluded_.end())
      excluded_.push_back(face.family);
  }
}

const PVPDFEditFontUtils& PVPDFEditFontUtils::shared() {
  // The static is initialised once even when threads race for it; fonts installed later are not
  // seen by this instance.
  static const PVPDFEditFontUtils utils(PlatformFaces());
  return utils;
}

bool PVPDFEditFontUtils::fontPermissionsAllowEmbedding(std::uint16_t fsType) {
  // 0x0006 masks to 6, not 2, and passes; 0x0102 masks to 2 and is refused, because bit 8 lies
  // outside the mask.
  if ((fsType & 0x000E) == 0x0002) return false;
  return (fsType & 0x0200) == 0;
}

// Each call opens its own FreeType library, so calls share no FreeType state. When it returns
// false, face is left as it was.
bool PVPDFEditFontUtils::readFace(const std::string& file, int index, Face& face) {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return false;
  FT_Face ftFace = nullptr;
  bool read = false;
  if (FT_New_Face(library, file.c_str(), index, &ftFace) == 0) {
    // FreeType may give no family name, which becomes an empty string. The text belongs to ftFace,
    // so it is copied before FT_Done_Face.
    face.family = ftFace->family_name ? ftFace->family_name : "";
    face.fsType = FT_Get_FSType_Flags(ftFace);
    FT_Done_Face(ftFace);
    read = true;
  }
  FT_Done_FreeType(library);
  return read;
}

morvane::pdf::authoring::PlatformFontTable PVPDFEditFontUtils::getInstalledFontTable(
    const morvane::pdf::authoring::PlatformFontTable& installed) const {
  morvane::pdf::authoring::PlatformFontTable table;
  for (const auto& [name, index] : installed) {
    // A name not among the faces has an empty family, which is not in the excluded list, so it
    // stays in the table with its index unchanged.
    const std::string family = familyOf(name);
    if (std::find(excluded_.begin(), excluded_.end(), family) == excluded_.end())
      table.emplace(name, index);
  }
  return table;
}

std::string PVPDFEditFontUtils::familyOf(std::string_view postscriptName) const {
  for (const Face& face : faces_)
    if (face.postscriptName == postscriptName) return face.family;
  return {};
}

std::vector<std::string> PVPDFEditFontUtils::facesOf(std::string_view family) const {
  std::vector<std::string> names;
  for (const Face& face : faces_)
    if (face.family == family) names.push_back(face.postscriptName);
  return names;
}

// Excluded families are listed here too: filtering happens in getInstalledFontTable alone.
std::vector<std::string> PVPDFEditFontUtils::families() const {
  std::vector<std::string> names;
  for (const Face& face : faces_)
    if (!face.family.empty() && std::find(names.begin(), names.end(), face.family) == names.end())
      names.push_back(face.family);
  return names;
}

}  // namespace folivo
