/*
 * Plays a page's display list on a second thread and delivers it to a mark handler one leaf at a
 * time. EnumerateLeaves sets currentLeaf and calls EnumerateCurrentRange, which gives the turn to
 * that thread; there Body plays the list through RestartableTextDLConsumer, which reports what
 * meets the leaf's range and calls Pause at its end. Pause hands the turn back and blocks in the
 * middle of the playback, so the next leaf carries on from the same spot. The members both threads
 * use have no lock of their own and depend on this taking of turns. Exceptions cross to the caller
 * through error_.
 */
#include "engine/textextract/structure_enumerator.h"

#include <boost/thread/thread.hpp>
#include <exception>
#include <new>
#include <optional>
#include <vector>

#include "engine/content/content_resources.h"
#include "engine/content/inline_image_dl_entry.h"
#include "engine/content/page_display_list.h"
#include "engine/foundation/base/baton_release_scope.h"
#include "engine/foundation/base/context_lock.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/render/text_context.h"
#include "engine/textextract/mark_handler.h"
#include "engine/textextract/page_structure.h"
#include "engine/textextract/text_dl_consumer.h"

namespace morvane::pdf::textextract {

namespace structure_enumerator_detail {

// Strict order: equal points are not before each other. The range tests below negate it, and so
// count both ends of a range as inside.
bool Before(const ContentPoint& a, const ContentPoint& b) {
  return content::ContentPointLessThan_DocumentOrder()(a, b);
}

// One object shared by the leaves that have no layout, so that layout_ is never null after
// Refresh.
const NodeLayout& DefaultLayout() {
  static const NodeLayout layout;
  return layout;
}

}  // namespace structure_enumerator_detail

namespace sed = structure_enumerator_detail;

// Forwards to the handler what lies in the current leaf's range and pauses
// at the range's end. The handler sees balanced run, string and glyph
// callbacks within each leaf: a leaf that ends inside a run closes what it
// opened, and the next leaf opens the run again where its range begins.
class RestartableTextDLConsumer : public TextDLConsumer {
 public:
  RestartableTextDLConsumer(StructureEnumerator& enumerator, TextConsumerSetup& setup,
                            const content::ContentRecord* record, document::PageID page,
                            const render::DisplacementOverlayNode* pendingBegin,
                            const render::DisplacementOverlayNode* pendingEnd)
      : TextDLConsumer(setup, record, page, pendingBegin, pendingEnd), enumerator_(enumerator) {
    // EnumerateCurrentRange has checked currentLeaf before it starts the thread, so the first leaf
    // is already there to be read.
    Refresh();
  }

  void ShowText(const std::uint8_t* bytes, std::uint64_t length,
                content::TextExtentCache& entry) override {
    // Has to come before the layout: it may pause and switch to the next leaf, decides whether the
    // entry is skipped, and may move the position on to a later string.
    PrepareEntry();
    // Laid out even when skipped, so that the text position moves on.
    TextDLConsumer::ShowText(bytes, length, entry);
  }
  void ShowTextArray(const content::ParserOperand* elements, std::uint64_t count,
                     content::TextExtentCache& entry) override {
    PrepareEntry();
    TextDLConsumer::ShowTextArray(elements, count, entry);
  }

  void BeginMarkedContent(const content::BeginMarkedContentDLEntry& entry) override {
    const ContentPoint p = current_position();
    PauseWhenPast(p);
    // Marks are forwarded without a range test, unlike glyphs, paths and images. The handler
    // therefore also gets the marks that lie before a leaf, and gets them again after a restart
    // from the page's start.
    Call([&] { enumerator_.handler_.BeginMarkedContent(entry); });
    TextDLConsumer::BeginMarkedContent(entry);
    PauseAtEnd(p);
  }
  void EndMarkedContent() override {
    const ContentPoint p = current_position();
    PauseWhenPast(p);
    Call([&] { enumerator_.handler_.EndMarkedContent(); });
    TextDLConsumer::EndMarkedContent();
    PauseAtEnd(p);
  }

