/*
 * Turns the operators of a content stream into display list entries. Run drives the parser, which
 * calls back one method per operator; such a method checks the state where it matters, opens an
 * entry, pushes its operands and ends in Done. Done takes a checkpoint, and only then does the
 * entry count as part of the list: a throw or an interruption rolls the streams back to the last
 * checkpoint. The working state is at_, its last good copy checkpoint_. Entries that repeat a
 * recent one shrink to a single opcode, and path points gather over several operators until a
 * painting operator writes their entry.
 */
#include "engine/content/dl_populator.h"

#include <algorithm>
#include <boost/thread/exceptions.hpp>
#include <stdexcept>

#include "engine/content/begin_marked_content_dl_entry.h"
#include "engine/content/content_resources.h"
#include "engine/content/dl_consumer.h"
#include "engine/content/inline_image_dl_entry.h"
#include "engine/content/set_from_ext_gstate_dl_entry.h"
#include "engine/content/text_show_dl_entry.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/store/array.h"
#include "engine/store/byte_string_data.h"
#include "engine/store/container_impl.h"
#include "engine/store/content_stream_container.h"
#include "engine/store/object_impl.h"

namespace morvane::pdf::content {

namespace {

// A width of about one unit in the last place of v, which the box of a
// path's first point gets so that it is not empty: (v * 2^-52 + v) - v.
double Widening(double v) { return (v * 0x1p-52 + v) - v; }

}  // namespace

DLPopulator::DLPopulator(ContentDL& list) : list_(list), parser_(*this, list.heap_) {
  // The first checkpoint describes the list before any entry, so RestoreCheckpoint has something
  // valid to return to even when the very first Run fails to open the content.
  TakeCheckpoint();
}

// Parses further content into the list; a no-op once the list is finished. An interruption rolls
// back and is rethrown, and a later call resumes from the checkpoint. Any other exception ends the
// list: it is stored and the entries before it stay playable.
void DLPopulator::Run(PathSink* sink) {
  if (finished_) return;
  mvk::transient_heap_scope scope;
  OperandStack* operands = MakeOperandStack(scope.heap(), 10);
  // The sink is this run's; the one before it comes back on every way out.
  struct SinkScope {
    PathSink*& sink;
    PathSink* previous;
    ~SinkScope() { sink = previous; }
  } sink_scope{sink_, sink_};
  sink_ = sink;
  try {
    // The content is opened by the first parse, and again after an
    // interruption, at the end of the last entry: a content that cannot be
    // opened is a failure of the list, not of its making.
    if (!parser_.positioned() || interrupted_) {
      parser_.Reposition(list_.content_record().OpenContentStream(), checkpoint_.offset);
      // Comes after Reposition because at_ and the parser's compatibility depth must match the
      // offset at which parsing resumes, not the point where the interruption struck.
      RestoreCheckpoint();
      interrupted_ = false;
    }
    parser_.ParseOperands(*operands, scope.heap());
    if (parser_.AtEnd()) Finish();
  } catch (const boost::thread_interrupted&) {
    // Drops the half-written entry before rethrowing. The list stays unfinished, and interrupted_
    // makes the next Run reopen the content at checkpoint_.offset.
    RestoreCheckpoint();
    interrupted_ = true;
    throw;
  } catch (...) {
    RestoreCheckpoint();
    // Only the first failure is kept; an error that OnOperatorFailed stored earlier is not
    // replaced by a later one.
    if (!list_.stored_) list_.stored_ = std::current_exception();
    Finish();
  }
}

void DLPopulator::Finish() {
  // Text begun without BT gets its closing entry here. The extra checkpoint is needed because
  // published_top_ moves only in TakeCheckpoint, and play_record_ is closed with that value below.
  if (at_.implicit_text) {
    CloseImplicitText();
    TakeCheckpoint();
  }
  finished_ = true;
  // A clip operator with no painting operator after it has no path entry to carry its rule, so the
  // list keeps the rule itself; kNoRule says that no clip was left pending.
  list_.trailing_clip_rule_ = at_.state == kClipPending ? at_.clip_rule : dl::kNoRule;
  list_.play_record_.Close(list_.published_top_);
}

// Must run while the exception is being handled, since std::current_exception is null outside a
// handler. Rolling back removes whatever the failed operator had pushed, so the entries before it
// remain whole.
bool DLPopulator::OnOperatorFailed() {
  RestoreCheckpoint();
  if (!list_.stored_) list_.stored_ = std::current_exception();
  return true;
}

// Records the tops of all streams together with the parser's offset, so that list and content
// agree on where the last whole entry ends. Call it only between entries: published_top_ moves to
// the opcode top, and an entry with operands still to come would be included.
void DLPopulator::TakeCheckpoint() {
  at_.opcodes = list_.opcodes_.top();
  at_.bytes = list_.bytes_.top();
  at_.numbers = list_.numbers_.top();
  at_.entries = list_.entries_.top();
  at_.path_points = list_.path_points_.size();
  at_.offset = parser_.Position();
  at_.compatibility_depth = parser_.compatibility_depth();
  checkpoint_ = at_;
  list_.published_top_ = at_.opcodes;
}

// A path can span several runs, each with its own sink. The sink has all the points only if it is
// the one that was there when the path began and the path was left in the content from its start.
bool DLPopulator::SinkHoldsPath() const {
  return sink_ && sink_ == at_.path_sink && at_.sink_holds_path;
}

void DLPopulator::RestoreCheckpoint() {
  // at_ is replaced first because the truncations below take their targets from it. State, clip
  // rule, text depth and path box go back along with the streams.
  at_ = checkpoint_;
  list_.opcodes_.Truncate(at_.opcodes);
  list_.bytes_.Truncate(at_.bytes);
  list_.numbers_.Truncate(at_.numbers);
  list_.entries_.Truncate(at_.entries);
  list_.path_points_.Truncate(at_.path_points);
  parser_.set_compatibility_depth(at_.compatibility_depth);
  // An offset of -1 marks the sink as holding no painted path; PaintPath sets the real offset once
  // the points are complete.
  if (sink_ && at_.in_content) sink_->offset = -1;
}

// The argument is a mask of permitted states. Implicit text is closed only when text is not among
// them: after a Tj outside BT, a painting operator first writes kEndText and then passes as page
// level, whereas a line width leaves the text open.
void DLPopulator::Require(int states) {
  if (at_.implicit_text && (states & kTextObject) == 0) CloseImplicitText();
  if ((at_.state & states) == 0) throw mvk::corrupt_data();
}

// Lets text operators stand outside BT and ET. At page level it writes a kBeginText of its own and
// marks it implicit, so that a later operator or Finish closes it; inside a path or with a clip
// pending it throws. Call it before Open, as it may write an entry itself.
void DLPopulator::RequireText() {
  if (at_.state == kTextObject) return;
  if (at_.state != kPageLevel) throw mvk::corrupt_data();
  Open(dl::kBeginText);
  at_.open_text = entry_opcode_;
  at_.state = kTextObject;
  at_.text_depth = 1;
  at_.implicit_text = true;
}

void DLPopulator::CloseImplicitText() {
  if (!at_.implicit_text) return;
  Open(dl::kEndText);
  at_.open_text.reset();
  at_.text_depth = 0;
  at_.state = kPageLevel;
  at_.implicit_text = false;
}

void DLPopulator::Open(std::uint8_t opcode) {
  // The positions are noted before anything is pushed. Offer needs them to find the operands of
  // this entry, to compare them and to cut them off again, so Open must precede every operand.
  entry_opcode_ = list_.opcodes_.top();
  entry_operands_ = {list_.bytes_.top(), list_.numbers_.top(), list_.entries_.top()};
  list_.opcodes_.Push(opcode);
}

void DLPopulator::Name(std::string_view name) {
  // The length has to fit the one byte before the name: a name of 300 bytes is recorded as 255 and
  // its first 255 bytes, so names that differ only after that are recorded alike.
  const std::size_t n = std::min(name.size(), dl::kMaxNameLength);
  Byte(static_cast<std::uint8_t>(n));
  list_.bytes_.PushRange(reinterpret_cast<const std::uint8_t*>(name.data()), n);
}

// Replaces the entry just written by a back-reference when the table holds an equal one. Call it
// after the last operand that is to be compared. If slot 0 holds a line width of 1, a second one
// keeps only opcode 39, and its number is truncated away.
void DLPopulator::Offer() {
  const std::uint8_t opcode = *entry_opcode_;
  const std::uint64_t byte_count =
      dl::ByteStream::Distance(entry_operands_.bytes, list_.bytes_.top());
  const std::uint64_t number_count =
      dl::NumberStream::Distance(entry_operands_.numbers, list_.numbers_.top());
  const std::uint64_t entry_count =
      dl::EntryStream::Distance(entry_operands_.entries, list_.entries_.top());
  for (int slot = 0; slot < recent_.count(); ++slot) {
    if (recent_.opcode(slot) != opcode) continue;
    const dl::OperandPositions& at = recent_.positions(slot);
    // Comparing with the new entry's counts is enough: operands of variable length carry their own
    // length (the byte before a name, the dash count, the component count), so ranges that match
    // are equally long.
    if (dl::ByteStream::Equal(at.bytes, entry_operands_.bytes, byte_count) &&
        dl::NumberStream::Equal(at.numbers, entry_operands_.numbers, number_count) &&
        dl::EntryStream::Equal(at.entries, entry_operands_.entries, entry_count)) {
      dl::OpcodeStream::Overwrite(entry_opcode_,
                                  static_cast<std::uint8_t>(dl::kFirstRecentEntry + slot));
      list_.bytes_.Truncate(entry_operands_.bytes);
      list_.numbers_.Truncate(entry_operands_.numbers);
      list_.entries_.Truncate(entry_operands_.entries);
      // The player must see the same order of use, as it decides which slot the next Insert
      // evicts. Skipping this would make later slot numbers disagree.
      recent_.Touch(slot);
      return;
    }
  }
  // The table stores positions, not copies, so the operands of an inserted entry must stay in the
  // streams.
  recent_.Insert(opcode, entry_operands_);
}

bool DLPopulator::Done(bool result) {
  // Everything the operator changed in at_ has to be set before this call; a later change would be
  // lost if the next operator failed.
  TakeCheckpoint();
  return result;
}

// ---- Graphics state.

// q and Q are taken inside text objects too, as peers take them: the
// player keeps a q ... Q pair inside the text object it belongs to.
bool DLPopulator::GSave() {
  // Closed by hand, because Require leaves implicit text open when kTextObject is among the
  // permitted states. A real text object stays open.
  CloseImplicitText();
  Require(kPageLevel | kPathObject | kClipPending | kTextObject);
  Open(dl::kGSave);
  return Done(false);
}

bool DLPopulator::GRestore() {
  CloseImplicitText();
  Require(kPageLevel | kPathObject | kClipPending | kTextObject);
  Open(dl::kGRestore);
  return Done(false);
}

// Two matrices that differ only in translation share a slot: after 1 0 0 1 10 20, the matrix 1 0 0
// 1 30 40 takes one opcode byte and the numbers 30 and 40. The translation must be pushed after
// Offer, which would otherwise compare it and cut it off on a match.
bool DLPopulator::ConcatMatrix(const double (&m)[6]) {
  Open(dl::kConcatMatrix);
  for (int i = 0; i < 4; ++i) Number(m[i]);
  // The table compares the linear part only; the translation follows the
  // entry or its back-reference.
  Offer();
  Number(m[4]);
  Number(m[5]);
  return Done(true);
}

bool DLPopulator::SetLineWidth(double width) {
  Require(kPageLevel | kPathObject | kTextObject);
  Open(dl::kLineWidth);
  Number(width);
  Offer();
  return Done(true);
}

bool DLPopulator::SetLineCap(int cap) {
  Require(kPageLevel | kPathObject | kTextObject);
  Open(dl::kLineCap);
  Byte(static_cast<std::uint8_t>(cap));
  Offer();
  return Done(true);
}

bool DLPopulator::SetLineJoin(int join) {
  Require(kPageLevel | kPathObject | kTextObject);
  Open(dl::kLineJoin);
  Byte(static_cast<std::uint8_t>(join));
  Offer();
  return Done(true);
}

bool DLPopulator::SetMiterLimit(double limit) {
  Require(kPageLevel | kPathObject | kTextObject);
  Open(dl::kMiterLimit);
  Number(limit);
  Offer();
  return Done(true);
}

bool DLPopulator::SetDash(const ParserOperand& array, double phase) {
  const ContentStreamContainer& lengths = array.GetArray();
  bool all_zero = true;
  // The lengths are checked in full before Open, so a bad array is refused before anything is
  // written. Zero lengths are accepted as long as one is positive, and an empty array, which means
  // a solid line, passes too.
  for (const ParserOperand& length : lengths) {
    if (length.kind != store::ObjectKind::kInteger && length.kind != store::ObjectKind::kReal)
      throw mvk::corrupt_data();
    const double value = length.GetNumber();
    if (value < 0) throw mvk::corrupt_data();
    all_zero = all_zero && value == 0;
  }
  if (lengths.size() > 0 && all_zero) throw mvk::corrupt_data();
  Open(dl::kDash);
  Number(phase);
  const std::uint64_t count = lengths.size();
  // The count takes two words, high half first. The array [3 2] with phase 0 gives five words:
  // 0.0, then 0 and 2 as integers, then 3.0 and 2.0.
  Word(static_cast<std::uint32_t>(count >> 32));
  Word(static_cast<std::uint32_t>(count));
  for (const ParserOperand& length : lengths) Number(length.GetNumber());
  Offer();
  return Done(true);
}

bool DLPopulator::SetRenderingIntent(const ParserOperand& name) {
  const std::string_view intent = name.GetName().view();
  Open(dl::kRenderingIntent);
  Byte(intent == "AbsoluteColorimetric" ? dl::kAbsoluteColorimetric
       : intent == "Saturation"         ? dl::kSaturation
       : intent == "Perceptual"         ? dl::kPerceptual
                                        : dl::kRelativeColorimetric);
  Offer();
  return Done(true);
}

bool DLPopulator::SetFlatness(double flatness) {
  Open(dl::kFlatness);
  Number(flatness);
  Offer();
  return Done(true);
}

bool DLPopulator::SetExtGState(const ParserOperand& name) {
  const std::string_view key = name.GetName().view();
  SetFromExtGStateDLEntry* entry = nullptr;
  // One entry object serves each name. Offer compares the pointers in the entry stream, so a
  // repeated gs matches only because the same object is pushed again.
  if (auto it = list_.ext_gstates_.find(key); it != list_.ext_gstates_.end()) {
    entry = it->second;
  } else {
    std::optional<store::Dictionary> dictionary =
        FindResourceAsDictionary(list_.content_record().GetResources(), "ExtGState", key);
    // A state that is not there changes nothing.
    if (!dictionary) return Done(true);
    entry = list_.heap_.create<SetFromExtGStateDLEntry>(list_.heap_, key, std::move(*dictionary));
    list_.ext_gstates_.emplace(std::string(key), entry);
  }
  // Transparency is discovered after BT has been written, so the opcode of the open text object is
  // changed in place. That works because text-begin opcodes are not registered and so are never
  // turned into back-references.
  if (at_.open_text && entry->uses_transparency())
    dl::OpcodeStream::Overwrite(*at_.open_text, dl::kBeginTextTransparent);
  Open(dl::kExtGState);
  Entry(entry);
  Offer();
  return Done(true);
}

// ---- Paths.

void DLPopulator::BeginPath() {
  // Points past at_.painted belong to a path that was begun but not painted; no entry refers to
  // them, so they are dropped.
  list_.path_points_.Truncate(at_.painted);
  // The checkpoint still stands at the end of the previous operator, hence before the operands of
  // the one that begins this path. Reading the path from the content can start there.
  at_.path_start_offset = checkpoint_.offset;
  at_.box = PathBox{};
  at_.path_start = list_.path_points_.size();
  at_.in_content = at_.path_start > list_.path_point_budget_;
  // Points of a path left in the content go to the sink of the parse that
  // began the path, when there is one.
  at_.path_sink = sink_;
  at_.sink_holds_path = at_.in_content && sink_;
  if (sink_) {
    while (!sink_->points.empty()) sink_->points.Pop();
    sink_->offset = -1;
  }
}

// Grows the box to include a point. Width and height are adjusted from the old corner, so they
// must change before x and y do: with x 10 and width 2, a point at 4 gives width 8 and x 4,
// keeping the right edge at 12.
void DLPopulator::ExtendBox(double x, double y) {
  PathBox& box = at_.box;
  if (box.empty) {
    box = {false, x, y, Widening(x), Widening(y)};
    return;
  }
  if (x < box.x) {
    box.width += box.x - x;
    box.x = x;
  } else if (x > box.x + box.width) {
    box.width = x - box.x;
  }
  if (y < box.y) {
    box.height += box.y - y;
    box.y = y;
  } else if (y > box.y + box.height) {
    box.height = y - box.y;
  }
}

void DLPopulator::AddPoint(double x, double y, std::int32_t kind) {
  // The budget counts points of the whole list. A path that meets it halfway gives up its earlier
  // points too, because an entry refers either to points in the list or to an offset in the
  // content, not to a mixture.
  if (!at_.in_content && list_.path_points_.size() >= list_.path_point_budget_) {
    // The list is full: this path, from its start, stays in the content.
    list_.path_points_.Truncate(at_.path_start);
    at_.in_content = true;
    at_.sink_holds_path = false;
  }
  const PathPoint point{x, y, kind};
  if (!at_.in_content)
    list_.path_points_.Push(point);
  else if (SinkHoldsPath())
    sink_->points.Push(point);
  // Closing returns the current point to the start of the subpath, as PDF defines it; the
  // coordinates passed with kClose are ignored here.
  if (kind == PathPoint::kClose) {
    at_.current_x = at_.subpath_x;
    at_.current_y = at_.subpath_y;
  } else {
    at_.current_x = x;
    at_.current_y = y;
    if (kind == PathPoint::kMove) {
      at_.subpath_x = x;
      at_.subpath_y = y;
    }
  }
  at_.has_current_point = true;
}

bool DLPopulator::MoveTo(double x, double y) {
  CloseImplicitText();
  // A further move inside a path only starts another subpath: the box and the points go on
  // accumulating, and all of it ends up in one path entry.
  if (at_.state != kPathObject) BeginPath();
  at_.state = kPathObject;
  ExtendBox(x, y);
  AddPoint(x, y, PathPoint::kMove);
  return Done(true);
}

bool DLPopulator::LineTo(double x, double y) {
  Require(kPageLevel | kPathObject);
  ExtendBox(x, y);
  AddPoint(x, y, PathPoint::kLine);
  return Done(true);
}

bool DLPopulator::CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
  Require(kPathObject | kClipPending);
  // The box takes in the control points as well. A Bezier curve lies within the hull of its
  // control points, so the box surely covers it, though it may be larger than the curve.
  ExtendBox(x1, y1);
  ExtendBox(x2, y2);
  ExtendBox(x3, y3);
  AddPoint(x1, y1, PathPoint::kCurve);
  AddPoint(x2, y2, PathPoint::kCurve);
  AddPoint(x3, y3, PathPoint::kCurve);
  return Done(true);
}

