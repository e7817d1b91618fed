/*
 * Builds a page's inferred structure while its display list is played, then writes it out as
 * nodes. Text entries pass through ShowString to BeginString, which classifies each string against
 * the line being gathered in line_; FlushLine hands a finished line to RouteLine, which gives it
 * to a paragraph held in blocks_. Paths, images and marked sections end lines or bring in the
 * figures found beforehand. Finish comes after the play: it flushes the last line, nests blocks in
 * figures, measures the page and writes either blocks in reading order or the whole page as one
 * figure. The steps share line_, blocks_ and the figure cursor, and the cursor relies on positions
 * that move forward.
 */
#include "engine/textextract/inferred_structure_builder.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "engine/content/begin_marked_content_dl_entry.h"
#include "engine/content/content_resources.h"
#include "engine/content/inline_image_dl_entry.h"
#include "engine/content/page_display_list.h"
#include "engine/fonts/pdf_font.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/geometry.h"
#include "engine/render/clip_tests.h"
#include "engine/render/text_context.h"
#include "engine/store/byte_string_data.h"
#include "engine/store/content_stream_container.h"
#include "engine/store/dictionary.h"
#include "engine/textextract/inferred_paragraph.h"
#include "engine/textextract/page_structure.h"
#include "engine/textextract/string_summary.h"

