// DLConsumer: the receiver of a played display list, one operation per
// kind of entry plus the hooks the player needs. Every use of a content
// stream plays into one: the graphics-state consumer and the consumers
// built on it (rendering, text extraction, hit tests, the content writer),
// and the command line's printer.
//
// Calling order, as the player makes it: BeginEntry before every entry
// (replayed and nested ones included), then the entry's operations (for a
// path WantsPath then DoPath; for G g RG rg K k SetColorSpace then
// SetColor). GSave receives the record of the level it opens and enters it
// (DisplayList::EnterLevel), so that the player's own loop plays it;
// DoTextBegin receives the text object's record and plays its entries
// itself (DisplayList::PlayNestedEntries) before it returns; GRestore and
// DoTextEnd are sent when the Q or ET that closes that level is reached. An exception out of any
// operation ends the play.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

#include "engine/content/dl_format.h"
#include "engine/foundation/base/context_lock.h"
#include "engine/foundation/base/matrix.h"
#include "engine/foundation/base/rectangle.h"
#include "engine/raster/path_point.h"
#include "engine/store/parser_operand.h"

namespace morvane::pdf::content {

class BeginMarkedContentDLEntry;
class ContentDL;
class InlineImageDLEntry;
class SetFromExtGStateDLEntry;
struct NestingRecord;
struct PlaybackCursor;

// The entries a form XObject's content occupies in a page's numbering
// (GetEntryIndex, the entries of the forms it draws included): first to
// last (last = first - 1 for a form without entries), and the number of
// the last form drawn up to its end (its own, or one drawn inside it).
struct FormEntryRange {
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  std::int64_t last_form = 0;
};
// By form number: 1 for the first form played, in playing order, forms
// inside forms included (what form_invocations counts).
using FormEntryRanges = std::map<std::int64_t, FormEntryRange>;

// The font and text state a text-showing entry was laid out under: the
// font object, its dictionary's identity in its version, and Tfs, Tc, Tw,
// Tz, TL and Ts. A list cached by its own object's version (a form played
// as an annotation appearance) can be played again after its fonts were
// edited or under another starting text state.
struct TextLayoutState {
  const void* font = nullptr;
  std::uint64_t font_position = 0;
  std::int32_t font_tag = 0;
  double font_size = 0;
  double char_spacing = 0;
  double word_spacing = 0;
  double horizontal_scaling = 0;
  double leading = 0;
  double rise = 0;

  bool operator==(const TextLayoutState&) const = default;
};

// Where a text-showing entry keeps what the renderer learnt of it across
// plays: the bounds of the shown text and the text position after it, and
// the state they were learnt under; under another state they count as
// never learnt.
struct TextExtentCache {
  double x = -1.7976931348623157e308;
  double y = -1.7976931348623157e308;
  double width = 1.7976931348623157e308;
  double height = 1.7976931348623157e308;
  double end_x = 0;
  double end_y = 0;
  TextLayoutState state;
};

// A consumer's own path store, which receives the points of paths the
// display list left in the content stream (read again on demand). Its
// points need a heap of their own: not the thread's, whose marks are
// released under it during a play.
struct PathSink {
  explicit PathSink(mvk::transient_heap& heap)
      : points(TransientAllocator{&heap}, dl::kPathChunk, dl::kPathChunk) {}
  // The content offset of the path the points belong to; -1: none.
  std::int64_t offset = -1;
  TransientPathStack points;
};

// A name in the byte stream, where its length byte is.
using DLName = dl::ByteStream::Position;

class DLConsumer {
 public:
  DLConsumer() : budget_(GetTimeSliceBudget()) {}
  virtual ~DLConsumer() = default;
  DLConsumer(const DLConsumer&) = delete;
  DLConsumer& operator=(const DLConsumer&) = delete;