bool DLPopulator::CurveToV(double x2, double y2, double x3, double y3) {
  Require(kPathObject | kClipPending);
  if (!at_.has_current_point) throw mvk::corrupt_data();
  // The v operator has no first control point of its own; the current point stands in for it, so
  // the path stores a full three-point curve.
  const double cx = at_.current_x, cy = at_.current_y;
  ExtendBox(x2, y2);
  ExtendBox(x3, y3);
  AddPoint(cx, cy, PathPoint::kCurve);
  AddPoint(x2, y2, PathPoint::kCurve);
  AddPoint(x3, y3, PathPoint::kCurve);
  return Done(true);
}

bool DLPopulator::CurveToY(double x1, double y1, double x3, double y3) {
  Require(kPathObject | kClipPending);
  ExtendBox(x1, y1);
  ExtendBox(x3, y3);
  AddPoint(x1, y1, PathPoint::kCurve);
  // The end point is stored twice, as second control point and as end, which is what the y
  // operator means.
  AddPoint(x3, y3, PathPoint::kCurve);
  AddPoint(x3, y3, PathPoint::kCurve);
  return Done(true);
}

bool DLPopulator::ClosePath() {
  Require(kPageLevel | kPathObject | kClipPending);
  // Goes to AddPoint without ExtendBox, since the dummy 0, 0 would stretch the box to the origin.
  AddPoint(0, 0, PathPoint::kClose);
  return Done(true);
}

