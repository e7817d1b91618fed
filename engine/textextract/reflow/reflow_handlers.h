// The two passes of the reflow build over a page's structure, leaf by leaf
// in reading order through the structure enumerator. The containment pass
// only cuts the page into regions: one flow-text region per text run, one
// figure region per figure. The reflow pass finds the same regions again,
// turns every glyph into a flow item, decides where the page's line breaks
// become spaces, hides the hyphens that split a word over two lines, places
// figures inline or as blocks, and feeds all of it to the flow layout.
//
// Glyphs reach the engine one glyph late, so that the characters of the
// next glyph can still hide a hyphen or decide the space before it; Flush
// hands over what is still held.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "engine/foundation/base/matrix.h"
#include "engine/foundation/base/rectangle.h"
#include "engine/textextract/mark_handler.h"
#include "engine/textextract/reflow/flow_layout_engine.h"
#include "engine/textextract/reflow/reflow_glyph.h"
#include "engine/textextract/reflow/reflow_region.h"

namespace morvane::fonts {
class Font;
}

namespace morvane::pdf::textextract {
class PageStructure;
class StructureEnumerator;
class StructureNode;
}  // namespace morvane::pdf::textextract

namespace morvane::pdf::reflow {

// One per container node of the walk: what its leaves inherit.
struct ContainmentFrame {
  // The leaf is the first child of a paragraph or heading and nothing of it
  // has been taken yet.
  std::uint8_t startsBlock = 0;
  std::uint8_t inFigure = 0;
  // The writing direction of a paragraph or heading, else (1, 0).
  double directionX = 1;
  double directionY = 0;
};

class StructureTreeMarkHandler : public textextract::MarkHandler {
 public:
  // The frame of the leaf's parent while the leaf is enumerated.
  ContainmentFrame* frame = nullptr;
};

// From node (the structure's active root), depth first, children in key
// order: each leaf with content is enumerated with the frame of its
// parent. Ends as soon as the handler asks to stop.
void WalkStructure(StructureTreeMarkHandler& handler, textextract::StructureEnumerator& enumerator,
                   const textextract::StructureNode* node);

// (x, y, w, h) turned by r quarter turns; another r leaves it unchanged.
void RotateRectQuarterTurns(double& x, double& y, double& w, double& h, std::int32_t r);

class ContainmentMarkHandler final : public StructureTreeMarkHandler {
 public:
  ContainmentMarkHandler(ReflowLayout& layout, const textextract::PageStructure& structure)
      : layout(layout), structure(structure) {}

  bool AcceptIndirectRun() override { return false; }
  bool BeginTextRun(const render::GState&, const ContentPoint&, const textextract::LeafContent&,
                    const textextract::NodeLayout&, const render::TextContext&, bool,
                    bool) override;
  void EndTextRun(const textextract::LeafContent&) override {}
  bool BeginString(const ContentPoint& point, const textextract::LeafContent& leaf,
                   const textextract::NodeLayout& layout, const std::uint8_t* begin,
                   const std::uint8_t* end, const text::CharCodeMap*, bool) override;
  void EndString(const ContentPoint&, const textextract::LeafContent&) override {}
  bool BeginGlyph(const ContentPoint&, const textextract::LeafContent&,
                  const textextract::NodeLayout&, bool) override {
    return false;
  }
  void EndGlyph(const ContentPoint&, const textextract::LeafContent&) override {}
  void AddCharacter(const ContentPoint&, std::uint32_t, bool) override {}
  void Path(const ContentPoint& point, const textextract::LeafContent& leaf,
            const textextract::NodeLayout&, PathIterator, PathIterator, bool, int, int) override;
  void Image(const Matrix&, const Matrix&, const ContentPoint& point,
             const textextract::LeafContent& leaf, const textextract::NodeLayout&) override;
  void InlineImage(const Matrix&, const Matrix&, const ContentPoint& point,
                   const textextract::LeafContent& leaf, const textextract::NodeLayout&) override;
  void BeginMarkedContent(const content::BeginMarkedContentDLEntry&) override {}
  void EndMarkedContent() override {}
  void EndOfLeaf(const textextract::LeafContent&) override {}

  ReflowLayout& layout;
  const textextract::PageStructure& structure;
  reflow_detail::FlowTextCRRLBuilder* textBuilder = nullptr;
  reflow_detail::FigureCRRLBuilder* figureBuilder = nullptr;
  bool figuresDone = false;

 private:
  void FigureMark(const ContentPoint& point, const textextract::LeafContent& leaf);
  bool runVisible_ = true;
};

namespace reflow_detail {

// The device points of a run's glyphs, read once: the run's stacks are
// chunked lists whose indexing walks from the first chunk, which a long
// string would make quadratic.
class RunGlyphPoints {
 public:
  void Reset(const render::TextContext* run);
  // Glyph `glyph` of string s: its origin (end false) or the pen after it.
  Point At(std::uint64_t s, std::uint64_t glyph, bool end);
  // The font program's glyph handle of glyph `glyph` of string s.
  std::uint64_t GlyphHandle(std::uint64_t s, std::uint64_t glyph);
  std::uint64_t StringGlyphCount(std::uint64_t s);

 private:
  void Refresh();
  const render::TextContext* run_ = nullptr;
  std::vector<Point> points_;  // two per glyph
  std::vector<std::uint64_t> handles_;  // one per glyph
  std::vector<std::uint64_t> starts_;
};

}  // namespace reflow_detail

class ReflowMarkHandler final : public StructureTreeMarkHandler {
 public:
  ReflowMarkHandler(ReflowLayout& layout, reflow_detail::LayoutEngine& engine,
                    const textextract::PageStructure& structure)
      : layout(layout), engine(engine), structure(structure) {}

