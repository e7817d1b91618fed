// The one count of nested content plays on a thread: forms, Type 3 glyph
// procedures, soft masks and annotation appearances each open a scope
// while their content plays. Past a fixed depth the scope refuses, so that
// hostile nesting ends in an exception long before the stack does.
//
// Beside it the one budget of a play's work: every entry played counts,
// in the content's own list and in every form, glyph procedure, soft mask,
// pattern cell and appearance it plays, each time it plays, and each play
// of a form counts kFormPlayCharge more, so that a page of forms that each
// draw the next twice, sixty deep, ends in mvk::content_too_complex instead
// of playing for ever. The outermost play on a thread starts the count
// afresh.
#pragma once

#include <cstdint>

namespace morvane::pdf::content {

// How many nested content plays a thread may have open.
inline constexpr int kMaxContentNesting = 64;

class ContentNestingScope {
 public:
  // mvk::content_nested_too_deeply (corrupt data) when kMaxContentNesting
  // are open: only a malformed file nests content that deep.
  ContentNestingScope();
  ~ContentNestingScope();
  ContentNestingScope(const ContentNestingScope&) = delete;
  ContentNestingScope& operator=(const ContentNestingScope&) = delete;

  // The plays open on the calling thread.
  static int depth();
};

// The entries one outermost play may play, its nested plays' included,
// unless SetContentOperatorBudget said otherwise.
inline constexpr std::int64_t kDefaultContentOperatorBudget = 50'000'000;
// What each play of a form costs besides its entries: its content is
// parsed and its resources loaded again at every play. Counted high, so
// that the default budget ends a page of nothing but form plays within a
// second or two and still lets a page play 25,000 forms.
inline constexpr std::int64_t kFormPlayCharge = 2000;

// For the whole process, every thread; a value below 1 is taken as 1.
void SetContentOperatorBudget(std::int64_t operators);
std::int64_t ContentOperatorBudget();

// Open while a list plays; the outermost one on a thread starts the count.
class ContentWorkScope {
 public:
  ContentWorkScope();
  ~ContentWorkScope();
  ContentWorkScope(const ContentWorkScope&) = delete;
  ContentWorkScope& operator=(const ContentWorkScope&) = delete;

  // One entry played; mvk::content_too_complex once the budget is spent,
  // and for every entry after it, so that each open play ends at its next
  // entry.
  static void CountEntry() { Charge(1); }
  // Work worth that many entries, as CountEntry.
  static void Charge(std::int64_t entries);
  // The budget was spent since the outermost scope opened.
  static bool spent();
};

}  // namespace morvane::pdf::content