bool DLPopulator::Rectangle(double x, double y, double width, double height) {
  Require(kPageLevel | kPathObject | kClipPending);
  if (at_.state != kPathObject) BeginPath();
  at_.state = kPathObject;
  // All four corners are added, so negative sizes work: 10 20 -5 8 gives a box from 5 to 10 and
  // from 20 to 28. The five points stored are a move, three lines and a close.
  ExtendBox(x, y);
  ExtendBox(x + width, y);
  ExtendBox(x + width, y + height);
  ExtendBox(x, y + height);
  AddPoint(x, y, PathPoint::kMove);
  AddPoint(x + width, y, PathPoint::kLine);
  AddPoint(x + width, y + height, PathPoint::kLine);
  AddPoint(x, y + height, PathPoint::kLine);
  AddPoint(0, 0, PathPoint::kClose);
  return Done(true);
}

bool DLPopulator::Clip(bool even_odd) {
  Require(kPageLevel | kPathObject);
  // Nothing is written yet. The rule waits in at_ and goes into the flags of the next path entry,
  // so that clipping and painting use the same points.
  at_.state = kClipPending;
  at_.clip_rule = even_odd ? dl::kEvenOdd : dl::kNonzeroWinding;
  return Done(true);
}

// Writes the gathered path as one entry: its points are either the last ones on the path-point
// stack or are read from the content at a given offset. At page level there is no path, and the
// entry has no points and a box of zeros.
bool DLPopulator::PaintPath(bool stroke, int fill_rule) {
  Require(kPageLevel | kPathObject | kClipPending);
  if (at_.state == kPageLevel) BeginPath();
  Open(dl::kPath);
  // A nonzero fill without stroke or clip, of a rectangle's five points, gives 0x82000005: the box
  // bit, clip rule 2 in bits 24 and 25, fill rule 0, and the count.
  std::uint32_t flags = (stroke ? dl::kPathStroke : 0) |
                        static_cast<std::uint32_t>(fill_rule) << dl::kPathFillRuleShift |
                        static_cast<std::uint32_t>(at_.clip_rule) << dl::kPathClipRuleShift;
  const PathBox& box = at_.box;
  auto write_box = [&](const PathBox& b) {
    Number(b.empty ? 0 : b.x);
    Number(b.empty ? 0 : b.y);
    Number(b.empty ? 0 : b.x + b.width);
    Number(b.empty ? 0 : b.y + b.height);
  };
  if (!at_.in_content) {
    const std::uint64_t count = list_.path_points_.size() - at_.path_start;
    // The count shares its word with the flags and has 24 bits; a larger one would spill into the
    // clip rule.
    if (count > dl::kMaxPathPoints) throw mvk::unimplemented();
    Word(flags | dl::kPathHasBox | static_cast<std::uint32_t>(count));
    write_box(box);
  } else {
    const std::uint64_t offset = at_.path_start_offset;
    // An offset of 0xFFFFFF already counts as wide. The low 24 bits then stay 0, and the offset
    // follows in two words, high half first.
    const bool wide = offset >= dl::kPathLowMask;
    flags |= dl::kPathInContent | (wide ? dl::kPathWideOffset : static_cast<std::uint32_t>(offset));
    // Every tenth path entry, and the first left in the content, opens a
    // group with a box of its own.
    if (at_.paint_entries % dl::kPathGroupSize == 0 || !at_.group_open) {
      at_.group_open = true;
      Word(flags | dl::kPathHasBox);
      // Taken after the flag word and before the box, so it points at x0. Later paths of the group
      // rewrite the four numbers from here.
      at_.group_box_at = list_.numbers_.top();
      write_box(box);
      at_.group_box = box;
    } else {
      Word(flags);
      // The group's box grows to cover this path too.
      PathBox& group = at_.group_box;
      if (!box.empty) {
        if (group.empty) {
          group = box;
        } else {
          // The far edges are computed before the corner moves, because they depend on the old x
          // and y. A group from 0 to 10 joined by a path from 5 to 20 becomes x 0, width 20.
          const double x1 = std::max(group.x + group.width, box.x + box.width);
          const double y1 = std::max(group.y + group.height, box.y + box.height);
          group.x = std::min(group.x, box.x);
          group.y = std::min(group.y, box.y);
          group.width = x1 - group.x;
          group.height = y1 - group.y;
        }
        // The entry that opened the group is already written, so its box is overwritten in place;
        // the entries after it carry none.
        dl::NumberStream::Position at = at_.group_box_at;
        for (double v : {group.x, group.y, group.x + group.width, group.y + group.height}) {
          dl::NumberStream::Overwrite(at, dl::NumberWord(v));
          ++at;
        }
      }
    }
    if (wide) {
      Word(static_cast<std::uint32_t>(offset >> 32));
      Word(static_cast<std::uint32_t>(offset));
    }
    if (SinkHoldsPath()) sink_->offset = static_cast<std::int64_t>(offset);
  }
  ++at_.paint_entries;
  // From here the points belong to an entry. Moving at_.painted past them keeps the next BeginPath
  // from truncating them.
  at_.painted = at_.path_start = list_.path_points_.size();
  // A path painted inside a text object leaves the text object open: the
  // text after it is shown where the text before it left off.
  at_.state = at_.text_depth > 0 ? kTextObject : kPageLevel;
  at_.clip_rule = dl::kNoRule;
  return Done(false);
}

