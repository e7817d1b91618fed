// The reference-counting reachability graph of a full rewrite.
#include "engine/store/object_graph.h"

#include <algorithm>

#include "engine/foundation/base/exceptions.h"
#include "engine/store/container_impl.h"
#include "engine/store/dictionary.h"
#include "engine/store/indirect_object.h"
#include "engine/store/object_list.h"
#include "engine/store/store.h"

namespace morvane::pdf::store {

namespace {

// The name must sit directly in the dictionary: a Type given through a reference has another kind
// and does not match.
bool HasType(const Object& value, std::string_view type) {
  if (value.GetKind() != ObjectKind::kDictionary) return false;
  const Object name = value.AsDictionary().GetUnresolved("Type");
  return name.GetKind() == ObjectKind::kName && name.GetBytes() == type;
}

// Whether references from this object keep pages alive: page tree nodes
// (also those written without Type, known by their Kids) and the catalog,
// whose Pages may name a lone page.
bool KeepsPages(const Object& holder) {
  if (HasType(holder, "Pages") || HasType(holder, "Catalog")) return true;
  if (holder.GetKind() != ObjectKind::kDictionary) return false;
  const Dictionary dictionary = holder.AsDictionary();
  return dictionary.GetUnresolved("Type").IsNull() && !dictionary.GetUnresolved("Kids").IsNull();
}

}  // namespace

void ObjectGraph::Visit(Store& store, const Object& value, ObjectGraphKey holder,
                        std::vector<ObjectGraphKey>& work) {
  // Whether the holder is a Pages node: references from there keep pages.
  const std::shared_ptr<IndirectObject>& owner = value.owner();
  // Decided once, from the object's outermost value, so a reference nested deep in a Pages node
  // counts like one in its Kids.
  const bool holder_is_pages = owner && KeepsPages(Object::FromIndirectObject(&store, owner));
  std::vector<Object> pending{value};
  while (!pending.empty()) {
    const Object current = std::move(pending.back());
    pending.pop_back();
    const ObjectValue& record = current.GetValue();
    if (record.IsContainer()) {
      const ObjectList::ElementList& elements = record.container->elements().GetElements();
      const bool dictionary = record.kind == ObjectKind::kDictionary;
      // Dictionary elements alternate key and value, so the walk takes indexes 1, 3, 5 and skips
      // the keys; an array's takes every index from 0.
      for (std::size_t i = dictionary ? 1 : 0; i < elements.size(); i += dictionary ? 2 : 1)
        pending.push_back(Object::FromElement(current, elements[i], false, current.context()));
      continue;
    }
    if (record.kind != ObjectKind::kReference) continue;
    const ObjectReference target_reference = *record.reference;
    const ObjectGraphKey key{target_reference.number, target_reference.generation};
    // An object met before is not loaded again: under memory pressure the
    // cache may have let it go (every page names its parent, a node of
    // 100,000 kids).
    auto known = nodes_.find(key);
    // The trailer's node can exist before a reference finds it; try_emplace then keeps that node
    // with its edges.
    if (known == nodes_.end() || !known->second.found) {
      const Object target = store.GetObject(target_reference);
      // A reference to nothing leaves no node and no edge, and the next one like it asks the store
      // again.
      if (target.IsNull()) continue;
      known = nodes_.try_emplace(key).first;
      known->second.found = true;
      known->second.page = HasType(target, "Page");
    }
    ObjectGraphNode& node = known->second;
    // This may insert the trailer's node, but std::map never moves its elements, so node stays
    // valid. Repeats are kept: a holder naming a target twice adds two entries here and two to the
    // target's referrers.
    nodes_[holder].references.push_back(key);
    if (node.page && !holder_is_pages)
      node.weak_referrers.push_back(holder);
    else
      node.strong_referrers.push_back(holder);
    // An object named three times before its walk is listed three times; Build skips the extras by
    // the visited flag.
    if (!node.visited) work.push_back(key);
  }
}

void ObjectGraph::Build(Store& store) {
  nodes_.clear();
  const std::shared_ptr<IndirectObject> trailer = store.GetTrailerIndirectObject();
  if (!trailer) throw mvk::corrupt_data();
  trailer_key_ = {trailer->number(), trailer->generation()};
  std::vector<ObjectGraphKey> work;
  Visit(store, Object::FromIndirectObject(&store, trailer), trailer_key_, work);
  // Set before the loop, so that a reference back to the trailer does not walk it again and double
  // its edges.
  nodes_[trailer_key_].visited = true;
  while (!work.empty()) {
    const ObjectGraphKey key = work.back();
    work.pop_back();
    if (nodes_[key].visited) continue;
    nodes_[key].visited = true;
    const Object value = store.GetObject({key.number, key.generation});
    Visit(store, value, key, work);
  }
  // Every node but the trailer's was made for a reference, so one without strong referrers is a
  // page named only from outside the page tree. Keys are gathered first because Drop alters the
  // lists tested here.
  std::vector<ObjectGraphKey> unreferenced;
  for (const auto& [key, node] : nodes_)
    if (!(key == trailer_key_) && node.strong_referrers.empty()) unreferenced.push_back(key);
  for (const ObjectGraphKey& key : unreferenced) Drop(key);
}

void ObjectGraph::Drop(ObjectGraphKey first) {
  std::vector<ObjectGraphKey> pending{first};
  while (!pending.empty()) {
    const ObjectGraphKey key = pending.back();
    pending.pop_back();
    ObjectGraphNode& node = nodes_[key];
    // A key can be pending twice, when a second dropped object also named it before its turn came.
    if (node.free) continue;
    node.free = true;
    // Weak referrers may stay alive, so their edges to the freed page are taken out here.
    for (const ObjectGraphKey& weak : node.weak_referrers) {
      std::vector<ObjectGraphKey>& references = nodes_[weak].references;
      references.erase(std::remove(references.begin(), references.end(), key), references.end());
    }
    const std::vector<ObjectGraphKey> references = std::move(node.references);
    node.references.clear();
    for (const ObjectGraphKey& reference : references) {
      ObjectGraphNode& target = nodes_[reference];
      // Erases one entry for each reference, matching how Visit added them: a target named twice
      // by this object loses both over two turns, while entries of other holders keep it alive.
      auto strong =
          std::find(target.strong_referrers.begin(), target.strong_referrers.end(), key);
      if (strong != target.strong_referrers.end()) target.strong_referrers.erase(strong);
      target.weak_referrers.erase(
          std::remove(target.weak_referrers.begin(), target.weak_referrers.end(), key),
          target.weak_referrers.end());
      // With strong referrers A and B, dropping A changes nothing more; dropping B queues the
      // target, even if weak referrers remain.
      if (target.strong_referrers.empty() && !(reference == trailer_key_) && !target.free)
        pending.push_back(reference);
    }
  }
}

}  // namespace morvane::pdf::store
