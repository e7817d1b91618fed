// The document's text searches and text copy over the engine's matcher and
// copy handler: find-next on a search thread of its own that pauses after
// each match it hands over (PDFSearchClient, PDFSearchResult), find-all
// with one task per page on the engine's pool (AllOccurrenceSearcher), and
// the services that PDFDocument's text operations reach them through.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "engine/content/content_point.h"
#include "engine/document/page_id.h"
#include "engine/foundation/base/thread_handoff.h"
#include "engine/textextract/text_search.h"

namespace mvk::pdf {
class document;
}

namespace morvane {
class Thread;
}

namespace empdf {

using morvane::pdf::content::ContentRange;
using morvane::pdf::textextract::ContentPoint;

// Asked at every page a search takes up; false stops it (as a cancelled
// search, EmbedPDFException code 3).
using ContinuePredicate = std::function<bool()>;

// The answer of one find-next.
class PDFSearchResult {
 public:
  // origin: in direction order; a forward match ending after origin.end,
  // or a backward one starting before origin.start, lies beyond it.
  PDFSearchResult(const ContentRange& origin, bool wrapAllowed, bool backward,
                  ContinuePredicate shouldContinue = {});

  // On the search side: stores the match unless it lies beyond the origin
  // (before wrapping, when wrapping is allowed, it may), then wakes the
  // requester.
  void AcceptMatch(const ContentRange& match);
  // Throws EmbedPDFException(3) when the predicate declines.
  void ShouldContinue();
  // On the search side: the work is over.
  void Finish();

  // Written on the search side before the requester hand-off is signalled;
  // done last, and read by the requester before it waits (atomic: the
  // requester may look while the search side sets it).
  std::atomic<bool> done{false};
  std::optional<ContentRange> found;
  std::exception_ptr error;
  bool wrapped = false;
  const bool wrapAllowed;
  const bool backward;
  const ContentRange origin;
  morvane::detail::ThreadHandoff requester;

 private:
  ContinuePredicate shouldContinue_;
};

// The searcher of one find-next: the first FindNext starts its thread,
// each later one resumes it after the match it handed over. Destroying it
// ends the thread.
class PDFSearchClient {
 public:
  // pattern: UTF-16 units in 32-bit cells; one that normalises to nothing
  // is mvk::corrupt_data.
  PDFSearchClient(PDFSearchResult& result, mvk::pdf::document& document,
                  const ContentPoint& start, const std::uint32_t* patternBegin,
                  const std::uint32_t* patternEnd, bool matchCase, bool wholeWord,
                  bool ignoreDiacritics, bool backward, std::uint32_t wildcard = 0);
  ~PDFSearchClient();
  PDFSearchClient(const PDFSearchClient&) = delete;
  PDFSearchClient& operator=(const PDFSearchClient&) = delete;

  void FindNext();

  // The requester's part: FindNext, then wait until the result is done.
  // The predicate is asked before each wait.
  void FindNextAndWait();

  std::uint64_t matchCount() const { return matchCount_; }

  // The search thread's work, and what the page walk needs of the searcher.
  void Work();
  PDFSearchResult& result() { return result_; }
  mvk::pdf::document& document() { return document_; }
  const morvane::pdf::textextract::TextMatcher& matcher() const { return matcher_; }
  // A match handed over: counted, offered, and the search pauses until
  // resumed (or ended).
  void HandOver(const ContentRange& match);

 private:
  PDFSearchResult& result_;
  mvk::pdf::document& document_;
  morvane::pdf::textextract::TextMatcher matcher_;
  ContentPoint start_;
  bool backward_;
  morvane::detail::ThreadHandoff resume_;
  std::uint64_t matchCount_ = 0;
  std::unique_ptr<morvane::Thread> thread_;
};

// Finds the next match in [range.start, range.end] by pages (backward:
// from the end's page down, each page's matches last first).
void FindNextOccurrenceInRange(PDFSearchClient& searcher, ContentRange range, bool backward);

// The answer of one find-all: each searched page's matches in its reading
// order; pages in no order.
class AllOccurrenceSearchClient {
 public:
  explicit AllOccurrenceSearchClient(ContinuePredicate shouldContinue = {});
  // Throws EmbedPDFException(3) when the predicate declines.
  void ShouldContinue();

  bool done = false;
  std::unordered_map<morvane::pdf::document::PageID, std::vector<ContentRange>> results;
  std::exception_ptr error;

 private:
  ContinuePredicate shouldContinue_;
};

class AllOccurrenceSearcher {
 public:
  AllOccurrenceSearcher(AllOccurrenceSearchClient& client, mvk::pdf::document& document,
                        const ContentRange& range, const std::uint32_t* patternBegin,
                        const std::uint32_t* patternEnd, bool matchCase, bool wholeWord,
                        bool ignoreDiacritics, std::uint32_t wildcard = 0);

  // Searches every page of the range, one task a page (on the engine's pool
  // when there is more than one processor). The first page failure, or the
  // cancellation, becomes the client's error once every task has ended;
  // done is set last.
  void Run();

  void StorePageResults(const morvane::pdf::document::PageID& page,
                        std::vector<ContentRange>&& matches);
  AllOccurrenceSearchClient& client() { return client_; }
  mvk::pdf::document& document() { return document_; }
  const morvane::pdf::textextract::TextMatcher& matcher() const { return matcher_; }
  const ContentRange& range() const { return range_; }

 private:
  AllOccurrenceSearchClient& client_;
  mvk::pdf::document& document_;
  morvane::pdf::textextract::TextMatcher matcher_;
  ContentRange range_;
  std::mutex mutex_;
};

// Installs the searchers and text copy as the document's text services
// unless others are installed.
void installTextSearchServices();

}  // namespace empdf