// ---- XObjects, images, shadings.

bool DLPopulator::DoXObject(const ParserOperand& name) {
  // Inside a text object too, where some producers paint forms and images
  // and other readers draw them.
  Require(kPageLevel | kPathObject | kTextObject);
  const std::string_view key = name.GetName().view();
  // The lookups and the reading of Matrix and BBox come before Open, so a faulty XObject fails
  // before its entry is begun. An image records just its name, and a subtype other than Image or
  // Form records nothing.
  const store::Dictionary xobject =
      GetResourceAsDictionary(list_.content_record().GetResources(), "XObject", key);
  const store::Object subtype = xobject.GetName("Subtype");
  const std::string_view kind = subtype.GetValue().bytes->view();
  if (kind == "Image") {
    Open(dl::kImage);
    Name(key);
    Offer();
    return Done(false);
  }
  if (kind != "Form") return Done(true);
  double matrix[6] = {1, 0, 0, 1, 0, 0};
  if (const std::optional<store::Array> m = xobject.GetOptionalArray("Matrix")) {
    for (std::size_t i = 0; i < 6; ++i) matrix[i] = m->GetNumber(i);
  }
  const store::Array bbox = xobject.GetArray("BBox");
  double box[4];
  for (std::size_t i = 0; i < 4; ++i) box[i] = bbox.GetNumber(i);
  Open(dl::kForm);
  Name(key);
  for (double v : matrix) Number(v);
  for (double v : box) Number(v);
  return Done(false);
}