  bool WantsPath(const Rectangle&, bool) override {
    const ContentPoint p = current_position();
    // The pause may bring in the next leaf, so the range test must follow it to ask about the
    // right one.
    PauseWhenPast(p);
    return InRange(p);
  }
  void DoPath(content::PlaybackCursor&, bool wanted, PathIterator begin, PathIterator end,
              bool stroke, int fillRule, int clipRule) override {
    const ContentPoint p = current_position();
    if (wanted && InRange(p))
      Call([&] {
        enumerator_.handler_.Path(p, *leaf_, *layout_, begin, end, stroke, fillRule, clipRule);
      });
    PauseAtEnd(p);
  }

  void DoImage(std::string_view name) override {
    const ContentPoint p = current_position();
    PauseWhenPast(p);
    if (InRange(p)) {
      // An image that is not found in the resources, or whose dictionary is damaged, is passed
      // over like a mask, and the playback goes on.
      bool mask = false;
      try {
        const std::optional<store::Dictionary> image =
            content::FindResourceAsDictionary(CurrentResources(), "XObject", name);
        mask = !image || image->GetBool("ImageMask", false);
      } catch (const mvk::corrupt_data&) {
        mask = true;
      }
      if (!mask) {
        Call([&] { enumerator_.handler_.Image(state().ctm(), GetCTM(), p, *leaf_, *layout_); });
        StopIfRequested();
      }
    }
    // Also done for images that were not reported, since a leaf may end on a mask.
    PauseAtEnd(p);
  }
  void DoInlineImage(const content::InlineImageDLEntry& image) override {
    const ContentPoint p = current_position();
    PauseWhenPast(p);
    if (InRange(p) && !image.image_mask()) {
      Call([&] {
        enumerator_.handler_.InlineImage(state().ctm(), GetCTM(), p, *leaf_, *layout_);
      });
      StopIfRequested();
    }
    PauseAtEnd(p);
  }

 protected:
  bool BeginTextRun(bool unicode, bool visible) override {
    // The handler is not told of the run here. OpenRun does that when the first content inside the
    // leaf comes, so a leaf that starts in the middle of a run gets a beginning of its own.
    if (skipEntry_) return false;
    unicode_ = unicode;
    visible_ = visible;
    inRun_ = true;
    return true;
  }

  void EndTextRun() override {
    // Also run while a stop or an interruption unwinds: then nothing more
    // is told to anyone.
    const bool active = inRun_;
    inRun_ = false;
    // Closing the run would call the handler, which could throw a second exception during the
    // unwinding, and a pause would block it. So the run is only marked closed.
    if (std::uncaught_exceptions() > 0 || !active) {
      handlerRun_ = kClosed;
      return;
    }
    CloseRun();
    render::TextContext& run = *current_run();
    const std::uint64_t strings = run.stringStarts.size();
    // A leaf whose range ends exactly behind the last glyph ends here. If the range reaches
    // further, say to glyph 5 of a string whose last glyph is 1, nothing pauses now and the next
    // content beyond the range ends the leaf.
    PauseAtEnd(PositionAfterString(current_position(), run, strings ? strings - 1 : 0));
  }

  bool BeginString(const std::uint8_t* begin, const std::uint8_t* end, render::TextContext& run,
                   const text::CharCodeMap& map, bool last, bool) override {
    const ContentPoint p = current_position();
    PauseWhenPast(p);
    stringEnd_ = PositionAfterString(p, run, p.string);
    // The string meets the range: glyphs before the range's start are
    // declined one by one, so that the later ones keep their positions.
    stringInRange_ = !sed::Before(stringEnd_, leaf_->range.start) &&
                     !sed::Before(leaf_->range.end, p);
    if (!stringInRange_) return false;
    // Kept while the string lasts: when a leaf ends inside it, BeginGlyph opens the same string
    // again for the next leaf with these bytes and this map.
    begin_ = begin;
    end_ = end;
    map_ = &map;
    last_ = last;
    OpenString(p);
    // True even when the handler declined the string. The glyphs must still be walked, so that a
    // leaf ending among them is noticed and the next leaf can open the string for itself.
    return true;
  }

