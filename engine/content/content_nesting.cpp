/*
 * Keeps two thread-local tallies, open plays and entries played, behind scope objects, and one
 * process-wide budget against which the entries are measured. Constructors raise the open counts
 * and destructors lower them, so an exception that unwinds through nested plays leaves them right.
 */
#include "engine/content/content_nesting.h"

#include <algorithm>
#include <atomic>

#include "engine/foundation/base/exceptions.h"

namespace morvane::pdf::content {

namespace {
thread_local int open_content_plays = 0;

std::atomic<std::int64_t> operator_budget{kDefaultContentOperatorBudget};
thread_local int open_work_scopes = 0;
thread_local std::int64_t entries_played = 0;
}  // namespace

ContentNestingScope::ContentNestingScope() {
  // Thrown before the increment: a constructor that throws gets no destructor call, so the count
  // must still be untouched.
  if (open_content_plays >= kMaxContentNesting) throw mvk::content_nested_too_deeply();
  ++open_content_plays;
}

ContentNestingScope::~ContentNestingScope() { --open_content_plays; }

int ContentNestingScope::depth() { return open_content_plays; }

void SetContentOperatorBudget(std::int64_t operators) {
  operator_budget.store(std::max<std::int64_t>(operators, 1), std::memory_order_relaxed);
}

std::int64_t ContentOperatorBudget() { return operator_budget.load(std::memory_order_relaxed); }

ContentWorkScope::ContentWorkScope() {
  if (open_work_scopes++ == 0) entries_played = 0;
}

ContentWorkScope::~ContentWorkScope() { --open_work_scopes; }

void ContentWorkScope::Charge(std::int64_t entries) {
  entries_played += entries;
  // With a budget of 10 the tenth entry passes and the eleventh throws.
  if (spent()) throw mvk::content_too_complex();
}

bool ContentWorkScope::spent() { return entries_played > ContentOperatorBudget(); }

}  // namespace morvane::pdf::content