  // Runs of leaves that repeat another drawing are offered.
  bool AcceptIndirectRun() override { return true; }
  bool BeginTextRun(const render::GState& state, const ContentPoint& point,
                    const textextract::LeafContent& leaf, const textextract::NodeLayout& layout,
                    const render::TextContext& text, bool unicode, bool visible) override;
  void EndTextRun(const textextract::LeafContent&) override {
    textContext_ = nullptr;
    runPoints_.Reset(nullptr);
  }
  bool BeginString(const ContentPoint& point, const textextract::LeafContent& leaf,
                   const textextract::NodeLayout& layout, const std::uint8_t* begin,
                   const std::uint8_t* end, const text::CharCodeMap*, bool) override;
  void EndString(const ContentPoint&, const textextract::LeafContent&) override {}
  bool BeginGlyph(const ContentPoint& point, const textextract::LeafContent& leaf,
                  const textextract::NodeLayout& layout, bool) override;
  void EndGlyph(const ContentPoint&, const textextract::LeafContent&) override;
  void AddCharacter(const ContentPoint& point, std::uint32_t c, bool last) override;
  void Path(const ContentPoint& point, const textextract::LeafContent& leaf,
            const textextract::NodeLayout& layout, PathIterator, PathIterator, bool, int,
            int) override;
  void Image(const Matrix&, const Matrix&, const ContentPoint& point,
             const textextract::LeafContent& leaf, const textextract::NodeLayout& layout) override;
  void InlineImage(const Matrix&, const Matrix&, const ContentPoint& point,
                   const textextract::LeafContent& leaf,
                   const textextract::NodeLayout& layout) override;
  void BeginMarkedContent(const content::BeginMarkedContentDLEntry&) override {}
  void EndMarkedContent() override {}
  void EndOfLeaf(const textextract::LeafContent&) override;

  // The glyph still held goes to the engine, then the breaks still
  // pending (the current, then the next); the per-leaf state is cleared.
  void Flush();

  ReflowLayout& layout;
  reflow_detail::LayoutEngine& engine;
  const textextract::PageStructure& structure;
  // The page's visible area: a glyph that starts outside it, in a run that
  // reaches onto the page, is hidden, as text extraction leaves it out.
  std::optional<Rectangle> visibleBox;

 private:
  void FigurePlacement(const ContentPoint& point, const textextract::LeafContent& leaf,
                       const textextract::NodeLayout& layout);
  void HandPreviousGlyph();
  static bool RunPaints(const render::GState& state);
  // Painting of a text leaf at point, not its figure: kept with the leaf's
  // text (ReflowLayout::attached).
  void AttachToLeafText(const ContentPoint& point, const textextract::LeafContent& leaf,
                        const textextract::NodeLayout& layout);
  // y's rise over the current source line, y measured after the turn
  // `frame`. An item of another frame than the line's first (text turned
  // on the page beside a figure) has no rise to keep over it: it begins
  // its own reference.
  double RiseOverSourceLine(double y, const Matrix& frame);

  // How far glyph `glyph` of string s draws above (ascent) and below
  // (descent) its origin in the unturned frame, by its outline; false when
  // the run's program has no outlines to measure.
  bool OutlineExtent(std::uint64_t s, std::uint64_t glyph, double& ascent, double& descent);

  const render::TextContext* textContext_ = nullptr;
  reflow_detail::RunGlyphPoints runPoints_;
  // The run's font program when it has outlines.
  std::shared_ptr<const fonts::Font> program_;
  // Outline boxes in em units by program and glyph handle: a page repeats
  // few glyphs of few fonts. The keys hold their programs, so that no
  // address is reused for another while the page is laid out.
  std::map<std::pair<std::shared_ptr<const fonts::Font>, std::uint64_t>, Rectangle> outlineBoxes_;
  Point vectorA_, vectorB_;
  reflow_detail::FlowTextCRRLBuilder* textBuilder = nullptr;
  reflow_detail::FigureCRRLBuilder* figureBuilder_ = nullptr;
  Matrix unrotation_;
  bool unrotationIsIdentity_ = true;
  Matrix runMatrix_;
  reflow_detail::GlyphFromFont* previousGlyph_ = nullptr;
  reflow_detail::GlyphFromFont* currentGlyph_ = nullptr;
  // The current glyph lies off the page; the last glyph on it, which
  // decides the space between two source lines.
  bool offPage_ = false;
  reflow_detail::GlyphFromFont* lastOnPage_ = nullptr;
  bool parkRun_ = false;
  // The current run's glyphs leave ink (RunPaints).
  bool runPaints_ = false;
  // 0 none, 1 an estimated space, 2 a zero-width break.
  std::int32_t pendingBreakNext_ = 0;
  std::int32_t pendingBreak_ = 0;
  bool hyphenPending_ = false;
  bool figuresDone_ = false;
  bool atSourceLineStart_ = false;
  double sourceLineY_ = 0;
  // The turn sourceLineY_ was measured after (the text's unrotation, or
  // the page's for a figure): a rise is only measured within one frame.
  Matrix sourceLineFrame_;
  const textextract::StructureNode* cachedLeaf_ = nullptr;
  ContentPoint lastPosition_;
  bool hasLastPosition_ = false;
  // The current leaf's last text region, and its paintings met before any.
  const ReflowRegion* leafText_ = nullptr;
  std::vector<ContentPoint> leafPaintings_;
  // The items live until the build ends: the engine holds them by address.
  std::deque<reflow_detail::GlyphFromFont> glyphs_;
  std::deque<reflow_detail::FigureAnchor> figureAnchors_;
  std::deque<reflow_detail::FigureBox> figureBoxes_;
  std::deque<reflow_detail::GlyphLikeFigure> figureGlyphs_;
};

}  // namespace morvane::pdf::reflow
