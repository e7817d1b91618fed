// The display-list player: reads each opcode with its operands in the
// order of dl_format.h and calls the consumer operations the opcode stands
// for; keeps the reader's recent-entry table in step with the writer's;
// opens and closes the nesting levels of q and BT; reads paths left in the
// content stream again when a consumer needs their points; parses more of
// the content when it reaches the end of what was recorded.
#include <cstring>
#include <string>
#include <string_view>

#include "engine/content/content_dl.h"
#include "engine/content/content_nesting.h"
#include "engine/content/dl_consumer.h"
#include "engine/content/dl_entry.h"
#include "engine/content/path_populator.h"
#include "engine/foundation/base/context_lock.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/stack_guard.h"
#include "engine/foundation/base/transient_heap_scope.h"

namespace morvane::pdf::content {

namespace {

// What each played entry costs of the engine's shared work budget; the
// entries of a text object cost less.
constexpr std::int32_t kEntryCharge = 500;
constexpr std::int32_t kNestedEntryCharge = 100;

class EntryPlayer {
 public:
  EntryPlayer(DLConsumer& consumer, PlaybackCursor& cursor, mvk::transient_heap& heap,
              dl::OpcodeStream::Position opcode_at)
      : consumer_(consumer), cursor_(cursor), list_(*cursor.list), heap_(heap),
        opcode_at_(opcode_at) {}

  void Play(std::uint8_t opcode);
  // Reads a clip-only path entry and hands its points and clip rule over.
  void TakeClipPath(const ClipPathTaker& take);

 private:
  std::uint8_t Byte() { return dl::ByteStream::Read(cursor_.operands.bytes); }
  double Number() { return dl::WordNumber(dl::NumberStream::Read(cursor_.operands.numbers)); }
  std::uint32_t Word() {
    return static_cast<std::uint32_t>(dl::NumberStream::Read(cursor_.operands.numbers));
  }
  DLEntry* Entry() { return dl::EntryStream::Read(cursor_.operands.entries); }
  // The name at the cursor, copied with a NUL after it.
  std::string_view Name();
  // Moves past a name, answering where it is.
  DLName SkipName();
  Matrix ReadMatrix(bool translation_live);

  // Registered entries go into the reader's table before their operands
  // are read, unless they are being replayed.
  void Register(std::uint8_t opcode) {
    if (!cursor_.replaying && dl::IsRegistered(opcode))
      table().Insert(opcode, cursor_.operands);
  }
  dl::RecentEntryTable& table() {
    dl::RecentEntryTable* table = consumer_.recent_entries();
    if (!table) throw mvk::corrupt_data();
    return *table;
  }

  void Replay(int slot);
  void GRestore();
  void BeginText();
  void EndText();
  // A path entry's box (read, or the last one again) and its points (from
  // the list, or read again from the content when needed).
  Rectangle PathBox(std::uint32_t flags);
  void PathPoints(std::uint32_t flags, bool needed, PathIterator& begin, PathIterator& end);
  void PlayPath();

  void PlayColor(std::uint8_t opcode);

