// The listing of a name tree; see name_tree_entries.h.
#include "docapi/empdf/name_tree_entries.h"

#include <set>
#include <utility>
#include <vector>

#include "engine/foundation/base/exceptions.h"
#include "engine/store/array.h"

namespace empdf {

namespace store = morvane::pdf::store;

namespace {

struct NameTreeNodeOrder {
  bool operator()(store::ObjectReference a, store::ObjectReference b) const {
    return a.number != b.number ? a.number < b.number : a.generation < b.generation;
  }
};

}  // namespace

void forEachNameTreeEntry(
    const store::Dictionary& root,
    const std::function<bool(const store::Object&, const store::Object&)>& visit) {
  std::set<store::ObjectReference, NameTreeNodeOrder> seen;
  if (const std::optional<store::ObjectReference> self = store::GetObjectReference(root))
    seen.insert(*self);
  // Depth-first without recursion: a stack of {node, depth}, kids pushed
  // last first so that they come out in order.
  std::vector<std::pair<store::Dictionary, int>> stack{{root, 0}};
  std::size_t entries = 0;
  while (!stack.empty()) {
    const auto [node, depth] = stack.back();
    stack.pop_back();
    if (const std::optional<store::Array> names = node.GetOptionalArray("Names")) {
      for (std::size_t i = 0; i + 1 < names->size(); i += 2) {
        if (++entries > kNameTreeEntryLimit) return;
        if (!visit(names->Get(i), names->Get(i + 1))) return;
      }
    }
    const std::optional<store::Array> kids = node.GetOptionalArray("Kids");
    if (!kids || depth >= kNameTreeDepthLimit) continue;
    for (std::size_t i = kids->size(); i-- > 0;) {
      const store::Object raw = kids->GetUnresolved(i);
      if (raw.GetKind() == store::ObjectKind::kReference && !seen.insert(raw.GetReference()).second)
        continue;
      const store::Object kid = kids->Get(i);
      if (kid.GetKind() != store::ObjectKind::kDictionary) continue;
      stack.emplace_back(kid.AsDictionary(), depth + 1);
    }
  }
}

}  // namespace empdf
