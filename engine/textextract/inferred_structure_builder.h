// InferredStructureBuilder: the structure of a page without usable tagged
// structure, inferred from the geometry of what it draws. Played over the
// page after the two measuring plays (bbox_consumers.h), it turns the
// strings, in content order, into lines and lines into paragraphs, groups
// paragraphs into columns, and keeps figures as blocks of their own. The
// finishing passes then nest blocks into the figures around them, measure
// the page, decide whether the inference can be trusted ("reflowable"),
// and write the blocks into the page structure in reading order, or the
// whole page as one figure.
//
// Hostile pages stay bounded: more than 200 paragraphs or 10,000 text runs
// end the play (the page becomes one figure); figures and drop shadows are
// found through indexes kept in step with the play, not by scanning their
// lists for every operation.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

#include "engine/content/content_point.h"
#include "engine/foundation/base/rectangle.h"
#include "engine/foundation/base/transient_heap.h"
#include "engine/textextract/bbox_consumers.h"
#include "engine/textextract/inference_statistics.h"
#include "engine/textextract/inferred_line.h"
#include "engine/textextract/oriented_box.h"
#include "engine/textextract/paragraph.h"
#include "engine/textextract/text_dl_consumer.h"

namespace morvane::pdf::textextract {

class InferredParagraph;
class PageStructure;
struct StringSummary;

// Whether the measures look like flowing text (not a form, a table of
// contents, a drawing or a scan).
bool LooksReflowable(const InferenceStatistics& statistics);

// A node of a column's slice tree: paragraphs side by side along the
// column, each slice's paragraphs top to bottom.
struct ColumnSlice {
  std::vector<Paragraph*> paragraphs;
  ColumnSlice* before = nullptr;
  ColumnSlice* after = nullptr;
  double alongMin = 0, alongMax = 0;
  OrientedBox box;
};

struct Column {
  ColumnSlice* tree = nullptr;
  OrientedBox box;
  std::uint64_t paragraphCount = 0;
};

// The blocks of a page and the passes over them.
struct BlockAssembler {
  BlockAssembler(const std::vector<Rectangle>& obstacles,
                 const std::vector<Rectangle>& formFieldRects, PageStructure& structure);

  // A paragraph of the line: emitted and sealed as asked, and placed in a
  // column when it has content.
  Paragraph* NewParagraph(const InferredLine& line, bool emit, bool seal);
  bool AddToColumn(Column& column, Paragraph& paragraph);
  bool InsertIntoSlice(ColumnSlice& slice, Paragraph& paragraph);
  // The lowest paragraph still above the line in the slice the line falls
  // in, or null.
  Paragraph* FindParagraphAbove(ColumnSlice* slice, const InferredLine& line) const;

  const std::vector<Rectangle>& obstacles;
  const std::vector<Rectangle>& formFieldRects;
  PageStructure& structure;
  mvk::transient_heap heap;
  std::vector<Paragraph*> paragraphs;
  std::vector<Column*> columns;
  Paragraph* current = nullptr;
};

class InferredStructureBuilder final : public TextDLConsumer {
 public:
  // boxes: the measuring play of the page, played before.
  // forFlow: the structure the reflow lays out (GetFlowStructureCache).
  InferredStructureBuilder(TextConsumerSetup& setup, const content::ContentRecord* record,
                           document::PageID page, BBoxConsumer& boxes, PageStructure& structure,
                           bool forFlow = false);

  void BeginMarkedContent(const content::BeginMarkedContentDLEntry& entry) override;
  void EndMarkedContent() override;
  void DoPath(content::PlaybackCursor& cursor, bool wanted, PathIterator begin, PathIterator end,
              bool stroke, int fill_rule, int clip_rule) override;
  bool WantsPath(const Rectangle& box, bool stroke) override;
  void DoImage(std::string_view name) override;
  void DoInlineImage(const content::InlineImageDLEntry& image) override;
  void ShowText(const std::uint8_t* bytes, std::uint64_t length,
                content::TextExtentCache& entry) override;
  void ShowTextArray(const content::ParserOperand* elements, std::uint64_t count,
                     content::TextExtentCache& entry) override;

  // The finishing passes; fullAnalysis: the structure is never rejected;
  // reflowable, when given, decides whether it is (as the reading order
  // decided for the page, for the flow). Fills the structure (and its
  // statistics).
  void Finish(bool fullAnalysis, std::optional<bool> reflowable = std::nullopt);

  void FlushLine(bool emitNow);
  BlockAssembler& blocks() { return blocks_; }
  const InferenceStatistics& statistics() const { return statistics_; }
  std::uint64_t run_count() const { return runCount_; }

 protected:
  bool BeginTextRun(bool unicode, bool visible) override;
  void EndTextRun() override {}
  bool BeginString(const std::uint8_t* begin, const std::uint8_t* end, render::TextContext& run,
                   const text::CharCodeMap& map, bool last, bool invisible) override;
  void EndString(bool stopped) override;
  bool BeginGlyph(bool) override { return false; }
  void EndGlyph() override {}
  void AddCharacter(std::uint32_t, bool) override {}

 private:
  enum class FigureCheck { kProceed, kAdded, kInside };
  FigureCheck CheckFigures();
  void AddFigureItem(const FigureRecord& figure);
  // Far stays far only beside an obstacle (for the flow, also on the
  // line's baseline); else the run breaks the line.
  LineClass ObstacleTest(LineClass c);
  void CheckLimits();
  void RouteLine(InferredLine& line, bool emitNow);
  void EmitCurrent();
  void MarkContent();
  template <class Show>
  void ShowString(Show&& show);

  // The finishing passes.
  void NestBlocks();
  void CaptureByCompactFigures();
  void MeasurePage();
  void WritePageAsFigure();
  void WriteDropShadow(const DropShadowRecord& record);
  void WriteInReadingOrder();

  PageStructure& structure_;
  std::vector<Rectangle> obstacles_;
  std::vector<Rectangle> formFieldRects_;
  std::vector<FigureRecord> figures_;
  std::vector<DropShadowRecord> duplicates_;
  // Figures by start, and those whose range holds the play's position.
  std::vector<std::size_t> figuresByStart_;
  std::size_t figureCursor_ = 0;
  std::vector<std::size_t> activeFigures_;
  std::unordered_set<std::uint64_t> duplicateEntries_;
  Rectangle pageBox_;
  std::uint64_t firstContentEntry_ = 0;
  std::uint64_t runCount_ = 0;
  bool stringProcessed_ = false;
  bool lastWasFigure_ = false;
  bool inMarkedSequence_ = false;
  // For the flow: parts far apart on one baseline stay one line, and text
  // marked as a pagination artifact is left out (the depth of such
  // sections open).
  bool forFlow_;
  int paginationArtifacts_ = 0;
  std::vector<bool> artifactSections_;
  // Strings of the current entry are laid out (the text position moves)
  // but not consumed.
  bool suppressed_ = false;
  // The glyph bounds of the run being delivered, made for its first
  // string: every string of a TJ shares them.
  std::optional<Rectangle> runBounds_;
  RunningStatistic directionX_, directionY_;
  mvk::transient_heap heap_;
  InferredLine line_;
  // Where every line met starts: a page written as one figure still reads
  // a space at each line's end when copied or searched.
  std::vector<ContentPoint> lineStarts_;
  bool linesOnly_ = false;
  BlockAssembler blocks_;
  InferenceStatistics statistics_;
};

}  // namespace morvane::pdf::textextract
