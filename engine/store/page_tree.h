// The page tree of a document: from a zero-based page index to the page
// object, guided by the Count of each Pages node, and back from a page
// object to its index by climbing its Parent chain. A third walk visits
// every leaf in order, ignoring Count, and says whether the Counts tell the
// truth: the document layer builds its page list from it, so that a file
// whose Count lies neither hides real pages nor lists pages it lacks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/store/dictionary.h"
#include "engine/store/object_reference.h"

namespace morvane::pdf::store {

class Store;

// What a kid of a Pages node is: a Type of Pages makes a node, Page a leaf,
// any other name neither (it counts for nothing). Without Type, a kid with a
// non-null Count is a node and any other a leaf. A Type that is not a name
// is mvk::corrupt_data.
enum class PageTreeKid { kNode, kLeaf, kOther };
PageTreeKid ClassifyPageTreeKid(const Dictionary& kid);

// The reference of the page n pages into the subtree of node, skipping whole
// subtrees by their Count. Kids must be references to dictionaries and nodes
// must have an integer Count; an index past the pages (a negative one, or
// one in the excess of a Count that is too large) is mvk::corrupt_data. A
// cycle in Kids ends in mvk::stack_too_deep_exception.
ObjectReference FindPageInTree(const Dictionary& node, std::int32_t n);

// The index of the page object by its Parent chain: each level adds the
// Counts (1 when absent) of the kids before it in its parent's Kids. A
// Parent that is not a reference, a kid that is not one, a page missing from
// its parent's Kids or a chain of more than 999 parents is
// mvk::corrupt_data; a page without Parent is page 0.
std::int32_t GetPageIndexOfReferenceInTree(Store& store, ObjectReference page);

// Where a leaf is: the page object itself, or, for a page written directly
// inside a Kids array, the Pages node that holds it and its index there.
struct PageTreeLeaf {
  ObjectReference reference;
  std::int32_t kid_index = -1;  // -1: reference is the page
  // Cleared for a kid whose object cannot be read: still a page, as other
  // readers count it, but one without a dictionary.
  bool readable = true;

  bool operator==(const PageTreeLeaf&) const = default;
};

// The dictionary of a leaf.
Dictionary GetPageTreeLeaf(Store& store, const PageTreeLeaf& leaf);

// What is wrong with the page tree at an object, in words.
struct PageTreeFault {
  ObjectReference object;
  std::string what;
};

struct PageTreeLeaves {
  // Every leaf, in document order; a page that two Kids entries name (or
  // that sits below a node two Kids name) is listed twice.
  std::vector<PageTreeLeaf> pages;
  // Set when every node's Count (the root's too) equals the leaves below it
  // and every kid could be read: index look-ups by Count then find exactly
  // these pages.
  bool counts_agree = true;
  // Set when the root is itself a page (and the one leaf): it has no Count.
  bool root_is_page = false;
  // The faults the walk passed over (not a Count that differs): a loop, a
  // node listed twice, a kid that cannot be read or is no dictionary.
  std::vector<PageTreeFault> faults;
};

// Walks the whole tree below the root without recursion. A page written
// directly in the Kids of an indirect node is listed by its place (the index
// walk cannot find it, so it clears counts_agree). A kid whose object cannot
// be read is a page that is not readable. Other kids that are not
// references to dictionaries, or whose Type is not a name, are passed over, and
// so is a node that Kids lead back to (a loop). A node that two Kids name
// (shared, not a loop) is walked each time and its pages listed each time,
// as other readers count them, while the repeated walks stay within 65,536
// kids in all; past that a shared node is passed over. Those faults and any
// Count that differs from the leaves below clear counts_agree; a shared
// node is noted as a fault only. A root without Kids has no leaves, but a
// root whose Type is Page (a catalog whose Pages is the page) is the one
// leaf. Exceptions other than mvk::corrupt_data from reading
// a kid (memory, interruption) pass. A kid nobody has loaded is classified
// from its bytes where that agrees with loading it (page_tree_kid_scan.h),
// and a page the walk had to load leaves the store's cache again, so that
// counting the pages of a long document keeps only its Pages nodes in
// memory. A tree that leads to no page but
// has faults (a loop, a kid that is no page) gives way to the objects whose
// Type is Page, in number order, as other readers show them; that search
// reads a bounded number of objects and is noted as a fault.
PageTreeLeaves CollectPageTreeLeaves(Store& store, const Dictionary& root);

}  // namespace morvane::pdf::store