bool DLPopulator::DoInlineImage(const ParserOperand& dictionary, data_io::BufferedStream& stream) {
  // The image cache knows an inline image by its content and data offset.
  render::ImageIdentity identity;
  identity.source_kind = 1;
  // Read before the entry's constructor is given the stream, whose position may then move.
  identity.position = stream.Position();
  const store::Object content = list_.content_record().GetContentObject();
  if (content.IsValid() && content.GetKind() == store::ObjectKind::kDictionary) {
    const store::IdentityRecord slot =
        store::ObjectImpl::CurrentVersionSlot(content.AsDictionary().payload());
    identity.object_position = slot.position;
    identity.object_tag = slot.tag;
  }
  auto* entry = list_.heap_.create<InlineImageDLEntry>(
      list_.heap_, dictionary, stream, list_.content_record().GetResources(), identity);
  Open(dl::kEntryObject);
  Entry(entry);
  return Done(false);
}

bool DLPopulator::DoShading(const ParserOperand& name) {
  const std::string_view key = name.GetName().view();
  Open(dl::kShading);
  Name(key);
  Offer();
  return Done(false);
}

// ---- Colour.

bool DLPopulator::SetColorSpace(bool stroking, const ParserOperand& name) {
  Require(kPageLevel | kPathObject | kTextObject);
  const std::string_view key = name.GetName().view();
  Open(dl::kColorSpace);
  Byte(stroking ? 1 : 0);
  Name(key);
  Offer();
  return Done(true);
}