namespace morvane::pdf::textextract {

namespace inferred_structure_detail {

// Exactly this many paragraphs still pass; one more makes CheckLimits stop building paragraphs and
// counts against reflow.
constexpr std::size_t kMostParagraphs = 200;
constexpr std::uint64_t kMostTextRuns = 10000;
constexpr std::size_t kMostDropShadows = 1000;

bool Before(const ContentPoint& a, const ContentPoint& b) {
  return content::ContentPointLessThan_DocumentOrder{}(a, b);
}

// An empty rectangle counts as 0, so callers can test the result before they divide by it.
double Area(const Rectangle& r) { return IsEmptyRect(r) ? 0 : r.width * r.height; }

// Shared edges count as inside, so a rectangle is inside itself and two equal rectangles are
// inside each other. NestBlocks therefore needs its cycle test as well.
bool Inside(const Rectangle& inner, const Rectangle& outer) {
  return inner.x >= outer.x && inner.y >= outer.y &&
         inner.x + inner.width <= outer.x + outer.width &&
         inner.y + inner.height <= outer.y + outer.height;
}


OrientedBox RectangleBox(const Rectangle& r) {
  return OrientedBox::FromRectangle(r.x, r.y, r.width, r.height);
}

// Whether candidate is in start's container chain (or is start).
bool InChain(Paragraph* start, const Paragraph* candidate) {
  // The step limit ends the walk even if the links form a loop; a candidate more than 999 links up
  // is reported as not found.
  for (int steps = 0; start && steps < 1000; ++steps, start = start->container)
    if (start == candidate) return true;
  return false;
}

// Sets the block's container unless that makes a cycle.
bool Attach(Paragraph& block, Paragraph& figure) {
  // InChain counts its starting point, so this also refuses to attach a figure to itself.
  if (InChain(&figure, &block)) return false;
  block.container = &figure;
  return true;
}

// A block's extent in the reading-order frame.
struct Extent {
  // Left and right lie along the text direction, bottom and top across it. Top is the larger
  // number, so blocks higher on the page have larger values.
  double left = 0, right = 0, bottom = 0, top = 0;
  double width() const { return right - left; }
  double height() const { return top - bottom; }
};

// An Artifact section of the Pagination type (running heads and feet,
// page numbers, watermarks), its properties inline or named in the
// resources.
bool IsPaginationArtifact(const content::BeginMarkedContentDLEntry& entry,
                          const std::optional<store::Dictionary>& resources) {
  if (!entry.has_tag() || entry.tag() != "Artifact") return false;
  const content::ParserOperand* properties = entry.properties();
  if (!properties) return false;
  if (properties->kind == store::ObjectKind::kDictionary) {
    const content::ParserOperand* type = properties->GetDictionary().Find("Type");
    return type && type->kind == store::ObjectKind::kName && type->GetName().view() == "Pagination";
  }
  if (properties->kind != store::ObjectKind::kName || !resources) return false;
  // A name operand is a key into the Properties dictionary of the resources. Reading it may throw
  // corrupt_data, which BeginMarkedContent catches and treats as no pagination.
  const std::optional<store::Dictionary> named = resources->GetOptionalDictionary("Properties");
  if (!named) return false;
  const std::optional<store::Dictionary> list = named->GetOptionalDictionary(properties->GetName().view());
  if (!list) return false;
  const std::optional<store::Object> type = list->GetOptionalName("Type");
  return type && type->GetBytes() == "Pagination";
}

}  // namespace inferred_structure_detail

namespace isd = inferred_structure_detail;

// Passes a page when no single test refuses it, so each limit can be changed on its own.
// MeasurePage must have filled the statistics before.
bool LooksReflowable(const InferenceStatistics& s) {
  const double page = s.pageArea;
  // The limit is a float widened to double, which is not quite the double 0.95; writing a plain
  // double literal would shift borderline pages. The same holds for the other widened limits.
  for (double area : s.figureAreas)
    if (area / page > static_cast<double>(0.95f)) return false;
  if (s.orthogonalFigureArea / page > static_cast<double>(0.3f)) return false;
  if (s.formFieldArea / page > static_cast<double>(0.1f)) return false;
  if (s.paragraphCount == 0 || s.paragraphCount > isd::kMostParagraphs) return false;
  // At least half of the glyphs must be visible: with 100 glyphs, 50 visible ones pass and 49 do
  // not. A page without glyphs skips the test and the division by 0.
  if (s.glyphCount > 0 &&
      static_cast<double>(s.visibleGlyphCount) / static_cast<double>(s.glyphCount) < 0.5)
    return false;
  // With 1000 visible glyphs, 300 periods pass and 301 refuse the page.
  if (s.visibleGlyphCount > 0 &&
      static_cast<double>(s.periodCount) / static_cast<double>(s.visibleGlyphCount) >
          static_cast<double>(0.3f))
    return false;
  // Counts blocks with fewer than 20 visible glyphs, figures without text among them. Fifty such
  // blocks are accepted, 51 are not.
  std::uint64_t small = 0;
  for (std::uint64_t count : s.visibleCounts) small += count < 20;
  if (small > 50) return false;
  return s.numberColumnCount == 0;
}

// ---------------------------------------------------------------------------
// Blocks and columns.

BlockAssembler::BlockAssembler(const std::vector<Rectangle>& obstacleRects,
                               const std::vector<Rectangle>& formFields,
                               PageStructure& pageStructure)
    : obstacles(obstacleRects),
      formFieldRects(formFields),
      structure(pageStructure),
      heap(512, 128) {}

// Makes a paragraph from the line and offers it to the columns in the order they were created; the
// first compatible one that accepts it keeps it. A paragraph without content joins no column but
// stays in the list, and WriteInReadingOrder finishes such blocks last. The caller decides whether
// the result becomes current.
Paragraph* BlockAssembler::NewParagraph(const InferredLine& line, bool emit, bool seal) {
  InferredParagraph* p = heap.create<InferredParagraph>(obstacles, structure, line, heap);
  paragraphs.push_back(p);
  if (emit) p->EmitPendingRange();
  if (seal) p->Seal();
  if (p->HasContent()) {
    bool placed = false;
    for (Column* column : columns) {
      if (IsCompatible(column->box, p->box, false) && AddToColumn(*column, *p)) {
        placed = true;
        break;
      }
    }
    if (!placed) {
      Column* column = heap.create<Column>();
      columns.push_back(column);
      // The result can be ignored, because a column without a tree accepts its first paragraph.
      AddToColumn(*column, *p);
    }
  }
  return p;
}

// Returns false just when the paragraph cannot be placed in the existing tree; the column is then
// left uncounted and the caller tries another.
bool BlockAssembler::AddToColumn(Column& column, Paragraph& p) {
  if (!column.tree) {
    ColumnSlice* slice = heap.create<ColumnSlice>();
    slice->paragraphs.push_back(&p);
    slice->box = p.box;
    slice->alongMin = p.box.alongMin;
    slice->alongMax = p.box.alongMax;
    column.tree = slice;
  } else if (!InsertIntoSlice(*column.tree, p)) {
    return false;
  }
  // Figures do not set the column's box. The first text paragraph does, and a later one replaces
  // it as long as the box has free orientation.
  if (!p.IsFigure() && (column.box.empty() || column.box.freeOrientation())) column.box = p.box;
  ++column.paragraphCount;
  return true;
}

// Descends a tree of slices ordered along the text direction. A paragraph that ends at or before
// the slice's start goes to the before side, one that starts at or after its end to the after
// side, and one that overlaps joins the slice and widens it. For a slice from 100 to 300, a
// paragraph from 320 to 500 goes after, while one from 250 to 400 joins and makes the slice 100 to
// 400.
bool BlockAssembler::InsertIntoSlice(ColumnSlice& top, Paragraph& p) {
  ColumnSlice* slice = &top;
  for (;;) {
    // A slice whose box has free orientation takes over the frame of the first paragraph with a
    // fixed one. Its range was measured in the old frame, so it is measured again from the
    // paragraphs it holds.
    if (slice->box.freeOrientation() && !p.box.freeOrientation()) {
      slice->box = p.box;
      slice->alongMin = std::numeric_limits<double>::max();
      slice->alongMax = -std::numeric_limits<double>::max();
      for (Paragraph* q : slice->paragraphs) {
        const OrientedBox b = ExpressInFrameOf(q->box, slice->box);
        if (b.empty()) continue;
        slice->alongMin = std::min(slice->alongMin, b.alongMin);
        slice->alongMax = std::max(slice->alongMax, b.alongMax);
      }
    }
    const OrientedBox b = ExpressInFrameOf(p.box, slice->box);
    // The box has no place in this slice's frame; NewParagraph then tries the next column.
    if (b.empty()) return false;
    ColumnSlice** side = nullptr;
    if (b.alongMax <= slice->alongMin) side = &slice->before;
    if (b.alongMin >= slice->alongMax) side = &slice->after;
    if (side) {
      if (*side) {
        slice = *side;
        continue;
      }
      ColumnSlice* created = heap.create<ColumnSlice>();
      created->paragraphs.push_back(&p);
      created->box = p.box;
      created->alongMin = p.box.alongMin;
      created->alongMax = p.box.alongMax;
      *side = created;
      return true;
    }
    // Keeps the slice sorted from the highest top edge down, with equal tops in order of arrival.
    // Among tops 700 and 500, a new 600 goes between them and a new 500 goes last.
    // FindParagraphAbove and the header and footer search depend on this order.
    auto at = std::find_if(slice->paragraphs.begin(), slice->paragraphs.end(), [&](Paragraph* q) {
      const OrientedBox qb = ExpressInFrameOf(q->box, slice->box);
      return !qb.empty() && qb.acrossMax < b.acrossMax;
    });
    slice->paragraphs.insert(at, &p);
    slice->alongMin = std::min(slice->alongMin, b.alongMin);
    slice->alongMax = std::max(slice->alongMax, b.alongMax);
    return true;
  }
}

// Finds the slice that overlaps the line along the text, then the nearest paragraph whose top is
// not below the line's top. Boxes are compared without changing frames, so the caller must first
// check that the column is compatible. Returns null when no slice overlaps or every paragraph in
// it starts lower.
Paragraph* BlockAssembler::FindParagraphAbove(ColumnSlice* slice, const InferredLine& line) const {
  const OrientedBox& l = line.lineBox;
  while (slice) {
    if (l.alongMax <= slice->alongMin) {
      slice = slice->before;
    } else if (l.alongMin >= slice->alongMax) {
      slice = slice->after;
    } else {
      Paragraph* found = nullptr;
      // There is no early exit because the list runs from high to low and the last match is the
      // nearest: with tops 700, 500 and 300 and a line at 450, the answer is 500.
      for (Paragraph* p : slice->paragraphs)
        if (!(p->box.acrossMax < l.acrossMax)) found = p;
      return found;
    }
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// The play.

InferredStructureBuilder::InferredStructureBuilder(TextConsumerSetup& setup,
                                                   const content::ContentRecord* record,
                                                   document::PageID page, BBoxConsumer& boxes,
                                                   PageStructure& structure, bool forFlow)
    : TextDLConsumer(setup, record, page),
      structure_(structure),
      obstacles_(boxes.Obstacles()),
      formFieldRects_(boxes.form_field_rects()),
      figures_(boxes.Figures()),
      duplicates_(boxes.drop_shadows()),
      pageBox_(crop_box()),
      forFlow_(forFlow),
      heap_(512, 128),
      line_(heap_),
      blocks_(obstacles_, formFieldRects_, structure) {
  // The sort is done on indexes, so figures_ keeps its own order, which CheckFigures needs to
  // choose between overlapping figures.
  figuresByStart_.resize(figures_.size());
  for (std::size_t i = 0; i < figures_.size(); ++i) figuresByStart_[i] = i;
  std::stable_sort(figuresByStart_.begin(), figuresByStart_.end(),
                   [&](std::size_t a, std::size_t b) {
                     return isd::Before(figures_[a].start, figures_[b].start);
                   });
  // ShowString looks up the earlier drawings by entry number.
  for (const DropShadowRecord& d : duplicates_) duplicateEntries_.insert(d.earlier.entry);
  // Section breaks enter the list before any line and without a column, but they do count toward
  // the paragraph limit.
  for (const Rectangle& rect : boxes.section_breaks())
    blocks_.paragraphs.push_back(MakeSectionBreak(blocks_.heap, rect));
}

// Says how the current position stands to the figures: outside them all, at the entry where the
// deciding figure starts, or further inside it. In the second case the figure is also added to the
// line, so the call has an effect even where the caller ignores the answer.
InferredStructureBuilder::FigureCheck InferredStructureBuilder::CheckFigures() {
  const ContentPoint& position = current_position();
  // The play only moves forward: figures enter when the position reaches
  // their start and leave when it passes their end.
  while (figureCursor_ < figuresByStart_.size() &&
         !isd::Before(position, figures_[figuresByStart_[figureCursor_]].start))
    activeFigures_.push_back(figuresByStart_[figureCursor_++]);
  // A position equal to a figure's end still counts as inside. A figure that starts and ends
  // between two checks is entered and dropped in the same call.
  std::erase_if(activeFigures_,
                [&](std::size_t i) { return isd::Before(figures_[i].end, position); });
  if (activeFigures_.empty()) return FigureCheck::kProceed;
  // The first figure in list order decides, as a scan of the list would.
  const std::size_t first = *std::min_element(activeFigures_.begin(), activeFigures_.end());
  const FigureRecord& figure = figures_[first];
  // Entry numbers alone are compared, so the figure is added at the entry it starts in and what
  // follows inside it is skipped. If figures 2 and 5 are both active, 2 decides, even when 5
  // starts at this entry.
  if (figure.start.entry == position.entry) {
    AddFigureItem(figure);
    return FigureCheck::kAdded;
  }
  return FigureCheck::kInside;
}

// Past the paragraphs a flowed page may have, the page is read as one
// figure: from there on only where its lines start is kept, up to the run
// limit, which ends the play.
void InferredStructureBuilder::CheckLimits() {
  // The exception leaves the gathered line in line_, where the flush at the start of Finish picks
  // it up.
  if (runCount_ > isd::kMostTextRuns) throw StopEnumerateContentException();
  if (blocks_.paragraphs.size() > isd::kMostParagraphs) linesOnly_ = true;
}

// Settles the case where a run or figure lies far from the line; other classes pass through
// unchanged. The answer is kFar if an obstacle passes the test below or if the flow rule joins the
// parts, and kBreak otherwise.
LineClass InferredStructureBuilder::ObstacleTest(LineClass c) {
  if (c != LineClass::kFar) return c;
  const OrientedBox& run = line_.runInLineFrame;
  // The reach grows with the type size: an average glyph width of 5 gives a reach of 50.
  const double reach = 10 * std::fabs(line_.AverageGlyphWidth());
  for (const Rectangle& rect : obstacles_) {
    const OrientedBox o = ExpressInFrameOf(isd::RectangleBox(rect), run);
    if (o.empty() || o.acrossMax < run.acrossMin || o.acrossMin > run.acrossMax) continue;
    if (std::fabs(run.alongMax - o.alongMin) <= reach &&
        std::fabs(run.alongMin - o.alongMax) <= reach)
      return LineClass::kFar;
  }
  // For the flow, parts drawn one after the other on one baseline are one
  // line, a space apart (code and the comment beside it, a table's row);
  // not the labels of a drawing, which go with it.
  const auto inFigure = [&] {
    for (const FigureRecord& figure : figures_)
      if (IntersectRect(figure.bounds, line_.candidateBounds).width > 0 ||
          IntersectRect(figure.bounds, line_.bounds).width > 0)
        return true;
    return false;
  };
  if (forFlow_ && line_.farOnBaseline && !inFigure()) {
    line_.hasFarPart = true;
    // The inferred space sits at the end of the last item, with after set to 1 to place it behind
    // that item.
    if (!line_.items.empty()) {
      ContentPoint after = line_.items.back().end;
      after.after = 1;
      line_.inferredSpaces.push_back(after);
    }
    return LineClass::kFar;
  }
  return LineClass::kBreak;
}

// Puts a figure into the current line, so that a figure drawn within text can stay in that line.
void InferredStructureBuilder::AddFigureItem(const FigureRecord& figure) {
  CheckLimits();
  const OrientedBox box = isd::RectangleBox(figure.bounds);
  // Two figures in a row do not share a line. FlushLine leaves the line empty on every path, so
  // the new figure has to start one; any other answer is an internal error.
  if (lastWasFigure_) {
    FlushLine(true);
    if (line_.ClassifyFigure(box) != LineClass::kStartLine) throw mvk::unknown();
  } else {
    LineClass c = ObstacleTest(line_.ClassifyFigure(box));
    // The figure does not fit the line, so the line is closed and the figure classified again
    // against an empty one. A second break would be a contradiction.
    if (c == LineClass::kBreak) {
      FlushLine(true);
      c = line_.ClassifyFigure(box);
      if (c == LineClass::kBreak) throw mvk::unknown();
    }
  }
  line_.AddFigure(figure);
  lastWasFigure_ = true;
}

void InferredStructureBuilder::EmitCurrent() {
  if (blocks_.current) blocks_.current->EmitPendingRange();
}

// Remembers the entry of the first content that counts, with 0 standing for none yet.
// WritePageAsFigure starts its range there.
void InferredStructureBuilder::MarkContent() {
  if (firstContentEntry_ == 0) firstContentEntry_ = current_position().entry;
}

void InferredStructureBuilder::BeginMarkedContent(const content::BeginMarkedContentDLEntry& entry) {
  TextDLConsumer::BeginMarkedContent(entry);
  if (forFlow_) {
    bool pagination = false;
    try {
      pagination = isd::IsPaginationArtifact(entry, CurrentResources());
    } catch (const mvk::corrupt_data&) {
      // A property list that cannot be read marks nothing.
    }
    // An entry is pushed for every section, pagination or not, so that each end pops the flag of
    // its own begin. The counter holds the number of open pagination sections and stays above 0
    // until the outermost one ends.
    artifactSections_.push_back(pagination);
    if (pagination) ++paginationArtifacts_;
  }
  if (!entry.is_figure()) return;
  // Text drawn before the marked figure is closed off here, so that it does not share a line with
  // what is inside.
  FlushLine(true);
  EmitCurrent();
  inMarkedSequence_ = true;
}

void InferredStructureBuilder::EndMarkedContent() {
  TextDLConsumer::EndMarkedContent();
  // The stack is empty when the structure is not built for the flow, or when an end has no
  // matching begin; the counter is then left alone.
  if (!artifactSections_.empty()) {
    if (artifactSections_.back()) --paginationArtifacts_;
    artifactSections_.pop_back();
  }
  if (!inMarkedSequence_) return;
  FlushLine(true);
  if (blocks_.current) {
    blocks_.current->EmitPendingRange();
    blocks_.current->Seal();
  }
  inMarkedSequence_ = false;
}

bool InferredStructureBuilder::WantsPath(const Rectangle& box, bool stroke) {
  return render::PathBoundsIntersectClip(state(), state().user_clip_bounds(), box, stroke);
}

void InferredStructureBuilder::DoPath(content::PlaybackCursor&, bool, PathIterator, PathIterator,
                                      bool stroke, int fill_rule, int) {
  // A clip alone draws nothing and separates nothing.
  if (!stroke && fill_rule == content::dl::kNoRule) return;
  // A path in a figure belongs to that figure and must not end the text line. The call may also
  // have just added the figure.
  if (CheckFigures() != FigureCheck::kProceed) return;
  // A rule between strings ends the line.
  FlushLine(true);
  EmitCurrent();
}

void InferredStructureBuilder::DoImage(std::string_view name) {
  try {
    const std::optional<store::Dictionary> image =
        content::FindResourceAsDictionary(CurrentResources(), "XObject", name);
    if (image && image->GetBool("ImageMask", false)) return;
  } catch (const mvk::corrupt_data&) {
    // An image whose dictionary cannot be read does not count as content. One that is not found at
    // all goes on as an ordinary image.
    return;
  }
  MarkContent();
  // Called for its effect: if a figure starts at this image, it is added to the line here.
  CheckFigures();
}

void InferredStructureBuilder::DoInlineImage(const content::InlineImageDLEntry& image) {
  if (image.image_mask()) return;
  MarkContent();
  CheckFigures();
}

// Runs the base class's handling of one text entry and decides first whether its runs count. The
// decision travels in suppressed_, which BeginTextRun reads, and is cleared afterwards so that it
// does not reach the next entry.
template <class Show>
void InferredStructureBuilder::ShowString(Show&& show) {
  // CheckFigures stands first in the condition so that it runs inside pagination artifacts too;
  // otherwise figures would not enter and leave there.
  suppressed_ = CheckFigures() != FigureCheck::kProceed || paginationArtifacts_ > 0;
  if (!suppressed_) {
    stringProcessed_ = false;
    if (duplicateEntries_.contains(current_position().entry)) {
      // The first drawing of a drop shadow: the later copy is the text.
      stringProcessed_ = true;
      // The skipped drawing interrupts the content, so the next run is to begin a new item and the
      // current paragraph writes out what it has pending.
      line_.startNewItem = true;
      EmitCurrent();
      suppressed_ = true;
    }
  }
  // Laid out in any case, so that the text position moves on.
  show();
  // EndString sets stringProcessed_, so an entry in which no string was finished does not count as
  // the page's first content.
  if (!suppressed_ && stringProcessed_) MarkContent();
  suppressed_ = false;
}

void InferredStructureBuilder::ShowText(const std::uint8_t* bytes, std::uint64_t length,
                                        content::TextExtentCache& entry) {
  ShowString([&] { TextDLConsumer::ShowText(bytes, length, entry); });
}

void InferredStructureBuilder::ShowTextArray(const content::ParserOperand* elements,
                                             std::uint64_t count, content::TextExtentCache& entry) {
  ShowString([&] { TextDLConsumer::ShowTextArray(elements, count, entry); });
}

// Refuses suppressed runs before they are counted, so skipped text does not use up the run limit.
// The bounds belong to one run and are dropped here for BeginString to compute afresh.
bool InferredStructureBuilder::BeginTextRun(bool, bool) {
  if (suppressed_) return false;
  runBounds_.reset();
  ++runCount_;
  return true;
}

bool InferredStructureBuilder::BeginString(const std::uint8_t* begin, const std::uint8_t* end,
                                           render::TextContext& run, const text::CharCodeMap& map,
                                           bool, bool invisible) {
  const ContentPoint& position = current_position();
  // Computed at the first string of a run and reused for the rest of it.
  if (!runBounds_) runBounds_ = PageGlyphBounds(run, *this);
  const std::shared_ptr<StringSummary> summary =
      MakeStringSummary(begin, end, position, run, *this, state().GetFont()->glyph_info(), map,
                        invisible, &*runBounds_);
  LineClass c = ObstacleTest(line_.Classify(*summary, position, !lastWasFigure_));
  CheckLimits();
  // Taken before c is overwritten below: AddRun has to know that the string starts a line even
  // after the second classification.
  const bool startsLine = c == LineClass::kStartLine || c == LineClass::kBreak;
  if (startsLine) FlushLine(false);
  if (c == LineClass::kBreak) {
    // The old line is flushed, so the string is classified again against an empty one; AddRun
    // needs a class that says where the string goes. Another break would be a contradiction.
    c = line_.Classify(*summary, position, !lastWasFigure_);
    if (c == LineClass::kBreak) throw mvk::unknown();
  }
  line_.AddRun(*summary, position, c, startsLine);
  return false;
}

void InferredStructureBuilder::EndString(bool) {
  lastWasFigure_ = false;
  stringProcessed_ = true;
}

// Ends the gathered line: it is dropped, noted for its starts alone, or turned into a paragraph or
// part of one. Each path leaves line_ empty, and callers that classify again right afterwards rely
// on that.
void InferredStructureBuilder::FlushLine(bool emitNow) {
  InferredLine& line = line_;
  if (line.empty) return;
  // A line that is not empty must hold at least one item here.
  line.firstPosition = line.items.front().start;
  line.lastPosition = line.items.back().end;
  const double area = isd::Area(line.bounds);
  const double pageArea = isd::Area(pageBox_);
  // A background drawn behind the page is no part of its structure.
  if (line.nonText && pageArea > 0 && area / pageArea > 0.5 &&
      line.strokeLength * line.strokeLength / area < 32) {
    // Few strokes over a large area mark a background. With an area of 480000, a stroke length of
    // 2800 gives about 16 and the line is dropped; 6000 gives 75 and it stays. The line goes
    // before its starts are noted, so it leaves no trace.
    line.Reset();
    return;
  }
  const auto noteStarts = [this](const InferredLine& l) {
    lineStarts_.insert(lineStarts_.end(), l.lineStarts.begin(), l.lineStarts.end());
    // The string the line begins in, as copy looks strings up.
    if (l.items.empty()) return;
    ContentPoint first = l.items.front().start;
    first.glyph = 0;
    first.character = first.count = first.after = 0;
    lineStarts_.push_back(first);
  };
  // Starts are noted before the linesOnly_ test, so that they are complete even when paragraphs
  // are no longer built. WritePageAsFigure passes them on.
  noteStarts(line);
  for (const InferredLine* detached : line.detachedLines) noteStarts(*detached);
  if (linesOnly_) {
    line.Reset();
    return;
  }
  if (line.IsSingleFigure()) {
    // The figure's paragraph is written and sealed at once but does not become current, so the
    // text before the figure may go on after it.
    blocks_.NewParagraph(line, true, true);
  } else {
    RouteLine(line, emitNow);
  }
  // Text lines bring their glyph count into the direction samples, so a line of 60 glyphs is
  // entered with 60. Lines without glyphs are entered without a count and by their line box.
  if (line.glyphCount == 0 || line.nonText) {
    AddSample(directionX_, RunningStatistic::Sample(line.lineBox.directionX));
    AddSample(directionY_, RunningStatistic::Sample(line.lineBox.directionY));
  } else {
    AddSample(directionX_, RunningStatistic::Sample(line.glyphBox.directionX, line.glyphCount));
    AddSample(directionY_, RunningStatistic::Sample(line.glyphBox.directionY, line.glyphCount));
  }
  // The same line object is used again, so a paragraph must have taken what it needs from it by
  // now.
  line.Reset();
}

// Offers the line first to the current paragraph, then to the paragraph above it in each
// compatible column, and starts a new paragraph if none accepts. The paragraph that takes the line
// becomes current.
void InferredStructureBuilder::RouteLine(InferredLine& line, bool emitNow) {
  // Detached lines become paragraphs of their own without becoming current, so the main line can
  // still continue the paragraph before them.
  for (InferredLine* detached : line.detachedLines) {
    detached->firstPosition = detached->items.front().start;
    detached->lastPosition = detached->items.back().end;
    blocks_.NewParagraph(*detached, true, false);
  }
  Paragraph*& current = blocks_.current;
  if (!current) {
    current = blocks_.NewParagraph(line, emitNow, false);
    return;
  }
  if (current->AcceptLine(line, emitNow) == kAccepted) return;
  // The pending range must be written before current changes, since EmitCurrent reaches just the
  // current paragraph.
  current->EmitPendingRange();
  // A paragraph interrupted (by a figure, a column) may go on here.
  for (Column* column : blocks_.columns) {
    if (!IsCompatible(column->box, line.lineBox, false)) continue;
    Paragraph* above = blocks_.FindParagraphAbove(column->tree, line);
    // The current paragraph has already refused this line, so it is not asked again.
    if (above && above != current && above->AcceptLine(line, emitNow) == kAccepted) {
      current = above;
      return;
    }
  }
  current = blocks_.NewParagraph(line, emitNow, false);
}

// ---------------------------------------------------------------------------
// Finishing.

void InferredStructureBuilder::Finish(bool fullAnalysis, std::optional<bool> reflowable) {
  // The last line is still being gathered and has to be flushed before the blocks are final.
  // Nesting comes before measuring because MeasurePage leaves out blocks that have a container.
  FlushLine(true);
  NestBlocks();
  MeasurePage();
  InferenceStatistics& s = statistics_;
  s.textRunCount = runCount_;
  s.dropShadowCount = duplicates_.size();
  s.reflowable =
      fullAnalysis ||
      (blocks_.paragraphs.size() <= isd::kMostParagraphs && runCount_ <= isd::kMostTextRuns &&
       duplicates_.size() <= isd::kMostDropShadows && LooksReflowable(s));
  // The caller's own answer replaces the judgement above, but not a full analysis, which counts as
  // reflowable in any case.
  if (reflowable && !fullAnalysis) s.reflowable = *reflowable;
  structure_.layouts.directionX = directionX_;
  structure_.layouts.directionY = directionY_;
  if (!s.reflowable) {
    WritePageAsFigure();
    return;
  }
  for (const DropShadowRecord& record : duplicates_) WriteDropShadow(record);
  WriteInReadingOrder();
  // If nothing came out under the root, the page is still delivered as one figure.
  if (structure_.ActiveRootNode()->childMap.empty()) WritePageAsFigure();
}

// Gives blocks their containing figures in two passes: first by full enclosure, then by overlap
// for blocks that still have none. Later steps treat a block without a container as standing on
// its own.
void InferredStructureBuilder::NestBlocks() {
  EmitCurrent();
  std::vector<Paragraph*>& blocks = blocks_.paragraphs;
  bool anyFigure = false;
  for (Paragraph* f : blocks) anyFigure = anyFigure || f->IsFigure();
  for (Paragraph* b : blocks) {
    const Rectangle bounds = b->Bounds();
    // The loop has no break, so the last enclosing figure in the list wins.
    Paragraph* chosen = nullptr;
    for (Paragraph* f : blocks) {
      if (f == b || !f->IsFigure()) continue;
      // A block without area is given to a figure wherever it lies. Of two figures with equal
      // bounds, the first goes into the second; the chain test then keeps the second from going
      // into the first.
      if ((isd::Inside(bounds, f->Bounds()) || isd::Area(bounds) == 0) && !isd::InChain(f, b))
        chosen = f;
    }
    if (chosen) b->container = chosen;
  }
  if (!anyFigure) return;
  for (Paragraph* b : blocks) {
    if (b->container) continue;
    for (Paragraph* f : blocks) {
      if (f == b || !f->IsFigure() || !RectsIntersect(f->Bounds(), b->Bounds())) continue;
      const Rectangle fb = f->Bounds();
      const double area = isd::Area(fb);
      // A figure goes into any figure it overlaps. Text does so just for a densely stroked,
      // non-rectilinear figure that it barely enlarges: for a figure of 200 by 100, a union of 220
      // by 110 gives 1.21 and is taken, while 240 by 110 gives 1.32 and is not.
      const bool take = b->IsFigure() || (!f->IsRectilinearFigure() && area > 0 &&
                                          f->StrokeLength() * f->StrokeLength() / area >= 32 &&
                                          !isd::Inside(fb, b->Bounds()) &&
                                          isd::Area(UnionRect(fb, b->Bounds())) / area <= 1.25);
      if (take && isd::Attach(*b, *f)) {
        b->ExtendBounds(b->Bounds());
        break;
      }
    }
  }
  // Done after both passes, when the outermost containers are settled. CaptureByCompactFigures
  // passes over blocks marked this way.
  for (Paragraph* b : blocks)
    if (b->container) b->OutermostContainer()->SetCaptured();
  CaptureByCompactFigures();
}

// Lets compact figures take in free blocks close beside them, such as labels. On each side a band
// 20 units deep looks for blocks; if a round passes the limits, its blocks are attached, the
// figure's bounds grow and the band moves outward for another round.
void InferredStructureBuilder::CaptureByCompactFigures() {
  std::vector<Paragraph*>& blocks = blocks_.paragraphs;
  for (Paragraph* f : blocks) {
    if (!f->IsFigure() || f->IsRectilinearFigure() || f->container) continue;
    const Rectangle start = f->Bounds();
    const double longSide = std::max(start.width, start.height);
    const double shortSide = std::min(start.width, start.height);
    // Figures more than five times as long as wide are left out: 300 by 50 has a ratio of 6.
    // Testing the short side first avoids a division by 0.
    if (!(shortSide > 0) || longSide / shortSide > 5) continue;
    // The area before any growth. All four sides together are measured against it, so the limit
    // does not rise as the figure grows.
    const double q = isd::Area(start);
    double total = 0;
    // Right, top, left, bottom.
    for (int side = 0; side < 4; ++side) {
      // Read again for each side, since the sides before may have enlarged the figure; it then
      // stays fixed for that side's rounds.
      const Rectangle fb = f->Bounds();
      const bool across = side == 0 || side == 2;  // bands beside F run up the page
      Rectangle band = side == 0   ? Rectangle{fb.x + fb.width, fb.y, 20, fb.height}
                       : side == 1 ? Rectangle{fb.x, fb.y + fb.height, fb.width, 20}
                       : side == 2 ? Rectangle{fb.x - 20, fb.y, 20, fb.height}
                                   : Rectangle{fb.x, fb.y - 20, fb.width, 20};
      for (int i = 1;; ++i) {
        const double bandStart = across ? band.y : band.x;
        const double bandLength = across ? band.height : band.width;
        std::vector<Paragraph*> taken;
        Rectangle united{0, 0, 0, 0};
        double added = 0, reach = 0, relative = 0;
        for (Paragraph* p : blocks) {
          // Blocks attached in an earlier round have a container by now, so they are not counted
          // twice.
          if (p == f || p->container || p->IsCaptured()) continue;
          const Rectangle pb = p->Bounds();
          if (!RectsIntersect(pb, band)) continue;
          const double pStart = across ? pb.y : pb.x;
          const double pEnd = pStart + (across ? pb.height : pb.width);
          // The part of the block that sticks out past the band's ends. For a band from 100 to
          // 300, a block from 80 to 310 overhangs by 30, which is below the limit of 50, so it is
          // considered.
          const double overhang =
              std::max(0.0, bandStart - pStart) + std::max(0.0, pEnd - (bandStart + bandLength));
          if (!(overhang < 0.25 * bandLength)) continue;
          // Counts the area the block adds beyond the figure and the blocks already found this
          // round.
          added += isd::Area(pb) - isd::Area(IntersectRect(pb, united)) -
                   isd::Area(IntersectRect(pb, fb));
          united = taken.empty() ? pb : UnionRect(united, pb);
          taken.push_back(p);
          double far = 0, rel = 0;
          // Far is how deep the block reaches from the band's inner edge, rel how long the
          // figure's side would become relative to now. For a figure from 100 to 300 and a block
          // ending at 360 on its right, the first round has far 60 and rel 1.3.
          switch (side) {
            case 0:
              far = pb.x + pb.width - band.x;
              rel = (pb.x + pb.width - fb.x) / fb.width;
              break;
            case 1:
              far = pb.y + pb.height - band.y;
              rel = (pb.y + pb.height - fb.y) / fb.height;
              break;
            case 2:
              far = band.x + band.width - pb.x;
              rel = (fb.x + fb.width - pb.x) / fb.width;
              break;
            default:
              far = band.y + band.height - pb.y;
              rel = (fb.y + fb.height - pb.y) / fb.height;
          }
          reach = std::max(reach, far);
          relative = std::max(relative, rel);
        }
        // The area is added before the round is judged, so a refused round also reduces what the
        // remaining sides may take.
        total += added;
        // Share compares the added area with the band: in a band of 20 by 200, 5400 gives 1.35 and
        // may pass, while 10800 gives 2.7 and ends the side. From the third round on, a single
        // block is not enough. Reach must be above 0, or the band would stand still and the loop
        // would not end.
        const double bandArea = isd::Area(band);
        const double share = bandArea > 0 ? added / bandArea : 0;
        if (total / q > static_cast<double>(0.7f) || !(share > 0) || share > 2 ||
            relative > static_cast<double>(1.4f) || (i >= 3 && taken.size() < 2) || !(reach > 0))
          break;
        for (Paragraph* p : taken) {
          if (isd::Attach(*p, *f)) f->ExtendBounds(p->Bounds());
        }
        // The next band begins where the farthest block just taken ends. Its depth and length stay
        // the same.
        switch (side) {
          case 0:
            band.x += reach;
            break;
          case 1:
            band.y += reach;
            break;
          case 2:
            band.x -= reach;
            break;
          default:
            band.y -= reach;
        }
      }
    }
  }
}

// Blocks with a container are left out, so labels inside a figure do not count as small
// paragraphs. LooksReflowable reads the totals.
void InferredStructureBuilder::MeasurePage() {
  InferenceStatistics& s = statistics_;
  for (Paragraph* b : blocks_.paragraphs) {
    if (b->container) continue;
    ++s.paragraphCount;
    s.glyphCount += b->glyphCount;
    s.visibleGlyphCount += b->visibleChars;
    s.periodCount += b->periods;
    s.visibleCounts.push_back(b->visibleChars);
    if (b->IsNumericBlock()) ++s.numberColumnCount;
    if (b->IsFigure()) {
      const double area = isd::Area(b->Bounds());
      s.figureAreas.push_back(area);
      if (b->IsRectilinearFigure()) s.orthogonalFigureArea += area;
    }
  }
  s.pageArea = pageBox_.width * pageBox_.height;
  for (const Rectangle& r : formFieldRects_) s.formFieldArea += isd::Area(r);
}

// Writes a separate root with a single figure leaf that covers the page, and switches the
// structure over to it.
void InferredStructureBuilder::WritePageAsFigure() {
  PageStructure& st = structure_;
  mvk::transient_heap& heap = st.heap;
  NodeLayout* rootLayout = heap.create<NodeLayout>();
  rootLayout->placement = kPlaceInline;
  st.fallbackRoot = st.NewNode(nullptr, rootLayout);
  NodeLayout* layout = heap.create<NodeLayout>();
  layout->kind = kFigure;
  layout->placement = kPlaceBlock;
  layout->bbox =
      heap.create<BBoxInfo>(BBoxInfo{pageBox_.x, pageBox_.y, pageBox_.width, pageBox_.height});
  StructureNode* leaf = st.NewNode(st.fallbackRoot, layout);
  ContentPoint start{st.page, firstContentEntry_};
  // The largest entry number makes the range run from the first content to the end of the page.
  ContentPoint end{st.page, std::numeric_limits<std::uint64_t>::max()};
  leaf->content = st.NewLeafContent({start, end});
  leaf->content->lineStarts = lineStarts_;
  st.fallbackRoot->childMap[0] = leaf;
  st.useFallbackRoot = true;
}

// Appends a small block whose leaf covers the earlier drawing, while its indirect content points
// to the later copy. ShowString skipped the earlier drawing, so it would otherwise be in no line.
void InferredStructureBuilder::WriteDropShadow(const DropShadowRecord& record) {
  PageStructure& st = structure_;
  mvk::transient_heap& heap = st.heap;
  NodeLayout* blockLayout = heap.create<NodeLayout>();
  blockLayout->layoutClass = kBlock;
  blockLayout->kind = kParagraphOrHeading;
  blockLayout->placement = kPlaceBlock;
  blockLayout->spacing = heap.create<SpacingInfo>();
  blockLayout->indirectContent = heap.create<ContentPoint>(record.later);
  NodeLayout* leafLayout = heap.create<NodeLayout>();
  leafLayout->layoutClass = kInline;
  leafLayout->kind = kSpan;
  leafLayout->placement = kPlaceInline;
  leafLayout->lineHeight =
      heap.create<LineHeightInfo>(LineHeightInfo{0, 0, 0, kLineHeightAuto, 0, false});
  leafLayout->indirectContent = heap.create<ContentPoint>(record.later);
  StructureNode* root = st.ActiveRootNode();
  StructureNode* block = st.NewNode(root, blockLayout);
  StructureNode* leaf = st.NewNode(block, leafLayout);
  ContentPoint end = record.earlier;
  // Setting after to 1 puts the end just behind the start, so the range is not empty.
  end.after = 1;
  leaf->content = st.NewLeafContent({record.earlier, end});
  block->childMap[0] = leaf;
  // One past the last key, so the block is appended after the existing children.
  const std::uint64_t key = root->childMap.empty() ? 0 : root->childMap.rbegin()->first + 1;
  root->childMap[key] = block;
}

// Measures all blocks in one common frame, picks headers and footers, sorts the rest into reading
// order and finishes them. Headers come first, then the body, then footers, then blocks without
// content; the emitted flag keeps a block from being finished twice.
void InferredStructureBuilder::WriteInReadingOrder() {
  std::vector<Paragraph*>& blocks = blocks_.paragraphs;
  // The frame of the column with the most paragraphs.
  OrientedBox frame;
  frame.flags = 0;
  std::uint64_t most = 0;
  for (Column* column : blocks_.columns) {
    // The strict comparison lets the first column win a tie. Columns with an empty box are passed
    // over because they have no direction to give.
    if (column->paragraphCount > most && !column->box.empty()) {
      most = column->paragraphCount;
      frame.directionX = column->box.directionX;
      frame.directionY = column->box.directionY;
    }
  }
  const auto extentOf = [&](const OrientedBox& box) {
    OrientedBox free = box;
    // The copy is marked as free so that a box with another direction can be expressed in the
    // common frame too. If that still gives nothing, the box's own values are used.
    free.flags |= OrientedBox::kFreeOrientation;
    OrientedBox b = ExpressInFrameOf(free, frame);
    if (b.empty()) b = box;
    return isd::Extent{b.alongMin, b.alongMax, b.acrossMin, b.acrossMax};
  };
  std::unordered_map<const Paragraph*, isd::Extent> extents;
  for (Paragraph* b : blocks) extents[b] = extentOf(b->box);
  const isd::Extent page = extentOf(isd::RectangleBox(pageBox_));
  const double pageHeight = page.height();
  // The lower edge of the lowest block with several lines. A footer must lie wholly below it.
  double lowest = page.top;
  for (Paragraph* b : blocks)
    if (!b->IsSingleLine() && !b->box.empty()) lowest = std::min(lowest, extents[b].bottom);

  std::vector<Paragraph*> headers, footers;
  // Keeps the most extreme of candidates that overlap along.
  const auto consider = [&](std::vector<Paragraph*>& list, Paragraph* candidate, bool header) {
    const isd::Extent& c = extents[candidate];
    // The sign is turned for footers, so that for both kinds the larger value is the one nearer
    // the page edge.
    const auto extreme = [&](const isd::Extent& e) { return header ? e.top : -e.bottom; };
    bool dropped = false;
    // An overlapping entry that is less extreme is dropped by not being copied to kept. With a
    // header top at 780, an overlapping candidate at 770 is refused and one at 790 takes its
    // place; on a tie the earlier one stays.
    std::vector<Paragraph*> kept;
    for (Paragraph* existing : list) {
      const isd::Extent& e = extents[existing];
      const bool overlaps = e.left <= c.right && c.left <= e.right;
      if (!overlaps) {
        kept.push_back(existing);
      } else if (extreme(e) >= extreme(c)) {
        dropped = true;
        kept.push_back(existing);
      }
    }
    if (!dropped) {
      // Keeps the list sorted by left edge, so headers and footers are written from left to right.
      auto at = std::find_if(kept.begin(), kept.end(),
                             [&](Paragraph* p) { return extents[p].left > c.left; });
      kept.insert(at, candidate);
    }
    list = std::move(kept);
  };
  for (Column* column : blocks_.columns) {
    // Slices in order, those before first.
    std::vector<ColumnSlice*> pending;
    ColumnSlice* slice = column->tree;
    while (slice || !pending.empty()) {
      while (slice) {
        pending.push_back(slice);
        slice = slice->before;
      }
      slice = pending.back();
      pending.pop_back();
      const std::vector<Paragraph*>& ps = slice->paragraphs;
      if (!ps.empty()) {
        // Slices are sorted from high to low, so the front is the header candidate. On a page 800
        // high its top must lie within 80 of the page's top.
        Paragraph* top = ps.front();
        if (top->IsSingleLine() && page.top - extents[top].top <= 0.1 * pageHeight)
          consider(headers, top, true);
        Paragraph* bottom = ps.back();
        // With at least two paragraphs in the slice, the same one cannot be picked as both header
        // and footer.
        if (ps.size() >= 2 && bottom->IsSingleLine() && extents[bottom].top < lowest &&
            extents[bottom].bottom - page.bottom <= 0.1 * pageHeight)
          consider(footers, bottom, false);
      }
      slice = slice->after;
    }
  }
  // The roles keep these blocks out of the body below. Candidates dropped from the lists keep the
  // body role.
  for (Paragraph* h : headers) h->role = kHeaderRole;
  for (Paragraph* f : footers) f->role = kFooterRole;
  for (Paragraph* h : headers) {
    h->FinishBlock();
    h->emitted = true;
  }

  // The body: a tree by reading order, then chains of columns.
  const double t = pageHeight / 200;
  Paragraph* root = nullptr;
  for (Paragraph* b : blocks) {
    if (b->role != kBodyRole || !b->HasContent()) continue;
    if (!root) {
      root = b;
      continue;
    }
    const isd::Extent& be = extents[b];
    Paragraph* n = root;
    for (;;) {
      const isd::Extent& ne = extents[n];
      bool before;
      // Blocks are compared by height first, then by side, with a tolerance t for slight overlaps.
      // On a page 800 high t is 4, so a block whose bottom is at 502 counts as above one whose top
      // is at 505.
      if (be.bottom > ne.top - t) {
        before = true;
      } else if (ne.bottom > be.top - t) {
        before = false;
      } else if (be.right - t < ne.left) {
        before = true;
      } else if (be.left > ne.right - t) {
        before = false;
      } else {
        // Both sizes are divided by the longest side; this leaves the comparison of the areas
        // unchanged.
        const double l = std::max({ne.width(), ne.height(), be.width(), be.height()});
        const double areaN = l > 0 ? ne.width() / l * (ne.height() / l) : 0;
        const double areaB = l > 0 ? be.width() / l * (be.height() / l) : 0;
        const bool newIsBig = areaB > areaN;
        const isd::Extent& big = newIsBig ? be : ne;
        const isd::Extent& small = newIsBig ? ne : be;
        const double cx = (small.left + small.right) / 2, cy = (small.bottom + small.top) / 2;
        // The boxes overlap, so the bigger one's diagonal from lower left to upper right decides:
        // a centre above it makes s positive, and the smaller block is read first. For a big box
        // of 100 by 50 at the origin and a centre at (20, 40), s is 4000 minus 1000, so the small
        // block leads.
        const double s = big.width() * (cy - big.bottom) - big.height() * (cx - big.left);
        before = newIsBig ? !(s > 0) : !(s <= 0);
      }
      Paragraph*& link = before ? n->before : n->after;
      if (!link) {
        link = b;
        break;
      }
      n = link;
    }
  }
  if (root) {
    // In order: before, node, after; each placed into the chains.
    Paragraph* head = nullptr;
    std::vector<Paragraph*> pending;
    Paragraph* node = root;
    while (node || !pending.empty()) {
      while (node) {
        pending.push_back(node);
        node = node->before;
      }
      node = pending.back();
      pending.pop_back();
      // In the chains, next leads to an entry further on, usually to the right, and child to the
      // block below. Each block is walked in from the head, and a closed entry takes no more
      // blocks below it.
      if (!head) {
        head = node;
      } else {
        Paragraph* e = head;
        const isd::Extent& be = extents[node];
        for (;;) {
          while (e->closed) {
            if (!e->next) break;
            e = e->next;
          }
          if (e->closed) {
            e->next = node;
            break;
          }
          // The mean starts from the entry's own right edge and then follows the blocks that pass
          // down its chain.
          if (e->chainRightEdges.count == 0)
            AddSample(e->chainRightEdges, RunningStatistic::Sample(extents[e].right));
          // A block starts or joins a column to the right when its left edge clears the entry, the
          // entry's child and the mean right edge of the chain. With right edges 290 and 310 the
          // mean is 300: a left edge at 320 qualifies, one at 305 does not clear the child.
          if (be.left > extents[e].right && (!e->child || be.left > extents[e->child].right) &&
              be.left > e->chainRightEdges.mean) {
            if (!e->next) {
              e->next = node;
              break;
            }
            e = e->next;
          } else if (e->next && be.right > extents[e->next].left) {
            // The block reaches across into the next column, as a wide line under two columns
            // does. The entry is closed, so this block and the later ones are read after its whole
            // chain.
            e->closed = true;
            e = e->next;
          } else {
            AddSample(e->chainRightEdges, RunningStatistic::Sample(be.right));
            if (!e->child) {
              e->child = node;
              break;
            }
            e = e->child;
          }
        }
      }
      node = node->after;
    }
    // Each chain entry, then the chain below it, then the next entry.
    std::vector<Paragraph*> order{head};
    while (!order.empty()) {
      Paragraph* e = order.back();
      order.pop_back();
      if (e->emitted) continue;
      e->FinishBlock();
      e->emitted = true;
      // Next is pushed before child, so the stack gives back the child, and all that hangs below
      // it, first.
      if (e->next) order.push_back(e->next);
      if (e->child) order.push_back(e->child);
    }
  }
  for (Paragraph* f : footers) {
    if (f->emitted) continue;
    f->FinishBlock();
    f->emitted = true;
  }
  // Blocks without content were left out of the tree above and are finished here, in list order.
  for (Paragraph* b : blocks) {
    if (b->emitted || b->HasContent()) continue;
    b->FinishBlock();
    b->emitted = true;
  }
}

}  // namespace morvane::pdf::textextract
