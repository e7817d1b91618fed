// nqdoc::Location: an opaque position in a document (the start of a page,
// a text position, an outline target) that the viewer keeps, compares and
// releases. Each document format makes its own; locations of one document
// compare with each other.
#pragma once

#include <cstdint>

#include "engine/document/page_id.h"

namespace nqdoc {

class Location {
 public:
  virtual ~Location() = default;
  // Destroys the location; the caller owns what a document hands out.
  virtual void release() = 0;
  // -1, 0 or 1 as this location is before, at or after the other; sets
  // *comparable (when given) to false and answers 0 when the two cannot
  // be ordered.
  virtual std::int32_t compare(const Location& other, bool* comparable) = 0;
  virtual morvane::pdf::document::PageID getPageID() = 0;
};

}  // namespace nqdoc
