/*
 * Finds text in a document's pages and copies it out, behind the services object installed at the
 * end. A find-next runs Work on a second thread, which walks the pages, hands each match to the
 * result and then blocks in HandOver until it is resumed or ended; the requester sleeps on the
 * result's hand-off meanwhile. A find-all cuts the page range into runs for the thread pool, and
 * each page's matches go into one map under a mutex. Failures on the working threads are stored as
 * exception pointers and surface on the caller's thread.
 */
#include "docapi/empdf/text_search.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <limits>

#include "docapi/empdf/error_texts.h"
#include "docapi/empdf/text_access.h"
#include "engine/document/document.h"
#include "engine/document/page_map.h"
#include "engine/foundation/base/baton_release_scope.h"
#include "engine/foundation/base/context_lock.h"
#include "engine/foundation/base/thread.h"
#include "engine/foundation/base/thread_pool.h"
#include "engine/store/store.h"
#include "engine/textextract/mark_handler.h"
#include "engine/textextract/page_structure.h"
#include "engine/textextract/text_copy.h"

namespace empdf {

namespace text_search_detail {

namespace te = morvane::pdf::textextract;
using morvane::pdf::document::PageID;

// Looks at the position within the page alone: the page id is not compared, so this holds for the
// top of whichever page the point names.
bool IsPageStart(const ContentPoint& p) {
  return p.entry == 0 && p.string == 0 && p.glyph == 0 && p.character == 0 && p.after == 0;
}

morvane::pdf::document::PageMap& PagesOf(mvk::pdf::document& document) {
  return morvane::pdf::document::GetPageMap(document.caches(), document.store());
}

// A range that ends at the very top of a page does not take that page:
// its end moves to the end of the page before (none: an empty range).
bool EndBeforeTopOfPage(mvk::pdf::document& document, ContentRange& range) {
  if (!IsPageStart(range.end)) return true;
  // An end at the top of page index 3 becomes the end of page index 2, so a walk up to the end's
  // page stops at 2. An index of 0 or less has no page before it and leaves the range as it was.
  const std::int32_t index = range.end.PageIndex();
  if (index <= 0) return false;
  range.end = PageEndPoint(PagesOf(document).GetPageIDForIndex(index - 1));
  return true;
}

using StructureOrder = te::ContentPointLessThan_StructureOrder<te::PageStructure>;

// The client of one page of a find-next walk.
class FindOnPageSearchClient final : public te::MatchClient {
 public:
  // The range is kept by reference and must outlive the client; FindNextOccurrenceInRange passes
  // its own by-value copy.
  FindOnPageSearchClient(PDFSearchClient& searcher, const ContentRange& range, bool backward)
      : searcher_(searcher), range_(range), backward_(backward) {}

  void BeginPage(const std::shared_ptr<te::PageStructure>& structure) override {
    structure_ = structure;
  }
  void ReportMatch(const ContentRange& match) override {
    const StructureOrder before{structure_.get()};
    // A match counts by the edge the walk reaches first: its start going forwards, its end going
    // backwards. Both bounds are inclusive, and the match's other edge may lie outside the range.
    const ContentPoint& at = backward_ ? match.end : match.start;
    if (before(at, range_.start) || before(range_.end, at)) return;
    if (backward_) {
      // A page is read forwards: its matches go last first at its end.
      collected_.push_back(match);
    } else {
      // Blocks in the middle of the page's read: the search thread stays parked here, with the
      // page walk and the match queue on its stack, and carries on from this match when resumed.
      searcher_.HandOver(match);
    }
  }
  // Matches A, B and C of a page go out as C, B, A, with a pause after each. On a forward walk the
  // deque is empty and only the structure is dropped.
  void DeliverCollected() {
    while (!collected_.empty()) {
      const ContentRange match = collected_.back();
      collected_.pop_back();
      searcher_.HandOver(match);
    }
    structure_.reset();
  }

