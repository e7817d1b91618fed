// A light reading of a page-tree kid from its bytes: what the walk over a
// long document needs of each page (a page, a Pages node or neither)
// without building its dictionary. It reads the dictionary's top-level keys
// Type and Count and skips every other value by its syntax alone. It answers
// only where loading the object and classifying its dictionary is sure to
// give the same answer, and is unsure of anything else: a stream, a Type or
// Count given by reference, a name with "#" escapes among the keys, a
// syntax it does not know, bytes that end too soon. The caller then loads
// the object.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "engine/store/object_reference.h"
#include "engine/store/page_tree.h"

namespace morvane::pdf::store {

struct PageTreeKidScan {
  // What the kid is; empty when the scan is unsure.
  std::optional<PageTreeKid> kind;
  // Unsure only because the bytes ended before the dictionary, and the byte
  // that tells whether a stream follows it, did: more bytes may answer.
  bool wants_more = false;
};

// bytes run from where the object starts: "n g obj" and the value when
// header is set (the header must name that very object), else the value
// alone (an object of an object stream). data_ends: the data end where the
// bytes end.
PageTreeKidScan ScanPageTreeKidBytes(std::span<const std::uint8_t> bytes, bool data_ends,
                                     std::optional<ObjectReference> header);

}  // namespace morvane::pdf::store
