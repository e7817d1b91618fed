#include "engine/content/content_nesting.h"

#include "engine/foundation/base/exceptions.h"

namespace morvane::pdf::content {

namespace {
thread_local int open_content_plays = 0;
}  // namespace

ContentNestingScope::ContentNestingScope() {
  if (open_content_plays >= kMaxContentNesting) throw mvk::corrupt_data();
  ++open_content_plays;
}

ContentNestingScope::~ContentNestingScope() { --open_content_plays; }

int ContentNestingScope::depth() { return open_content_plays; }

}  // namespace morvane::pdf::content
