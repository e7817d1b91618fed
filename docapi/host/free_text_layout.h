// The line layout the host lends the engine for comment and field text:
// the platform line splitter's breaks (Pango's, in the installed face that
// stands for the font), each character's advance by the font's metrics as
// the page will draw it (a standard font's built-in metrics, Helvetica's
// for any other name; one em for characters they lack, CJK among them),
// lines 1.2 x the size apart. Lines keep their leading blanks and lose
// their trailing ones; a line of blanks is empty. The field layouts get it
// through the factory openDocument installs.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "docapi/nq/appearance_generator.h"
#include "docapi/uft/dict.h"

namespace folivo {
class KNLineSplitter;
}

namespace nqhost {

class FreeTextLayout final : public nqdoc::LineSplitter {
 public:
  FreeTextLayout();
  ~FreeTextLayout() override;
  std::vector<nqdoc::LaidOutLine> splitLines(const std::string& text, const std::string& fontName,
                                             float size, float width) override;
  float lineHeight(float size) const override { return 1.2f * size; }

 private:
  std::unique_ptr<folivo::KNLineSplitter> splitter_;
};

// The factory the host installs for the field layouts' multi-line text.
std::unique_ptr<nqdoc::LineSplitter> makeFreeTextLayout();

// The advance of a code point in the font, in em units.
float standInAdvance(const std::string& fontName, std::uint32_t codePoint);

// Lays the text out for a box width and puts lines, advances and line
// height into a free text's parameters (codes 41, 43, 45).
void putFreeTextLayout(uft::Dict& params, nqdoc::LineSplitter& splitter, const std::string& text,
                       const std::string& fontName, float size, float width);

}  // namespace nqhost