  virtual void SetFromExtGState(const SetFromExtGStateDLEntry& entry) = 0;
  virtual void GSave(NestingRecord& record, PlaybackCursor& cursor) = 0;
  virtual void BeginMarkedContent(const BeginMarkedContentDLEntry& entry) = 0;
  virtual void EndMarkedContent() = 0;
  virtual void SetRenderingIntent(int intent) = 0;
  // family: dl::kDeviceGray, kDeviceRGB, kDeviceCMYK, or kNamedColorSpace
  // with the name.
  virtual void SetColorSpace(int family, bool stroking, const DLName* name) = 0;
  // count components from components on, in the number stream.
  virtual void SetColor(bool stroking, int count, dl::NumberStream::Position components,
                        const DLName* pattern) = 0;
  virtual void ConcatMatrix(const Matrix& m) = 0;
  virtual void Translate(double tx, double ty) { ConcatMatrix({1, 0, 0, 1, tx, ty}); }
  virtual void SetLineWidth(double width) = 0;
  virtual void SetLineCap(int cap) = 0;
  virtual void SetLineJoin(int join) = 0;
  virtual void SetMiterLimit(double limit) = 0;
  virtual void SetDash(const double* lengths, std::uint64_t count, double phase) = 0;
  virtual void SetFlatness(double flatness) = 0;
  // box: the bounds of the path's points in user space.
  virtual bool WantsPath(const Rectangle& box, bool stroke) = 0;
  // The path's points are [begin, end); fill and clipping rules are
  // dl::kNonzeroWinding, kEvenOdd or kNoRule.
  virtual void DoPath(PlaybackCursor& cursor, bool wanted, PathIterator begin, PathIterator end,
                      bool stroke, int fill_rule, int clip_rule) = 0;
  // box: BBox as {x0, y0, x1 - x0, y1 - y0}, not normalised.
  virtual void DoXObject(std::string_view name, const Matrix& matrix, const Rectangle& box) = 0;
  virtual void DoImage(std::string_view name) = 0;
  virtual void DoInlineImage(const InlineImageDLEntry& image) = 0;
  virtual void DoShading(std::string_view name) = 0;
  virtual void SetCharSpacing(double spacing) = 0;
  virtual void SetWordSpacing(double spacing) = 0;
  // The Tz operand divided by 100.
  virtual void SetHorizontalScaling(double scale) = 0;
  virtual void SetLeading(double leading) = 0;
  virtual void SetTextRenderMode(int mode) = 0;
  virtual void SetTextRise(double rise) = 0;
  virtual void MoveTextPosition(bool set_leading, double tx, double ty) = 0;
  virtual void SetTextMatrix(const Matrix& m) = 0;
  virtual void NextLine() = 0;
  virtual void SetFont(std::string_view name, double size) = 0;
  virtual void ShowText(const std::uint8_t* bytes, std::uint64_t length,
                        TextExtentCache& cache) = 0;
  // Elements are numbers (kind 3, reals) and strings (kind 5).
  virtual void ShowTextArray(const ParserOperand* elements, std::uint64_t count,
                             TextExtentCache& cache) = 0;
  // A hidden show-text entry (see hidden_show_entries): the text position
  // moves past the text as showing it would, so that a later string of the
  // same text object without positioning of its own stays where it was;
  // nothing is shown. Nothing here; the graphics-state consumer moves it.
  virtual void SkipShowText(const std::uint8_t* /*bytes*/, std::uint64_t /*length*/) {}
  virtual void SkipShowTextArray(const ParserOperand* /*elements*/, std::uint64_t /*count*/) {}
  virtual void DoTextBegin(NestingRecord& record, PlaybackCursor& cursor, bool transparent) = 0;
  virtual void GRestore() {}
  virtual void DoTextEnd() {}
  virtual void BeginCompatibility() {}
  virtual void EndCompatibility() {}
  virtual std::int64_t GetGStateDepth() = 0;
  // Plays another list (a form's, a glyph procedure's) into this consumer.
  virtual void DoForm(ContentDL& list) = 0;
  virtual void BeginEntry() = 0;
  // After each content record of a page's list.
  virtual void EndContentRecord() = 0;
  virtual std::uint64_t GetEntryIndex() = 0;
  // The consumer's path sink, or none: asked before each parse on demand
  // and before each path left in the content stream.
  virtual PathSink* GetPlaybackContext() { return nullptr; }

  // The recent-entry table of the play in progress: ContentDL::Play puts in
  // a new one for each list it plays and the previous one back afterwards.
  dl::RecentEntryTable* recent_entries() const { return recent_entries_; }
  void set_recent_entries(dl::RecentEntryTable* table) { recent_entries_ = table; }
  // The scheduling budget of the constructing thread; the player charges it.
  TimeSliceBudget* budget() const { return budget_; }

  // The rule of a W that a list played ended with, no path painted after
  // it (a form's content that stops there): the next path played, in the
  // list that goes on, clips by it as by a W of its own, as other readers
  // draw such pages. dl::kNoRule when none is pending.
  int pending_clip_rule = dl::kNoRule;
  // Form XObjects played so far (the graphics-state consumer counts them).
  std::int64_t form_invocations = 0;
  // Set while the one entry being replayed for a recorded entry position
  // plays: text-showing entries then skip their showing call.
  bool entry_replay = false;
  // Show-text entries (by GetEntryIndex, sorted) that play as nothing: the
  // runs of edited paragraphs, which their new content layer replaces.
  // Set by the page display list for the length of its play.
  const std::vector<std::uint64_t>* hidden_show_entries = nullptr;
  // With them, where each form played lies in that numbering: a consumer
  // that does not play a form (the content writer) passes its entries by
  // it. Set by the page display list with the hidden entries.
  const FormEntryRanges* form_ranges = nullptr;
  bool IsHiddenShowEntry() {
    return hidden_show_entries && std::binary_search(hidden_show_entries->begin(),
                                                     hidden_show_entries->end(), GetEntryIndex());
  }

 private:
  dl::RecentEntryTable* recent_entries_ = nullptr;
  TimeSliceBudget* budget_;
};

}  // namespace morvane::pdf::content