 private:
  PDFSearchClient& searcher_;
  const ContentRange& range_;
  bool backward_;
  std::shared_ptr<te::PageStructure> structure_;
  std::deque<ContentRange> collected_;
};

// One page, and the pages after it while a match begun on it is pending.
void FindOnPage(PDFSearchClient& searcher, FindOnPageSearchClient& client, std::int32_t index) {
  mvk::pdf::document& document = searcher.document();
  const morvane::pdf::document::PageMap& pages = PagesOf(document);
  // One queue serves all the pages of this call, so that a match can begin at the foot of one page
  // and end on the next.
  te::MatchQueue queue;
  queue.PushSeparator();
  for (;;) {
    // Asked again for each page a pending match runs on to, so that a long run of pages can still
    // be stopped.
    searcher.result().ShouldContinue();
    const bool pending = te::SearchPageText(document, pages.GetPageIDForIndex(index),
                                            searcher.matcher(), queue, client);
    // The index moves on only while a match is pending, and the last page ends the walk even if
    // one still is.
    if (!pending || ++index >= pages.GetPageCount()) break;
  }
  client.DeliverCollected();
}

// The search thread's functor.
struct SearchFunctor {
  PDFSearchClient* searcher;
  void operator()() const { searcher->Work(); }
};

// What one find-all page task shares with the others.
struct SharedTaskState {
  // Guards error and running, and also the window's next, which Launch changes.
  std::mutex mutex;
  std::exception_ptr error;
  std::condition_variable ended;
  std::size_t running = 0;
};

// Page tasks are put on the pool one at a time, each ending one putting
// the next on: every task takes the engine for each of its pages, so more
// in flight would only wait for it, and the engine would be handed round
// among them at every time slice (a task a page at once took 2.8 times the
// CPU on a 14-page paper, two at a time 1.4 times).
constexpr std::size_t kPageTasksInFlight = 1;
// A task searches a run of pages in order: a hand-over between threads
// for every page cost more than a short page's search.
constexpr std::size_t kPagesPerTask = 16;

// Hands out pages in runs of kPagesPerTask. For 40 pages the runs are 0 to 15, 16 to 31 and 32 to
// 39, each scheduled by the one before it. The window must stay in place until running is 0,
// because a scheduled task captures its address.
struct PageTaskWindow {
  SharedTaskState& shared;
  mvk::thread_pool& pool;
  const std::function<void(PageID)>& work;
  std::vector<PageID> pages;
  std::size_t next;

  // Takes the mutex itself, so it must not be called with the mutex held; Launch, which runs under
  // it, reads error directly.
  bool Failed() {
    const std::lock_guard<std::mutex> guard(shared.mutex);
    return shared.error != nullptr;
  }

  // Under shared.mutex. After a failure or the cancellation no more pages
  // are taken up.
  void Launch() {
    if (next >= pages.size() || shared.error) return;
    const std::size_t first = next;
    next = std::min(pages.size(), next + kPagesPerTask);
    const std::size_t end = next;
    // Counted up front and taken back in the catch below, so that a schedule that throws leaves
    // running as it was.
    ++shared.running;
    try {
      pool.schedule([this, first, end] {
        // The error is looked at before each page, so a failure ends a run early and not just
        // between runs.
        for (std::size_t i = first; i < end && !Failed(); ++i) work(pages[i]);
        const std::lock_guard<std::mutex> guard(shared.mutex);
        // Launch comes before the decrement: running goes 1, 2, 1 and reaches 0 only when no run
        // follows. The other way round it would touch 0 between runs and wake the waiter for
        // nothing.
        Launch();
        if (--shared.running == 0) shared.ended.notify_all();
      });
    } catch (...) {
      // Nothing was scheduled: the failure is recorded like a page's, and next jumps to the end so
      // that no more pages are taken up. When this happens inside a running task, that task's own
      // count remains for it to take off.
      --shared.running;
      if (!shared.error) shared.error = std::current_exception();
      next = pages.size();
    }
  }
};

class FindAllOnPageSearchClient final : public te::MatchClient {
 public:
  explicit FindAllOnPageSearchClient(const ContentRange& range) : range_(range) {}
  void BeginPage(const std::shared_ptr<te::PageStructure>& structure) override {
    structure_ = structure;
  }
  void ReportMatch(const ContentRange& match) override {
    const StructureOrder before{structure_.get()};
    // A match is in by its start alone, both bounds included; one that starts in the range and
    // ends past it is kept.
    if (before(match.start, range_.start) || before(range_.end, match.start)) return;
    matches.push_back(match);
  }
  std::vector<ContentRange> matches;

