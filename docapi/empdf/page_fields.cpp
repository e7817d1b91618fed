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

constexpr int kFieldDepthLimit = 64;

struct ReferenceOrder {
  bool operator()(store::ObjectReference a, store::ObjectReference b) const {
    return a.number != b.number ? a.number < b.number : a.generation < b.generation;
  }
};
using ReferenceSet = std::set<store::ObjectReference, ReferenceOrder>;

class FieldPruner {
 public:
  FieldPruner(ReferenceSet pages, ReferenceSet widgets)
      : pages_(std::move(pages)), widgets_(std::move(widgets)) {}

  // Walks the array of fields (AcroForm's Fields or a field's Kids); with
  // apply, removes the elements that go. Answers whether the array is left
  // empty by removals.
  bool prune(const store::Array& fields, int depth, bool apply) {
    if (depth > kFieldDepthLimit) throw mvk::corrupt_data();
    bool removed_any = false;
    for (std::size_t n = fields.size(), i = n; i-- > 0;) {
      const store::Object raw = fields.GetUnresolved(i);
      if (raw.GetKind() == store::ObjectKind::kNull) continue;
      std::optional<store::ObjectReference> self;
      if (raw.GetKind() == store::ObjectKind::kReference) {
        self = raw.GetReference();
        if (!visited_.insert(*self).second) throw mvk::corrupt_data();
      }
      const store::Dictionary field = fields.GetDictionary(i);
      bool goes = false;
      if (const std::optional<store::Array> kids = field.GetOptionalArray("Kids");
          kids && kids->size() > 0) {
        goes = prune(*kids, depth + 1, apply);
      } else {
        goes = (self && widgets_.count(*self)) || onDeletedPage(field);
      }
      if (goes) {
        if (apply) fields.Remove(i);
        removed_any = true;
        ++removed_;
      }
    }
    return removed_any && apply && fields.size() == 0;
  }

  void reset() {
    visited_.clear();
    removed_ = 0;
  }
  int removed() const { return removed_; }

 private:
  bool onDeletedPage(const store::Dictionary& widget) const {
    const store::Object page = widget.GetUnresolved("P");
    return page.GetKind() == store::ObjectKind::kReference && pages_.count(page.GetReference());
  }

  ReferenceSet pages_;
  ReferenceSet widgets_;
  ReferenceSet visited_;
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
  return pruner.removed();
}

}  // namespace empdf
