// Page-tree edits of the writer; see page_tree_edit.h.
#include "engine/store/page_tree_edit.h"

#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/stack_guard.h"
#include "engine/store/array.h"
#include "engine/store/container_impl.h"
#include "engine/store/indirect_object.h"
#include "engine/store/page_tree.h"
#include "engine/store/store.h"

namespace morvane::pdf::store {

namespace {

// Bounds both the climb along Parent and the descent through last kids: levels 0 to 999 run, the
// next throws.
constexpr int kParentClimbLimit = 1000;

// An absent Count comes back as -1, so the caller can leave such a node without one.
std::int32_t CountOf(const Dictionary& node) {
  const Object count = node.Get("Count");
  if (count.IsNull()) return -1;
  return count.GetInteger();
}

}  // namespace

void RemoveKidReference(const Dictionary& node, ObjectReference reference) {
  const Array kids = node.GetArray("Kids");
  const std::size_t n = kids.size();
  for (std::size_t i = 0; i < n; ++i) {
    // Compares the stored reference, so the kid's object need not exist. n was read before the
    // removal, hence the return at once; of [4 0 R 4 0 R] one entry stays.
    if (kids.GetUnresolved(i).GetReference() == reference) {
      kids.Remove(i);
      return;
    }
  }
}

void RemovePageFromTree(Store& store, ObjectReference page_reference) {
  const Dictionary page = store.GetObject(page_reference).AsDictionary();
  Dictionary parent = page.GetDictionary("Parent");
  RemoveKidReference(parent, page_reference);
  for (int level = 0;; ++level) {
    if (level >= kParentClimbLimit) throw mvk::corrupt_data();
    const std::int32_t count = CountOf(parent);
    const std::optional<Dictionary> grandparent = parent.GetOptionalDictionary("Parent");
    if (count == 1) {
      // Kids name a node by reference, so only an indirect node can be cut there. The climb goes
      // on either way, as the ancestors above lose the page too.
      if (grandparent && parent.IsIndirect())
        RemoveKidReference(*grandparent, *GetObjectReference(parent));
    } else if (count != -1) {
      parent.SetInteger("Count", count - 1);
    }
    if (!grandparent) break;
    parent = *grandparent;
  }
}

// first is the index given to the first leaf met, not a number of leaves to skip; last is
// inclusive.
void CollectPagesInTree(const Dictionary& root, std::int32_t first, std::int32_t last,
                        PageCollector& collector) {
  mvk::check_stack_depth();
  Dictionary node = root;
  std::int32_t c = first;
  // The last kid's subtree is walked in this loop, not by recursion; a
  // Kids chain that loops ends at the bound.
  for (int level = 0;; ++level) {
    if (level >= kParentClimbLimit) throw mvk::corrupt_data();
    const Array kids = node.GetArray("Kids");
    const std::size_t n = kids.size();
    std::optional<Dictionary> descend;
    for (std::size_t i = 0; i < n && c <= last; ++i) {
      const Dictionary kid = kids.GetDictionary(i);
      const PageTreeKid kind = ClassifyPageTreeKid(kid);
      if (kind == PageTreeKid::kOther) continue;
      if (kind == PageTreeKid::kLeaf) {
        collector.pages.push_back(kid);
        collector.indexes.push_back(c);
        ++c;
        continue;
      }
      const std::int32_t count = kid.GetRequiredInteger("Count");
      if (count <= 0) continue;
      // Taken in 64 bits because last 2147483647 with c 0 gives 2147483648, past the 32-bit range.
      const std::int32_t take = std::min<std::int64_t>(count, std::int64_t{last} - c + 1);
      if (i + 1 == n) {
        descend = kid;
        break;
      }
      // c moves on by the share taken from Count, not by the leaves found: with c 0, last 3 and
      // Count 2, the call covers 0 to 1 and c becomes 2.
      CollectPagesInTree(kid, c, c + take - 1, collector);
      c += take;
    }
    if (!descend || c > last) return;
    node = *descend;
  }
}

void CollectPages(Store& store, std::int32_t n, PageCollector& collector) {
  if (n <= 0) return;
  std::int32_t walk_last = n - 1;
  if (store.linearization_dictionary()) {
    // Hints run from the last page down and the walk then goes up from page 0, so the collector
    // may be out of page order: n 4 with answers for 3 and 2 only gives indexes 3, 2, 0, 1.
    for (std::int32_t i = n - 1; i >= 0; --i) {
      const std::int32_t number = store.GetPageObjectNumberFromHints(i);
      if (number < 0) break;
      collector.pages.push_back(store.GetObject({number, 0}).AsDictionary());
      collector.indexes.push_back(i);
      walk_last = i - 1;
    }
    if (walk_last < 0) return;
  }
  CollectPagesInTree(store.GetRoot().GetDictionary("Pages"), 0, walk_last, collector);
}

void RenewIdentity(const Dictionary& dictionary) {
  IndirectObject* object = dictionary.indirect_object();
  if (!object) throw mvk::corrupt_data();
  Store* store = object->store();
  // The same version goes into the identity and the log entry below; an object outside the cache
  // uses 0.
  const std::uint64_t version = object->outside_cache() ? 0 : object->CurrentVersion();
  const std::int64_t serial = store ? store->NextSerial() : 0;
  dictionary.payload().SetIdentity(version, {static_cast<std::uint64_t>(serial), -1});
  dictionary.MarkModified();
  // The identity goes around the value nodes, so its change is logged here:
  // a version given up must take it along, or caches keyed by it would
  // answer for whatever the next edit in that version makes.
  if (store && !object->outside_cache() && !object->no_log())
    store->GetChangeLog().Record(version, dictionary.node(), dictionary.owner());
}

}  // namespace morvane::pdf::store
