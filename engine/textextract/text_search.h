// Text search: a pattern in normal form (TextMatcher), the queue of page
// characters it is run over (MatchQueue) and the mark handler that fills
// the queue from a page's characters in reading order (SearchTextFeed),
// adding word separators, virtual spaces where lines break and optional
// hyphens where a word was split at a line end. SearchPageText searches
// one page over its cached characters (page_characters.h); the find-next
// and find-all drivers of the document API build on it.
//
// Page text and pattern are normalised by the one function the text
// consumer uses (NormalizeCharacter), so that ligatures, case, quotes and
// diacritics fold alike on both sides.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/content/content_point.h"
#include "engine/document/page_id.h"
#include "engine/foundation/base/transient_heap.h"

namespace mvk::pdf {
class document;
}

namespace morvane::pdf::textextract {

class PageCharacters;
class PageStructure;

// The normalisation flags a search applies to page text and pattern alike:
// each character as its NFKC form and quotes straightened always (so that
// presentation forms match the letters they show), case folded unless it
// must match, Latin diacritics folded when they are ignored.
std::uint32_t SearchTextOptions(bool matchCase, bool ignoreDiacritics);

// Appends the normal form of one code point under the options.
void AppendNormalizedCharacter(std::uint32_t options, std::uint32_t c,
                               std::vector<std::uint32_t>& out);

// The character classes matching and copying ask about.
bool IsSearchWordCharacter(std::uint32_t c);
bool IsSearchHyphen(std::uint32_t c);
bool IsSearchSpace(std::uint32_t c);  // the space separators other than U+0020
bool IsSearchCJK(std::uint32_t c);
// Below U+0020, or U+007F-U+009F: never matched, never copied.
inline bool IsControlCharacter(std::uint32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// Where a match was found and what it is told.
class MatchClient {
 public:
  virtual ~MatchClient() = default;
  // [start, end]: the first character's position and the last one's with
  // its after flag set; of a match in a line put in logical order, the
  // first and the last of its characters in content order, so that the
  // range covers the glyphs drawn.
  virtual void ReportMatch(const content::ContentRange& match) = 0;
  // The structure of the page about to be searched (its reading order).
  virtual void BeginPage(const std::shared_ptr<PageStructure>&) {}
};

// The candidate characters of one page search. Nodes come from the
// search's own heap and are recycled through a free list.
class MatchQueue {
 public:
  // kReordered: of a line put in logical order (PageCharacter::kReordered).
  enum : std::uint8_t { kSkippable = 1, kSeparator = 2, kPageEnd = 4, kReordered = 8 };
  enum State : std::uint32_t { kCollecting = 0, kFlushing = 1, kDone = 2 };

  struct Node {
    std::int32_t code;  // -1 for separators and page ends
    ContentPoint position;
    std::uint8_t flags;
    Node* next;
  };

  MatchQueue();
  MatchQueue(const MatchQueue&) = delete;
  MatchQueue& operator=(const MatchQueue&) = delete;

  // Never two separators in a row.
  void PushSeparator();
  void PushPageEnd();
  void Push(std::int32_t code, const ContentPoint& position, std::uint8_t flags);
  void DropHead();

  Node* head() const { return head_; }
  std::uint64_t count() const { return count_; }
  State state = kCollecting;

 private:
  Node* NewNode();

  mvk::transient_heap heap_;
  Node* head_ = nullptr;
  Node* tail_ = nullptr;
  Node* free_ = nullptr;
  std::uint64_t count_ = 0;
};

class TextMatcher {
 public:
  // pattern: UTF-16 units, one per 32-bit cell (a lone surrogate is
  // U+FFFD). Control characters are dropped, as they are from page text.
  // A pattern that normalises to nothing is mvk::corrupt_data. A pattern
  // code point equal to wildcard matches any character; 0 (which no
  // pattern then holds) is none.
  TextMatcher(std::uint32_t options, const std::uint32_t* begin, const std::uint32_t* end,
              bool wholeWord, std::uint32_t wildcard = 0);

  // Reports every full match at the queue's head to the client; true when
  // a partial match at the tail waits for more text.
  bool Match(MatchQueue& queue, MatchClient& client) const;

  const std::vector<std::uint32_t>& pattern() const { return pattern_; }
  bool wholeWord() const { return wholeWord_; }
  std::uint32_t options() const { return options_; }

 private:
  std::uint32_t options_;
  std::vector<std::uint32_t> pattern_;
  bool wholeWord_;
  std::uint32_t wildcard_;
};

// One page's characters into the queue, in reading order, with the word
// separators, virtual spaces and optional hyphens the page's lines and gaps
// call for.
class SearchTextFeed {
 public:
  SearchTextFeed(MatchClient& client, const TextMatcher& matcher, MatchQueue& queue);

  // The page's characters (normalised under the matcher's options) until
  // the search of the page is done.
  void FeedPage(const PageCharacters& page);
  // Queues one character; true when the search of the page is done.
  // reordered: of a line put in logical order.
  bool FeedCharacter(std::uint32_t code, const ContentPoint& position, bool optional,
                     bool reordered = false);

  bool done() const { return done_; }

 private:
  // last: the last character of its run; breakBefore: a line or a gap
  // comes before it.
  void AddCharacter(const ContentPoint& point, std::uint32_t code, bool last, bool breakBefore);

  MatchClient& client_;
  const TextMatcher& matcher_;
  MatchQueue& queue_;
  std::uint32_t previous_ = 0;
  ContentPoint heldPosition_;
  bool heldHyphen_ = false;
  std::uint32_t heldCode_ = 0;
  bool done_ = false;
  // The character being added is of a line put in logical order.
  bool reordered_ = false;
};

// Feeds one page of a search into the queue (the queue's page search
// begins with a separator, which the caller pushes) and then ends the
// page: a separator, the flushing state, a page end and one matching run.
// Answers whether a partial match is still pending at the page's end. On
// a queue already flushing (a match begun on an earlier page), the play
// stops as soon as none is pending.
bool SearchPageText(mvk::pdf::document& document, document::PageID page,
                    const TextMatcher& matcher, MatchQueue& queue, MatchClient& client);

}  // namespace morvane::pdf::textextract