 private:
  const ContentRange& range_;
  std::shared_ptr<te::PageStructure> structure_;
};

// The client and the queue are local, so page tasks meet only in the searcher. The predicate is
// asked first: when it declines, the exception leaves before the page is read and nothing is
// stored for it.
void FindAllOnPage(AllOccurrenceSearcher& searcher, const PageID& page) {
  FindAllOnPageSearchClient client(searcher.range());
  te::MatchQueue queue;
  queue.PushSeparator();
  searcher.client().ShouldContinue();
  // A match still pending at the page's end is dropped.
  te::SearchPageText(searcher.document(), page, searcher.matcher(), queue, client);
  searcher.StorePageResults(page, std::move(client.matches));
}

std::vector<std::uint32_t> ToCodeUnits(const std::vector<std::uint32_t>& codePoints) {
  std::vector<std::uint32_t> units;
  units.reserve(codePoints.size());
  for (std::uint32_t c : codePoints) {
    // Code points above 0xFFFF become a surrogate pair: 0x1F600 less 0x10000 is 0xF600, whose
    // upper ten bits 0x3D give 0xD83D and whose lower ten bits 0x200 give 0xDE00. Other values
    // pass through unchanged.
    if (c >= 0x10000 && c <= 0x10FFFF) {
      units.push_back(0xD800 | ((c - 0x10000) >> 10));
      units.push_back(0xDC00 | ((c - 0x10000) & 0x3FF));
    } else {
      units.push_back(c);
    }
  }
  return units;
}

// PDFDocument's text operations over the searchers and the copy handler.
class PDFTextServices final : public TextAccessServices {
 public:
  std::optional<SearchMatch> SearchRange(mvk::pdf::document& document, const ContentPoint& from,
                                         const ContentPoint& to, bool wrap,
                                         const std::vector<std::uint32_t>& pattern,
                                         const SearchOptions& options,
                                         SearchTurn& turn) override {
    // Matches not beyond `to` are the answer; when wrapping, the walk goes
    // on from `from` round the document's end back to `to`.
    PDFSearchResult result({to, to}, wrap, options.backward, [&turn] {
      // The predicate never declines, so a stop has to come as an exception out of Yield. It is
      // called on the search thread, where FindOnPage asks it.
      turn.Yield();
      return true;
    });
    // Declared after result and so destroyed first: its destructor ends the search thread, which
    // refers to result and is still paused in HandOver when a match was found.
    PDFSearchClient searcher(result, document, from, pattern.data(),
                             pattern.data() + pattern.size(), options.matchCase,
                             options.wholeWords, options.foldLatin, options.backward);
    searcher.FindNextAndWait();
    if (result.error) std::rethrow_exception(result.error);
    // Empty both when the pages ran out and when the match offered lay beyond `to`.
    if (!result.found) return std::nullopt;
    return SearchMatch{result.found->start, result.found->end};
  }

  std::vector<std::pair<PageID, std::vector<SearchMatch>>> FindAll(
      mvk::pdf::document& document, const ContentRange& range,
      const std::vector<std::uint32_t>& pattern, const SearchOptions& options,
      std::exception_ptr& failure, const std::function<bool()>& shouldContinue) override {
    AllOccurrenceSearchClient client(shouldContinue);
    // Built outside the try: an exception from the constructor goes to the caller and not into
    // failure.
    AllOccurrenceSearcher searcher(client, document, range, pattern.data(),
                                   pattern.data() + pattern.size(), options.matchCase,
                                   options.wholeWords, options.foldLatin);
    try {
      // Run stores its exception in client.error before it rethrows, so swallowing it below loses
      // nothing: it goes out as failure, next to the results of the pages that did finish.
      searcher.Run();
    } catch (const boost::thread_interrupted&) {
      throw;
    } catch (...) {
    }
    failure = client.error;
    std::vector<std::pair<PageID, std::vector<SearchMatch>>> groups;
    // A searched page without matches is here too, with an empty list.
    for (auto& [page, matches] : client.results) {
      std::vector<SearchMatch> found;
      found.reserve(matches.size());
      for (const ContentRange& m : matches) found.push_back({m.start, m.end});
      groups.emplace_back(page, std::move(found));
    }
    std::sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) {
      return a.first.m_map->GetPageIndex(a.first) < b.first.m_map->GetPageIndex(b.first);
    });
    return groups;
  }

  std::vector<std::uint32_t> CopyText(mvk::pdf::document& document, const ContentRange& range,
                                      bool tagged) override {
    std::vector<std::uint32_t> text;
    te::CopyTextInRange(document, range, tagged, text);
    return ToCodeUnits(text);
  }
};

}  // namespace text_search_detail

namespace tsd = text_search_detail;

// ---- Find-next

PDFSearchResult::PDFSearchResult(const ContentRange& origin, bool wrapAllowed, bool backward,
                                 ContinuePredicate shouldContinue)
    : wrapAllowed(wrapAllowed),
      backward(backward),
      origin(origin),
      shouldContinue_(std::move(shouldContinue)) {}

