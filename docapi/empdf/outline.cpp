// The outline items, destination records and the destination resolver of
// empdf::PDFDocument; see outline.h.
#include "docapi/empdf/outline.h"

#include <algorithm>
#include <new>

#include "docapi/empdf/document_metadata.h"
#include "docapi/empdf/error_texts.h"
#include "docapi/empdf/pdf_document.h"
#include "docapi/empdf/pdf_location.h"
#include "engine/document/page_map.h"
#include "engine/document/tree_find.h"
#include "engine/foundation/base/engine_heap.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/store/array.h"
#include "engine/store/page_tree.h"
#include "engine/store/page_tree_edit.h"
#include "engine/store/store.h"

namespace empdf {

namespace store = morvane::pdf::store;

namespace {

// A zoom of 0 counts as not given.
std::int32_t withoutZeroZoom(std::int32_t presence) {
  // Maps each code that includes a zoom to the same code without it: kLeftTopZoom (0) becomes
  // kLeftTop (1), kZoomOnly (6) becomes kNothing (7). The other values pass through unchanged.
  switch (presence) {
    case PDFDest::kLeftTopZoom:
      return PDFDest::kLeftTop;
    case PDFDest::kLeftZoom:
      return PDFDest::kLeftOnly;
    case PDFDest::kTopZoom:
      return PDFDest::kTopOnly;
    case PDFDest::kZoomOnly:
      return PDFDest::kNothing;
    default:
      return presence;
  }
}

std::optional<store::ObjectReference> referenceOf(const store::Dictionary& item) {
  return store::GetObjectReference(item);
}

}  // namespace

bool isValidPage(const morvane::pdf::document::PageID& page) {
  // The empty test has to come first, as it guards the use of m_map. The answer is not fixed: a
  // PageID that was valid stops being so once its page is deleted.
  return !page.empty() && page.m_map->GetPageIndex(page) >= 0;
}

PDFDest::PDFDest(bool ignore, std::int32_t presence_code, const morvane::pdf::document::PageID& at,
                 double x, double y, double z)
    : presence(presence_code), page(at), left(x), top(y), zoom(z) {
  // Page, presence and coordinates are stored in any case; only the kind tells whether they mean
  // anything. When it stays kNone the presence is not adjusted for a zero zoom either.
  if (isValidPage(at) && !ignore) {
    kind = kXYZ;
    if (z == 0) presence = withoutZeroZoom(presence);
  }
}

PDFDest::PDFDest(std::int32_t kind_code, const morvane::pdf::document::PageID& at, double value)
    : page(at) {
  // On an invalid page the value is dropped and the kind stays kNone, but the page is kept. The
  // same happens for a kind that takes no single coordinate, such as kFit.
  if (!isValidPage(at)) return;
  switch (kind_code) {
    case kFitH:
    case kFitBH:
      top = value;
      kind = kind_code;
      break;
    case kFitV:
    case kFitBV:
      left = value;
      kind = kind_code;
      break;
    default:
      break;
  }
}

bool operator==(const PDFDest& a, const PDFDest& b) {
  // A kind outside the enum is unequal even to itself. Page and name take no part in the
  // comparison, which covers kind and coordinates alone.
  if (a.kind != b.kind || a.kind < PDFDest::kNone || a.kind > PDFDest::kFitBV) return false;
  switch (a.kind) {
    case PDFDest::kXYZ:
      // The presence must agree before any number is looked at, because a coordinate that is not
      // given may still hold a leftover value. Two kLeftTop records with zooms 0 and 5 are equal.
      if (a.presence != b.presence) return false;
      switch (a.presence) {
        case PDFDest::kLeftTopZoom:
          return a.left == b.left && a.top == b.top && a.zoom == b.zoom;
        case PDFDest::kLeftTop:
          return a.left == b.left && a.top == b.top;
        case PDFDest::kLeftZoom:
          return a.left == b.left && a.zoom == b.zoom;
        case PDFDest::kTopZoom:
          return a.top == b.top && a.zoom == b.zoom;
        case PDFDest::kLeftOnly:
          return a.left == b.left;
        case PDFDest::kTopOnly:
          return a.top == b.top;
        case PDFDest::kZoomOnly:
          return a.zoom == b.zoom;
        case PDFDest::kNothing:
          return true;
        default:
          return false;
      }
    case PDFDest::kFitH:
    case PDFDest::kFitBH:
      return a.top == b.top;
    case PDFDest::kFitV:
    case PDFDest::kFitBV:
      return a.left == b.left;
    case PDFDest::kFitR:
      return a.left == b.left && a.bottom == b.bottom && a.right == b.right && a.top == b.top;
    default:
      // Reached for kFit, kFitB and kNone, which have no coordinates, so equal kinds are enough.
      // Two records that lead nowhere therefore compare equal.
      return true;
  }
}

store::Object lookupNamedDestination(const store::Dictionary& tree, std::string_view name) {
  std::optional<store::Object> found = morvane::pdf::document::NameTreeFind(tree, name);
  // A missing name becomes the null object, which resolveDestination then turns into a null
  // result, not an error.
  return found ? *found : store::Object();
}

// ---- The destination resolver

std::int32_t PDFDocument::pageIndexOfObject(const store::Object& page) {
  // Pages are identified by reference, so a page object without one has no index. The result is
  // kNoPageIndex for this, for a missing map or store, and for an object that is not a listed
  // page.
  const std::optional<store::ObjectReference> reference = store::GetObjectReference(page);
  morvane::pdf::document::PageMap* map = getPageMap();
  store::Store* current = store();
  if (!reference || !map || !current) return morvane::pdf::document::kNoPageIndex;
  const auto key = [](store::ObjectReference r) {
    // Packs number and generation into one integer. PDF generations stop at 65535, below 2^20, so
    // the two parts do not overlap: object 12 generation 3 gives 12 * 1048576 + 3 = 12582915.
    return (std::int64_t{r.number} << 20) ^ r.generation;
  };
  // Undo and redo of page edits change the version; the page edits of
  // this document drop the index themselves.
  if (!pageIndexes_ || pageIndexes_->version != current->GetCurrentVersion()) {
    // The index is filled in a local and moved into pageIndexes_ only when complete, so an
    // exception or the early return below never leaves a half-built one behind.
    PageIndexes built;
    built.version = current->GetCurrentVersion();
    const std::int32_t count = map->GetPageCount();
    if (map->lists_pages()) {
      for (std::int32_t i = 0; i < count; ++i) {
        const std::optional<store::PageTreeLeaf> leaf =
            map->GetListedPage(map->GetPageIDForIndex(i));
        // Leaves with any other kid_index are left out and so resolve to kNoPageIndex. As emplace
        // does not overwrite, a page object listed twice keeps its first index.
        if (leaf && leaf->kid_index == -1) built.byObject.emplace(key(leaf->reference), i);
      }
    } else if (count > 0) {
      store::PageCollector collector;
      try {
        // The range includes both ends, hence count - 1; the count > 0 test keeps an empty
        // document from asking for pages 0 to -1.
        store::CollectPagesInTree(current->GetRoot().GetDictionary("Pages"), 0, count - 1,
                                  collector);
      } catch (const std::bad_alloc&) {
        // std::bad_alloc is itself a std::exception, so it needs this earlier handler; otherwise
        // running out of memory would be treated as a damaged page tree.
        throw;
      } catch (const std::exception&) {
        // A tree the walk cannot read whole: each page by its Parent chain.
        std::int32_t index = morvane::pdf::document::kNoPageIndex;
        try {
          // Looks up just the page asked for. Corrupt data here leaves kNoPageIndex, while other
          // exceptions go on to the caller.
          index = current->GetPageIndex(page);
        } catch (const mvk::corrupt_data&) {
        }
        // Returns without storing an index, so on such a tree each call tries the full walk again
        // before falling back.
        return index;
      }
      // pages and indexes run in parallel: entry i of one belongs to entry i of the other. Pages
      // without a reference are skipped, since no lookup could find them.
      for (std::size_t i = 0; i < collector.pages.size(); ++i)
        if (const auto r = store::GetObjectReference(collector.pages[i]))
          built.byObject.emplace(key(*r), collector.indexes[i]);
    }
    pageIndexes_ = std::move(built);
  }
  const auto found = pageIndexes_->byObject.find(key(*reference));
  return found == pageIndexes_->byObject.end() ? morvane::pdf::document::kNoPageIndex
                                               : found->second;
}

// Resolves in steps: a name or string is looked up, a dictionary is replaced by its D, and the
// result must be an array. There are three outcomes besides a usable record: null when it leads to
// no known destination, a record of kind kNone when its page is not in the document, and an
// exception when it is malformed.
std::shared_ptr<PDFDest> PDFDocument::resolveDestination(const store::Object& destination) {
  store::Store* current = store();
  if (!current) throw mvk::unknown();
  store::Object target = destination;
  // Names are looked up in the catalog's Dests dictionary and strings in the name tree under
  // Names. The lookup happens once: a name that leads to another name ends as null below.
  if (target.GetKind() == store::ObjectKind::kName) {
    target = current->GetRoot().GetDictionary("Dests").Get(target.GetBytes());
  } else if (target.GetKind() == store::ObjectKind::kString) {
    target = lookupNamedDestination(
        current->GetRoot().GetDictionary("Names").GetDictionary("Dests"), target.GetBytes());
  }
  if (target.GetKind() == store::ObjectKind::kDictionary)
    target = target.AsDictionary().GetRequired("D");
  // This also catches a string that the name tree does not hold, whose lookup gave the null
  // object.
  if (target.GetKind() != store::ObjectKind::kArray) return nullptr;
  const store::Array array = target.AsArray();
  if (array.size() < 2) throw mvk::corrupt_data();
  const store::Object page_object = array.Get(0);
  morvane::pdf::document::PageID page;
  // A number is a page index counted from 0, so [1 /Fit] is the second page. An index past the
  // end, such as 99 in a document of three pages, ends as a record of kind kNone.
  if (page_object.GetKind() == store::ObjectKind::kInteger) {
    page = getPageIDForIndex(page_object.GetInteger());
  } else if (page_object.GetKind() == store::ObjectKind::kDictionary) {
    // A page object no longer in the tree (a deleted page) leads nowhere.
    page = getPageIDForIndex(pageIndexOfObject(page_object));
  } else {
    throw mvk::corrupt_data();
  }
  const std::string_view kind = array.GetName(1).GetBytes();
  // For the kinds made without the checking constructors, so it tests the page itself and leaves
  // the kind at kNone when the page is not valid.
  const auto simple = [&](std::int32_t code) {
    auto made = std::make_shared<PDFDest>();
    made->page = page;
    if (isValidPage(page)) made->kind = code;
    return made;
  };
  // The strict counterpart of coordinate below, used by FitR, which needs all four numbers: [page
  // /FitR 1 2] has four elements, so element(4) throws.
  const auto element = [&](std::size_t i) {
    if (i >= array.size()) throw mvk::corrupt_data();
    return array.Get(i);
  };
  // A coordinate left off the end reads as a null one, as every reader
  // takes it ("[page /FitH]" is a Fit of the page).
  const auto coordinate = [&](std::size_t i) {
    return i < array.size() ? array.Get(i) : store::Object();
  };
  if (kind == "XYZ") {
    double values[3] = {0, 0, 0};
    bool given[3] = {false, false, false};
    for (std::size_t i = 0; i < 3; ++i) {
      const store::Object value = coordinate(2 + i);
      const store::ObjectKind k = value.GetKind();
      // Anything but a number counts as not given, so null and a value of the wrong type are
      // treated alike and neither throws.
      if (k == store::ObjectKind::kInteger || k == store::ObjectKind::kReal) {
        values[i] = value.GetNumber();
        given[i] = true;
      }
    }
    // Turns the three flags into a presence code. For [page /XYZ null 20 1.5] they are 0, 1, 1,
    // which picks kTopZoom.
    static constexpr std::int32_t kPresence[2][2][2] = {
        // [left][top][zoom]
        {{PDFDest::kNothing, PDFDest::kZoomOnly}, {PDFDest::kTopOnly, PDFDest::kTopZoom}},
        {{PDFDest::kLeftOnly, PDFDest::kLeftZoom}, {PDFDest::kLeftTop, PDFDest::kLeftTopZoom}}};
    // The constructor does the rest: it checks the page and drops a zero zoom, so /XYZ 10 20 0
    // enters as kLeftTopZoom and ends as kLeftTop.
    return std::make_shared<PDFDest>(false, kPresence[given[0]][given[1]][given[2]], page,
                                     values[0], values[1], values[2]);
  }
  if (kind == "Fit") return simple(PDFDest::kFit);
  if (kind == "FitB") return simple(PDFDest::kFitB);
  if (kind == "FitR") {
    auto made = simple(PDFDest::kFitR);
    // The array gives left, bottom, right, top in this order, which differs from the order of the
    // fields in PDFDest.
    made->left = element(2).GetNumber();
    made->bottom = element(3).GetNumber();
    made->right = element(4).GetNumber();
    made->top = element(5).GetNumber();
    return made;
  }
  static constexpr std::pair<std::string_view, std::int32_t> kOneCoordinate[] = {
      {"FitH", PDFDest::kFitH},
      {"FitV", PDFDest::kFitV},
      {"FitBH", PDFDest::kFitBH},
      {"FitBV", PDFDest::kFitBV}};
  for (const auto& [name, code] : kOneCoordinate) {
    if (kind != name) continue;
    const store::Object value = coordinate(2);
    if (value.IsNull()) return simple(PDFDest::kFit);
    // The constructor puts the value in top for the horizontal kinds and in left for the vertical
    // ones.
    return std::make_shared<PDFDest>(code, page, value.GetNumber());
  }
  // An unknown kind is not an error: the caller gets null, as for a destination that is not there.
  return nullptr;
}

// ---- Outline items

PDFTOCItem::PDFTOCItem(PDFDocument& document, std::string title, store::Dictionary item,
                       std::vector<store::ObjectReference> ancestors, bool root)
    : document_(&document),
      title_(std::move(title)),
      item_(std::move(item)),
      root_(root),
      ancestors_(std::move(ancestors)) {
  // The item adds itself after its ancestors, so its children inherit the full path. It reads
  // item_ because the parameter has been moved from. An item without a reference cannot be tracked
  // and is not added.
  if (const std::optional<store::ObjectReference> self = referenceOf(item_))
    ancestors_.push_back(*self);
}

PDFTOCItem* PDFTOCItem::makeRoot(PDFDocument& document) {
  const std::optional<store::Dictionary> outlines =
      document.store()->GetRoot().GetOptionalDictionary("Outlines");
  if (!outlines) return nullptr;
  // The memory comes from mvk::allocate because release() gives it back with mvk::deallocate; a
  // plain new would not match.
  void* block = mvk::allocate(sizeof(PDFTOCItem), alignof(PDFTOCItem));
  return new (block) PDFTOCItem(document, std::string(), *outlines, {}, true);
}

nqdoc::TOCItem* PDFDocument::getTOCRoot() {
  // Null means no document loaded, no Outlines or a failure, and only the failure is reported. The
  // caller owns the item and ends it with release().
  if (!loaded_ || !store()) return nullptr;
  try {
    return PDFTOCItem::makeRoot(*this);
  } catch (...) {
    reportCurrentException(this, nullptr, "PDFDocument::getTOCRoot", kSeverityWarning);
    return nullptr;
  }
}

void PDFTOCItem::release() {
  // The item destroys itself and then frees its own memory, so nothing may touch a member
  // afterwards. Children hold their own copies of dictionary and ancestors, so a parent may be
  // released before them.
  this->~PDFTOCItem();
  mvk::deallocate(this);
}

nq::String PDFTOCItem::getTitle() { return nq::String(title_.data(), title_.size()); }

bool PDFTOCItem::isAncestorOrSeen(const store::Dictionary& item, SeenItems& seen) const {
  const std::optional<store::ObjectReference> self = referenceOf(item);
  // Without a reference there is nothing to compare, so the item is let through.
  if (!self) return false;
  if (std::find(ancestors_.begin(), ancestors_.end(), *self) != ancestors_.end()) return true;
  // Also records the item, so each chain needs its own set and one call per item. With an item
  // whose Next is itself, the first call answers false and the second true, which ends the chain
  // after one.
  return !seen.insert({self->number, self->generation}).second;
}

std::int64_t PDFTOCItem::countChildren() {
  if (childCount_) return static_cast<std::int64_t>(childCount_.value());
  // Set before the walk and raised with each item found, so if reading a later link throws, the
  // count so far stands and later calls return it without walking again.
  childCount_ = 0UL;
  SeenItems seen;
  std::optional<store::Dictionary> child = item_.GetOptionalDictionary("First");
  unsigned long count = 0;
  while (child && !isAncestorOrSeen(*child, seen)) {
    childCount_ = ++count;
    child = child->GetOptionalDictionary("Next");
  }
  return static_cast<std::int64_t>(count);
}

std::int64_t PDFTOCItem::getChildCount() {
  try {
    return countChildren();
  } catch (...) {
    reportCurrentException(document_, nullptr, "PDFTOCItem::getChildCount", kSeverityWarning);
    return childCount_ ? static_cast<std::int64_t>(childCount_.value()) : 0;
  }
}

bool PDFTOCItem::hasChildren() {
  // Uses the count when it is known; otherwise only First is read, which spares a walk of the
  // whole chain. The test is the one countChildren applies to its first item, so the two agree.
  if (childCount_) return childCount_.value() != 0;
  try {
    // The first child counts only when it is no ancestor.
    std::optional<store::Dictionary> first = item_.GetOptionalDictionary("First");
    SeenItems seen;
    return first && !isAncestorOrSeen(*first, seen);
  } catch (...) {
    reportCurrentException(document_, nullptr, "PDFTOCItem::hasChildren", kSeverityWarning);
    return false;
  }
}

nqdoc::TOCItem* PDFTOCItem::getChild(std::size_t index) {
  try {
    // This bound also keeps the walk below finite: an index under the count lies before the point
    // where the chain loops or meets an ancestor.
    if (static_cast<std::int64_t>(index) >= countChildren()) return nullptr;
    // The cursor remembers the last position, so reading children in order takes one step each. A
    // smaller index has to start again from First, as the walk only follows Next.
    if (!cursor_ || index < cursorIndex_) {
      cursor_ = item_.GetOptionalDictionary("First");
      cursorIndex_ = 0;
      if (!cursor_) return nullptr;
    }
    while (cursorIndex_ != index) {
      cursor_ = cursor_->GetOptionalDictionary("Next");
      ++cursorIndex_;
      if (!cursor_) return nullptr;
    }
    const store::Object title = cursor_->Get("Title");
    // Such a child is still part of the count, so callers must expect null for an index below
    // getChildCount(). The cursor stays in place and its later siblings remain reachable.
    if (title.GetKind() != store::ObjectKind::kString) return nullptr;
    void* block = mvk::allocate(sizeof(PDFTOCItem), alignof(PDFTOCItem));
    try {
      return new (block)
          PDFTOCItem(*document_, textStringToUTF8(title), *cursor_, ancestors_, false);
    } catch (...) {
      // Placement new does not free the block when the title conversion or the constructor throws,
      // so it is freed here before the outer handler reports the error.
      mvk::deallocate(block);
      throw;
    }
  } catch (...) {
    // The failure may have come between moving the cursor and counting the step; dropping it makes
    // the next call start from First.
    cursor_.reset();
    reportCurrentException(document_, nullptr, "PDFTOCItem::getChild", kSeverityWarning);
    return nullptr;
  }
}

std::shared_ptr<PDFDest> PDFTOCItem::getDestination() {
  // The root stands for the Outlines dictionary itself, which is not an entry and leads nowhere.
  if (root_) return nullptr;
  try {
    store::Object destination = item_.Get("Dest");
    // Dest takes precedence: the action is read only when Dest is absent or null, and only a GoTo
    // action supplies a destination. Other actions, such as URI, end as null without a warning.
    if (destination.IsNull()) {
      if (const std::optional<store::Dictionary> action = item_.GetOptionalDictionary("A")) {
        const store::Object type = action->Get("S");
        if (type.GetKind() == store::ObjectKind::kName && type.GetBytes() == "GoTo")
          destination = action->GetRequired("D");
      }
    }
    if (destination.IsNull()) return nullptr;
    return document_->resolveDestination(destination);
  } catch (...) {
    reportCurrentException(document_, nullptr, "PDFTOCItem::getDestination", kSeverityWarning);
    return nullptr;
  }
}

bool PDFTOCItem::copyDestination(PDFDest& out) {
  const std::shared_ptr<PDFDest> destination = getDestination();
  if (!destination) return false;
  out = *destination;
  return true;
}

nqdoc::Location* PDFTOCItem::getLocation() {
  if (root_) return nullptr;
  const std::shared_ptr<PDFDest> destination = getDestination();
  // A record of kind kNone, for example one for a deleted page, gives no location, although
  // getDestination still returns it.
  if (!destination || destination->kind == PDFDest::kNone) return nullptr;
  try {
    return PDFLocation::create(*document_, PDFLocation::kDestinationLocation, destination->page, {},
                               destination);
  } catch (...) {
    reportCurrentException(document_, nullptr, "PDFTOCItem::getLocation", kSeverityWarning);
    return nullptr;
  }
}

}  // namespace empdf