  DLConsumer& consumer_;
  PlaybackCursor& cursor_;
  ContentDL& list_;
  mvk::transient_heap& heap_;
  // Where the entry's opcode byte is.
  dl::OpcodeStream::Position opcode_at_;
};

std::string_view EntryPlayer::Name() {
  const std::uint8_t n = Byte();
  auto* text = static_cast<char*>(heap_.allocate_bytes(std::uint64_t{n} + 1));
  dl::ByteStream::ReadRange(cursor_.operands.bytes, reinterpret_cast<std::uint8_t*>(text), n);
  text[n] = 0;
  return {text, n};
}

DLName EntryPlayer::SkipName() {
  const DLName at = cursor_.operands.bytes;
  const std::uint8_t n = Byte();
  cursor_.operands.bytes += n;
  return at;
}

Matrix EntryPlayer::ReadMatrix(bool translation_live) {
  Matrix m;
  m.a = Number();
  m.b = Number();
  m.c = Number();
  m.d = Number();
  // A replayed matrix reuses its recorded linear part; its translation is
  // the one written after the back-reference.
  if (translation_live && cursor_.replaying) {
    cursor_.operands = cursor_.live_operands;
    cursor_.live_operands_restored = true;
  }
  m.e = Number();
  m.f = Number();
  return m;
}

void EntryPlayer::Replay(int slot) {
  dl::RecentEntryTable& recent = table();
  if (slot >= recent.count()) throw mvk::corrupt_data();
  recent.Touch(slot);
  cursor_.live_operands = cursor_.operands;
  cursor_.live_operands_restored = false;
  cursor_.operands = recent.positions(slot);
  cursor_.replaying = true;
  struct Back {
    PlaybackCursor& cursor;
    ~Back() {
      if (!cursor.live_operands_restored) cursor.operands = cursor.live_operands;
      cursor.replaying = false;
    }
  } back{cursor_};
  mvk::transient_heap::mark mark(heap_);
  Play(recent.opcode(slot));
}

void EntryPlayer::GRestore() {
  // The Q closes every level out to the innermost open save level of this
  // list; neither the list's own level nor the save level a page opens with
  // counts, so a Q with none open is passed over and the play goes on in
  // the state it had.
  NestingRecord* save = cursor_.current;
  while (save && !(save->kind == NestingRecord::kSaveLevel && save->parent && !save->pinned))
    save = save->parent;
  if (!save) return;
  for (NestingRecord* r = cursor_.current;; r = r->parent) {
    r->Close(cursor_.entry);
    if (r == save) break;
  }
  consumer_.GRestore();
}

void EntryPlayer::BeginText() {
  NestingRecord record;
  record.list = &list_;
  record.start = cursor_.entry;
  record.kind = NestingRecord::kTextObject;
  record.parent = cursor_.current;
  // Whether the text object ends at all: the scan forward follows the
  // levels the entries inside it open and close as the play will, so it
  // finds the ET or Q that will close it, and parses (on demand) exactly as
  // far as that; the nested play never parses further. q ... Q pairs and
  // text objects nested in it are passed over; a Q ends it when a level
  // opened before its BT can be closed. Without its end before the content
  // ends, the text object is empty and what follows its BT plays at the
  // enclosing level. Raw opcode bytes are sound here: q, Q, BT and ET are
  // never recorded, so never replayed.
  bool q_ends_it = false;
  for (const NestingRecord* r = cursor_.current; r && !q_ends_it; r = r->parent)
    q_ends_it = r->kind == NestingRecord::kSaveLevel && r->parent && !r->pinned;
  std::string inside;  // the levels opened inside it: 'q' and 't'
  bool closed = false;
  for (dl::OpcodeStream::Position at = cursor_.entry; !closed;) {
    if (at == list_.published_top()) {
      if (!list_.parsing()) break;
      list_.ParseMore(nullptr);
      continue;
    }
    switch (dl::OpcodeStream::Read(at)) {
      case dl::kGSave:
        inside.push_back('q');
        break;
      case dl::kBeginText:
      case dl::kBeginTextTransparent:
        inside.push_back('t');
        break;
      case dl::kEndText:
        if (inside.empty()) closed = true;
        else if (inside.back() == 't') inside.pop_back();
        break;
      case dl::kGRestore: {
        const std::size_t save = inside.rfind('q');
        if (save != std::string::npos) inside.resize(save);
        else closed = q_ends_it;
        break;
      }
      default:
        break;
    }
  }
  if (!closed) record.Close(record.start);
  // Read once the text object is written: a transparent state set inside
  // it marks its BT.
  consumer_.DoTextBegin(record, cursor_, *opcode_at_ == dl::kBeginTextTransparent);
}

void EntryPlayer::EndText() {
  NestingRecord* record = cursor_.current;
  // An ET closes the innermost text object, and only when it is the
  // level being played: an ET outside a text object, or inside a q level
  // of one, is passed over.
  if (!record || record->kind != NestingRecord::kTextObject) return;
  record->Close(cursor_.entry);
  consumer_.DoTextEnd();
}

Rectangle EntryPlayer::PathBox(std::uint32_t flags) {
  dl::NumberStream::Position bounds_at;
  if (flags & dl::kPathHasBox) {
    bounds_at = cursor_.last_path_bounds = cursor_.operands.numbers;
    cursor_.operands.numbers += 4;
  } else {
    bounds_at = cursor_.last_path_bounds;
  }
  double b[4];
  for (double& v : b) v = dl::WordNumber(dl::NumberStream::Read(bounds_at));
  return {b[0], b[1], b[2] - b[0], b[3] - b[1]};
}

void EntryPlayer::PathPoints(std::uint32_t flags, bool needed, PathIterator& begin,
                             PathIterator& end) {
  begin = end = cursor_.path_points;
  if (!(flags & dl::kPathInContent)) {
    const std::uint64_t count = flags & dl::kPathLowMask;
    if (count > list_.path_points().size() - cursor_.path_ordinal) throw mvk::corrupt_data();
    end = begin + static_cast<std::ptrdiff_t>(count);
    cursor_.path_points = end;
    cursor_.path_ordinal += count;
    return;
  }
  std::uint64_t offset = flags & dl::kPathLowMask;
  if (flags & dl::kPathWideOffset) {
    const std::uint64_t high = Word();
    offset = high << 32 | Word();
  }
  PathSink* sink = consumer_.GetPlaybackContext();
  if (!sink || !needed) return;
  if (sink->offset != static_cast<std::int64_t>(offset)) {
    if (!cursor_.path_populator)
      cursor_.path_populator = mvk::make_engine_unique<PathPopulator>(list_.content_record(), heap_);
    cursor_.path_populator->ReadPath(offset, *sink);
  }
  begin = sink->points.begin();
  end = sink->points.end();
}

void EntryPlayer::PlayPath() {
  mvk::check_stack_depth();
  const std::uint32_t flags = Word();
  const Rectangle box = PathBox(flags);
  const bool stroke = (flags & dl::kPathStroke) != 0;
  const int fill_rule = (flags >> dl::kPathFillRuleShift) & 3;
  int clip_rule = (flags >> dl::kPathClipRuleShift) & 3;
  // A W that a form's content ended with is this path's, the first painted
  // after it, unless the path has a W of its own.
  if (consumer_.pending_clip_rule != dl::kNoRule) {
    if (clip_rule == dl::kNoRule) clip_rule = consumer_.pending_clip_rule;
    consumer_.pending_clip_rule = dl::kNoRule;
  }
  const bool wanted = consumer_.WantsPath(box, stroke);
  PathIterator begin, end;
  PathPoints(flags, wanted || clip_rule != dl::kNoRule, begin, end);
  consumer_.DoPath(cursor_, wanted, begin, end, stroke, fill_rule, clip_rule);
}

void EntryPlayer::TakeClipPath(const ClipPathTaker& take) {
  const std::uint32_t flags = Word();
  PathBox(flags);
  PathIterator begin, end;
  PathPoints(flags, true, begin, end);
  take(begin, end, (flags >> dl::kPathClipRuleShift) & 3);
}

void EntryPlayer::PlayColor(std::uint8_t opcode) {
  if (opcode == dl::kColorSpace) {
    const bool stroking = Byte() != 0;
    const DLName name = SkipName();
    consumer_.SetColorSpace(dl::kNamedColorSpace, stroking, &name);
    return;
  }
  if (opcode == dl::kColor) {
    const std::uint8_t flags = Byte();
    std::optional<DLName> pattern;
    if (flags & dl::kColorHasPattern) pattern = SkipName();
    const int count = Byte();
    const dl::NumberStream::Position components = cursor_.operands.numbers;
    cursor_.operands.numbers += static_cast<std::uint64_t>(count);
    consumer_.SetColor((flags & dl::kColorStroking) != 0, count, components,
                       pattern ? &*pattern : nullptr);
    return;
  }
  const int family = opcode - dl::kGray;
  const int count = family == dl::kDeviceGray ? 1 : family == dl::kDeviceRGB ? 3 : 4;
  const bool stroking = Byte() != 0;
  const dl::NumberStream::Position components = cursor_.operands.numbers;
  cursor_.operands.numbers += static_cast<std::uint64_t>(count);
  consumer_.SetColorSpace(family, stroking, nullptr);
  consumer_.SetColor(stroking, count, components, nullptr);
}

void EntryPlayer::Play(std::uint8_t opcode) {
  Register(opcode);
  switch (opcode) {
    case dl::kEntryObject:
    case dl::kExtGState:
      Entry()->Play(consumer_, cursor_);
      return;
    case dl::kGSave: {
      // The record lives as long as the entry's heap mark: to the end of
      // the level when the consumer enters it.
      NestingRecord& record = *heap_.create<NestingRecord>();
      record.list = &list_;
      record.start = cursor_.entry;
      record.kind = NestingRecord::kSaveLevel;
      record.parent = cursor_.current;
      record.pinned = list_.opens_with_gsave() && opcode_at_ == list_.start();
      consumer_.GSave(record, cursor_);
      return;
    }
    case dl::kGRestore:
      GRestore();
      return;
    case dl::kEndMarkedContent:
      consumer_.EndMarkedContent();
      return;
    case dl::kConcatMatrix:
      consumer_.ConcatMatrix(ReadMatrix(true));
      return;
    case dl::kLineWidth:
      consumer_.SetLineWidth(Number());
      return;
    case dl::kLineCap:
      consumer_.SetLineCap(Byte());
      return;
    case dl::kLineJoin:
      consumer_.SetLineJoin(Byte());
      return;
    case dl::kMiterLimit:
      consumer_.SetMiterLimit(Number());
      return;
    case dl::kDash: {
      const double phase = Number();
      const std::uint64_t high = Word();
      const std::uint64_t count = high << 32 | Word();
      if (count > list_.numbers().size()) throw mvk::corrupt_data();
      double* lengths = heap_.allocate_array<double>(count);
      for (std::uint64_t i = 0; i < count; ++i) lengths[i] = Number();
      consumer_.SetDash(lengths, count, phase);
      return;
    }
    case dl::kFlatness:
      consumer_.SetFlatness(Number());
      return;
    case dl::kPath:
      PlayPath();
      return;
    case dl::kNothing:
      return;
    case dl::kForm: {
      const std::string_view name = Name();
      Matrix m;
      m.a = Number();
      m.b = Number();
      m.c = Number();
      m.d = Number();
      m.e = Number();
      m.f = Number();
      double b[4];
      for (double& v : b) v = Number();
      consumer_.DoXObject(name, m, Rectangle{b[0], b[1], b[2] - b[0], b[3] - b[1]});
      return;
    }
    case dl::kImage:
      consumer_.DoImage(Name());
      return;
    case dl::kShading:
      consumer_.DoShading(Name());
      return;
    case dl::kRenderingIntent:
      consumer_.SetRenderingIntent(Byte());
      return;
    case dl::kColorSpace:
    case dl::kGray:
    case dl::kRGB:
    case dl::kCMYK:
    case dl::kColor:
      PlayColor(opcode);
      return;
    case dl::kBeginText:
    case dl::kBeginTextTransparent:
      BeginText();
      return;
    case dl::kEndText:
      EndText();
      return;
    case dl::kCharSpacing:
      consumer_.SetCharSpacing(Number());
      return;
    case dl::kWordSpacing:
      consumer_.SetWordSpacing(Number());
      return;
    case dl::kHorizontalScaling:
      consumer_.SetHorizontalScaling(Number());
      return;
    case dl::kLeading:
      consumer_.SetLeading(Number());
      return;
    case dl::kFont: {
      const std::string_view name = Name();
      consumer_.SetFont(name, Number());
      return;
    }
    case dl::kTextRenderMode:
      consumer_.SetTextRenderMode(Byte());
      return;
    case dl::kTextRise:
      consumer_.SetTextRise(Number());
      return;
    case dl::kMoveText:
    case dl::kMoveTextSetLeading: {
      const double tx = Number();
      consumer_.MoveTextPosition(opcode == dl::kMoveTextSetLeading, tx, Number());
      return;
    }
    case dl::kTextMatrix:
      consumer_.SetTextMatrix(ReadMatrix(true));
      return;
    case dl::kNextLine:
      consumer_.NextLine();
      return;
    case dl::kBeginCompatibility:
      consumer_.BeginCompatibility();
      return;
    case dl::kEndCompatibility:
      consumer_.EndCompatibility();
      return;
    default:
      if (cursor_.replaying) throw mvk::corrupt_data();
      Replay(opcode - dl::kFirstRecentEntry);
      return;
  }
}

// Drops the levels entered beyond the first count: each one's outer record
// becomes current again and the mark it owns is released.
void DropLevels(PlaybackCursor& cursor, std::size_t count) noexcept {
  while (cursor.levels.size() > count) {
    const PlaybackLevel level = cursor.levels.back();
    cursor.levels.pop_back();
    cursor.current = level.outer;
    if (level.owns_mark) cursor.marks.pop_back();
  }
}

// Plays the entry at the cursor inside its own mark, which a level the
// entry enters keeps until that level ends.
void PlayEntryAtCursor(DLConsumer& consumer, PlaybackCursor& cursor, mvk::transient_heap& heap) {
  const dl::OpcodeStream::Position at = cursor.entry;
  const std::uint8_t opcode = dl::OpcodeStream::Read(cursor.entry);
  const std::size_t levels = cursor.levels.size();
  cursor.marks.emplace_back(heap);
  try {
    consumer.BeginEntry();
    EntryPlayer(consumer, cursor, heap, at).Play(opcode);
  } catch (...) {
    DropLevels(cursor, levels);
    cursor.marks.pop_back();
    throw;
  }
  if (cursor.levels.size() == levels)
    cursor.marks.pop_back();
  else
    cursor.levels.back().owns_mark = true;
}

// Makes a record the cursor's current one for a scope.
class CurrentRecordScope {
 public:
  CurrentRecordScope(PlaybackCursor& cursor, NestingRecord& record)
      : cursor_(cursor), saved_(cursor.current) {
    cursor.current = &record;
  }
  ~CurrentRecordScope() { cursor_.current = saved_; }
  CurrentRecordScope(const CurrentRecordScope&) = delete;
  CurrentRecordScope& operator=(const CurrentRecordScope&) = delete;

