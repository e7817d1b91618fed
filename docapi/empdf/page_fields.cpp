// Removing the widgets of deleted pages from the field tree; see
// page_fields.h.
#include "docapi/empdf/page_fields.h"

#include <optional>
#include <set>
#include <utility>

#include "engine/foundation/base/exceptions.h"
#include "engine/store/array.h"
#include "engine/store/dictionary.h"
#include "engine/store/store.h"

namespace empdf {

namespace store = morvane::pdf::store;

namespace {

// Fields is walked at depth 0, so Kids nested 64 levels below it are still read and the next level
// throws. This also bounds chains of direct objects, which visited_ cannot catch.
constexpr int kFieldDepthLimit = 64;

// Orders by number, then generation, so two generations of one object number stay distinct keys.
struct ReferenceOrder {
  bool operator()(store::ObjectReference a, store::ObjectReference b) const {
    return a.number != b.number ? a.number < b.number : a.generation < b.generation;
  }
};
using ReferenceSet = std::set<store::ObjectReference, ReferenceOrder>;

// Made for two walks over the same tree: one that only counts and checks, then one that removes.
// Call reset() between them.
class FieldPruner {
 public:
  FieldPruner(ReferenceSet pages, ReferenceSet widgets)
      : pages_(std::move(pages)), widgets_(std::move(widgets)) {}

  // Walks the array of fields (AcroForm's Fields or a field's Kids); with
  // apply, removes the widgets that go.
  void prune(const store::Array& fields, int depth, bool apply) {
    if (depth > kFieldDepthLimit) throw mvk::corrupt_data();
    // Runs from the last index down, so that a removal at i leaves the indices still to be visited
    // unchanged.
    for (std::size_t n = fields.size(), i = n; i-- > 0;) {
      const store::Object raw = fields.GetUnresolved(i);
      if (raw.GetKind() == store::ObjectKind::kNull) continue;
      std::optional<store::ObjectReference> self;
      if (raw.GetKind() == store::ObjectKind::kReference) {
        self = raw.GetReference();
        // Any reference met twice in one walk is refused, so a field shared by two parents throws
        // just as a loop does.
        if (!visited_.insert(*self).second) throw mvk::corrupt_data();
      }
      const store::Dictionary field = fields.GetDictionary(i);
      // A field with a non-empty Kids is only descended into, never removed itself. One whose Kids
      // is absent or empty counts as a widget.
      if (const std::optional<store::Array> kids = field.GetOptionalArray("Kids");
          kids && kids->size() > 0) {
        prune(*kids, depth + 1, apply);
      } else if ((self && widgets_.count(*self)) || onDeletedPage(field)) {
        if (apply) {
          fields.Remove(i);
          if (self) gone_.insert(*self);
        }
        ++removed_;
      }
    }
  }

  // Without clearing visited_, the second walk would throw at the first reference it met. gone_
  // can stay, since a walk without apply adds nothing to it.
  void reset() {
    visited_.clear();
    removed_ = 0;
  }
  int removed() const { return removed_; }
  // The referenced fields the applied walk removed.
  const ReferenceSet& gone() const { return gone_; }

 private:
  // P is compared unresolved, because a page is identified here by its reference. This is the only
  // test that can match a widget held directly in the array.
  bool onDeletedPage(const store::Dictionary& widget) const {
    const store::Object page = widget.GetUnresolved("P");
    return page.GetKind() == store::ObjectKind::kReference && pages_.count(page.GetReference());
  }

  ReferenceSet pages_;
  ReferenceSet widgets_;
  ReferenceSet visited_;
  ReferenceSet gone_;
  int removed_ = 0;
};

}  // namespace

int deleteFieldsForPages(store::Store& store, const std::vector<store::ObjectReference>& pages) {
  const std::optional<store::Dictionary> form = store.GetRoot().GetOptionalDictionary("AcroForm");
  if (!form) return 0;
  const std::optional<store::Array> fields = form->GetOptionalArray("Fields");
  if (!fields) return 0;
  ReferenceSet page_set(pages.begin(), pages.end());
  ReferenceSet widgets;
  for (const store::ObjectReference page : pages) {
    const std::optional<store::Array> annots =
        store.GetObject(page).AsDictionary().GetOptionalArray("Annots");
    if (!annots) continue;
    for (std::size_t i = 0; i < annots->size(); ++i) {
      const store::Object raw = annots->GetUnresolved(i);
      if (raw.GetKind() == store::ObjectKind::kReference) widgets.insert(raw.GetReference());
    }
  }
  FieldPruner pruner(std::move(page_set), std::move(widgets));
  // A dry run first: a broken tree fails before anything is removed.
  pruner.prune(*fields, 0, false);
  if (pruner.removed() == 0) return 0;
  pruner.reset();
  pruner.prune(*fields, 0, true);
  if (const std::optional<store::Array> order = form->GetOptionalArray("CO")) {
    bool removed = false;
    for (std::size_t n = order->size(), i = n; i-- > 0;) {
      const store::Object raw = order->GetUnresolved(i);
      // Direct entries cannot be matched with gone(), which holds references only, so they stay.
      if (raw.GetKind() != store::ObjectKind::kReference || !pruner.gone().count(raw.GetReference()))
        continue;
      order->Remove(i);
      removed = true;
    }
    // A CO that was already empty before this call is left in place.
    if (removed && order->size() == 0) form->Remove("CO");
  }
  return pruner.removed();
}

}  // namespace empdf
