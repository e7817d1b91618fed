#include "engine/textextract/text_search.h"

#include <algorithm>
#include <new>
#include <type_traits>

#include "engine/document/document.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/utf16_units.h"
#include "engine/render/document_fonts_installer.h"
#include "engine/textextract/character_tables.h"
#include "engine/textextract/page_characters.h"
#include "engine/textextract/page_structure.h"
#include "engine/textextract/text_dl_consumer.h"

namespace morvane::pdf::textextract {

std::uint32_t SearchTextOptions(bool matchCase, bool ignoreDiacritics) {
  return (matchCase ? 0 : kFoldCase) | kFoldCompatibility | kNormalizeQuotes |
         (ignoreDiacritics ? kFoldLatin : 0);
}

void AppendNormalizedCharacter(std::uint32_t options, std::uint32_t c,
                               std::vector<std::uint32_t>& out) {
  std::uint32_t folded[kMaxGlyphCharacters];
  const int n = NormalizeCharacter(c, options, folded);
  out.insert(out.end(), folded, folded + n);
}

bool IsSearchWordCharacter(std::uint32_t c) {
  return c <= 0xFFFF && IsInTable(kWordCharacterRanges, c);
}
bool IsSearchHyphen(std::uint32_t c) {
  return c == 0x2D || (c > 0x589 && IsInTable(kDashCharacters, c));
}
bool IsSearchSpace(std::uint32_t c) { return IsInTable(kSpaceCharacters, c); }
bool IsSearchCJK(std::uint32_t c) { return IsInTable(kIdeographicRanges, c); }

// ---- MatchQueue

static_assert(std::is_trivially_destructible_v<MatchQueue::Node>);

MatchQueue::MatchQueue() : heap_(4096, 1024) {}

MatchQueue::Node* MatchQueue::NewNode() {
  Node* node = free_;
  if (node) {
    free_ = node->next;
  } else {
    node = static_cast<Node*>(heap_.allocate(sizeof(Node), 8));
  }
  return new (node) Node{-1, {}, 0, nullptr};
}

void MatchQueue::Push(std::int32_t code, const ContentPoint& position, std::uint8_t flags) {
  Node* node = NewNode();
  node->code = code;
  node->position = position;
  node->flags = flags;
  if (tail_)
    tail_->next = node;
  else
    head_ = node;
  tail_ = node;
  ++count_;
}

void MatchQueue::PushSeparator() {
  if (tail_ && (tail_->flags & kSeparator)) return;
  Push(-1, {}, kSkippable | kSeparator);
}

void MatchQueue::PushPageEnd() { Push(-1, {}, kSkippable | kPageEnd); }

void MatchQueue::DropHead() {
  Node* node = head_;
  if (!node) return;
  head_ = node->next;
  if (!head_) tail_ = nullptr;
  node->next = free_;
  free_ = node;
  --count_;
}

// ---- TextMatcher

TextMatcher::TextMatcher(std::uint32_t options, const std::uint32_t* begin,
                         const std::uint32_t* end, bool wholeWord, std::uint32_t wildcard)
    : options_(options | kNormalizeQuotes), wholeWord_(wholeWord), wildcard_(wildcard) {
  for (const std::uint32_t* u = begin; u < end; ++u) {
    std::uint32_t c = *u;
    if (u + 1 < end && mvk::is_surrogate_pair(c, u[1])) {
      c = mvk::combine_surrogates(c, u[1]);
      ++u;
    } else if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
      // Never -1: that is a separator's code.
      c = 0xFFFD;
    }
    // Page text never queues controls, so a pattern holding them could not
    // match.
    if (IsControlCharacter(c)) continue;
    AppendNormalizedCharacter(options_, c, pattern_);
  }
  if (pattern_.empty()) throw mvk::corrupt_data();
}

bool TextMatcher::Match(MatchQueue& queue, MatchClient& client) const {
  using Node = MatchQueue::Node;
  for (;;) {
    Node* head = queue.head();
    if (!head || (head->flags & MatchQueue::kPageEnd)) return false;
    Node* first = head;
    if (head->flags & MatchQueue::kSeparator) {
      if (!wholeWord_) {
        queue.DropHead();
        continue;
      }
      first = head->next;
      if (!first) return true;
      // Nothing of this page starts after its end.
      if (first->flags & MatchQueue::kPageEnd) return false;
    } else if (wholeWord_) {
      // A whole word starts after a separator.
      queue.DropHead();
      continue;
    }
    std::size_t matched = 0;
    Node* start = nullptr;
    Node* last = nullptr;
    Node* node = first;
    bool mismatch = false;
    bool reordered = false;
    while (node && matched < pattern_.size()) {
      const std::uint32_t want = pattern_[matched];
      const bool same = node->code == static_cast<std::int32_t>(want) ||
                        (wildcard_ != 0 && want == wildcard_ && node->code != -1);
      if (same) {
        if (!start) start = node;
        last = node;
        reordered = reordered || (node->flags & MatchQueue::kReordered);
        ++matched;
        node = node->next;
      } else if (node == head || !(node->flags & MatchQueue::kSkippable)) {
        mismatch = true;
        break;
      } else {
        node = node->next;
      }
    }
    if (mismatch) {
      queue.DropHead();
      continue;
    }
    if (matched < pattern_.size()) return matched > 0;
    if (wholeWord_) {
      if (!last->next) return true;
      if (!(last->next->flags & MatchQueue::kSeparator)) {
        queue.DropHead();
        continue;
      }
    }
    content::ContentRange match{start->position, last->position};
    // In a line put in logical order the hit runs from its first
    // character to its last as read, which need not be drawn in that
    // order: its ends go in content order, and what lies between them is
    // read between the two (text_copy.cpp).
    if (reordered && content::ContentPointLessThan_DocumentOrder{}(match.end, match.start))
      std::swap(match.start, match.end);
    match.end.after = 1;
    client.ReportMatch(match);
    queue.DropHead();
  }
}

