// ObjectGraph: which indirect objects a full rewrite keeps. It counts the
// references reachable from the trailer, then frees every object nothing
// keeps alive. One rule is particular to pages: a reference to a page from
// outside the page tree (an annotation's P, a destination, a structure
// element's Pg) does not keep the page alive, so a page detached from the
// tree is dropped with everything only it used, although other objects
// still name it (they then name a free object, which readers take as null).
//
// Objects never reached have no node and are left out of a rewritten file;
// reached objects that lost their last strong referrer are free.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "engine/store/object.h"
#include "engine/store/object_reference.h"

namespace morvane::pdf::store {

class Store;

struct ObjectGraphKey {
  std::int32_t number = 0;
  std::int32_t generation = 0;
  auto operator<=>(const ObjectGraphKey&) const = default;
};

struct ObjectGraphNode {
  // What this object's value refers to, one element per reference met.
  std::vector<ObjectGraphKey> references;
  // The objects whose references keep this one alive.
  std::vector<ObjectGraphKey> strong_referrers;
  // Objects naming this page from outside the page tree.
  std::vector<ObjectGraphKey> weak_referrers;
  bool visited = false;
  bool free = false;
  // Set once the object was found (not null) by a reference, with whether
  // it is a page: later references need not load it again.
  bool found = false;
  bool page = false;
};

class ObjectGraph {
 public:
  // Empties the graph and builds it from the store's trailer, then frees
  // what nothing keeps alive. A trailer outside any indirect object is
  // mvk::corrupt_data; store exceptions while resolving propagate.
  void Build(Store& store);
  // Records the references inside the value of the object holder (nested
  // containers walked without recursion); objects found and not yet walked
  // go on the work list.
  void Visit(Store& store, const Object& value, ObjectGraphKey holder,
             std::vector<ObjectGraphKey>& work);
  // Marks a node free and removes its edges; what loses its last strong
  // referrer is freed in turn (iteratively: chains of any length).
  void Drop(ObjectGraphKey key);

  void Clear() { nodes_.clear(); }
  const std::map<ObjectGraphKey, ObjectGraphNode>& nodes() const { return nodes_; }
  // The trailer's own key, after Build.
  ObjectGraphKey trailer_key() const { return trailer_key_; }

 private:
  std::map<ObjectGraphKey, ObjectGraphNode> nodes_;
  ObjectGraphKey trailer_key_;
};

}  // namespace morvane::pdf::store