  void EndString(bool stopped) override {
    if (std::uncaught_exceptions() > 0) {
      handlerString_ = kClosed;
      return;
    }
    CloseString();
    if (!stopped && stringInRange_) PauseAtEnd(stringEnd_);
    stringInRange_ = false;
  }

  bool BeginGlyph(bool last) override {
    ContentPoint p = current_position();
    PauseWhenPast(p);
    // A glyph covers the stretch from p to the point just behind it. For a leaf that starts at
    // glyph 1, the point behind glyph 0 still lies before the start, so glyph 0 is declined.
    ContentPoint after = p;
    after.after = 1;
    glyphInRange_ = !sed::Before(after, leaf_->range.start) && !sed::Before(leaf_->range.end, p);
    if (!glyphInRange_) return false;
    OpenString(p);
    glyphAccepted_ = false;
    if (handlerString_ == kAccepted)
      glyphAccepted_ =
          Call([&] { return enumerator_.handler_.BeginGlyph(p, *leaf_, *layout_, last); });
    return glyphAccepted_;
  }

  void EndGlyph() override {
    if (std::uncaught_exceptions() > 0) return;
    if (!glyphInRange_) return;
    glyphInRange_ = false;
    ContentPoint after = current_position();
    // Back to a glyph-level point, so that it can equal a range end given as "after glyph n".
    after.character = 0;
    after.count = 0;
    after.after = 1;
    if (glyphAccepted_) {
      // Cleared before the call, so that CloseString does not end the same glyph a second time.
      glyphAccepted_ = false;
      Call([&] { enumerator_.handler_.EndGlyph(current_position(), *leaf_); });
    }
    // Reached for a glyph the handler declined as well, because the leaf may end on it.
    PauseAtEnd(after);
  }

  void AddCharacter(std::uint32_t c, bool last) override {
    if (!glyphAccepted_) return;
    ContentPoint p = current_position();
    Call([&] { enumerator_.handler_.AddCharacter(p, c, last); });
    StopIfRequested();
  }

 private:
  // Declined is kept apart from closed so that the handler is asked once for a run or string
  // within a leaf, and not again at each glyph.
  enum Opened : std::uint8_t { kClosed, kAccepted, kDeclined };

  template <class F>
  auto Call(F&& f) -> decltype(f()) {
    // The two exceptions that end a playback pass through as they are. Stored in error_, they
    // would reach the caller as if the handler had failed.
    try {
      return f();
    } catch (const StopEnumerateContentException&) {
      throw;
    } catch (const boost::thread_interrupted&) {
      throw;
    } catch (...) {
      // Carried to the caller as it was thrown; the play ends quietly.
      if (!enumerator_.error_) enumerator_.error_ = std::current_exception();
      throw StopEnumerateContentException();
    }
  }

  void StopIfRequested() {
    // The handler can only set a flag; the exception is what unwinds the playback out of the
    // display list.
    if (enumerator_.handler_.stopRequested) throw StopEnumerateContentException();
  }

  // Needed after each pause, because the caller has set another currentLeaf in the meantime.
  void Refresh() {
    const StructureNode* leaf = enumerator_.currentLeaf;
    leaf_ = leaf ? leaf->content : nullptr;
    if (!leaf_) throw mvk::unknown();
    layout_ = leaf->layout ? leaf->layout : &sed::DefaultLayout();
  }

  bool InRange(const ContentPoint& p) const { return content::ContentPointInRange(p, leaf_->range); }