bool DLPopulator::SetDeviceColor(OperandStack& operands, int family, bool stroking) {
  const int count = family == dl::kDeviceGray ? 1 : family == dl::kDeviceRGB ? 3 : 4;
  double components[4];
  // The last component lies on top of the stack, so the array is filled from its end: for 1 0 0 rg
  // the two zeros come off first and land in places 2 and 1.
  for (int i = count - 1; i >= 0; --i) components[i] = PopNumber(operands);
  // Relies on kGray, kRGB and kCMYK following each other in the order of the families: family 1
  // gives opcode 20. Only the three device families may be passed.
  Open(static_cast<std::uint8_t>(dl::kGray + family));
  Byte(stroking ? 1 : 0);
  for (int i = 0; i < count; ++i) Number(components[i]);
  Offer();
  return Done(true);
}

bool DLPopulator::SetColor(OperandStack& operands, bool stroking, bool pattern_allowed) {
  std::optional<std::string_view> pattern;
  if (pattern_allowed && !operands.empty() && operands.Top().kind == store::ObjectKind::kName) {
    pattern = operands.Top().bytes->view();
    operands.Pop();
  }
  std::size_t count = 0;
  while (count < operands.size() && OperandAt(operands, count).IsNumber()) ++count;
  // The count is stored in one byte, so 255 components are the limit. Checked before anything is
  // written.
  if (count >= 256) throw std::out_of_range("");
  Open(dl::kColor);
  Byte(static_cast<std::uint8_t>((stroking ? dl::kColorStroking : 0) |
                                 (pattern ? dl::kColorHasPattern : 0)));
  if (pattern) Name(*pattern);
  Byte(static_cast<std::uint8_t>(count));
  for (std::size_t i = count; i > 0; --i) Number(OperandAt(operands, i - 1).GetNumber());
  Offer();
  return Done(true);
}