// A match beyond the origin still completes the request, with found left as it was: the walk does
// not go on to look for another. With origin.end on page 3, a forward match ending on page 5 is
// taken only if wrapping is allowed and has not happened yet. found is written before done, which
// the requester tests.
void PDFSearchResult::AcceptMatch(const ContentRange& match) {
  const bool beyond = backward ? BeforeInDocument(match.start, origin.start)
                               : BeforeInDocument(origin.end, match.end);
  if (!beyond || (wrapAllowed && !wrapped)) found = match;
  done = true;
  requester.Signal();
}

void PDFSearchResult::ShouldContinue() {
  if (shouldContinue_ && !shouldContinue_()) throw EmbedPDFException(3);
}

void PDFSearchResult::Finish() {
  done = true;
  requester.Signal();
}

PDFSearchClient::PDFSearchClient(PDFSearchResult& result, mvk::pdf::document& document,
                                 const ContentPoint& start, const std::uint32_t* patternBegin,
                                 const std::uint32_t* patternEnd, bool matchCase,
                                 bool wholeWord, bool ignoreDiacritics, bool backward,
                                 std::uint32_t wildcard)
    : result_(result),
      document_(document),
      matcher_(tsd::te::SearchTextOptions(matchCase, ignoreDiacritics), patternBegin, patternEnd,
               wholeWord, wildcard),
      start_(start),
      backward_(backward) {}

// The thread goes before the members it uses: a paused search waits on resume_, and the walk reads
// matcher_.
PDFSearchClient::~PDFSearchClient() { thread_.reset(); }

void PDFSearchClient::FindNext() {
  // A thread that has not finished is expected to be paused in HandOver, so a signal is enough.
  // With no thread yet, or one that has finished, Work starts afresh from start_.
  if (thread_ && !thread_->finished()) {
    resume_.Signal();
    return;
  }
  thread_ = std::make_unique<morvane::ThreadImpl<tsd::SearchFunctor>>(
      morvane::GetMorvaneContext(), 131072, tsd::SearchFunctor{this});
  thread_->Start();
}

void PDFSearchClient::FindNextAndWait() {
  // Cleared before FindNext: the search side may set done at once, and clearing it afterwards
  // would wipe that out and leave the requester waiting.
  result_.done = false;
  FindNext();
  while (!result_.done) result_.requester.Wait();
}

void PDFSearchClient::HandOver(const ContentRange& match) {
  ++matchCount_;
  result_.AcceptMatch(match);
  resume_.Wait();
}

void PDFSearchClient::Work() {
  try {
    const morvane::pdf::document::PageMap& pages = tsd::PagesOf(document_);
    const std::int32_t count = pages.GetPageCount();
    if (count > 0) {
      const ContentPoint documentStart = PageStartPoint(pages.GetPageIDForIndex(0));
      const ContentPoint documentEnd = PageEndPoint(pages.GetPageIDForIndex(count - 1));
      if (backward_)
        FindNextOccurrenceInRange(*this, {documentStart, start_}, true);
      else
        FindNextOccurrenceInRange(*this, {start_, documentEnd}, false);
      // A first span that already covered the whole document must not be followed by a second,
      // which would offer the same matches again.
      const bool whole = backward_ ? start_ == documentEnd : start_ == documentStart;
      if (!whole) {
        if (!result_.wrapAllowed) {
          result_.wrapped = true;
        } else if (!result_.wrapped) {
          // Set before the second span, because from here on AcceptMatch refuses matches beyond
          // the origin.
          result_.wrapped = true;
          if (backward_)
            FindNextOccurrenceInRange(*this, {start_, documentEnd}, true);
          else
            FindNextOccurrenceInRange(*this, {documentStart, start_}, false);
        }
      }
    }
    // Reached for an empty document too; without it the requester would wait for ever.
    result_.Finish();
  } catch (const boost::thread_interrupted&) {
    // Neither recorded nor signalled: an interrupted search leaves the result as it stands.
    throw;
  } catch (...) {
    result_.error = std::current_exception();
    result_.Finish();
    throw;
  }
}

void FindNextOccurrenceInRange(PDFSearchClient& searcher, ContentRange range, bool backward) {
  // Going backwards from the very start of the document there is nothing to search; Work then goes
  // on to the wrapped span.
  if (!tsd::EndBeforeTopOfPage(searcher.document(), range)) return;
  if (range.start.page.empty()) return;
  const std::int32_t first = range.start.PageIndex();
  const std::int32_t last = range.end.PageIndex();
  if (first < 0) return;
  if (last < 0) throw std::invalid_argument("");
  if (last < first) return;
  // Backwards over pages 2 to 5 the order is 5, 4, 3, 2. A new client for each page keeps one
  // page's collected matches apart from the next's.
  for (std::int32_t i = 0; i <= last - first; ++i) {
    tsd::FindOnPageSearchClient client(searcher, range, backward);
    tsd::FindOnPage(searcher, client, backward ? last - i : first + i);
  }
}

