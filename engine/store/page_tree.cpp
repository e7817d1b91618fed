#include "engine/store/page_tree.h"

#include <algorithm>
#include <unordered_set>

#include "engine/foundation/base/context_lock.h"
#include "engine/foundation/base/cycle_guard.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/stack_guard.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/store/array.h"
#include "engine/store/indirect_object.h"
#include "engine/store/page_tree_kid_scan.h"
#include "engine/store/security/no_security_handler.h"
#include "engine/store/store.h"
#include "engine/store/xref_entry.h"

namespace morvane::pdf::store {
namespace {

std::uint64_t Key(ObjectReference reference) {
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(reference.number)) << 32) |
         static_cast<std::uint32_t>(reference.generation);
}

// Kids visited inside Pages nodes walked again, over the whole walk: a
// shared node is listed each time it is named until this is spent.
constexpr std::int64_t kMaxRepeatedPageTreeSteps = std::int64_t{1} << 16;

// Objects the search for pages outside a broken tree reads at most.
constexpr std::int64_t kMaxOrphanPageScanObjects = std::int64_t{1} << 20;

// The objects whose Type is Page, in number order: the pages of a file whose
// tree is broken and leads to none, as other readers still show them.
void CollectOrphanPages(Store& store, PageTreeLeaves& result) {
  // A store made in memory lists no objects to search.
  if (!store.data()) return;
  std::vector<std::pair<std::int32_t, std::int32_t>> listed;
  try {
    listed = store.GetListedObjectNumbers();
  } catch (const mvk::corrupt_data&) {
    return;
  }
  TimeSliceBudget* budget = GetTimeSliceBudget();
  std::int64_t remaining = kMaxOrphanPageScanObjects;
  for (const auto& [first, end] : listed) {
    for (std::int32_t number = first; number < end; ++number) {
      if (--remaining < 0) return;
      ConsumeTimeSlice(budget, 1);
      const bool was_loaded = store.GetObjectCache().Find(number, false) != nullptr;
      bool page = false;
      ObjectReference reference{number, 0};
      try {
        const XRefEntry entry = store.FindXRefEntry(number);
        if (entry.type == XRefEntry::kAbsent || entry.type == XRefEntry::kFree) continue;
        reference.generation = entry.generation;
        const Object value = store.GetObject(reference);
        if (value.GetKind() == ObjectKind::kDictionary) {
          const std::optional<Object> type = value.AsDictionary().GetOptionalName("Type");
          page = type && type->GetBytes() == "Page";
        }
      } catch (const mvk::corrupt_data&) {
      }
      if (page) result.pages.push_back({reference, -1});
      if (!was_loaded) store.GetObjectCache().TryEvict(number);
    }
  }
}

}  // namespace

PageTreeKid ClassifyPageTreeKid(const Dictionary& kid) {
  if (std::optional<Object> type = kid.GetOptionalName("Type")) {
    const std::string_view name = type->GetBytes();
    if (name == "Pages") return PageTreeKid::kNode;
    if (name == "Page") return PageTreeKid::kLeaf;
    return PageTreeKid::kOther;
  }
  return kid.Get("Count").IsNull() ? PageTreeKid::kLeaf : PageTreeKid::kNode;
}

ObjectReference FindPageInTree(const Dictionary& node, std::int32_t n) {
  mvk::check_stack_depth();
  if (n < 0) throw mvk::corrupt_data();
  const Array kids = node.Get("Kids").AsArray();
  Store* store = node.store();
  for (std::size_t i = 0; i < kids.size(); ++i) {
    const ObjectReference reference = kids.GetUnresolved(i).GetReference();
    if (!store) throw mvk::corrupt_data();
    const Dictionary kid = store->GetObject(reference).AsDictionary();
    switch (ClassifyPageTreeKid(kid)) {
      case PageTreeKid::kNode: {
        const std::int32_t count = kid.GetRequiredInteger("Count");
        if (n < count) return FindPageInTree(kid, n);
        n -= count;
        break;
      }
      case PageTreeKid::kLeaf:
        if (n == 0) return reference;
        --n;
        break;
      case PageTreeKid::kOther:
        break;
    }
  }
  throw mvk::corrupt_data();
}

