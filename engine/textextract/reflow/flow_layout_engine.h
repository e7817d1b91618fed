// The line breaker and placer of the reflow: items come in reading order;
// the current line collects them, breaks at the last break opportunity when
// the column width is exceeded, and is placed below the previous one with
// a height taken from its items' ascents and descents. Paragraphs and
// block figures are separated by a fixed gap. The flow starts at y = 0 and
// runs downwards.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <vector>

#include "engine/textextract/reflow/reflow_glyph.h"

namespace morvane::pdf::reflow::reflow_detail {

class LayoutEngine {
 public:
  virtual ~LayoutEngine() = default;
  virtual void AddGlyph(Glyph& item) = 0;
  virtual void InsertInferredSpace(bool zeroWidth) = 0;
  virtual void PlaceBlockFigure(FigureBox& box) = 0;
  virtual void Flush() = 0;
  virtual double CursorY() const = 0;
};

class FlowLayoutEngine final : public LayoutEngine {
 public:
  // width: the key's width (the text flows in width - 10); pageHeight: 0
  // when not paginating.
  FlowLayoutEngine(double width, double pageHeight, double leftX = 5);

  // mvk::unknown for an item that fits on no fresh line after three tries.
  void AddGlyph(Glyph& item) override;
  void InsertInferredSpace(bool zeroWidth) override;
  void PlaceBlockFigure(FigureBox& box) override;
  void Flush() override { EmitLine(line_.size(), true); }
  double CursorY() const override { return y_; }

  double EstimateSpaceWidth() const;
  std::size_t line_size() const { return line_.size(); }

 private:
  void Append(Glyph& item, int attempt);
  bool Fits(Glyph& item);
  void EmitLine(std::size_t upTo, bool paragraphEnd);
  void PlaceLine(std::size_t upTo, double x, double baseline);

  double columnWidth_;
  double pageHeight_;
  std::vector<Glyph*> line_;
  // The last break opportunity in line_ (0: none).
  std::size_t breakPosition_ = 0;
  double available_;
  double lineWidth_ = 0;
  double leftX_;
  double y_ = 0;
  double pendingDescent_ = 0;
  // The spaces the engine made.
  std::deque<InferredSpace> spaces_;
};

}  // namespace morvane::pdf::reflow::reflow_detail