// ---- Text.

// A BT inside a text object opens one nested in it (the player gives each
// its own level); the text state lasts until the outermost ET.
bool DLPopulator::BeginText() {
  // Without this, a BT after implicit text would count as nested in it and need two ETs to return
  // to page level.
  CloseImplicitText();
  Require(kPageLevel | kPathObject | kTextObject);
  at_.state = kTextObject;
  ++at_.text_depth;
  Open(dl::kBeginText);
  at_.open_text = entry_opcode_;
  return Done(false);
}

bool DLPopulator::EndText() {
  Require(kPageLevel | kPathObject | kTextObject);
  // An ET after implicit text closes that text and writes one kEndText, not a second one.
  if (at_.implicit_text) {
    CloseImplicitText();
    return Done(false);
  }
  Open(dl::kEndText);
  at_.open_text.reset();
  // For BT BT ET ET the depth runs 1, 2, 1, 0, and the state leaves kTextObject only at the last
  // ET. A stray ET is still written, but the depth does not go below 0.
  if (at_.text_depth > 0) --at_.text_depth;
  if (at_.text_depth == 0) at_.state = kPageLevel;
  return Done(false);
}

bool DLPopulator::SetCharSpacing(double spacing) {
  Open(dl::kCharSpacing);
  Number(spacing);
  Offer();
  return Done(true);
}

