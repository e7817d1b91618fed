// PVPDFEditFontUtils: the installed fonts as the paragraph editor offers
// them. Each installed face's family and embedding permission (its OS/2
// fsType) are read once through FreeType; families that may not be
// embedded are excluded from the editor's fonts, because a commit embeds
// the faces it prints with.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/authoring/font_family.h"

namespace folivo {

class PVPDFEditFontUtils {
 public:
  struct Face {
    std::string postscriptName;
    std::string family;
    std::uint16_t fsType = 0;
  };

  // Over the faces given (tests), in the platform's order.
  explicit PVPDFEditFontUtils(std::vector<Face> faces);
  // The platform's, built once on first use (any thread).
  static const PVPDFEditFontUtils& shared();

  // Embedding is forbidden by a restricted licence (bit 1 alone of bits
  // 1-3: a less restrictive bit beside it wins) or by bitmap embedding
  // only (bit 9): the print embeds outlines.
  static bool fontPermissionsAllowEmbedding(std::uint16_t fsType);
  // The family and fsType of one face of a font file; false when FreeType
  // cannot open it.
  static bool readFace(const std::string& file, int index, Face& face);

  // The two fixed names, then every family outside the built-in ones with a
  // face that may not be embedded, each once, in the faces' order.
  const std::vector<std::string>& getExcludedFontFamilies() const { return excluded_; }
  // The installed font table without the faces of excluded families.
  morvane::pdf::authoring::PlatformFontTable getInstalledFontTable(
      const morvane::pdf::authoring::PlatformFontTable& installed) const;
  // The family of a face, empty when it is not installed.
  std::string familyOf(std::string_view postscriptName) const;
  // The faces of a family in the platform's order.
  std::vector<std::string> facesOf(std::string_view family) const;
  // Every family, once, in the faces' order.
  std::vector<std::string> families() const;

 private:
  std::vector<Face> faces_;
  std::vector<std::string> excluded_;
};

}  // namespace folivo