// ---- SearchTextFeed

SearchTextFeed::SearchTextFeed(MatchClient& client, const TextMatcher& matcher,
                               MatchQueue& queue)
    : client_(client), matcher_(matcher), queue_(queue) {}

void SearchTextFeed::FeedPage(const PageCharacters& page) {
  bool breakBefore = false;
  for (const PageCharacter& c : page.characters) {
    if (done_) return;
    if (c.flags & PageCharacter::kBoundary) {
      queue_.PushSeparator();
      continue;
    }
    // Runs without a trusted character map still give the characters every
    // reader shows; only runs outside the page are left out.
    if (!(c.flags & PageCharacter::kVisible)) continue;
    if (c.flags & PageCharacter::kLineStart) breakBefore = true;
    const ContentPoint point = page.Position(c);
    // Controls leave the break for the next character.
    if (!IsControlCharacter(c.code)) {
      reordered_ = (c.flags & PageCharacter::kReordered) != 0;
      AddCharacter(point, c.code, (c.flags & PageCharacter::kLastOfRun) != 0, breakBefore);
      breakBefore = false;
    }
    // A gap the structure reads as a space stands for one before the next
    // glyph, as a line break does.
    if (c.character + 1 >= c.count) breakBefore = (c.flags & PageCharacter::kSpaceAfter) != 0;
  }
}

bool SearchTextFeed::FeedCharacter(std::uint32_t code, const ContentPoint& position,
                                   bool optional, bool reordered) {
  if (queue_.state == MatchQueue::kDone) return true;
  const bool separate = matcher_.wholeWord() && !IsSearchWordCharacter(code);
  if (separate) queue_.PushSeparator();
  queue_.Push(static_cast<std::int32_t>(code), position,
              (optional ? MatchQueue::kSkippable : 0) | (reordered ? MatchQueue::kReordered : 0));
  if (separate) queue_.PushSeparator();
  if (queue_.state != MatchQueue::kFlushing && queue_.count() <= matcher_.pattern().size())
    return false;
  if (matcher_.Match(queue_, client_)) return false;
  if (queue_.state == MatchQueue::kFlushing) {
    queue_.state = MatchQueue::kDone;
    return true;
  }
  return false;
}

void SearchTextFeed::AddCharacter(const ContentPoint& point, std::uint32_t code, bool last,
                                  bool breakBefore) {
  const auto feed = [this](std::uint32_t c, const ContentPoint& at, bool optional) {
    if (FeedCharacter(c, at, optional, reordered_)) done_ = true;
    return done_;
  };
  if (IsSearchHyphen(code)) {
    if (last && !heldHyphen_) {
      // It may end a line: the next character decides.
      heldHyphen_ = true;
      heldCode_ = code;
      heldPosition_ = point;
      previous_ = code;
      return;
    }
    if (heldHyphen_ && feed(heldCode_, heldPosition_, false)) return;
    if (feed(code, point, false)) return;
  } else {
    if (heldHyphen_) {
      // At a line break the hyphen may have split a word: optional.
      if (feed(heldCode_, heldPosition_, breakBefore)) return;
    } else if (breakBefore && previous_ > 0x20 && !IsControlCharacter(previous_) &&
               !IsSearchSpace(previous_) && code != 0x20 && !IsSearchSpace(code) &&
               !IsSearchCJK(previous_) && !IsSearchCJK(code)) {
      if (feed(0x20, point, false)) return;
    }
    if (feed(code, point, false)) return;
  }
  heldHyphen_ = false;
  previous_ = code;
}

// ---- One page of a search

bool SearchPageText(mvk::pdf::document& document, document::PageID page,
                    const TextMatcher& matcher, MatchQueue& queue, MatchClient& client) {
  render::InstallDocumentFonts();
  document::DocumentCaches& caches = document.caches();
  // Search reads every page in its inferred order, tagged or not.
  const std::shared_ptr<PageStructure> structure =
      GetUntaggedStructureCache(caches).GetPageStructure(document, page);
  client.BeginPage(structure);
  if (queue.state != MatchQueue::kDone && structure) {
    const std::shared_ptr<const PageCharacters> characters =
        GetPageCharactersCache(caches).Get(document, page, matcher.options(), false);
    SearchTextFeed feed(client, matcher, queue);
    if (characters) feed.FeedPage(*characters);
  }
  if (queue.state == MatchQueue::kDone) return false;
  // A word ending the page is followed by a separator, as it would be by a
  // space, so that whole-word searches find it.
  queue.PushSeparator();
  queue.state = MatchQueue::kFlushing;
  queue.PushPageEnd();
  return matcher.Match(queue, client);
}

}  // namespace morvane::pdf::textextract
