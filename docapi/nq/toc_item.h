// nqdoc::TOCItem: one item of a document's outline (its bookmarks), as the
// viewer's bookmark panel walks it from Document::getTOCRoot. Items are
// owned by the caller, who releases them; a child does not depend on its
// parent staying alive, but no item may outlive its document.
#pragma once

#include <cstddef>
#include <cstdint>

#include "docapi/nq/string.h"

namespace nqdoc {

class Location;

class TOCItem {
 public:
  virtual ~TOCItem() = default;
  virtual void release() = 0;
  virtual nq::String getTitle() = 0;
  // Where the item leads (the caller releases it), or null.
  virtual Location* getLocation() = 0;
  virtual bool hasChildren() = 0;
  virtual std::int64_t getChildCount() = 0;
  // The child at the index (the caller releases it), or null.
  virtual TOCItem* getChild(std::size_t index) = 0;
};

}  // namespace nqdoc
