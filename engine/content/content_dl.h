// ContentDL: the display list of one content stream (page contents, form
// XObject, annotation appearance, Type 3 glyph procedure, soft-mask group,
// pattern cell). It owns the content record that supplies the stream and
// its resources, a private transient heap, and the append-only streams its
// populator writes one entry per operator into (dl_format.h).
//
// The list fills lazily: a consumer starts playing at once, and whenever
// the player reaches the last recorded entry the list parses a little
// further (ParseMore) until the content is exhausted. A failure loses only
// the bad operator (and what the parser cannot step over ends the content);
// the first failure is kept and thrown to every player after the entries
// that were recorded.
//
// Several threads may play one list while it is still being parsed: parse
// runs are serialised by the populator's busy flag, players read only below
// the published top (which moves when an entry is complete), and positions
// stay valid as the streams grow. Threads that share a list play it under
// a context lock: the engine runs one thread at a time and hands over only
// where work is charged or a thread waits.
#pragma once

#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/content/content_record.h"
#include "engine/content/dl_format.h"
#include "engine/foundation/base/cache_entry_base.h"
#include "engine/foundation/base/engine_pointers.h"
#include "engine/foundation/base/transient_heap.h"
#include "engine/raster/path_point.h"

namespace morvane::pdf::content {

class ContentDL;
class DLConsumer;
class DLPopulator;
class PathPopulator;
class SetFromExtGStateDLEntry;
struct PathSink;

// The points of a list's paths. One spare point always lies on top, so
// that the end of every recorded path has a point after it: an iterator to
// it names that point and stays where it is when the stack grows.
class PathPointStack {
 public:
  // The first chunk small, the next ones doubling to the full chunk: a list
  // of a few paths (a comment's appearance, of which a page may have a
  // hundred thousand) keeps a few points' room, not a full chunk's.
  explicit PathPointStack(mvk::transient_heap& heap)
      : points_(TransientAllocator{&heap}, 8, dl::kPathChunk) {
    points_.Push();
  }

  void Push(const PathPoint& point) {
    points_.Top() = point;
    points_.Push();
  }
  std::uint64_t size() const { return points_.size() - 1; }
  PathIterator begin() const { return points_.begin(); }
  PathIterator end() const { return points_.end() + -1; }
  // Keeps the first count points.
  void Truncate(std::uint64_t count) {
    while (points_.size() > count + 1) points_.Pop();
  }

 private:
  TransientPathStack points_;
};

// One level of nesting being played: the list's own level, a q level or a
// text object. Its end is set when the entry that closes it is met.
struct NestingRecord {
  enum Kind : std::uint8_t { kSaveLevel = 0, kTextObject = 1 };

  ContentDL* list = nullptr;
  dl::OpcodeStream::Position start;
  dl::OpcodeStream::Position end;
  bool has_end = false;
  Kind kind = kSaveLevel;
  NestingRecord* parent = nullptr;
  bool open = true;
  // The save level a page's list opens with: a Q of the content never
  // closes it, so a stray Q loses nothing of the state it restores.
  bool pinned = false;

  void Close(dl::OpcodeStream::Position at) {
    end = at;
    has_end = true;
    open = false;
  }
};

// What ends a level a consumer entered without playing it itself (a q
// level; the rest of a level under a clip): the player plays the level's
// entries in its own loop, so that a run of q or clips costs no depth of
// calls. Once the level's record ends the player calls Finish; then, as
// when an exception leaves the level, the heap mark of the entry that
// entered it is released, which destroys this object (made on the thread's
// transient heap) and everything the consumer made for the level. The
// destructor puts back what entering the level changed.
class LevelEnd {
 public:
  virtual ~LevelEnd() = default;
  // The level's entries have all played.
  virtual void Finish() {}
  // An exception left an entry played inside the level: true when the
  // level takes it (kept by the consumer), which drops the level without
  // Finish and goes on with the entry after the failing one.
  virtual bool TakeFailure(const std::exception_ptr&) { return false; }
};

// A level entered with DisplayList::EnterLevel and not yet ended.
struct PlaybackLevel {
  // The cursor's current record before the level: current again after.
  NestingRecord* outer = nullptr;
  // Null when the level needs nothing at its end.
  LevelEnd* end = nullptr;
  // Whether the last heap mark of the cursor belongs to this level.
  bool owns_mark = false;
};

// Where one play of a list stands: the current level, the next entry, the
// next operands of each stream, the next stored path point.
struct PlaybackCursor {
  ContentDL* list = nullptr;
  NestingRecord* current = nullptr;
  dl::OpcodeStream::Position entry;
  dl::OperandPositions operands;
  PathIterator path_points;
  std::uint64_t path_ordinal = 0;
  // Where the four numbers of the last path box were read.
  dl::NumberStream::Position last_path_bounds;
  // Set while a recent entry is replayed: its operands are the recorded
  // ones, live ones saved here.
  bool replaying = false;
  bool live_operands_restored = false;
  dl::OperandPositions live_operands;
  // Reads paths left in the content stream again; made on first need.
  mvk::engine_unique_ptr<PathPopulator> path_populator;
  // The levels entered and not yet ended, innermost last, and the heap
  // marks of the entries playing and of the entries that entered levels.
  std::vector<PlaybackLevel> levels;
  std::deque<mvk::transient_heap::mark> marks;
};

class ContentDL {
 public:
  // Beyond this many points in the list, paths stay in the content stream
  // and are read again when they are played.
  static constexpr std::uint64_t kDefaultPathPointBudget = std::uint64_t{1} << 22;