// ---- Find-all

AllOccurrenceSearchClient::AllOccurrenceSearchClient(ContinuePredicate shouldContinue)
    : shouldContinue_(std::move(shouldContinue)) {}

void AllOccurrenceSearchClient::ShouldContinue() {
  if (shouldContinue_ && !shouldContinue_()) throw EmbedPDFException(3);
}

AllOccurrenceSearcher::AllOccurrenceSearcher(AllOccurrenceSearchClient& client,
                                             mvk::pdf::document& document,
                                             const ContentRange& range,
                                             const std::uint32_t* patternBegin,
                                             const std::uint32_t* patternEnd, bool matchCase,
                                             bool wholeWord, bool ignoreDiacritics,
                                             std::uint32_t wildcard)
    : client_(client),
      document_(document),
      matcher_(tsd::te::SearchTextOptions(matchCase, ignoreDiacritics), patternBegin, patternEnd,
               wholeWord, wildcard),
      range_(range) {}

void AllOccurrenceSearcher::StorePageResults(const morvane::pdf::document::PageID& page,
                                             std::vector<ContentRange>&& matches) {
  const std::lock_guard<std::mutex> lock(mutex_);
  client_.results[page] = std::move(matches);
}

void AllOccurrenceSearcher::Run() {
  try {
    // Only this copy's end is moved, to choose the pages; the page clients go on comparing with
    // range_.
    ContentRange range = range_;
    tsd::SharedTaskState shared;
    if (tsd::EndBeforeTopOfPage(document_, range) && !range.start.page.empty()) {
      const std::int32_t first = range.start.PageIndex();
      const std::int32_t last = std::min(range.end.PageIndex(),
                                         tsd::PagesOf(document_).GetPageCount() - 1);
      static const bool threads = morvane::ProcessorCount() > 1;
      const morvane::pdf::document::PageMap& pages = tsd::PagesOf(document_);
      // Each task takes the engine in turn: the engine's object store is
      // not read by two threads at once.
      const std::function<void(PageID)> task = [this, &shared](PageID page) {
        try {
          // Taken inside the try, so it is let go before the handler locks shared.mutex: a task
          // does not wait for that mutex while it holds the engine.
          const morvane::ContextLock lock;
          tsd::FindAllOnPage(*this, page);
        } catch (...) {
          const std::lock_guard<std::mutex> guard(shared.mutex);
          // The first failure is the one reported.
          if (!shared.error) shared.error = std::current_exception();
        }
      };
      if (first >= 0 && last >= first) {
        if (threads) {
          mvk::thread_pool& pool = morvane::GetGlobalThreadPool();
          tsd::PageTaskWindow window{shared, pool, task, {}, 0};
          for (std::int32_t i = first; i <= last; ++i)
            window.pages.push_back(pages.GetPageIDForIndex(i));
          // The tasks hold references into this frame: every scheduled one
          // has ended before it unwinds.
          struct Drain {
            tsd::SharedTaskState& shared;
            ~Drain() {
              // The caller gives up the engine while it waits, because the tasks need it for each
              // page and could not end otherwise. The lock is released first, and the engine is
              // taken back after it.
              const morvane::detail::BatonReleaseScope release;
              std::unique_lock<std::mutex> lock(shared.mutex);
              shared.ended.wait(lock, [&] { return shared.running == 0; });
            }
          } drain{shared};
          // Declared after drain and so released first: were it still held, Drain could not lock
          // the same mutex. It is also the lock that Launch requires.
          const std::lock_guard<std::mutex> guard(shared.mutex);
          for (std::size_t n = 0; n < tsd::kPageTasksInFlight; ++n) window.Launch();
        } else {
          for (std::int32_t i = first; i <= last; ++i) task(pages.GetPageIDForIndex(i));
        }
      }
    }
    // After the pool has drained: a page that failed, or the cancellation,
    // means the answer is not complete.
    if (shared.error) std::rethrow_exception(shared.error);
    client_.done = true;
  } catch (const boost::thread_interrupted&) {
    throw;
  } catch (...) {
    client_.error = std::current_exception();
    client_.done = true;
    throw;
  }
}

void installTextSearchServices() {
  // Static, because the pointer handed over has to stay good after this call. Services already
  // installed are left in place, so a second call changes nothing.
  static tsd::PDFTextServices services;
  if (!textAccessServices()) setTextAccessServices(&services);
}

}  // namespace empdf