std::int32_t GetPageIndexOfReferenceInTree(Store& store, ObjectReference page) {
  std::int64_t guard = mvk::kCycleGuardSteps;
  std::int64_t index = 0;
  ObjectReference child = page;
  Dictionary current = store.GetObject(page).AsDictionary();
  for (;;) {
    const std::optional<ObjectReference> parent_reference = current.GetOptionalReference("Parent");
    if (!parent_reference) break;
    mvk::decrement_cycle_guard(guard);
    const Dictionary parent = store.GetObject(*parent_reference).AsDictionary();
    const Array kids = parent.GetArray("Kids");
    bool found = false;
    for (std::size_t i = 0; i < kids.size(); ++i) {
      const ObjectReference kid_reference = kids.GetUnresolved(i).GetReference();
      if (kid_reference == child) {
        found = true;
        break;
      }
      index += store.GetObject(kid_reference).AsDictionary().GetInteger("Count", 1);
    }
    if (!found) throw mvk::corrupt_data();
    child = *parent_reference;
    current = parent;
  }
  if (index < 0 || index > INT32_MAX) throw mvk::corrupt_data();
  return static_cast<std::int32_t>(index);
}

Dictionary GetPageTreeLeaf(Store& store, const PageTreeLeaf& leaf) {
  const Dictionary holder = store.GetObject(leaf.reference).AsDictionary();
  if (leaf.kid_index < 0) return holder;
  return holder.GetArray("Kids").GetDictionary(static_cast<std::size_t>(leaf.kid_index));
}