  // Takes the record over.
  explicit ContentDL(mvk::engine_unique_ptr<ContentRecord> record);
  ~ContentDL();
  ContentDL(const ContentDL&) = delete;
  ContentDL& operator=(const ContentDL&) = delete;

  // Plays every entry into the consumer, parsing as far as needed; then
  // throws the first failure met while parsing, if any.
  void Play(DLConsumer& consumer);

  // One lazy parse step, run when a player has caught up: records entries
  // until one that pauses (something drawn, a save level, a text object),
  // or to the end of the content. Points of paths left in the content
  // stream go to sink when one is given.
  void ParseMore(PathSink* sink);
  // Whether parsing is still to be done.
  bool parsing() const { return populator_ != nullptr; }

  // Records a q before anything of the content: what a page's list opens
  // with, so that the page plays inside one save level. Only before the
  // first parse.
  void RecordOpeningGSave();
  // Whether the list's first entry is that q.
  bool opens_with_gsave() const { return opens_with_gsave_; }

  const ContentRecord& content_record() const { return *record_; }
  NestingRecord& play_record() { return play_record_; }
  dl::OpcodeStream::Position start() const { return start_; }
  // The end of the last complete entry: what players may read.
  dl::OpcodeStream::Position published_top() const { return published_top_; }
  std::exception_ptr stored_exception() const { return stored_; }
  // The rule of a W the content ends with, no path painted after it;
  // dl::kNoRule when it ends otherwise (or is not parsed to its end).
  int trailing_clip_rule() const { return trailing_clip_rule_; }

  dl::OpcodeStream& opcodes() { return opcodes_; }
  dl::ByteStream& bytes() { return bytes_; }
  dl::NumberStream& numbers() { return numbers_; }
  dl::EntryStream& entries() { return entries_; }
  PathPointStack& path_points() { return path_points_; }

  // Bounds {x0, y0, x1, y1} of the content as known to the list:
  // unbounded unless a consumer narrows them.
  struct Bounds {
    double x0 = -1.7976931348623157e308;
    double y0 = -1.7976931348623157e308;
    double x1 = 1.7976931348623157e308;
    double y1 = 1.7976931348623157e308;
  } content_bounds;

  // The cache entry that holds the list: each parse run adds its time to
  // the entry's cost.
  void set_cost_link(std::weak_ptr<mvk::cache_detail::cache_entry_base> entry) {
    cost_link_ = std::move(entry);
  }

  std::uint64_t path_point_budget() const { return path_point_budget_; }
  void set_path_point_budget(std::uint64_t budget) { path_point_budget_ = budget; }

 private:
  friend class DLPopulator;

  mvk::engine_unique_ptr<ContentRecord> record_;
  mvk::transient_heap heap_;
  dl::OpcodeStream opcodes_;
  dl::ByteStream bytes_;
  dl::NumberStream numbers_;
  dl::EntryStream entries_;
  PathPointStack path_points_;
  dl::OpcodeStream::Position start_;
  dl::OpcodeStream::Position published_top_;
  NestingRecord play_record_;
  std::exception_ptr stored_;
  std::map<std::string, SetFromExtGStateDLEntry*, std::less<>> ext_gstates_;
  std::weak_ptr<mvk::cache_detail::cache_entry_base> cost_link_;
  std::uint64_t path_point_budget_ = kDefaultPathPointBudget;
  bool opens_with_gsave_ = false;
  int trailing_clip_rule_ = dl::kNoRule;
  // Last: it goes first, while the streams it writes are still there.
  std::shared_ptr<DLPopulator> populator_;
};

// A list in a transient heap, its destruction registered there: the list
// of a Type 3 glyph procedure or a form played while a page is drawn.
inline ContentDL* MakeContentDLInHeap(mvk::transient_heap& heap,
                                      mvk::engine_unique_ptr<ContentRecord> record) {
  return heap.create<ContentDL>(std::move(record));
}

// Receives the points [begin, end) of a clip path and its clip rule.
using ClipPathTaker = std::function<void(PathIterator begin, PathIterator end, int clip_rule)>;

// Plays entries of a list: the loop of ContentDL::Play, and of every
// nested level (a q level, a text object) that a consumer plays.
struct DisplayList {
  // Plays the record's entries until its end (or the list's end, which
  // then ends every enclosing nested level too).
  static void PlayEntries(NestingRecord& record, DLConsumer& consumer, PlaybackCursor& cursor);
  // Plays the entries of a text object (DoTextBegin's record): up to its
  // end, or up to the last recorded entry, never parsing further. The
  // player's scan for the text object's end has parsed as far as it goes.
  static void PlayNestedEntries(NestingRecord& record, DLConsumer& consumer,
                                PlaybackCursor& cursor);
  // After a clip path: takes the clip-only path entries (W n) that follow
  // it, with the marked-content entries between them (BMC, BDC, EMC, which
  // play into the consumer as usual), so that one clip serves the whole
  // run. Stops at the first entry of any other kind, leaving it unread.
  // The caller holds the thread's transient heap (a scope is open), and
  // what take makes there stays.
  static void TakeFollowingClipPaths(DLConsumer& consumer, PlaybackCursor& cursor,
                                     const ClipPathTaker& take);
  // Called by a consumer from inside an entry: the entries after it play
  // in record (a q level's new record; null: the current record goes on,
  // as under a clip) until that record ends, and then end (when not null)
  // finishes the level. end must be made on the thread's transient heap
  // during the entry.
  static void EnterLevel(PlaybackCursor& cursor, NestingRecord* record, LevelEnd* end);
};

}  // namespace morvane::pdf::content
