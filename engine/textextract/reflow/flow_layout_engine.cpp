#include "engine/textextract/reflow/flow_layout_engine.h"

#include <algorithm>

#include "engine/foundation/base/exceptions.h"
#include "engine/textextract/reflow/reflow_region.h"

namespace morvane::pdf::reflow::reflow_detail {

FlowLayoutEngine::FlowLayoutEngine(double width, double pageHeight, double leftX)
    : columnWidth_(width - 10), pageHeight_(pageHeight), available_(width - 10), leftX_(leftX) {}

void FlowLayoutEngine::AddGlyph(Glyph& item) { Append(item, 0); }

void FlowLayoutEngine::Append(Glyph& item, int attempt) {
  // Each try breaks the line before the item: after three fresh lines it
  // cannot be placed at all.
  for (;; ++attempt) {
    if (attempt == 3) throw mvk::unknown();
    if (item.StartsBlock() && attempt == 0) EmitLine(line_.size(), true);
    if (line_.empty() || Fits(item)) {
      line_.push_back(&item);
      if (available_ > lineWidth_) lineWidth_ += item.Width();
      return;
    }
    EmitLine(breakPosition_ != 0 ? breakPosition_ : line_.size(), false);
  }
}

bool FlowLayoutEngine::Fits(Glyph& item) {
  if (!line_.empty()) {
    const Glyph& q = *line_.back();
    if ((q.IsSeparator() || (q.IsIdeographic() && !item.IsIdeographic())) && q.MayEndLine() &&
        item.MayStartLine() && item.IsVisible())
      breakPosition_ = line_.size();
  }
  // Trailing spaces hang into the margin.
  if (!item.IsVisible()) return true;
  return lineWidth_ + item.Width() <= available_;
}

void FlowLayoutEngine::InsertInferredSpace(bool zeroWidth) {
  InferredSpace& space = spaces_.emplace_back(zeroWidth ? 0 : EstimateSpaceWidth());
  AddGlyph(space);
}

double FlowLayoutEngine::EstimateSpaceWidth() const {
  const std::size_t n = line_.size();
  if (n == 0) return 0;
  if (n <= 2) return line_.front()->Width();
  double sum = 0;
  for (std::size_t i = 1; i + 1 < n; ++i) sum += line_[i]->Width();
  return 0.67 * sum / static_cast<double>(n - 2);
}

void FlowLayoutEngine::EmitLine(std::size_t upTo, bool paragraphEnd) {
  if (line_.empty()) return;
  upTo = std::min(upTo, line_.size());
  bool anyVisible = false;
  double descent = 0, ascent = 0;
  for (std::size_t i = 0; i < upTo; ++i) {
    if (!line_[i]->IsVisible()) continue;
    anyVisible = true;
    descent = std::max(descent, line_[i]->Descent());
    ascent = std::max(ascent, line_[i]->Ascent());
  }
  if (!anyVisible) {
    // A line of invisible items takes no height.
    for (std::size_t i = 0; i < upTo; ++i) {
      line_[i]->Hide();
      line_[i]->Place(false, 0, 0);
    }
  } else {
    y_ -= pendingDescent_;
    pendingDescent_ = descent;
    y_ -= ascent;
    PlaceLine(upTo, leftX_, y_);
    if (paragraphEnd) {
      y_ -= pendingDescent_ + 5;
      pendingDescent_ = 0;
    }
  }
  line_.erase(line_.begin(), line_.begin() + static_cast<std::ptrdiff_t>(upTo));
  breakPosition_ = 0;
  lineWidth_ = 0;
  for (const Glyph* g : line_) lineWidth_ += g->Width();
}

void FlowLayoutEngine::PlaceLine(std::size_t upTo, double x, double baseline) {
  const double right = x + available_;
  Glyph& first = *line_.front();
  // The line's record (for pagination) goes with its first item that is
  // placed: a hidden glyph before it is parked and would take the record
  // with it, leaving the line out of the pages.
  std::size_t marked = 0;
  while (marked + 1 < upTo && line_[marked]->IsParked()) ++marked;
  line_[marked]->MarkFirstOnLine();
  double r = first.Rise();
  const double c0 = first.CenterOffset();
  double m = 0;
  bool newRun = true, sticky = false;
  for (std::size_t i = 0; i < upTo; ++i) {
    Glyph& g = *line_[i];
    if (g.StartsSourceLine()) {
      r = g.Rise();
      m = c0 - g.CenterOffset();
    }
    const double dy = g.Rise() - r - m;
    double gx = x;
    if (g.IsRightToLeft()) {
      gx = x + g.Width();
      newRun = true;
    }
    // It would start beyond the right edge.
    if (x > right) g.Hide();
    g.Place(r != 0 || newRun, gx, baseline + dy);
    if (x < right) x += g.Width();
    sticky = sticky || g.BreaksRun();
    newRun = sticky;
  }
}

void FlowLayoutEngine::PlaceBlockFigure(FigureBox& box) {
  const bool tall = pageHeight_ > 0 && box.height >= pageHeight_;
  EmitLine(line_.size(), !tall);
  const double scale =
      box.width > 0 && (box.width >= columnWidth_ || tall) ? columnWidth_ / box.width : 1;
  y_ -= box.height * scale;
  // The anchor's offset (the turned box's width, when the view turns the
  // corner to the box's right) is a length of the figure: it scales with
  // it, or a scaled figure would land beside the column by the difference.
  if (box.anchor && box.anchor->builder)
    PlaceFigureRegion(*box.anchor->builder, box.anchor->cornerX, box.anchor->cornerY, box.height,
                      leftX_ + box.anchor->offsetX * scale, y_ + box.anchor->offsetY * scale,
                      true, scale);
  y_ -= 5;
}

}  // namespace morvane::pdf::reflow::reflow_detail