bool DLPopulator::SetWordSpacing(double spacing) {
  Open(dl::kWordSpacing);
  Number(spacing);
  Offer();
  return Done(true);
}

bool DLPopulator::SetHorizontalScaling(double scale) {
  Open(dl::kHorizontalScaling);
  Number(scale);
  Offer();
  return Done(true);
}

bool DLPopulator::SetLeading(double leading) {
  Open(dl::kLeading);
  Number(leading);
  Offer();
  return Done(true);
}

bool DLPopulator::SetFont(const ParserOperand& name, double size) {
  const std::string_view key = name.GetName().view();
  Open(dl::kFont);
  Name(key);
  Number(size);
  Offer();
  return Done(true);
}

bool DLPopulator::SetTextRenderMode(int mode) {
  if (mode < 0 || mode >= 8) throw mvk::corrupt_data();
  Open(dl::kTextRenderMode);
  Byte(static_cast<std::uint8_t>(mode));
  Offer();
  return Done(true);
}

bool DLPopulator::SetTextRise(double rise) {
  Open(dl::kTextRise);
  Number(rise);
  Offer();
  return Done(true);
}

// Both offsets are compared, unlike a matrix's translation: lines set at a constant 0 -12 cost one
// opcode byte each while the entry stays in the table.
bool DLPopulator::MoveTextPosition(double tx, double ty) {
  RequireText();
  Open(dl::kMoveText);
  Number(tx);
  Number(ty);
  Offer();
  return Done(true);
}

bool DLPopulator::MoveTextPositionSetLeading(double tx, double ty) {
  RequireText();
  Open(dl::kMoveTextSetLeading);
  Number(tx);
  Number(ty);
  Offer();
  return Done(true);
}

bool DLPopulator::SetTextMatrix(const double (&m)[6]) {
  RequireText();
  Open(dl::kTextMatrix);
  for (int i = 0; i < 4; ++i) Number(m[i]);
  // As with cm, only the linear part is offered. Text placed repeatedly at one size and angle
  // costs an opcode byte and two numbers each time.
  Offer();
  Number(m[4]);
  Number(m[5]);
  return Done(true);
}

bool DLPopulator::NextLine() {
  RequireText();
  Open(dl::kNextLine);
  return Done(true);
}

// Not offered to the table: each text operator creates a new object, so its pointer could not
// equal an earlier one.
bool DLPopulator::ShowEntry(DLEntry* entry) {
  Open(dl::kEntryObject);
  Entry(entry);
  return Done(true);
}

bool DLPopulator::ShowText(const ParserOperand& string) {
  // Comes first so that an implicit kBeginText lands in the opcode stream ahead of the text entry.
  RequireText();
  return ShowEntry(list_.heap_.create<TextShowDLEntry>(list_.heap_, string.GetString(), false));
}

bool DLPopulator::NextLineShowText(const ParserOperand& string) {
  RequireText();
  return ShowEntry(list_.heap_.create<TextShowDLEntry>(list_.heap_, string.GetString(), true));
}

bool DLPopulator::NextLineShowTextWithSpacing(const ParserOperand& string, double aw, double ac) {
  RequireText();
  return ShowEntry(list_.heap_.create<TextNextLineAndShowWithSpacingDLEntry>(
      list_.heap_, string.GetString(), aw, ac));
}

bool DLPopulator::ShowTextArray(const ParserOperand& array) {
  RequireText();
  return ShowEntry(list_.heap_.create<TextArrayShowDLEntry>(list_.heap_, array.GetArray()));
}

// ---- Marked content and compatibility sections.

bool DLPopulator::BeginMarkedContent(const ParserOperand* tag, const ParserOperand* properties,
                                     bool sequence) {
  auto* entry = list_.heap_.create<BeginMarkedContentDLEntry>(list_.heap_, tag, properties,
                                                              sequence, list_.content_record());
  // There is no state check, and implicit text is not closed, so marked content can begin inside a
  // path or between two text operators without disturbing either.
  Open(dl::kEntryObject);
  Entry(entry);
  return Done(false);
}

bool DLPopulator::EndMarkedContent() {
  Open(dl::kEndMarkedContent);
  return Done(false);
}

bool DLPopulator::BeginCompatibility() {
  // Only the opcode is written here. The nesting depth is the parser's; TakeCheckpoint saves it,
  // and a rollback puts it back.
  Open(dl::kBeginCompatibility);
  return Done(true);
}

bool DLPopulator::EndCompatibility() {
  Open(dl::kEndCompatibility);
  return Done(true);
}

}  // namespace morvane::pdf::content
