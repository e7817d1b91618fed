// The page edits of empdf::PDFDocument: deleting, rotating, moving and
// arranging pages, in the page tree and in the page map together.
//
// Every page and node an edit will touch is read and checked before the
// first change (its reference, Parent, Kids and the kinds of the attributes
// it will copy), so that a malformed tree fails with nothing changed and
// the page map still matching the tree. Walks up the Parent chain end at a
// node already seen.
#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "docapi/empdf/error_texts.h"
#include "docapi/empdf/page_destinations.h"
#include "docapi/empdf/pdf_field_manager.h"
#include "docapi/empdf/pdf_comment_manager.h"
#include "docapi/empdf/pdf_document.h"
#include "engine/document/page_boxes.h"
#include "engine/document/page_map.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/store/array.h"
#include "engine/store/page_tree.h"
#include "engine/store/page_tree_edit.h"
#include "engine/store/value_copy.h"

namespace empdf {

namespace store = morvane::pdf::store;

namespace {

constexpr int kPageTreeDepthLimit = 1000;

struct EditReferenceHash {
  std::size_t operator()(store::ObjectReference r) const {
    return std::hash<std::int64_t>()((std::int64_t{r.number} << 20) ^ r.generation);
  }
};
using EditReferenceSet = std::unordered_set<store::ObjectReference, EditReferenceHash>;

// A page about to be edited: where it is and what holds it.
struct EditedPage {
  std::int32_t position = 0;
  morvane::pdf::document::PageID id;
  store::ObjectReference reference;
  store::Dictionary page;
  store::ObjectReference parent;
};

// The page object of a page of the map. A page written inside a Kids array
// (it has no object of its own) cannot be moved or deleted by reference.
store::ObjectReference pageReference(store::Store& store,
                                     const morvane::pdf::document::PageMap& map,
                                     morvane::pdf::document::PageID id) {
  if (map.lists_pages()) {
    const std::optional<store::PageTreeLeaf> leaf = map.GetListedPage(id);
    if (!leaf || leaf->kid_index != -1 || !leaf->readable) throw mvk::corrupt_data();
    return leaf->reference;
  }
  return store.GetPageReference(map.GetPageIndex(id));
}

// The Kids of the nodes checked so far, each read once: an edit of many
// pages of one node reads its Kids once, not once a page.
using KidSets = std::unordered_map<store::ObjectReference, EditReferenceSet, EditReferenceHash>;

// Checks that the node's Kids is an array of references holding child.
void checkKids(const store::Dictionary& node, store::ObjectReference node_reference,
               store::ObjectReference child, KidSets& kid_sets) {
  auto known = kid_sets.find(node_reference);
  if (known == kid_sets.end()) {
    const store::Array kids = node.GetArray("Kids");
    EditReferenceSet references;
    for (std::size_t i = 0; i < kids.size(); ++i) {
      const store::Object kid = kids.GetUnresolved(i);
      if (kid.GetKind() != store::ObjectKind::kReference) throw mvk::corrupt_data();
      references.insert(kid.GetReference());
    }
    known = kid_sets.emplace(node_reference, std::move(references)).first;
  }
  if (!known->second.count(child)) throw mvk::corrupt_data();
}

// The reference of the object's Parent; a Parent that is no reference is
// damage.
store::ObjectReference parentReference(const store::Dictionary& object) {
  const store::Object raw = object.GetUnresolved("Parent");
  if (raw.GetKind() != store::ObjectKind::kReference) throw mvk::corrupt_data();
  return raw.GetReference();
}

// The page objects of the pages: for many pages of a tree whose Counts
// agree, from one walk of the tree rather than one descent a page.
std::vector<store::ObjectReference> pageReferences(
    store::Store& store, const morvane::pdf::document::PageMap& map,
    const std::vector<morvane::pdf::document::PageID>& ids) {
  std::vector<store::ObjectReference> references;
  constexpr std::size_t kDescents = 8;
  if (map.lists_pages() || ids.size() <= kDescents) {
    for (const morvane::pdf::document::PageID& id : ids)
      references.push_back(pageReference(store, map, id));
    return references;
  }
  store::PageCollector collector;
  store::CollectPagesInTree(store.GetRoot().GetDictionary("Pages"), 0, map.GetPageCount() - 1,
                            collector);
  std::unordered_map<std::int32_t, store::ObjectReference> by_index;
  for (std::size_t i = 0; i < collector.pages.size(); ++i) {
    const std::optional<store::ObjectReference> self =
        store::GetObjectReference(collector.pages[i]);
    if (self && collector.pages[i].IsIndirect()) by_index.emplace(collector.indexes[i], *self);
  }
  for (const morvane::pdf::document::PageID& id : ids) {
    const auto found = by_index.find(map.GetPageIndex(id));
    if (found == by_index.end()) throw mvk::corrupt_data();
    references.push_back(found->second);
  }
  return references;
}

// Checks the page's place: its Parent lists it, and so on up to the root;
// every node a dictionary whose Kids are references, its Count an integer
// when it has one, no node twice. Answers the page as edited.
EditedPage checkPage(store::Store& store, const morvane::pdf::document::PageMap& map,
                     morvane::pdf::document::PageID id, store::ObjectReference reference,
                     KidSets& kid_sets) {
  EditedPage edited;
  edited.id = id;
  edited.position = map.GetPageIndex(id);
  edited.reference = reference;
  edited.page = store.GetObject(edited.reference).AsDictionary();
  edited.parent = parentReference(edited.page);
  EditReferenceSet seen;
  store::ObjectReference child = edited.reference;
  store::ObjectReference node_reference = edited.parent;
  for (int level = 0;; ++level) {
    if (level >= kPageTreeDepthLimit || !seen.insert(node_reference).second)
      throw mvk::corrupt_data();
    const store::Dictionary node = store.GetObject(node_reference).AsDictionary();
    checkKids(node, node_reference, child, kid_sets);
    const store::Object count = node.Get("Count");
    if (!count.IsNull() && count.GetKind() != store::ObjectKind::kInteger)
      throw mvk::corrupt_data();
    if (node.GetUnresolved("Parent").IsNull()) break;
    child = node_reference;
    node_reference = parentReference(node);
  }
  return edited;
}

// A tree the page map's walk could not read whole (a loop, a node listed
// twice, a kid that cannot be read) is not edited: which Kids and Counts
// the edit should change is not known.
void checkTreeIsWhole(const morvane::pdf::document::PageMap& map) {
  if (!map.tree_faults().empty()) throw mvk::corrupt_data();
}

// The valid PageIDs of the list, each once, in document order.
std::vector<morvane::pdf::document::PageID> validPages(
    const morvane::pdf::document::PageMap& map,
    const std::vector<morvane::pdf::document::PageID>& pages) {
  std::vector<std::pair<std::int32_t, morvane::pdf::document::PageID>> found;
  for (const morvane::pdf::document::PageID& id : pages) {
    if (id.empty()) continue;
    const std::int32_t position = map.GetPageIndex(id);
    if (position >= 0) found.emplace_back(position, id);
  }
  std::sort(found.begin(), found.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  found.erase(std::unique(found.begin(), found.end(),
                          [](const auto& a, const auto& b) { return a.first == b.first; }),
              found.end());
  std::vector<morvane::pdf::document::PageID> sorted;
  for (const auto& entry : found) sorted.push_back(entry.second);
  return sorted;
}

// An inheritable attribute of the page as it will be copied onto it: the
// page's own value needs nothing (empty), else the value found above it
// (null when none has it). A value of a kind the attribute cannot have is
// damage.
std::optional<store::Object> inheritedToCopy(const store::Dictionary& page, std::string_view key,
                                             store::ObjectKind kind) {
  if (!page.GetUnresolved(key).IsNull()) return std::nullopt;
  store::Dictionary walk = page;
  const store::Object value = morvane::pdf::document::GetInheritedAttribute(walk, key, true);
  const store::ObjectKind found = value.GetKind();
  const bool number_for_integer =
      kind == store::ObjectKind::kInteger && found == store::ObjectKind::kReal;
  if (found != store::ObjectKind::kNull && found != store::ObjectKind::kReference &&
      found != kind && !number_for_integer)
    throw mvk::corrupt_data();
  if (kind == store::ObjectKind::kInteger && found == store::ObjectKind::kReference)
    throw mvk::corrupt_data();
  return value;
}

// What a page taken out of its branch must carry itself so that it looks
// the same under another parent.
struct InheritedAttributes {
  std::optional<store::Object> resources, media_box, crop_box, rotate;
};

InheritedAttributes readInherited(const store::Dictionary& page) {
  return {inheritedToCopy(page, "Resources", store::ObjectKind::kDictionary),
          inheritedToCopy(page, "MediaBox", store::ObjectKind::kArray),
          inheritedToCopy(page, "CropBox", store::ObjectKind::kArray),
          inheritedToCopy(page, "Rotate", store::ObjectKind::kInteger)};
}

void setCopy(const store::Dictionary& page, std::string_view key, const store::Object& value) {
  if (value.GetKind() == store::ObjectKind::kReference)
    page.SetReference(key, value.GetReference());
  else if (value.GetKind() == store::ObjectKind::kArray)
    store::SetArrayCopy(page, key, value.AsArray());
  else
    store::SetDictionaryCopy(page, key, value.AsDictionary());
}

void copyInherited(const store::Dictionary& page, const InheritedAttributes& inherited) {
  if (inherited.resources) {
    if (inherited.resources->IsNull())
      page.GetOrCreateDictionary("Resources");
    else
      setCopy(page, "Resources", *inherited.resources);
  }
  if (inherited.media_box) {
    if (inherited.media_box->IsNull()) {
      const store::Array box = page.GetOrCreateArray("MediaBox");
      const morvane::Rectangle& d = morvane::pdf::document::kDefaultMediaBox;
      for (const double v : {d.x, d.y, d.x + d.width, d.y + d.height})
        box.SetInteger(box.size(), static_cast<std::int32_t>(v), true);
    } else {
      setCopy(page, "MediaBox", *inherited.media_box);
    }
  }
  if (inherited.crop_box) {
    // Without a CropBox anywhere the page shows its MediaBox, as now
    // stored on it.
    const store::Object crop =
        inherited.crop_box->IsNull() ? page.GetUnresolved("MediaBox") : *inherited.crop_box;
    setCopy(page, "CropBox", crop);
  }
  if (inherited.rotate) {
    const store::Object& rotate = *inherited.rotate;
    const std::int32_t value =
        rotate.IsNull() ? 0
        : rotate.GetKind() == store::ObjectKind::kInteger
            ? rotate.GetInteger()
            : static_cast<std::int32_t>(std::lround(std::fmod(rotate.GetNumber(), 360.0)));
    page.SetInteger("Rotate", value);
  }
}

// Adds delta to the Count of the node and of every ancestor that has one.
void addToCounts(store::Store& store, store::ObjectReference node_reference, std::int32_t delta) {
  EditReferenceSet seen;
  for (int level = 0; level < kPageTreeDepthLimit; ++level) {
    if (!seen.insert(node_reference).second) return;
    const store::Dictionary node = store.GetObject(node_reference).AsDictionary();
    const store::Object count = node.Get("Count");
    if (count.GetKind() == store::ObjectKind::kInteger)
      node.SetInteger("Count", count.GetInteger() + delta);
    if (node.GetUnresolved("Parent").IsNull()) return;
    node_reference = parentReference(node);
  }
}

}  // namespace

bool PDFDocument::deletePages(const std::set<nqdoc::PageSetEntry>& pages) {
  try {
    morvane::pdf::document::PageMap* map = getPageMap();
    store::Store* current = store();
    if (!map || !current) throw mvk::unknown();
    std::vector<morvane::pdf::document::PageID> ids;
    for (const nqdoc::PageSetEntry& entry : pages) ids.push_back(entry.page);
    ids = validPages(*map, ids);
    if (ids.empty()) return true;
    checkTreeIsWhole(*map);
    // A document keeps at least one page.
    if (static_cast<std::int32_t>(ids.size()) >= map->GetPageCount())
      throw std::invalid_argument("every page of the document");
    std::vector<EditedPage> edited;
    KidSets kid_sets;
    const std::vector<store::ObjectReference> found = pageReferences(*current, *map, ids);
    for (std::size_t k = 0; k < ids.size(); ++k)
      edited.push_back(checkPage(*current, *map, ids[k], found[k], kid_sets));

    std::vector<std::int32_t> positions;
    for (const EditedPage& page : edited) positions.push_back(page.position);
    // A form the field walk cannot edit is reported and left as it was;
    // the pages still go, as other editors delete them.
    if (fieldManager_) fieldManager_->deleteFieldsForPages(ids);
    // Highest index first, so the pages still to go keep their places.
    for (auto it = edited.rbegin(); it != edited.rend(); ++it)
      store::RemovePageFromTree(*current, it->reference);
    current->NotePageTreeEdited();
    // Outline items, named destinations and links to the pages gone go
    // nowhere, under the same undo step as the deletion.
    try {
      dropDestinationsOutsidePageTree(*current);
    } catch (...) {
      // What the walk could not read stays; the pages are gone all the same.
      reportCurrentException(this, nullptr, "PDFDocument::deletePages", kSeverityWarning);
    }
    forgetPageIndexes();
    map->DeletePages(positions);
    for (const EditedPage& page : edited)
      if (commentManager_) commentManager_->destroyPDFCommentsListForPage(page.id);
    return true;
  } catch (...) {
    reportCurrentException(this, nullptr, "PDFDocument::deletePages", kSeverityError);
    return false;
  }
}

bool PDFDocument::rotatePages(const std::vector<nqdoc::PageID>& pages, std::int32_t quarterTurns) {
  try {
    morvane::pdf::document::PageMap* map = getPageMap();
    store::Store* current = store();
    if (!map || !current) throw mvk::unknown();
    std::vector<std::pair<store::Dictionary, std::int32_t>> rotations;
    for (const morvane::pdf::document::PageID& id : pages) {
      if (id.empty() || map->GetPageIndex(id) < 0) continue;
      store::Dictionary page = morvane::pdf::document::GetPageDictionary(*current, id);
      if (!page.indirect_object()) throw mvk::corrupt_data();
      store::Dictionary walk = page;
      const store::Object old =
          morvane::pdf::document::GetInheritedAttribute(walk, "Rotate", false);
      const std::int64_t from = old.GetKind() == store::ObjectKind::kInteger ? old.GetInteger() : 0;
      std::int64_t to = (from + 90 * std::int64_t{quarterTurns}) % 360;
      if (to < 0) to += 360;
      rotations.emplace_back(page, static_cast<std::int32_t>(to));
    }
    for (const auto& [page, rotate] : rotations) {
      page.SetInteger("Rotate", rotate);
      store::RenewIdentity(page);
    }
    return true;
  } catch (...) {
    reportCurrentException(this, nullptr, "PDFDocument::rotatePages", kSeverityError);
    return false;
  }
}

bool PDFDocument::movePages(const std::vector<nqdoc::PageID>& pages, std::int32_t targetIndex) {
  try {
    morvane::pdf::document::PageMap* map = getPageMap();
    store::Store* current = store();
    if (!map || !current) throw mvk::unknown();
    const std::vector<morvane::pdf::document::PageID> ids = validPages(*map, pages);
    if (ids.empty()) return true;
    checkTreeIsWhole(*map);
    const std::int32_t n = map->GetPageCount();
    std::set<std::int32_t> moved;
    for (const morvane::pdf::document::PageID& id : ids) moved.insert(map->GetPageIndex(id));
    // A target that is itself moved stands for the first page after it
    // that stays, else the end: the block lands where the user pointed.
    std::int32_t target = std::max(targetIndex, 0);
    while (target < n && moved.count(target)) ++target;

    std::vector<EditedPage> edited;
    std::vector<InheritedAttributes> inherited;
    KidSets kid_sets;
    std::vector<morvane::pdf::document::PageID> checked = ids;
    checked.push_back(map->GetPageIDForIndex(std::min(target, n - 1)));
    const std::vector<store::ObjectReference> found = pageReferences(*current, *map, checked);
    for (std::size_t k = 0; k < ids.size(); ++k)
      edited.push_back(checkPage(*current, *map, ids[k], found[k], kid_sets));
    const EditedPage anchor = checkPage(*current, *map, checked.back(), found.back(), kid_sets);
    const store::ObjectReference target_parent = anchor.parent;
    for (const EditedPage& page : edited)
      inherited.push_back(page.parent == target_parent ? InheritedAttributes{}
                                                       : readInherited(page.page));

    // The changes: pages of other branches carry their attributes and
    // leave their branch (their old ancestors count one page less each).
    std::int32_t same_parent = 0;
    for (std::size_t k = 0; k < edited.size(); ++k) {
      if (edited[k].parent == target_parent) {
        ++same_parent;
        continue;
      }
      copyInherited(edited[k].page, inherited[k]);
      store::RemovePageFromTree(*current, edited[k].reference);
    }
    // The target parent's Kids rewritten once: what stays, with the block
    // before the target page (or at the end).
    const store::Dictionary parent = current->GetObject(target_parent).AsDictionary();
    const store::Array kids = parent.GetArray("Kids");
    EditReferenceSet block;
    for (const EditedPage& page : edited) block.insert(page.reference);
    std::vector<store::ObjectReference> order;
    bool placed = false;
    for (std::size_t i = 0; i < kids.size(); ++i) {
      const store::ObjectReference kid = kids.GetUnresolved(i).GetReference();
      if (!placed && target < n && kid == anchor.reference) {
        for (const EditedPage& page : edited) order.push_back(page.reference);
        placed = true;
      }
      if (block.count(kid)) {
        block.erase(kid);  // the first mention goes; a second is another kid
        continue;
      }
      order.push_back(kid);
    }
    if (!placed)
      for (const EditedPage& page : edited) order.push_back(page.reference);
    parent.Remove("Kids");
    const store::Array written = parent.GetOrCreateArray("Kids");
    for (const store::ObjectReference kid : order) written.SetReference(written.size(), kid, true);
    for (const EditedPage& page : edited) {
      page.page.SetReference("Parent", target_parent);
      store::RenewIdentity(page.page);
    }
    addToCounts(*current, target_parent, static_cast<std::int32_t>(edited.size()) - same_parent);
    current->NotePageTreeEdited();
    forgetPageIndexes();

    std::vector<std::int32_t> positions(moved.begin(), moved.end());
    map->MovePages(positions, target);
    return true;
  } catch (...) {
    reportCurrentException(this, nullptr, "PDFDocument::movePages", kSeverityError);
    return false;
  }
}

bool PDFDocument::arrangePages(const std::vector<std::int32_t>& order) {
  try {
    morvane::pdf::document::PageMap* map = getPageMap();
    store::Store* current = store();
    if (!map || !current) throw mvk::unknown();
    const std::int32_t n = map->GetPageCount();
    if (order.empty() || order.size() > static_cast<std::size_t>(INT32_MAX))
      throw std::invalid_argument("no pages, or too many");
    for (const std::int32_t position : order)
      if (position < 0 || position >= n) throw std::invalid_argument("a page outside the document");
    checkTreeIsWhole(*map);
    // The tree's root stays and holds every page itself, so what it gives
    // its pages they keep.
    const store::Object raw_root = current->GetRoot().GetUnresolved("Pages");
    if (raw_root.GetKind() != store::ObjectKind::kReference) throw mvk::corrupt_data();
    const store::ObjectReference root_reference = raw_root.GetReference();
    const store::Dictionary root = current->GetObject(root_reference).AsDictionary();

    // The pages named, each once, in the order they first come.
    std::vector<std::int32_t> slot(static_cast<std::size_t>(n), -1);
    std::vector<morvane::pdf::document::PageID> ids;
    for (const std::int32_t position : order) {
      if (slot[static_cast<std::size_t>(position)] >= 0) continue;
      slot[static_cast<std::size_t>(position)] = static_cast<std::int32_t>(ids.size());
      ids.push_back(map->GetPageIDForIndex(position));
    }
    std::vector<morvane::pdf::document::PageID> dropped;
    for (std::int32_t position = 0; position < n; ++position)
      if (slot[static_cast<std::size_t>(position)] < 0) dropped.push_back(map->GetPageIDForIndex(position));
    std::vector<EditedPage> edited;
    std::vector<InheritedAttributes> inherited;
    KidSets kid_sets;
    const std::vector<store::ObjectReference> found = pageReferences(*current, *map, ids);
    for (std::size_t k = 0; k < ids.size(); ++k) {
      edited.push_back(checkPage(*current, *map, ids[k], found[k], kid_sets));
      inherited.push_back(edited.back().parent == root_reference ? InheritedAttributes{}
                                                                 : readInherited(edited.back().page));
    }

    // The changes: each page named carries what it inherited from below
    // the root and hangs from the root.
    if (fieldManager_) fieldManager_->deleteFieldsForPages(dropped);
    for (std::size_t k = 0; k < edited.size(); ++k) {
      copyInherited(edited[k].page, inherited[k]);
      edited[k].page.SetReference("Parent", root_reference);
      store::RenewIdentity(edited[k].page);
    }
    // A page named again: a new page object with the first's entries (its
    // contents, resources and boxes shared), but not its annotations,
    // beads or place in the structure tree, which belong to one page.
    std::vector<bool> placed(static_cast<std::size_t>(n), false);
    std::vector<store::ObjectReference> kids;
    std::vector<store::PageTreeLeaf> copies;
    kids.reserve(order.size());
    for (const std::int32_t position : order) {
      const EditedPage& page = edited[static_cast<std::size_t>(slot[static_cast<std::size_t>(position)])];
      if (!placed[static_cast<std::size_t>(position)]) {
        placed[static_cast<std::size_t>(position)] = true;
        kids.push_back(page.reference);
        continue;
      }
      const store::ObjectReference reference = current->AddNewDictionaryObject();
      const store::Dictionary copy = current->GetObject(reference).AsDictionary();
      for (const auto& [key, value] : page.page) {
        if (key == "Parent" || key == "Annots" || key == "B" || key == "StructParents") continue;
        if (!store::SetValueCopy(copy, key, value)) throw mvk::corrupt_data();
      }
      copy.SetReference("Parent", root_reference);
      kids.push_back(reference);
      copies.push_back({reference, -1, true});
    }
    root.Remove("Kids");
    const store::Array written = root.GetOrCreateArray("Kids");
    for (const store::ObjectReference kid : kids) written.SetReference(written.size(), kid, true);
    root.SetInteger("Count", static_cast<std::int32_t>(kids.size()));
    current->NotePageTreeEdited();
    try {
      dropDestinationsOutsidePageTree(*current);
    } catch (...) {
      reportCurrentException(this, nullptr, "PDFDocument::arrangePages", kSeverityWarning);
    }
    forgetPageIndexes();
    map->ArrangePages(order, copies);
    for (const morvane::pdf::document::PageID& id : dropped)
      if (commentManager_) commentManager_->destroyPDFCommentsListForPage(id);
    return true;
  } catch (...) {
    reportCurrentException(this, nullptr, "PDFDocument::arrangePages", kSeverityError);
    return false;
  }
}

void PDFDocument::requestReRender(const nqdoc::PageID& page, const nq::DocRect& rect) {
  if (client_) client_->requestReRender(page, rect);
}

}  // namespace empdf