PageTreeLeaves CollectPageTreeLeaves(Store& store, const Dictionary& root) {
  struct Frame {
    Array kids;
    // The node's reference, when it is an indirect object.
    std::optional<ObjectReference> reference;
    std::size_t next = 0;
    // The node's own Count (-1 when it has none that is an integer) and the
    // leaves counted before it was entered.
    std::int64_t claimed = -1;
    std::size_t leaves_before = 0;
    // Set inside a node walked a second time (a shared Pages node).
    bool repeated = false;
  };
  PageTreeLeaves result;
  std::unordered_set<std::uint64_t> visited, repeated_nodes;
  // One scratch heap for the walk: without a scope of the caller's, each
  // object loaded would make and free the thread's heap.
  mvk::transient_heap_scope scratch;

  // A node's Count and Kids, read leniently: faults only clear counts_agree.
  auto enter = [&](const Dictionary& node, std::optional<ObjectReference> reference,
                   std::vector<Frame>& stack, bool repeated) {
    Frame frame;
    frame.reference = reference;
    frame.repeated = repeated;
    frame.leaves_before = result.pages.size();
    const Object count = node.Get("Count");
    if (count.GetKind() == ObjectKind::kInteger) frame.claimed = count.GetInteger();
    const Object kids = node.Get("Kids");
    if (kids.GetKind() == ObjectKind::kArray) {
      frame.kids = kids.AsArray();
    } else {
      result.counts_agree = false;
    }
    stack.push_back(std::move(frame));
  };

  TimeSliceBudget* budget = GetTimeSliceBudget();
  std::int64_t repeat_budget = kMaxRepeatedPageTreeSteps;
  Store::KidScanSources scan_sources;
  std::vector<Frame> stack;
  const std::optional<ObjectReference> root_reference = GetObjectReference(root);
  // A catalog whose Pages is the one page itself: other readers show it.
  if (root_reference && root.Get("Kids").IsNull()) {
    std::optional<Object> type;
    try {
      type = root.GetOptionalName("Type");
    } catch (const mvk::corrupt_data&) {
    }
    if (type && type->GetBytes() == "Page") {
      result.pages.push_back({*root_reference, -1});
      result.counts_agree = false;
      result.root_is_page = true;
      result.faults.push_back({*root_reference, "the catalog's Pages is a page, not a Pages node"});
      return result;
    }
  }
  if (root_reference) visited.insert(Key(*root_reference));
  enter(root, root_reference, stack, false);
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (!frame.kids.IsValid() || frame.next >= frame.kids.size()) {
      if (frame.claimed != static_cast<std::int64_t>(result.pages.size() - frame.leaves_before))
        result.counts_agree = false;
      stack.pop_back();
      continue;
    }
    ConsumeTimeSlice(budget, 1);
    if (frame.repeated) --repeat_budget;
    const std::size_t i = frame.next++;
    // Copied: entering a node may move the frame.
    const Array kids = frame.kids;
    const std::optional<ObjectReference> holder = frame.reference;
    const Object element = kids.GetUnresolved(i);
    if (element.GetKind() == ObjectKind::kDictionary) {
      // A page written in place: listed by where it stands.
      result.counts_agree = false;
      try {
        if (holder && ClassifyPageTreeKid(element.AsDictionary()) == PageTreeKid::kLeaf &&
            i <= static_cast<std::size_t>(INT32_MAX))
          result.pages.push_back({*holder, static_cast<std::int32_t>(i)});
      } catch (const mvk::corrupt_data&) {
      }
      continue;
    }
    if (element.GetKind() != ObjectKind::kReference) {
      result.counts_agree = false;
      if (holder) result.faults.push_back({*holder, "a kid of the page tree is no reference"});
      continue;
    }
    const ObjectReference reference = element.GetReference();
    // A leaf this walk alone loaded leaves the cache again once classified:
    // counting the pages of a long document must not keep every page.
    const bool was_loaded = store.GetObjectCache().Find(reference.number, false) != nullptr;
    // Most kids of a long document are pages nobody loaded: their bytes
    // tell what they are without building them. Nodes are loaded to be
    // walked.
    if (!was_loaded) {
      const std::optional<PageTreeKid> scanned =
          store.ClassifyUnloadedPageTreeKid(reference, &scan_sources);
      if (scanned == PageTreeKid::kLeaf) {
        result.pages.push_back({reference, -1});
        continue;
      }
      if (scanned == PageTreeKid::kOther) continue;
    }
    Object value;
    try {
      value = store.GetObject(reference);
    } catch (const mvk::corrupt_data&) {
      // Other readers count it as a page all the same.
      result.counts_agree = false;
      result.pages.push_back({reference, -1, false});
      result.faults.push_back({reference, "a page that cannot be read"});
      continue;
    }
    if (value.GetKind() != ObjectKind::kDictionary) {
      result.counts_agree = false;
      result.faults.push_back({reference, "a kid of the page tree is no dictionary"});
      continue;
    }
    Dictionary kid = value.AsDictionary();
    PageTreeKid kind;
    try {
      kind = ClassifyPageTreeKid(kid);
    } catch (const mvk::corrupt_data&) {
      result.counts_agree = false;
      result.faults.push_back({reference, "a kid of the page tree whose Type is no name"});
      continue;
    }
    switch (kind) {
      case PageTreeKid::kNode: {
        if (visited.insert(Key(reference)).second) {
          enter(kid, reference, stack, frame.repeated);
          break;
        }
        const bool loop = std::any_of(stack.begin(), stack.end(), [&](const Frame& f) {
          return f.reference == reference;
        });
        if (loop) {
          result.counts_agree = false;
          result.faults.push_back({reference, "the page tree loops back to this Pages node"});
          break;
        }
        // A node two kids name holds its pages twice, as other readers
        // count them; only a walk of bounded length repeats nodes, so that
        // nodes that each name the next twice cannot multiply it.
        if (repeated_nodes.insert(Key(reference)).second)
          result.faults.push_back({reference, "a Pages node listed twice in the page tree"});
        if (repeat_budget > 0) {
          enter(kid, reference, stack, true);
        } else {
          result.counts_agree = false;
        }
        break;
      }
      case PageTreeKid::kLeaf:
        result.pages.push_back({reference, -1});
        if (!was_loaded) {
          value = Object();
          kid = Dictionary();
          store.GetObjectCache().TryEvict(reference.number);
        }
        break;
      case PageTreeKid::kOther:
        break;
    }
  }
  if (result.pages.empty() && !result.faults.empty()) {
    CollectOrphanPages(store, result);
    if (!result.pages.empty())
      result.faults.push_back({result.pages.front().reference,
                               "no page in the page tree; pages found outside it"});
  }
  return result;
}

