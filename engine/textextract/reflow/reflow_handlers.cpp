#include "engine/textextract/reflow/reflow_handlers.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "engine/content/dl_format.h"
#include "engine/content/gstate.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/fonts/font.h"
#include "engine/fonts/pdf_font.h"
#include "engine/foundation/base/geometry.h"
#include "engine/raster/matrix_operations.h"
#include "engine/render/text_context.h"
#include "engine/textextract/bbox_consumers.h"
#include "engine/textextract/page_structure.h"
#include "engine/textextract/structure_enumerator.h"

namespace morvane::pdf::reflow {

namespace reflow_handlers_detail {

using textextract::LeafContent;
using textextract::NodeLayout;

// The display-list entry index of a range end at the end of the page's
// content.
constexpr std::uint64_t kContentEnd = 4294967295u;

bool InLeaf(const ContentPoint& point, const LeafContent& leaf) {
  return content::ContentPointInRange(point, leaf.range);
}

Matrix Linear(Matrix m) {
  m.e = m.f = 0;
  return m;
}

bool IsIdentity(const Matrix& m) { return m == Matrix{}; }

Point LinearImage(const Matrix& m, Point p) {
  return {m.a * p.x + m.c * p.y, m.b * p.x + m.d * p.y};
}

// Where the leaf's part of the string at point begins: the string's start,
// or for a leaf that starts inside the string, the glyph it starts at (the
// glyphs before it are another leaf's). Regions are made and found there,
// so that their glyphs are counted from the first one they hold.
ContentPoint LeafStringStart(const ContentPoint& point, const LeafContent& leaf) {
  ContentPoint start = leaf.range.start;
  if (start.page != point.page || start.entry != point.entry || start.string != point.string ||
      !content::ContentPointLessThan_DocumentOrder{}(point, start))
    return point;
  if (start.after || (start.count != 0 && start.character != 0)) ++start.glyph;
  start.character = start.count = start.after = 0;
  return start;
}

// A Type 3 font some of whose glyph procedures give no glyph box (or could
// not be test-drawn): its glyphs have no extent to flow with.
bool HasUnmeasuredGlyphs(const render::GState& state) {
  const std::shared_ptr<const text::PDFFont>& font = state.GetFont();
  return font && font->IsType3() && font->AlwaysPlaysGlyphProcedures();
}

// Ascent and descent of a glyph of the run in the leaf.
void GlyphMetrics(const NodeLayout& layout, const render::TextContext& text, double& ascent,
                  double& descent) {
  const textextract::LineHeightInfo* info = layout.lineHeight;
  ascent = descent = 0;
  if (info) {
    ascent = info->ascent;
    descent = info->descent;
  }
  if (!info || info->fromAttributes) {
    const double h = std::max(info ? info->lineHeight : 0.0, text.deviceScale * 1.2);
    if (text.isVertical) {
      ascent = descent = 0.5 * h;
    } else {
      ascent = 0.85 * h;
      descent = 0.3 * h;
    }
  }
  if (info && info->lineHeightKind == textextract::kLineHeightNormal) {
    if (info->baselineShift > 0) ascent += info->baselineShift;
    if (info->baselineShift < 0) descent -= info->baselineShift;
  }
}

// Text extraction's rule for a glyph of a run that reaches onto the page:
// it is not read when both its origin and the middle of its advance lie
// outside the page's visible area.
bool StartsOffThePage(const Rectangle& page, Point before, Point after) {
  const auto on = [&page](Point p) {
    return p.x >= page.x && p.x <= page.x + page.width && p.y >= page.y &&
           p.y <= page.y + page.height;
  };
  return !on(before) && !on({(before.x + after.x) / 2, (before.y + after.y) / 2});
}

}  // namespace reflow_handlers_detail

namespace rhd = reflow_handlers_detail;

namespace reflow_detail {

void RunGlyphPoints::Reset(const render::TextContext* run) {
  run_ = run;
  points_.clear();
  handles_.clear();
  starts_.clear();
}

void RunGlyphPoints::Refresh() {
  // A TJ's strings are added while it plays: the points grow with them.
  if (!run_) return;
  const std::uint64_t have = points_.size() / 2;
  if (run_->glyphs.size() > have) {
    std::uint64_t i = 0;
    for (const render::GlyphGeometryInfo& glyph : run_->glyphs) {
      if (i++ < have) continue;
      points_.push_back(TransformPoint(run_->ctm, glyph.penBefore));
      points_.push_back(TransformPoint(run_->ctm, glyph.penAfter));
      handles_.push_back(glyph.glyph);
    }
  }
  if (run_->stringStarts.size() > starts_.size()) {
    std::uint64_t i = 0;
    const std::uint64_t known = starts_.size();
    for (const std::uint64_t start : run_->stringStarts)
      if (i++ >= known) starts_.push_back(start);
  }
}

Point RunGlyphPoints::At(std::uint64_t s, std::uint64_t glyph, bool end) {
  if (s >= starts_.size() || starts_[s] + glyph >= points_.size() / 2) Refresh();
  if (s >= starts_.size()) throw mvk::corrupt_data();
  const std::uint64_t i = starts_[s] + glyph;
  if (i >= points_.size() / 2) throw mvk::corrupt_data();
  return points_[2 * i + (end ? 1 : 0)];
}

std::uint64_t RunGlyphPoints::GlyphHandle(std::uint64_t s, std::uint64_t glyph) {
  At(s, glyph, false);
  return handles_[starts_[s] + glyph];
}

std::uint64_t RunGlyphPoints::StringGlyphCount(std::uint64_t s) {
  Refresh();
  if (s >= starts_.size()) return 0;
  const std::uint64_t total = points_.size() / 2;
  const std::uint64_t next = s + 1 < starts_.size() ? starts_[s + 1] : total;
  return next > starts_[s] ? next - starts_[s] : 0;
}

}  // namespace reflow_detail

void RotateRectQuarterTurns(double& x, double& y, double& w, double& h, std::int32_t r) {
  const double x0 = x, y0 = y, w0 = w, h0 = h;
  switch (r) {
    case 1: x = -(y0 + h0); y = x0; w = h0; h = w0; break;
    case 2: x = -(x0 + w0); y = -(y0 + h0); break;
    case 3: x = y0; y = -(x0 + w0); w = h0; h = w0; break;
    default: break;
  }
}

void WalkStructure(StructureTreeMarkHandler& handler, textextract::StructureEnumerator& enumerator,
                   const textextract::StructureNode* node) {
  if (!node) return;
  // Depth first without recursion: structures can be deep. Each container
  // keeps its frame while its children are walked.
  struct Visit {
    const textextract::StructureNode* node;
    ContainmentFrame* parentFrame;
    ContainmentFrame* ownFrame;
    std::size_t next;
  };
  std::deque<ContainmentFrame> frames;
  ContainmentFrame outermost;
  std::vector<Visit> pending{{node, &outermost, nullptr, 0}};
  while (!pending.empty()) {
    if (handler.stopRequested) return;
    Visit& visit = pending.back();
    const textextract::StructureNode* current = visit.node;
    const auto& children = current->children();
    if (children.empty()) {
      ContainmentFrame* frame = visit.parentFrame;
      pending.pop_back();
      if (!current->content) continue;
      handler.frame = frame;
      enumerator.currentLeaf = current;
      struct Clear {
        StructureTreeMarkHandler& handler;
        textextract::StructureEnumerator& enumerator;
        ~Clear() {
          handler.frame = nullptr;
          enumerator.currentLeaf = nullptr;
        }
      } clear{handler, enumerator};
      enumerator.EnumerateCurrentRange();
      continue;
    }
    const textextract::NodeLayout* layout = current->layout;
    const bool paragraph = layout && layout->kind == textextract::kParagraphOrHeading;
    if (!visit.ownFrame) {
      ContainmentFrame& made = frames.emplace_back();
      made.inFigure = layout && layout->kind == textextract::kFigure;
      if (paragraph) {
        made.directionX = layout->directionX;
        made.directionY = layout->directionY;
      }
      visit.ownFrame = &made;
    }
    if (visit.next == children.size()) {
      pending.pop_back();
      continue;
    }
    visit.ownFrame->startsBlock = paragraph && visit.next == 0;
    const textextract::StructureNode* child = children[visit.next++];
    ContainmentFrame* frame = visit.ownFrame;
    pending.push_back({child, frame, nullptr, 0});
  }
}

// ---- Containment pass

bool ContainmentMarkHandler::BeginTextRun(const render::GState&, const ContentPoint&,
                                          const textextract::LeafContent&,
                                          const textextract::NodeLayout&,
                                          const render::TextContext&, bool, bool visible) {
  textBuilder = nullptr;
  runVisible_ = visible;
  return true;
}

bool ContainmentMarkHandler::BeginString(const ContentPoint& stringStart,
                                         const textextract::LeafContent& leaf,
                                         const textextract::NodeLayout& nodeLayout,
                                         const std::uint8_t* begin, const std::uint8_t* end,
                                         const text::CharCodeMap*, bool) {
  const ContentPoint point = rhd::LeafStringStart(stringStart, leaf);
  if (!rhd::InLeaf(point, leaf)) return false;
  if (begin == end) {
    textBuilder = nullptr;
    return false;
  }
  // Text a figure holds is text of the page too.
  if (runVisible_) layout.hasText = true;
  if (nodeLayout.kind == textextract::kFigure) {
    textBuilder = nullptr;
    if (point == leaf.range.start) FigureMark(point, leaf);
    return false;
  }
  if (!textBuilder)
    textBuilder = &reflow_detail::CreateFlowTextRegion(layout, point);
  return false;
}

void ContainmentMarkHandler::Path(const ContentPoint& point, const textextract::LeafContent& leaf,
                                  const textextract::NodeLayout&, PathIterator, PathIterator,
                                  bool, int, int) {
  if (point == leaf.range.start) FigureMark(point, leaf);
}

void ContainmentMarkHandler::Image(const Matrix&, const Matrix&, const ContentPoint& point,
                                   const textextract::LeafContent& leaf,
                                   const textextract::NodeLayout&) {
  if (point == leaf.range.start) FigureMark(point, leaf);
}

void ContainmentMarkHandler::InlineImage(const Matrix&, const Matrix&, const ContentPoint& point,
                                         const textextract::LeafContent& leaf,
                                         const textextract::NodeLayout&) {
  if (point == leaf.range.start) FigureMark(point, leaf);
}

void ContainmentMarkHandler::FigureMark(const ContentPoint& point,
                                        const textextract::LeafContent& leaf) {
  if (figuresDone) return;
  if (!figureBuilder || point == leaf.range.start)
    figureBuilder = &reflow_detail::CreateFigureRegion(layout, point);
  figureBuilder->region.end = leaf.range.end;
  if (leaf.range.end.entry == rhd::kContentEnd) figuresDone = true;
  textBuilder = nullptr;
}

// ---- Reflow pass

// Whether a run's glyphs leave ink on the paper of the column: not when
// they only clip or are invisible, nor when they are painted white (text
// over a dark background the flow leaves out). A Type 3 glyph may paint
// in colours of its own.
bool ReflowMarkHandler::RunPaints(const render::GState& state) {
  const std::int32_t mode = state.text_render_mode;
  if (mode == 3 || mode == 7) return false;
  if (state.has_font() && state.GetFont()->IsType3()) return true;
  // A state that has not set a colour paints in the initial black.
  const auto white = [&](bool stroke) {
    return state.color_space_record(stroke) && textextract::IsWhiteColour(state, stroke);
  };
  const bool fills = mode == 0 || mode == 2 || mode == 4 || mode == 6;
  const bool strokes = mode == 1 || mode == 2 || mode == 5 || mode == 6;
  return (fills && !white(false)) || (strokes && !white(true));
}

bool ReflowMarkHandler::BeginTextRun(const render::GState& state, const ContentPoint& point,
                                     const textextract::LeafContent&,
                                     const textextract::NodeLayout& nodeLayout,
                                     const render::TextContext& text, bool unicode,
                                     bool visible) {
  textBuilder = nullptr;
  parkRun_ = false;
  runPaints_ = RunPaints(state);
  program_.reset();
  if (const std::shared_ptr<const text::PDFFont>& font = state.GetFont(); font && !font->IsType3())
    if (const std::shared_ptr<const fonts::Font> program = font->GetFontProgram();
        program && program->HasOutlines())
      program_ = program;
  if (nodeLayout.indirectContent) {
    // It draws what it repeats, as a figure does.
    reflow_detail::CreateIndirectRegion(layout, point, *nodeLayout.indirectContent);
    layout.flowedInk = true;
    return false;
  }
  const Matrix L = rhd::Linear(text.ctm);
  Matrix inverse;
  const bool identity = rhd::IsIdentity(L);
  if (!identity && !imaging_model::InvertMatrix(inverse, L)) {
    // No way back from the page to the run's space: the run is parked.
    parkRun_ = true;
    unrotation_ = runMatrix_ = Matrix{};
    unrotationIsIdentity_ = true;
    textContext_ = &text;
    runPoints_.Reset(&text);
    return true;
  }
  runMatrix_ = identity ? L : inverse;
  Matrix u;
  if (nodeLayout.kind != textextract::kFigure) {
    const Matrix M = ConcatMatrices(text.glyphMatrix, L);
    const bool vertical = text.isVertical != 0;
    const double h = vertical ? M.d : M.a;
    const double l = vertical ? M.c : M.b;
    if ((std::fabs(h) != 1 || l != 0) && h != 0) {
      const double n = std::sqrt(h * h + l * l);
      if (std::fabs(h) / n != 1)
        u = vertical ? Matrix{h / n, l / n, -l / n, h / n, 0, 0}
                     : Matrix{h / n, -l / n, l / n, h / n, 0, 0};
    }
    const ContainmentFrame defaults;
    const ContainmentFrame& f = frame ? *frame : defaults;
    Point mo = rhd::LinearImage(u, {f.directionX, f.directionY});
    if (text.glyphMatrix.b > 0 && text.glyphMatrix.c < 0 && mo.x == 1 && mo.y == 0 &&
        rhd::IsIdentity(u) && text.deviceLineTop.x < 0)
      std::swap(mo.x, mo.y);
    u = ConcatMatrices(u, Matrix{mo.x, -mo.y, mo.y, mo.x, 0, 0});
  }
  unrotation_ = u;
  unrotationIsIdentity_ = rhd::IsIdentity(u);
  if (!unrotationIsIdentity_)
    runMatrix_ = ConcatMatrices(Matrix{u.a, -u.b, -u.c, u.d, u.e, u.f}, runMatrix_);
  textContext_ = &text;
  runPoints_.Reset(&text);
  vectorA_ = text.deviceLineTop;
  vectorB_ = text.deviceLineBottom;
  if (!unrotationIsIdentity_) {
    vectorA_ = rhd::LinearImage(u, vectorA_);
    vectorB_ = rhd::LinearImage(u, vectorB_);
  }
  // Glyphs without characters cannot be read or measured as text; they are
  // parked with the unflowed ones, so that every glyph of the region still
  // has its run and the counts of the later ones stay right.
  parkRun_ = !visible || !unicode || rhd::HasUnmeasuredGlyphs(state);
  return true;
}

bool ReflowMarkHandler::BeginString(const ContentPoint& stringStart,
                                    const textextract::LeafContent& leaf,
                                    const textextract::NodeLayout& nodeLayout,
                                    const std::uint8_t* begin, const std::uint8_t* end,
                                    const text::CharCodeMap*, bool) {
  const ContentPoint point = rhd::LeafStringStart(stringStart, leaf);
  if (!rhd::InLeaf(point, leaf)) return false;
  if (begin == end) {
    textBuilder = nullptr;
    return false;
  }
  if (nodeLayout.kind == textextract::kFigure) {
    textBuilder = nullptr;
    if (point == leaf.range.start) FigurePlacement(point, leaf, nodeLayout);
    return false;
  }
  if (!textBuilder) {
    textBuilder =
        dynamic_cast<reflow_detail::FlowTextCRRLBuilder*>(reflow_detail::FindRegionBuilder(layout, point));
    if (!textBuilder) return false;
    textBuilder->unrotation = unrotation_;
    textBuilder->runMatrix = runMatrix_;
    textBuilder->hasRunMatrix = !rhd::IsIdentity(runMatrix_);
    leafText_ = &textBuilder->region;
    for (const ContentPoint& painting : leafPaintings_)
      layout.attached.push_back({painting, leafText_});
    leafPaintings_.clear();
  }
  if (textBuilder->region.linkedTo) {
    // Text that moves with the region it follows (a caption inside a
    // figure): no runs, but the region reaches over all of it, so that its
    // consumers move all of it by the placement.
    ReflowRegion& region = textBuilder->region;
    if (content::ContentPointLessThan_DocumentOrder{}(region.end, leaf.range.end))
      region.end = leaf.range.end;
    return false;
  }
  if (parkRun_ || !textContext_) {
    if (!textContext_) return false;
    const std::uint64_t count = runPoints_.StringGlyphCount(point.string);
    for (std::uint64_t i = point.glyph; i < count; ++i) {
      ContentPoint at = point;
      at.glyph = i;
      const Point origin = runPoints_.At(point.string, i, false);
      reflow_detail::AddRun(*textBuilder, at, i == point.glyph, origin.x, origin.y, kParkedAt,
                            kParkedAt);
    }
    return false;
  }
  atSourceLineStart_ = textextract::ContainsContentPoint(leaf, point);
  return true;
}

bool ReflowMarkHandler::BeginGlyph(const ContentPoint& point, const textextract::LeafContent& leaf,
                                   const textextract::NodeLayout& nodeLayout, bool) {
  if (!textContext_ || !textBuilder) return false;
  const render::TextContext& text = *textContext_;
  const Point origin = runPoints_.At(point.string, point.glyph, false);
  Point p0 = origin;
  Point p1 = runPoints_.At(point.string, point.glyph, true);
  if (!unrotationIsIdentity_) {
    p0 = TransformPoint(unrotation_, p0);
    p1 = TransformPoint(unrotation_, p1);
  }
  double ascent = 0, descent = 0;
  rhd::GlyphMetrics(nodeLayout, text, ascent, descent);
  ascent = std::max(ascent, vectorA_.y > 0 ? vectorA_.y : vectorB_.y);
  // The line's metrics are the font's default cell (0.85 em up, 0.3 down):
  // an accented capital or a tall sign reaches beyond it, and the line
  // makes room for all the glyph draws so that nothing of it is cut off at
  // the column's top or overdrawn by the line above.
  if (double above = 0, below = 0; OutlineExtent(point.string, point.glyph, above, below)) {
    ascent = std::max(ascent, above);
    descent = std::max(descent, below);
  }
  Point offset{0, 0};
  if (std::fabs(p1.x - p0.x) < std::fabs(p1.x) * std::ldexp(1.0, -52) * 16) {
    // The glyph advances only vertically: it stands in the line as wide as
    // the font's extent, centred on its advance.
    const bool aWide = std::fabs(vectorA_.x) < std::fabs(vectorA_.y);
    const double h = std::max(std::fabs(vectorA_.x), std::fabs(vectorA_.y));
    const double l = aWide ? std::fabs(vectorB_.y) : std::fabs(vectorB_.x);
    if (p1.y > p0.y) {
      p0.x -= h;
      offset = {h, -(p1.y - p0.y) / 2};
      p1.x += l;
    } else {
      p0.x -= l;
      offset = {l, (p0.y - p1.y) / 2};
      p1.x += h;
    }
    p0.y = p1.y = (p0.y + p1.y) / 2;
    ascent = descent = std::fabs(offset.y);
  }
  if (atSourceLineStart_) {
    sourceLineY_ = p0.y;
    sourceLineFrame_ = unrotation_;
  } else if (previousGlyph_ && hasLastPosition_ && rhd::InLeaf(lastPosition_, leaf)) {
    reflow_detail::AdjustWidthToNext(*previousGlyph_, p0.x);
  }
  const double rise = RiseOverSourceLine(p0.y, unrotation_);
  const ContainmentFrame defaults;
  const bool startsBlock = frame ? frame->startsBlock != 0 : defaults.startsBlock != 0;
  reflow_detail::GlyphAnchor anchor{textBuilder, point, origin.x, origin.y, offset.x, offset.y};
  currentGlyph_ = &glyphs_.emplace_back(anchor, p0.x, p0.y, p1.x, ascent, descent,
                                        rise,
                                        -(vectorA_.y + vectorB_.y) / 2, startsBlock,
                                        atSourceLineStart_);
  offPage_ = visibleBox && rhd::StartsOffThePage(*visibleBox, origin,
                                                 runPoints_.At(point.string, point.glyph, true));
  if (offPage_) currentGlyph_->Hide();
  if (frame) frame->startsBlock = 0;
  lastPosition_ = point;
  hasLastPosition_ = true;
  return true;
}

void ReflowMarkHandler::EndGlyph(const ContentPoint&, const textextract::LeafContent&) {
  if (previousGlyph_) {
    engine.AddGlyph(*previousGlyph_);
    if (pendingBreakNext_ != 0) {
      pendingBreak_ = pendingBreakNext_;
      pendingBreakNext_ = 0;
    } else if (pendingBreak_ != 0) {
      engine.InsertInferredSpace(pendingBreak_ == 2);
      pendingBreak_ = 0;
    }
  }
  if (currentGlyph_ && runPaints_ && !offPage_ && currentGlyph_->IsVisible())
    layout.flowedInk = true;
  previousGlyph_ = currentGlyph_;
  if (!offPage_) lastOnPage_ = currentGlyph_;
  currentGlyph_ = nullptr;
  offPage_ = false;
  atSourceLineStart_ = false;
}

void ReflowMarkHandler::AddCharacter(const ContentPoint& point, std::uint32_t c, bool last) {
  reflow_detail::GlyphFromFont* g = currentGlyph_;
  if (!g) return;
  reflow_detail::ClassifyCharacter(*g, c);
  if (offPage_) {
    // Its characters are classified, but it stays hidden and takes no part
    // in joins and spaces.
    g->Hide();
    hyphenPending_ = false;
    return;
  }
  if (c == 0) {
    g->Hide();
    return;
  }
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return;
  if (g->IsHyphen()) {
    hyphenPending_ = !hyphenPending_ && last;
    return;
  }
  if (atSourceLineStart_) {
    if (hyphenPending_ && previousGlyph_ && !g->StartsBlock()) {
      // exam- / ple: the hyphen that ended the source line goes.
      previousGlyph_->Hide();
    } else if (previousGlyph_ && lastOnPage_ && lastOnPage_->IsVisible() &&
               !lastOnPage_->IsIdeographic() && !lastOnPage_->IsEmDash() && !g->IsIdeographic()) {
      pendingBreak_ = 1;
    }
  } else {
    // Just past this character: where the inferred structure records the
    // spaces it saw between words.
    ContentPoint q = point;
    q.after = 1;
    const textextract::StructureNode* leaf = cachedLeaf_;
    if (!leaf || !leaf->content || !content::ContentPointInRange(point, leaf->content->range)) {
      using Order = textextract::ContentPointLessThan_StructureOrder<textextract::PageStructure>;
      leaf = structure.ActiveRoot() ? Order::FindLeaf(structure.ActiveRoot(), point) : nullptr;
      cachedLeaf_ = leaf;
    }
    if (leaf && std::find(leaf->breaks.begin(), leaf->breaks.end(), q) != leaf->breaks.end())
      pendingBreakNext_ = 2;
  }
  hyphenPending_ = false;
}

void ReflowMarkHandler::Path(const ContentPoint& point, const textextract::LeafContent& leaf,
                             const textextract::NodeLayout& nodeLayout, PathIterator,
                             PathIterator, bool stroke, int fillRule, int clipRule) {
  if (point == leaf.range.start) {
    FigurePlacement(point, leaf, nodeLayout);
  } else if ((stroke || fillRule != content::dl::kNoRule) && clipRule == content::dl::kNoRule) {
    AttachToLeafText(point, leaf, nodeLayout);
  }
}

void ReflowMarkHandler::Image(const Matrix&, const Matrix&, const ContentPoint& point,
                              const textextract::LeafContent& leaf,
                              const textextract::NodeLayout& nodeLayout) {
  if (point == leaf.range.start)
    FigurePlacement(point, leaf, nodeLayout);
  else
    AttachToLeafText(point, leaf, nodeLayout);
}

void ReflowMarkHandler::AttachToLeafText(const ContentPoint& point,
                                         const textextract::LeafContent& leaf,
                                         const textextract::NodeLayout& nodeLayout) {
  // A figure's leaf moves whole with its figure region.
  if (nodeLayout.kind == textextract::kFigure || !rhd::InLeaf(point, leaf)) return;
  if (leafText_)
    layout.attached.push_back({point, leafText_});
  else
    leafPaintings_.push_back(point);
}

void ReflowMarkHandler::EndOfLeaf(const textextract::LeafContent&) {
  textBuilder = nullptr;
  // Paintings of a leaf without text stay where no region is: not drawn.
  leafText_ = nullptr;
  leafPaintings_.clear();
}

void ReflowMarkHandler::InlineImage(const Matrix&, const Matrix&, const ContentPoint& point,
                                    const textextract::LeafContent& leaf,
                                    const textextract::NodeLayout& nodeLayout) {
  if (point == leaf.range.start)
    FigurePlacement(point, leaf, nodeLayout);
  else
    AttachToLeafText(point, leaf, nodeLayout);
}

void ReflowMarkHandler::HandPreviousGlyph() {
  lastOnPage_ = nullptr;
  if (!previousGlyph_) return;
  engine.AddGlyph(*previousGlyph_);
  previousGlyph_ = nullptr;
}

void ReflowMarkHandler::FigurePlacement(const ContentPoint& point,
                                        const textextract::LeafContent& leaf,
                                        const textextract::NodeLayout& nodeLayout) {
  if (figuresDone_) return;
  if (!figureBuilder_ || point == leaf.range.start)
    figureBuilder_ =
        dynamic_cast<reflow_detail::FigureCRRLBuilder*>(reflow_detail::FindRegionBuilder(layout, point));
  if (!figureBuilder_) return;
  figureBuilder_->region.end = leaf.range.end;
  if (leaf.range.end.entry == rhd::kContentEnd) figuresDone_ = true;
  HandPreviousGlyph();
  textBuilder = nullptr;
  if (figureBuilder_->region.linkedTo) return;
  layout.flowedInk = true;

  double x = 0, y = 0, w = 0, h = 0;
  if (nodeLayout.bbox) {
    x = nodeLayout.bbox->x;
    y = nodeLayout.bbox->y;
    w = nodeLayout.bbox->width;
    h = nodeLayout.bbox->height;
  }
  const std::int32_t inverse = layout.pageRotationInverse;
  RotateRectQuarterTurns(x, y, w, h, inverse);
  Point corner{x, y};
  if (inverse == 1) corner.y = y + h;
  if (inverse == 3) corner.x = x + w;
  // The anchor's offset takes the corner to the figure's lower left as the
  // region's rotation turns it, so that the figure fills the box it is
  // given, whichever way the page and the view are turned (a fixed offset
  // of the turned width left a figure of a page turned a quarter beside or
  // below its box: a scan's page flowed to a strip without ink).
  const Matrix& rotation = figureBuilder_->rotation;
  const Rectangle turned = TransformRectBounds({x, y, w, h}, rotation);
  const Point turnedCorner = TransformPoint(rotation, corner);
  const Point offset{turnedCorner.x - turned.x, turnedCorner.y - turned.y};

  static constexpr Matrix kViewTurns[4] = {
      {1, 0, 0, 1, 0, 0}, {0, 1, -1, 0, 0, 0}, {-1, 0, 0, -1, 0, 0}, {0, -1, 1, 0, 0, 0}};
  // The corner is measured after the page's turn back (the rectangle turns
  // as these points do).
  const Matrix& cornerFrame = kViewTurns[inverse >= 0 && inverse < 4 ? inverse : 0];
  const bool atLine = textextract::ContainsContentPoint(leaf, point);
  if (atLine) {
    sourceLineY_ = corner.y;
    sourceLineFrame_ = cornerFrame;
  }
  const double rise = RiseOverSourceLine(corner.y, cornerFrame);
  const std::int32_t view = layout.key.viewRotation;
  const Matrix& turn = kViewTurns[view >= 0 && view < 4 ? view : 0];
  Rectangle box{0, 0, 0, 0};
  if (nodeLayout.bbox)
    box = TransformRectBounds(
        {nodeLayout.bbox->x, nodeLayout.bbox->y, nodeLayout.bbox->width, nodeLayout.bbox->height},
        turn);
  reflow_detail::FigureAnchor& anchor =
      figureAnchors_.emplace_back(reflow_detail::FigureAnchor{figureBuilder_, corner.x, corner.y,
                                                              offset.x, offset.y});
  const ContainmentFrame defaults;
  const bool startsBlock = frame ? frame->startsBlock != 0 : defaults.startsBlock != 0;
  reflow_detail::FigureBox& figure = figureBoxes_.emplace_back(
      reflow_detail::FigureBox{&anchor, box.x, box.y, box.width, box.height, startsBlock});
  if (frame) frame->startsBlock = 0;
  if (frame && frame->inFigure) {
    engine.PlaceBlockFigure(figure);
    return;
  }
  engine.AddGlyph(figureGlyphs_.emplace_back(figure, rise, atLine));
  engine.InsertInferredSpace(false);
}

bool ReflowMarkHandler::OutlineExtent(std::uint64_t s, std::uint64_t glyph, double& ascent,
                                      double& descent) {
  if (!program_ || !textContext_ || textContext_->isVertical) return false;
  const std::uint64_t handle = runPoints_.GlyphHandle(s, glyph);
  auto [it, added] = outlineBoxes_.try_emplace({program_, handle});
  if (added) {
    // Measured at a large size, so that hinting moves the points by a
    // negligible part of the em.
    constexpr double kScale = 1000;
    const Matrix fontMatrix = program_->GetFontMatrix();
    const Matrix m = ConcatMatrices(fontMatrix, Matrix{kScale, 0, 0, kScale, 0, 0});
    fonts::GlyphOutline points(TransientAllocator{&render::CurrentStateHeap()}, 32, 32);
    Matrix residual;
    try {
      residual = program_->GetGlyphOutline(points, handle, m, nullptr, nullptr);
    } catch (const mvk::corrupt_data&) {
      // A glyph program that cannot be read keeps the default cell.
      points.Clear();
    }
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool any = false;
    for (const PathPoint& point : points) {
      const Point p = rhd::LinearImage(residual, {point.x, point.y});
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
      x0 = any ? std::min(x0, p.x) : p.x;
      x1 = any ? std::max(x1, p.x) : p.x;
      y0 = any ? std::min(y0, p.y) : p.y;
      y1 = any ? std::max(y1, p.y) : p.y;
      any = true;
    }
    it->second = any ? Rectangle{x0 / kScale, y0 / kScale, (x1 - x0) / kScale, (y1 - y0) / kScale}
                     : Rectangle{0, 0, 0, 0};
  }
  const Rectangle& box = it->second;
  if (box.width == 0 && box.height == 0) return false;
  // The box's corners from em units to the unturned frame of the run.
  Matrix toFrame = ConcatMatrices(textContext_->glyphMatrix, rhd::Linear(textContext_->ctm));
  if (!unrotationIsIdentity_) toFrame = ConcatMatrices(toFrame, rhd::Linear(unrotation_));
  double top = 0, bottom = 0;
  for (const Point corner : {Point{box.x, box.y}, Point{box.x + box.width, box.y},
                             Point{box.x, box.y + box.height},
                             Point{box.x + box.width, box.y + box.height}}) {
    const double y = rhd::LinearImage(toFrame, corner).y;
    top = std::max(top, y);
    bottom = std::min(bottom, y);
  }
  if (!std::isfinite(top) || !std::isfinite(bottom)) return false;
  ascent = top;
  descent = -bottom;
  return true;
}

double ReflowMarkHandler::RiseOverSourceLine(double y, const Matrix& frame) {
  const auto near = [](double a, double b) { return std::fabs(a - b) <= 1e-9; };
  if (!(near(frame.a, sourceLineFrame_.a) && near(frame.b, sourceLineFrame_.b) &&
        near(frame.c, sourceLineFrame_.c) && near(frame.d, sourceLineFrame_.d))) {
    sourceLineY_ = y;
    sourceLineFrame_ = frame;
  }
  return y - sourceLineY_;
}

void ReflowMarkHandler::Flush() {
  HandPreviousGlyph();
  if (pendingBreak_ != 0) engine.InsertInferredSpace(pendingBreak_ == 2);
  if (pendingBreakNext_ != 0) engine.InsertInferredSpace(pendingBreakNext_ == 2);
  pendingBreak_ = pendingBreakNext_ = 0;
  currentGlyph_ = nullptr;
  offPage_ = false;
  textBuilder = nullptr;
  figureBuilder_ = nullptr;
  textContext_ = nullptr;
  hyphenPending_ = false;
  atSourceLineStart_ = false;
  cachedLeaf_ = nullptr;
  hasLastPosition_ = false;
}

}  // namespace morvane::pdf::reflow
