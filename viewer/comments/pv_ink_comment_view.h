// The ink view laid over a page while ink is drawn: its strokes in page
// space, undone and redone one stroke at a time. Every change of what can
// be undone or redone posts undoRedoStateChanged (the view as sender) with
// both answers. Drawing the strokes on screen is the toolkit's half.
// Main loop only.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "docapi/nq/geometry.h"
#include "docapi/nq/document.h"

namespace folivo {

using PVInkStroke = std::vector<nq::RealPoint>;

struct PVInkCommentViewConstants {
  static constexpr const char* undoRedoStateChanged = "PVInkUndoRedoStateChanged";
  // bool entries of the notice.
  static constexpr const char* undoEnabledKey = "undoEnabled";
  static constexpr const char* redoEnabledKey = "redoEnabled";
};

class PVInkCommentView {
 public:
  // The most points one stroke keeps: a longer drag keeps its first ones.
  static constexpr std::size_t kMaxPointsPerStroke = 4096;
  // The most strokes one ink comment holds.
  static constexpr std::size_t kMaxStrokes = 256;

  explicit PVInkCommentView(const nqdoc::PageID& page) : page_(page) {}

  const nqdoc::PageID& page() const { return page_; }
  // A stroke starts, grows and ends; a new stroke drops what could be
  // redone. False when the stroke is not taken (too many strokes, or none
  // begun).
  bool beginStroke(nq::RealPoint point);
  bool addPoint(nq::RealPoint point);
  void endStroke();

  // Undoes or redoes the last stroke; false when there is none.
  bool undoPath();
  bool redoPath();
  bool canUndo() const { return !strokes_.empty(); }
  bool canRedo() const { return !undone_.empty(); }

  // The finished strokes (a stroke of one point is a dot).
  const std::vector<PVInkStroke>& strokes() const { return strokes_; }
  bool hasContent() const { return !strokes_.empty(); }
  void clear();

  // Called after every change of the lines shown (a point added, a stroke
  // begun, undone, redone or cleared): where they are drawn is drawn again.
  void setChangeHandler(std::function<void()> changed) { changed_ = std::move(changed); }

 private:
  void postState();
  void changed() const {
    if (changed_) changed_();
  }

  nqdoc::PageID page_;
  std::vector<PVInkStroke> strokes_;
  std::vector<PVInkStroke> undone_;
  bool drawing_ = false;
  std::function<void()> changed_;
};

}  // namespace folivo