  // A text entry wholly outside the leaf gives no callback at all; in the
  // entry where the leaf starts, the strings before its start are skipped.
  void PrepareEntry() {
    const ContentPoint p = current_position();
    PauseWhenPast(p);
    const ContentPoint& start = leaf_->range.start;
    skipEntry_ = false;
    if (InRange(p)) return;
    // Content past the end has led to a pause above, so p lies before the leaf's start here. Only
    // the entry that holds the start still has something to deliver.
    if (p.entry != start.entry || start.page != p.page) {
      skipEntry_ = true;
      return;
    }
    // For a start at string 1, glyph 1 the position goes from string 0 to string 1. Glyph 0 of
    // that string is still walked and is then declined by BeginGlyph.
    if (mutable_position().string < start.string) mutable_position().string = start.string;
  }

  // The handler's run and string, opened when the first content of the
  // leaf in them comes.
  void OpenRun(const ContentPoint& p) {
    if (handlerRun_ != kClosed || !current_run()) return;
    MarkHandler& handler = enumerator_.handler_;
    bool accepted = false;
    // The handler is asked about indirect content only when the layout says it is such; otherwise
    // the first test already lets the run through.
    if (!layout_->indirectContent || Call([&] { return handler.AcceptIndirectRun(); })) {
      accepted = Call([&] {
        return handler.BeginTextRun(state(), p, *leaf_, *layout_, *current_run(), unicode_,
                                    visible_ && layout_->visible);
      });
      StopIfRequested();
    }
    handlerRun_ = accepted ? kAccepted : kDeclined;
  }
  void OpenString(const ContentPoint& p) {
    OpenRun(p);
    if (handlerString_ != kClosed) return;
    bool accepted = false;
    if (handlerRun_ == kAccepted) {
      // The handler gets the string's own start, even if the leaf begins at a later glyph.
      ContentPoint at = p;
      at.glyph = 0;
      at.character = 0;
      at.after = 0;
      at.count = 0;
      accepted = Call([&] {
        return enumerator_.handler_.BeginString(at, *leaf_, *layout_, begin_, end_, map_, last_);
      });
    }
    handlerString_ = accepted ? kAccepted : kDeclined;
  }
  void CloseString() {
    if (glyphAccepted_) {
      glyphAccepted_ = false;
      Call([&] { enumerator_.handler_.EndGlyph(current_position(), *leaf_); });
    }
    if (handlerString_ == kAccepted)
      Call([&] { enumerator_.handler_.EndString(current_position(), *leaf_); });
    handlerString_ = kClosed;
  }
  void CloseRun() {
    CloseString();
    if (handlerRun_ == kAccepted) Call([&] { enumerator_.handler_.EndTextRun(*leaf_); });
    handlerRun_ = kClosed;
  }

  void Pause(const ContentPoint& p) {
    // The handler's glyph, string and run are closed while leaf_ still names the old leaf. After
    // the enumerator's pause currentLeaf is a different one, which Refresh then loads.
    CloseRun();
    enumerator_.Pause(p);
    Refresh();
  }
  // The content at p lies beyond the leaf: the leaf is over.
  void PauseWhenPast(const ContentPoint& p) {
    // Strict, so content at the very end still belongs to the leaf. One test is enough: Pause
    // records p as the point reached, and a next leaf that ends before it restarts the playback
    // instead of resuming here.
    if (sed::Before(leaf_->range.end, p)) Pause(p);
  }
  // The content just passed reaches the leaf's end.
  void PauseAtEnd(const ContentPoint& p) {
    if (!sed::Before(p, leaf_->range.end) && !sed::Before(p, leaf_->range.start)) Pause(p);
  }

