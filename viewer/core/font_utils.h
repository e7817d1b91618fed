// The viewer's questions about installed fonts: the platform font that
// stands for a font name of a document, the plain face of a family, and
// the height, descender and extent of a font or a line of text. The answers
// come from the platform text layer's name table and measurer.
#pragma once

#include <string>
#include <vector>

#include "docapi/nq/string.h"
#include "platform/text/font_names.h"

namespace folivo::utils {

// The font generated appearances fall back to.
inline constexpr const char* kDefaultAppearanceFont = "Helvetica";

// The platform font of the name table's entry for an exact (case-sensitive)
// PDF font name; the default appearance font for any other name, for an
// empty one, and whenever useDefault is set.
nq::String getPlatformFontName(const nq::String& pdfFontName, bool useDefault);

// Of a family's face names in the given order, the plain one: the first
// whose name ends in "regular" or "book" (any case), else the last that
// carries no style word, else 0.
long getPrimaryFontIndex(const std::vector<std::string>& faceNames);

// The installed faces' PostScript names of a family, in the order
// getPrimaryFontIndexForFamily indexes; the index of its plain face there.
std::vector<std::string> getFontNamesForFamily(const std::string& family);
long getPrimaryFontIndexForFamily(const std::string& family);

// The line height and descender (negative below the baseline), in points,
// of a platform font at size points; 0 when no installed face stands for
// the name.
float getFontLineHeight(const nq::String& platformFontName, float size);
float getFontDescender(const nq::String& platformFontName, float size);

// A line of text measured in a platform font: the box of its inked pixels
// and its typographic box, both with the baseline at y 0 and y upward.
struct TextLineMetrics {
  double inkX = 0;
  double inkY = 0;
  double inkWidth = 0;
  double inkHeight = 0;
  double x = 0;
  double y = 0;  // -(descent + leading)
  double width = 0;
  double height = 0;  // ascent + descent + leading
};

// One line of text, measured with the ligatures the script needs only; all
// 0 when no installed face stands for the name.
TextLineMetrics measureTextLine(const nq::String& text, const nq::String& platformFontName,
                                float size);
double getTextLineWidth(const nq::String& text, const nq::String& platformFontName, float size);

}  // namespace folivo::utils
