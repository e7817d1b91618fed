// The one count of nested content plays on a thread: forms, Type 3 glyph
// procedures, soft masks and annotation appearances each open a scope
// while their content plays. Past a fixed depth the scope refuses, so that
// hostile nesting ends in an exception long before the stack does.
#pragma once

namespace morvane::pdf::content {

// How many nested content plays a thread may have open.
inline constexpr int kMaxContentNesting = 64;

class ContentNestingScope {
 public:
  // mvk::corrupt_data when kMaxContentNesting are open: only a malformed
  // file nests content that deep.
  ContentNestingScope();
  ~ContentNestingScope();
  ContentNestingScope(const ContentNestingScope&) = delete;
  ContentNestingScope& operator=(const ContentNestingScope&) = delete;

  // The plays open on the calling thread.
  static int depth();
};

}  // namespace morvane::pdf::content
