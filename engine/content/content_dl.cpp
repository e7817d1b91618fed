/*
 * Sets up a display list and runs its two halves, parsing and playing. ParseMore lets one thread
 * at a time extend the list through the populator, which is dropped once the content is exhausted.
 * Play walks the entries from the start with a fresh cursor, so a list can be played repeatedly.
 */
#include "engine/content/content_dl.h"

#include <optional>

#include "engine/content/dl_consumer.h"
#include "engine/content/dl_populator.h"
#include "engine/content/path_populator.h"
#include "engine/foundation/base/morvane_context.h"
#include "engine/foundation/base/scoped_cost_timer.h"
#include "engine/foundation/base/transient_heap_scope.h"

namespace morvane::pdf::content {

ContentDL::ContentDL(mvk::engine_unique_ptr<ContentRecord> record)
    : record_(std::move(record)),
      heap_(1024, 4096, 16384),
      opcodes_(heap_),
      bytes_(heap_),
      numbers_(heap_),
      entries_(heap_),
      path_points_(heap_),
      start_(opcodes_.begin()),
      published_top_(start_) {
  play_record_.list = this;
  play_record_.start = start_;
  populator_ = std::make_shared<DLPopulator>(*this);
}

ContentDL::~ContentDL() {
  populator_.reset();
  ext_gstates_.clear();
}

void ContentDL::RecordOpeningGSave() {
  // Does nothing once an entry is published or parsing has ended, since the q must be the first
  // entry.
  if (!populator_ || !(published_top_ == start_)) return;
  populator_->GSave();
  opens_with_gsave_ = true;
}

void ContentDL::ParseMore(PathSink* sink) {
  // This copy keeps the populator alive during the wait, as the thread being waited for may finish
  // the content and reset the member.
  const std::shared_ptr<DLPopulator> populator = populator_;
  if (!populator) return;
  while (populator->busy) detail::BatonAwareWait(populator->condition);
  // Checked again after the wait, because the run that just ended may have reached the end of the
  // content.
  if (populator->finished()) return;
  populator->busy = true;
  // Every way out, an interruption included, lets the next parse in.
  struct Release {
    DLPopulator& populator;
    ~Release() {
      populator.busy = false;
      populator.condition.notify_all();
    }
  } release{*populator};
  {
    mvk::scoped_cost_timer timer(cost_link_);
    populator->Run(sink);
  }
  if (populator->finished() && populator_ == populator) populator_.reset();
}

void ContentDL::Play(DLConsumer& consumer) {
  GetMorvaneContext();
  {
    mvk::transient_heap_scope scope;
    struct Restore {
      DLConsumer& consumer;
      dl::RecentEntryTable* table;
      ~Restore() { consumer.set_recent_entries(table); }
    } restore{consumer, consumer.recent_entries()};
    // Each play gets its own table on the scope's heap. Restore is declared after the scope and so
    // runs before it closes, which keeps the consumer from holding a table whose heap is gone.
    consumer.set_recent_entries(scope.heap().create<dl::RecentEntryTable>());
    PlaybackCursor cursor;
    cursor.list = this;
    cursor.entry = start_;
    cursor.operands = {bytes_.begin(), numbers_.begin(), entries_.begin()};
    cursor.path_points = path_points_.begin();
    cursor.last_path_bounds = numbers_.begin();
    DisplayList::PlayEntries(play_record_, consumer, cursor);
  }
  // What the content left pending carries over to the next path painted
  // after it (a form's W to its invoker's next path).
  if (trailing_clip_rule_ != dl::kNoRule) consumer.pending_clip_rule = trailing_clip_rule_;
  // Thrown last, after the entries have played and the clip rule is handed on; the exception stays
  // stored, so later plays throw it too.
  if (stored_) std::rethrow_exception(stored_);
}

}  // namespace morvane::pdf::content