namespace {

// The bytes of one kid the light scan reads at most before leaving the kid
// to the parser.
constexpr std::size_t kMaxScannedKidBytes = 8192;

// The scan of the object whose bytes start at the stream's cursor: first
// over the bytes the stream holds in place (unless the caller scanned those
// already), then, while they end too soon, over windows that grow fourfold
// up to the most the scan reads (a kid across a block border joins little).
std::optional<PageTreeKid> ScanKidAt(data_io::BufferedStream& stream,
                                     std::optional<ObjectReference> header,
                                     bool in_place_first = true) {
  std::size_t want = in_place_first ? 0 : 1024;  // 0: the bytes in place
  for (;;) {
    const std::uint8_t* p = nullptr;
    const std::size_t have = stream.Peek(p, std::max<std::size_t>(want, 1));
    const PageTreeKidScan scan = ScanPageTreeKidBytes({p, std::min(have, kMaxScannedKidBytes)},
                                                      want > 0 && have < want, header);
    if (!scan.wants_more || have >= kMaxScannedKidBytes) return scan.kind;
    want = std::min(kMaxScannedKidBytes, std::max<std::size_t>(1024, 4 * have));
  }
}

}  // namespace

std::optional<PageTreeKid> Store::ClassifyUnloadedPageTreeKid(ObjectReference reference,
                                                              KidScanSources* last) {
  // Only the file's bytes as the parser reads them: not objects served by a
  // loader, nor strings a decrypter would change.
  if (!data_ || reference.number < 0 ||
      (security_handler_ &&
       !dynamic_cast<const security::NoSecurityHandler*>(security_handler_.get())))
    return std::nullopt;
  KidScanSources none;
  KidScanSources& sources = last ? *last : none;
  try {
    const XRefEntry entry = FindXRefEntry(reference.number);
    if (entry.type == XRefEntry::kInUse) {
      // First over the rest of the file block that holds its start.
      const std::uint64_t offset = entry.offset();
      if (sources.block.empty() || offset < sources.block_offset ||
          offset - sources.block_offset >= sources.block.length) {
        sources.block = data_->get_block(offset);
        sources.block_offset = offset;
      }
      if (!sources.block.empty()) {
        const std::uint64_t at = offset - sources.block_offset;
        const auto length = static_cast<std::size_t>(
            std::min<std::uint64_t>(sources.block.length - at, kMaxScannedKidBytes));
        const PageTreeKidScan scan =
            ScanPageTreeKidBytes({sources.block.data + at, length}, false, reference);
        if (!scan.wants_more) return scan.kind;
      }
      mvk::transient_heap_scope scope;
      return ScanKidAt(*data_io::MakeBufferedDataStoreInHeapAt(scope.heap(), data_, offset),
                       reference, sources.block.empty());
    }
    if (entry.type != XRefEntry::kCompressed || entry.stream_number() < 0) return std::nullopt;
    // Where loading the kid finds it: in the held data of its object stream.
    if (sources.stream_number != entry.stream_number() || !sources.stream) {
      const XRefEntry holder = FindXRefEntry(entry.stream_number());
      if (holder.type != XRefEntry::kInUse) return std::nullopt;
      sources.stream = GetObjectStreamContents(entry.stream_number(), holder.offset());
      sources.stream_number = entry.stream_number();
    }
    const ObjectStreamContents& contents = *sources.stream;
    if (!contents.data) return std::nullopt;
    const std::optional<std::uint64_t> place = contents.Find(reference.number);
    if (!place) return std::nullopt;
    mvk::transient_heap_scope scope;
    return ScanKidAt(*data_io::MakeBufferedDataStoreInHeapAt(scope.heap(), contents.data, *place),
                     std::nullopt);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    // Loading the kid meets the fault again and judges it.
    return std::nullopt;
  }
}

// A store opened as linearized answers from its hint tables first; the page
// tree answers when they cannot.

ObjectReference Store::GetPageReference(std::int32_t index) {
  const std::int32_t number = GetPageObjectNumberFromHints(index);
  if (number >= 0) return {number, 0};
  return FindPageInTree(GetRoot().GetDictionary("Pages"), index);
}

Dictionary Store::GetPageDictionary(std::int32_t index) {
  return GetObject(GetPageReference(index)).AsDictionary();
}

std::int32_t Store::GetPageIndex(const Object& page) {
  IndirectObject* owner = page.indirect_object();
  if (!owner || page.node() != owner->GetValueNode()) throw mvk::corrupt_data();
  return GetPageIndexOfReference(owner->reference());
}

std::int32_t Store::GetPageIndexOfReference(ObjectReference page) {
  const std::int32_t index = GetPageIndexFromHints(page);
  if (index >= 0) return index;
  return GetPageIndexOfReferenceInTree(*this, page);
}

}  // namespace morvane::pdf::store
