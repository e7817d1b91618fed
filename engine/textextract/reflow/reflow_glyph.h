// The items the flow layout lays out without knowing what they are: glyphs
// of text, figures that flow inline like large glyphs, and spaces the
// reflow inserts where the page had a line break or a visual gap. Each
// answers its width, its extent above and below the baseline, its
// line-breaking properties, and how to put it at a place (which records
// its displacement in its region).
#pragma once

#include <cstdint>

#include "engine/content/content_point.h"

namespace morvane::pdf::reflow::reflow_detail {

class FlowTextCRRLBuilder;
class FigureCRRLBuilder;

class Glyph {
 public:
  virtual ~Glyph() = default;
  virtual bool StartsBlock() const = 0;
  virtual bool StartsSourceLine() const = 0;
  virtual bool IsVisible() const = 0;
  virtual bool IsHyphen() const { return false; }
  virtual bool IsEmDash() const { return false; }
  virtual bool IsIdeographic() const { return false; }
  virtual bool IsSeparator() const = 0;
  virtual bool MayStartLine() const = 0;
  virtual bool MayEndLine() const = 0;
  virtual bool IsRightToLeft() const { return false; }
  virtual void MarkFirstOnLine() {}
  // Parked when placed: it holds no line.
  virtual bool IsParked() const { return false; }
  virtual double Width() const = 0;
  // A new displacement run starts after this item.
  virtual bool BreaksRun() const { return false; }
  virtual double Rise() const { return 0; }
  virtual double Ascent() const { return 0; }
  virtual double Descent() const { return 0; }
  virtual double CenterOffset() const { return 0; }
  virtual void Hide() = 0;
  virtual void Place(bool startsRun, double x, double y) = 0;
};

// What ties a glyph to the page: its region's builder, its position, its
// origin on the page as the text gives it, an offset added where placed.
struct GlyphAnchor {
  FlowTextCRRLBuilder* builder = nullptr;
  textextract::ContentPoint position;
  double originX = 0, originY = 0;
  double offsetX = 0, offsetY = 0;
};

class GlyphFromFont final : public Glyph {
 public:
  // origin: in the unrotated page frame; advanceEndX: the end of its
  // advance (left of the origin for right-to-left text).
  GlyphFromFont(const GlyphAnchor& anchor, double originX, double originY, double advanceEndX,
                double ascent, double descent, double rise, double centerOffset,
                bool startsBlock, bool startsSourceLine);

  bool StartsBlock() const override { return startsBlock; }
  bool StartsSourceLine() const override { return startsSourceLine; }
  bool IsVisible() const override { return visible; }
  bool IsHyphen() const override { return hyphen; }
  bool IsEmDash() const override { return emDash; }
  bool IsIdeographic() const override { return ideographic; }
  bool IsSeparator() const override { return separator; }
  bool MayStartLine() const override { return mayStartLine; }
  bool MayEndLine() const override { return mayEndLine; }
  bool IsRightToLeft() const override { return rightToLeft; }
  void MarkFirstOnLine() override { firstOnLine = true; }
  bool IsParked() const override { return hidden; }
  double Width() const override { return width; }
  bool BreaksRun() const override { return widthAdjusted; }
  double Rise() const override { return rise; }
  double Ascent() const override { return ascent; }
  double Descent() const override { return descent; }
  double CenterOffset() const override { return centerOffset; }
  // Takes no room and no part in the flow: parked at (1000, 1000).
  void Hide() override;
  void Place(bool startsRun, double x, double y) override;

  GlyphAnchor anchor;
  double originX, originY, width, ascent, descent, rise, centerOffset;
  bool startsBlock, startsSourceLine;
  bool visible = false, hyphen = false, emDash = false, ideographic = false, separator = false;
  bool mayStartLine = true, mayEndLine = true, hidden = false, firstOnLine = false;
  bool rightToLeft = false, widthAdjusted = false;
};

// One character of the glyph's Unicode expansion: flags are only set (or,
// for the line-break flags, only cleared), so a ligature's accumulate; the
// em dash flag is the last character's.
void ClassifyCharacter(GlyphFromFont& glyph, std::uint32_t c);
// For consecutive glyphs of one leaf: the width becomes the distance to
// the next glyph's origin (at most twice its own) when the direction
// agrees.
void AdjustWidthToNext(GlyphFromFont& glyph, double nextOriginX);

struct FigureAnchor {
  FigureCRRLBuilder* builder = nullptr;
  double cornerX = 0, cornerY = 0;
  double offsetX = 0, offsetY = 0;
};

struct FigureBox {
  FigureAnchor* anchor = nullptr;
  double x = 0, y = 0, width = 0, height = 0;
  bool startsBlock = false;
};

class GlyphLikeFigure final : public Glyph {
 public:
  GlyphLikeFigure(FigureBox& box, double rise, bool startsSourceLine)
      : box(box), ascent(rise + box.height), descent(-rise), rise(rise),
        startsSourceLine(startsSourceLine) {}

  bool StartsBlock() const override { return box.startsBlock; }
  bool StartsSourceLine() const override { return startsSourceLine; }
  bool IsVisible() const override { return !hidden; }
  bool IsSeparator() const override { return true; }
  bool MayStartLine() const override { return true; }
  bool MayEndLine() const override { return true; }
  void MarkFirstOnLine() override { firstOnLine = true; }
  double Width() const override { return box.width; }
  double Rise() const override { return rise; }
  double Ascent() const override { return ascent; }
  double Descent() const override { return descent; }
  // Its region cut back to its start, parked at (1000, 1000).
  void Hide() override;
  // Keeps its size; placed even when hidden.
  void Place(bool startsRun, double x, double y) override;

  FigureBox& box;
  double ascent, descent, rise;
  bool startsSourceLine;
  bool firstOnLine = false, hidden = false;
};

class InferredSpace final : public Glyph {
 public:
  explicit InferredSpace(double width) : width(width) {}
  bool StartsBlock() const override { return false; }
  bool StartsSourceLine() const override { return false; }
  bool IsVisible() const override { return false; }
  bool IsSeparator() const override { return true; }
  bool MayStartLine() const override { return false; }
  bool MayEndLine() const override { return true; }
  double Width() const override { return width; }
  void Hide() override { width = 0; }
  void Place(bool, double, double) override {}

  double width;
};

}  // namespace morvane::pdf::reflow::reflow_detail
