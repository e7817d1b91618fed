// The writer's edits of the page tree: detaching a page with the Count
// corrections up the tree, collecting the first pages in page order, and
// giving a page a new identity when what it draws changes. A detached page
// stays in the store; a full rewrite drops it when nothing keeps it alive.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/store/dictionary.h"
#include "engine/store/object_reference.h"

namespace morvane::pdf::store {

class Store;

// Removes the first element of the node's Kids that is a reference to the
// given object (compared as stored). No match changes nothing. A node
// without a Kids array, or a Kids element that is not a reference, is
// mvk::corrupt_data.
void RemoveKidReference(const Dictionary& node, ObjectReference reference);

// Detaches the page from its parent's Kids and lowers the Count of every
// ancestor by one; an ancestor that held only this page (Count 1) is cut
// from its own parent instead and keeps its Count. The page itself is not
// changed. A page without a Parent dictionary, or a Parent chain that
// loops or climbs more than 1000 levels, is mvk::corrupt_data.
void RemovePageFromTree(Store& store, ObjectReference page);

// The first n pages in page order: their dictionaries and indexes (from
// the hint tables of a linearized file when they answer, else by a walk of
// the tree that trusts its Counts).
struct PageCollector {
  std::vector<Dictionary> pages;
  std::vector<std::int32_t> indexes;
};
void CollectPages(Store& store, std::int32_t n, PageCollector& collector);
// The walk: pages first to last (indexes) below a node.
void CollectPagesInTree(const Dictionary& node, std::int32_t first, std::int32_t last,
                        PageCollector& collector);

// Gives a page dictionary (or any container) a new identity record in the
// current version, so that no display list or other cache built from what
// it drew before answers for it: what every edit of Contents, Resources,
// Rotate, the boxes or Annots calls once.
void RenewIdentity(const Dictionary& dictionary);

}  // namespace morvane::pdf::store