  StructureEnumerator& enumerator_;
  const LeafContent* leaf_ = nullptr;
  const NodeLayout* layout_ = nullptr;
  bool skipEntry_ = false;
  bool inRun_ = false;
  bool unicode_ = false;
  bool visible_ = false;
  // What the handler has been told, which can differ from where the playback stands: in the middle
  // of a run a new leaf begins with both closed.
  Opened handlerRun_ = kClosed;
  Opened handlerString_ = kClosed;
  bool stringInRange_ = false;
  bool glyphInRange_ = false;
  bool glyphAccepted_ = false;
  ContentPoint stringEnd_;
  const std::uint8_t* begin_ = nullptr;
  const std::uint8_t* end_ = nullptr;
  const text::CharCodeMap* map_ = nullptr;
  bool last_ = false;
};

// Starts no thread. The setup, handler and structure are held by reference and must outlive the
// enumerator, while the list is shared. Whether the creating thread has a ring record is noted
// now, since Body runs on another thread and cannot ask for it there.
StructureEnumerator::StructureEnumerator(TextConsumerSetup& setup,
                                         std::shared_ptr<document::PageDisplayList> list,
                                         document::PageID page, MarkHandler& handler,
                                         const PageStructure& structure,
                                         const render::DisplacementOverlayNode* pendingBegin,
                                         const render::DisplacementOverlayNode* pendingEnd)
    : setup_(setup),
      list_(std::move(list)),
      page_(page),
      handler_(handler),
      structure_(structure),
      pendingBegin_(pendingBegin),
      pendingEnd_(pendingEnd),
      callerIsEngineThread_(morvane::detail::CurrentRingRecord() != nullptr) {}

StructureEnumerator::~StructureEnumerator() {
  // Joining is an interruption point in Boost; with interruption disabled the wait for the thread
  // cannot be cut short.
  const boost::this_thread::disable_interruption quiet;
  Stop();
  error_ = nullptr;
}

void StructureEnumerator::EnumerateCurrentRange() {
  if (!currentLeaf || !currentLeaf->content) throw mvk::unknown();
  const ContentPoint& end = currentLeaf->content->range.end;
  // A leaf that ends exactly at the point reached does not restart. With entries in the order 8,
  // 5, 6 the leaf of 5 starts a second playback and the leaf of 6 resumes it.
  if (!thread_ || finished_ || !running_ || (reachedSet_ && sed::Before(end, reached_))) Start();
  try {
    toEnumerator_.Signal();
    toCaller_.Wait();
  } catch (...) {
    // Goes through error_ like a handler's exception, so that the playback is stopped and joined
    // before the caller sees it.
    if (!error_) error_ = std::current_exception();
  }
  if (error_) {
    const boost::this_thread::disable_interruption quiet;
    Stop();
    const std::exception_ptr error = error_;
    // Emptied before the rethrow. Stop has dropped the thread as well, so the next call begins
    // with a new playback.
    error_ = nullptr;
    std::rethrow_exception(error);
  }
}

void StructureEnumerator::Start() {
  // The old thread must be gone before the hand-offs and flags are reset, and these must be set
  // before the new thread exists, since it uses them.
  Stop();
  toCaller_.Clear();
  toEnumerator_.Clear();
  error_ = nullptr;
  contentFailure_ = nullptr;
  reachedSet_ = false;
  finished_ = false;
  running_ = true;
  ++playbacks_;
  thread_ = std::make_unique<boost::thread>([this] { Body(); });
}

void StructureEnumerator::Stop() {
  if (!thread_) return;
  if (running_ && runningRecord_) RequestInterruption(*runningRecord_);
  thread_->interrupt();
  {
    // Held just around the join: when the creator is an engine thread, the other thread has a
    // ContextLock for the whole of Body and must unwind before the join returns.
    const morvane::detail::BatonReleaseScope release;
    thread_->join();
  }
  thread_.reset();
  running_ = false;
  runningRecord_ = nullptr;
}

void StructureEnumerator::Body() {
  // The thread works inside the engine when its creator does.
  std::optional<ContextLock> lock;
  // One of the two is filled and lives until Body returns, so the consumer made below is destroyed
  // before it.
  std::optional<mvk::transient_heap_scope> heap;
  if (callerIsEngineThread_)
    lock.emplace();
  else
    heap.emplace();
  try {
    runningRecord_ = morvane::detail::CurrentRingRecord();
    // The new thread reads no leaf until the caller has given it the first turn.
    toEnumerator_.Wait();
    {
      mvk::transient_heap& transient = *mvk::thread_transient_heap();
      // Declared before the consumer, so that the consumer is destroyed first.
      const mvk::transient_heap::mark mark(transient);
      RestartableTextDLConsumer consumer(*this, setup_, &list_->content_record(), page_,
                                         pendingBegin_, pendingEnd_);
      try {
        list_->Play(consumer);
      } catch (const StopEnumerateContentException&) {
      } catch (const std::bad_alloc&) {
        // bad_alloc is a std::exception too. Caught first and rethrown, it becomes an error for
        // the caller and is not taken for damaged content.
        throw;
      } catch (const std::exception&) {
        // Content that cannot be read to its end: what played is kept.
        contentFailure_ = std::current_exception();
      }
    }
    running_ = false;
    runningRecord_ = nullptr;
    // Set before the signal, because the caller may read it as soon as it wakes.
    finished_ = true;
    toCaller_.Signal();
  } catch (const boost::thread_interrupted&) {
    // No signal here: the interruption comes from Stop, which joins the thread and does not wait
    // for a turn.
    running_ = false;
    runningRecord_ = nullptr;
    finished_ = true;
  } catch (...) {
    if (!error_) error_ = std::current_exception();
    running_ = false;
    runningRecord_ = nullptr;
    finished_ = true;
    toCaller_.Signal();
  }
}

void StructureEnumerator::Pause(const ContentPoint& position) {
  // Stored for the restart test of the next EnumerateCurrentRange.
  reached_ = position;
  reachedSet_ = true;
  const LeafContent& leaf = *currentLeaf->content;
  try {
    handler_.EndOfLeaf(leaf);
  } catch (const boost::thread_interrupted&) {
    throw;
  } catch (...) {
    if (!error_) error_ = std::current_exception();
    throw StopEnumerateContentException();
  }
  toCaller_.Signal();
  // Blocks with the whole playback still on this thread's stack. It returns when the next leaf is
  // set, or is interrupted by Stop, and the exception then unwinds the playback.
  toEnumerator_.Wait();
}

ContentPoint PositionAfterString(ContentPoint at, const render::TextContext& run,
                                 std::uint64_t s) {
  // The run's stacks index only when writable; nothing is written.
  auto& starts = const_cast<render::TextContext&>(run).stringStarts;
  const std::uint64_t total = run.glyphs.size();
  // For strings of two glyphs each, starting at 0, 2 and 4, string 1 spans 2 to 4 and gives glyph
  // 1 with after set. An empty string, or an s past the last one, has first equal to next and
  // gives glyph 0 with after clear.
  const std::uint64_t first = s < starts.size() ? starts[s] : total;
  const std::uint64_t next = s + 1 < starts.size() ? starts[s + 1] : total;
  at.string = s;
  at.glyph = next > first ? next - first - 1 : 0;
  at.character = 0;
  at.count = 0;
  at.after = next > first ? 1 : 0;
  return at;
}

void EnumerateLeaves(MarkHandler& handler, StructureEnumerator& enumerator,
                     const StructureNode* node) {
  VisitLeaves(node, [&](const StructureNode& leaf) {
    if (handler.stopRequested) return false;
    // A root without children is a page without structure, not a leaf.
    if (!leaf.parent && !leaf.content) return true;
    enumerator.currentLeaf = &leaf;
    // A guard, so that currentLeaf is cleared also when the enumeration throws.
    struct Clear {
      StructureEnumerator& enumerator;
      ~Clear() { enumerator.currentLeaf = nullptr; }
    } clear{enumerator};
    enumerator.EnumerateCurrentRange();
    return true;
  });
}

}  // namespace morvane::pdf::textextract
