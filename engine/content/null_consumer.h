// NullConsumer: a consumer that plays every entry of a list, nested levels
// included, and does nothing with them: what a check of a content stream
// plays into, and the base of consumers that want only a few operations.
#pragma once

#include "engine/content/content_dl.h"
#include "engine/content/dl_consumer.h"

namespace morvane::pdf::content {

// Three kinds of nesting steer playback here, while the drawing and state callbacks drop their
// operands. A saved level is handed to the cursor, whereas text objects and forms are played
// straight back into this same object, so a subclass's overrides also receive the operations
// inside them. The depth and entry counters run on through all nesting and are never reset, so a
// second list played into the same object continues from the first. Both are private: a subclass
// that overrides GSave, GRestore or BeginEntry must call the base version to keep them right.
class NullConsumer : public DLConsumer {
 public:
  void SetFromExtGState(const SetFromExtGStateDLEntry&) override {}
  void GSave(NestingRecord& record, PlaybackCursor& cursor) override {
    ++depth_;
    DisplayList::EnterLevel(cursor, &record, nullptr);
  }
  // A restore without a matching save leaves the depth at 0: one save followed by two restores
  // gives 1, 0, 0, never -1.
  void GRestore() override {
    if (depth_ > 0) --depth_;
  }
  void BeginMarkedContent(const BeginMarkedContentDLEntry&) override {}
  void EndMarkedContent() override {}
  void SetRenderingIntent(int) override {}
  void SetColorSpace(int, bool, const DLName*) override {}
  void SetColor(bool, int, dl::NumberStream::Position, const DLName*) override {}
  void ConcatMatrix(const Matrix&) override {}
  void SetLineWidth(double) override {}
  void SetLineCap(int) override {}
  void SetLineJoin(int) override {}
  void SetMiterLimit(double) override {}
  void SetDash(const double*, std::uint64_t, double) override {}
  void SetFlatness(double) override {}
  bool WantsPath(const Rectangle&, bool) override { return false; }
  void DoPath(PlaybackCursor&, bool, PathIterator, PathIterator, bool, int, int) override {}
  void DoXObject(std::string_view, const Matrix&, const Rectangle&) override {}
  void DoImage(std::string_view) override {}
  void DoInlineImage(const InlineImageDLEntry&) override {}
  void DoShading(std::string_view) override {}
  void SetCharSpacing(double) override {}
  void SetWordSpacing(double) override {}
  void SetHorizontalScaling(double) override {}
  void SetLeading(double) override {}
  void SetTextRenderMode(int) override {}
  void SetTextRise(double) override {}
  void MoveTextPosition(bool, double, double) override {}
  void SetTextMatrix(const Matrix&) override {}
  void NextLine() override {}
  void SetFont(std::string_view, double) override {}
  void ShowText(const std::uint8_t*, std::uint64_t, TextExtentCache&) override {}
  void ShowTextArray(const ParserOperand*, std::uint64_t, TextExtentCache&) override {}
  // Passes *this, so virtual dispatch reaches a subclass's text overrides for the entries in the
  // record; the depth does not change.
  void DoTextBegin(NestingRecord& record, PlaybackCursor& cursor, bool) override {
    DisplayList::PlayNestedEntries(record, *this, cursor);
  }
  std::int64_t GetGStateDepth() override { return depth_; }
  void DoForm(ContentDL& list) override { list.Play(*this); }
  void BeginEntry() override { ++entries_; }
  void EndContentRecord() override {}
  // Counts the BeginEntry calls so far, so it is 0 before the first and 1 after it.
  std::uint64_t GetEntryIndex() override { return entries_; }

 private:
  std::int64_t depth_ = 0;
  std::uint64_t entries_ = 0;
};

}  // namespace morvane::pdf::content