 private:
  PlaybackCursor& cursor_;
  NestingRecord* saved_;
};

// Plays the record's entries, and those of every level an entry enters,
// in one loop. parse: whether reaching the last recorded entry parses
// more (a text object's play never does, nor closes levels there).
void PlayLevels(NestingRecord& record, DLConsumer& consumer, PlaybackCursor& cursor, bool parse,
                std::int32_t charge) {
  CurrentRecordScope current(cursor, record);
  ContentDL& list = *record.list;
  mvk::transient_heap_scope scope;
  TimeSliceBudget* budget = consumer.budget();
  const ContentWorkScope work;
  const std::size_t base = cursor.levels.size();
  // Levels still open when an exception leaves are dropped.
  struct Unwind {
    PlaybackCursor& cursor;
    std::size_t base;
    ~Unwind() { DropLevels(cursor, base); }
  } unwind{cursor, base};
  for (;;) {
    try {
      NestingRecord& level = *cursor.current;
      bool ended = level.has_end && cursor.entry == level.end;
      if (!ended && cursor.entry == list.published_top()) {
        if (parse && list.parsing()) {
          list.ParseMore(consumer.GetPlaybackContext());
          continue;
        }
        // The list ended inside this level: it ends every nested level
        // open around it too.
        if (parse) {
          for (NestingRecord* r = cursor.current; r && r->parent; r = r->parent)
            r->Close(list.published_top());
        }
        ended = true;
      }
      if (ended) {
        if (cursor.levels.size() == base) return;
        if (LevelEnd* end = cursor.levels.back().end) end->Finish();
        DropLevels(cursor, cursor.levels.size() - 1);
        continue;
      }
      ContentWorkScope::CountEntry();
      PlayEntryAtCursor(consumer, cursor, scope.heap());
    } catch (...) {
      // The innermost level that takes the failure is dropped with the
      // levels inside it; the play goes on.
      const std::exception_ptr failure = std::current_exception();
      std::size_t taker = cursor.levels.size();
      while (taker > base && !(cursor.levels[taker - 1].end &&
                               cursor.levels[taker - 1].end->TakeFailure(failure)))
        --taker;
      if (taker == base) throw;
      DropLevels(cursor, taker - 1);
    }
    ConsumeTimeSlice(budget, charge);
  }
}

}  // namespace

void DisplayList::PlayEntries(NestingRecord& record, DLConsumer& consumer,
                              PlaybackCursor& cursor) {
  PlayLevels(record, consumer, cursor, true, kEntryCharge);
}

void DisplayList::PlayNestedEntries(NestingRecord& record, DLConsumer& consumer,
                                    PlaybackCursor& cursor) {
  PlayLevels(record, consumer, cursor, false, kNestedEntryCharge);
}

void DisplayList::EnterLevel(PlaybackCursor& cursor, NestingRecord* record, LevelEnd* end) {
  cursor.levels.push_back(PlaybackLevel{cursor.current, end, false});
  if (record) cursor.current = record;
}

void DisplayList::TakeFollowingClipPaths(DLConsumer& consumer, PlaybackCursor& cursor,
                                         const ClipPathTaker& take) {
  ContentDL& list = *cursor.list;
  // What take makes of a path lives on after the entry (the clip it joins
  // lasts to the end of the level): path entries get no mark of their own.
  mvk::transient_heap& heap = *mvk::thread_transient_heap();
  for (;;) {
    if (cursor.entry == list.published_top()) {
      if (!list.parsing()) return;
      list.ParseMore(consumer.GetPlaybackContext());
      continue;
    }
    const dl::OpcodeStream::Position at = cursor.entry;
    const std::uint8_t opcode = *at;
    if (opcode == dl::kPath) {
      const auto flags = static_cast<std::uint32_t>(*cursor.operands.numbers);
      if (((flags >> dl::kPathClipRuleShift) & 3) == dl::kNoRule ||
          ((flags >> dl::kPathFillRuleShift) & 3) != dl::kNoRule || (flags & dl::kPathStroke))
        return;
    } else if (opcode == dl::kEntryObject) {
      if ((*cursor.operands.entries)->GetKind() != DLEntry::kMarkedContent) return;
    } else if (opcode != dl::kEndMarkedContent) {
      return;
    }
    ++cursor.entry;
    consumer.BeginEntry();
    if (opcode == dl::kPath) {
      EntryPlayer(consumer, cursor, heap, at).TakeClipPath(take);
    } else {
      mvk::transient_heap::mark mark(heap);
      EntryPlayer(consumer, cursor, heap, at).Play(opcode);
    }
  }
}

}  // namespace morvane::pdf::content
