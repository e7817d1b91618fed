// The permission handler; see permission_handler.h.
#include "engine/store/permission_handler.h"

#include <cmath>
#include <set>
#include <string_view>

#include "engine/foundation/base/exceptions.h"
#include "engine/store/array.h"
#include "engine/store/security/security_handler.h"
#include "engine/store/store.h"

namespace morvane::pdf::permissions {
namespace {

// Nesting of the field tree deeper than this is damage.
constexpr int kFieldLockDepthLimit = 64;

// The kind is tested first, so a string with the same bytes is no match.
bool IsName(const store::Object& value, std::string_view name) {
  return value.GetKind() == store::ObjectKind::kName && value.GetBytes() == name;
}

// Cells a P value of DocMDP or of a field lock sets to 0.
void RestrictByP(PermissionMatrix& m, std::int32_t p) {
  // The 0 that FloorP returns for an unusable number ends here too, and restricts nothing.
  if (p < 1 || p > 3) return;
  for (std::int32_t object = kDocument; object <= kFormFields; ++object) {
    // A value of 3 spares the annotation row, while 2 clears create, delete and modify in all
    // three rows. Only 1 also clears fill-in. The copy and print cells are not touched by any
    // value.
    if (p == 3 && object == kAnnotations) continue;
    m[object][kCreate] = m[object][kDelete] = m[object][kModify] = 0;
    if (p == 1) m[object][kFillIn] = 0;
  }
}

std::int32_t FloorP(const store::Dictionary& dictionary, double default_value) {
  const double p = dictionary.GetNumber("P", default_value);
  // The range is tested before the cast, since converting a double that does not fit in 32 bits is
  // undefined. Flooring takes 2.9 to 2 and 0.5 to 0.
  if (!std::isfinite(p) || std::fabs(p) > 1e9) return 0;
  return static_cast<std::int32_t>(std::floor(p));
}

// The first reference dictionary of the signature whose TransformMethod is
// one of the names.
std::optional<store::Dictionary> FindReference(const store::Dictionary& signature,
                                               std::string_view a, std::string_view b) {
  const std::optional<store::Array> references = signature.GetOptionalArray("Reference");
  if (!references) return std::nullopt;
  for (std::size_t i = 0; i < references->size(); ++i) {
    const store::Object element = references->Get(i);
    // Elements that are not dictionaries are passed over, so a stray entry does not hide a later
    // match.
    if (element.GetKind() != store::ObjectKind::kDictionary) continue;
    const store::Dictionary reference = element.AsDictionary();
    const std::optional<store::Object> method = reference.GetOptionalName("TransformMethod");
    if (method && (method->GetBytes() == a || method->GetBytes() == b)) return reference;
  }
  return std::nullopt;
}

// Follows Perms, DocMDP, Reference and TransformParams down to P; an absent link leaves the matrix
// as it was. TransformParams without a P counts as 2, which withdraws create, delete and modify
// but keeps fill-in.
void ApplyDocMDP(const store::Dictionary& catalog, PermissionMatrix& m) {
  const std::optional<store::Dictionary> perms = catalog.GetOptionalDictionary("Perms");
  if (!perms) return;
  const std::optional<store::Dictionary> signature = perms->GetOptionalDictionary("DocMDP");
  if (!signature) return;
  const std::optional<store::Dictionary> reference = FindReference(*signature, "DocMDP", "DocMDP");
  if (!reference) return;
  if (const std::optional<store::Dictionary> params =
          reference->GetOptionalDictionary("TransformParams"))
    RestrictByP(m, FloorP(*params, 2));
}

// Orders by number, then generation, so that 5 0 and 5 1 are separate entries in the set of
// visited fields.
struct ReferenceOrder {
  bool operator()(store::ObjectReference a, store::ObjectReference b) const {
    return a.number != b.number ? a.number < b.number : a.generation < b.generation;
  }
};

// The smallest positive lock value of the signature fields in the array;
// a field met twice (a loop of Kids) is not walked again.
class LockWalk {
 public:
  // Walk and Field call each other: Walk goes through an array, Field judges one dictionary and
  // hands its child fields back to Walk one level deeper. A result of 0 means that no positive
  // lock value was found. A value above 3 can be returned, and RestrictByP then ignores it.
  std::int32_t Walk(const store::Array& fields, const std::optional<store::Object>& inherited_ft,
                    int depth, bool stop_at_one) {
    // The first call has depth 0, so depth 64 is still walked and 65 throws. This also bounds
    // nesting through direct dictionaries, which seen_ cannot recognise.
    if (depth > kFieldLockDepthLimit) throw mvk::corrupt_data();
    std::int32_t lowest = 0;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      // The element is read unresolved first because only the reference identifies a field; once
      // resolved, there is nothing to look up in seen_. Direct dictionaries go on without being
      // recorded.
      const store::Object raw = fields.GetUnresolved(i);
      if (raw.GetKind() == store::ObjectKind::kReference &&
          !seen_.insert(raw.GetReference()).second)
        continue;
      const store::Object element = fields.Get(i);
      if (element.GetKind() != store::ObjectKind::kDictionary) continue;
      Take(lowest, Field(element.AsDictionary(), inherited_ft, depth));
      // No positive value is below 1, so the remaining fields cannot change the result. Nested
      // walks pass false and finish their arrays.
      if (stop_at_one && lowest == 1) break;
    }
    return lowest;
  }

 private:
  static void Take(std::int32_t& lowest, std::int32_t p) {
    // Here 0 stands for "none yet" and needs its own test, or no lock could ever replace it.
    // Taking 3, 0 and 2 in turn leaves 3, 3 and 2.
    if (p > 0 && (lowest == 0 || p < lowest)) lowest = p;
  }

  static bool IsSignature(const store::Dictionary& field,
                          const std::optional<store::Object>& inherited_ft) {
    return IsName(field.Get("FT"), "Sig") || (inherited_ft && IsName(*inherited_ft, "Sig"));
  }

  static std::int32_t LockOf(const store::Dictionary& field) {
    const std::optional<store::Dictionary> lock = field.GetOptionalDictionary("Lock");
    // A Lock without P yields 0, which Take ignores, unlike the DocMDP parameters, where a missing
    // P counts as 2.
    return lock ? FloorP(*lock, 0) : 0;
  }

  std::int32_t Field(const store::Dictionary& field,
                     const std::optional<store::Object>& inherited_ft, int depth) {
    const std::optional<store::Array> kids = field.GetOptionalArray("Kids");
    bool terminal = !kids || kids->size() == 0;
    if (!terminal) {
      // A kid with a Subtype is treated as a widget of this field, not as a child field. One such
      // kid makes the field terminal and ends the search.
      for (std::size_t i = 0; i < kids->size() && !terminal; ++i) {
        const store::Object kid = kids->Get(i);
        terminal = kid.GetKind() == store::ObjectKind::kDictionary &&
                   !kid.AsDictionary().Get("Subtype").IsNull();
      }
    }
    std::int32_t lowest = 0;
    if (terminal) {
      if (IsSignature(field, inherited_ft)) Take(lowest, LockOf(field));
      // Widgets may carry a Lock of their own. They are read directly, without recursion or an
      // entry in seen_, and the smallest value among them and the field is returned.
      if (kids) {
        for (std::size_t i = 0; i < kids->size(); ++i) {
          const store::Object kid = kids->Get(i);
          if (kid.GetKind() != store::ObjectKind::kDictionary) continue;
          const store::Dictionary widget = kid.AsDictionary();
          if (IsSignature(widget, inherited_ft)) Take(lowest, LockOf(widget));
        }
      }
      return lowest;
    }
    // A field's own FT replaces the inherited one for everything below it; without one, the
    // inherited type is passed on unchanged.
    const store::Object own_ft = field.Get("FT");
    const std::optional<store::Object> passed =
        own_ft.IsNull() ? inherited_ft : std::optional<store::Object>(own_ft);
    return Walk(*kids, passed, depth + 1, false);
  }

  // Shared by all nested calls of one walk, so a field reachable through two parents by reference
  // is counted once, under the first.
  std::set<store::ObjectReference, ReferenceOrder> seen_;
};

void ApplyFieldLocks(const std::optional<store::Dictionary>& form, PermissionMatrix& m) {
  if (!form) return;
  LockWalk walk;
  const std::int32_t lock = walk.Walk(form->GetArray("Fields"), std::nullopt, 0, true);
  // This only clears cells, so it adds to what DocMDP withdrew: with DocMDP at 3 and a lock of 2,
  // the annotation row is cleared as well.
  if (lock != 0) RestrictByP(m, lock);
}

bool ArrayHasName(const store::Dictionary& dictionary, std::string_view key,
                  std::string_view name) {
  const std::optional<store::Array> array = dictionary.GetOptionalArray(key);
  if (!array) return false;
  for (std::size_t i = 0; i < array->size(); ++i)
    if (IsName(array->Get(i), name)) return true;
  return false;
}

// Builds a matrix of what the usage-rights signature grants and intersects it with the one given.
// Without such a signature nothing changes. With one, the starting values of the local matrix
// apply even if it has no matching reference or no TransformParams.
void ApplyUsageRights(const store::Dictionary& catalog, PermissionMatrix& m) {
  const std::optional<store::Dictionary> perms = catalog.GetOptionalDictionary("Perms");
  if (!perms) return;
  bool legacy = false;
  std::optional<store::Dictionary> signature = perms->GetOptionalDictionary("UR3");
  if (!signature) {
    // UR is consulted only when UR3 is absent, and the choice is remembered because it decides
    // below whether form rights need FullSave.
    signature = perms->GetOptionalDictionary("UR");
    legacy = true;
  }
  if (!signature) return;
  PermissionMatrix local;
  // The columns follow PermissionOperation: create, delete and modify start refused, copying,
  // printing and fill-in allowed. Fill-in of form fields is then refused too, until the signature
  // names it.
  for (auto& row : local) row = {0, 0, 0, 1, 1, 1, 1};
  local[kFormFields][kFillIn] = 0;
  const std::optional<store::Dictionary> reference = FindReference(*signature, "UR", "UR3");
  if (reference) {
    if (const std::optional<store::Dictionary> params =
            reference->GetOptionalDictionary("TransformParams")) {
      const bool full_save = ArrayHasName(*params, "Document", "FullSave");
      if (ArrayHasName(*params, "Annots", "Create")) local[kAnnotations][kCreate] = 1;
      if (ArrayHasName(*params, "Annots", "Delete")) local[kAnnotations][kDelete] = 1;
      if (ArrayHasName(*params, "Annots", "Modify")) local[kAnnotations][kModify] = 1;
      // Under UR3, form rights count only if the Document array also names FullSave; the
      // annotation rights above have no such condition.
      if (legacy || full_save) {
        if (ArrayHasName(*params, "Form", "Add")) local[kFormFields][kCreate] = 1;
        if (ArrayHasName(*params, "Form", "Delete")) local[kFormFields][kDelete] = 1;
        if (ArrayHasName(*params, "Form", "FillIn")) local[kFormFields][kFillIn] = 1;
      }
    }
  }
  // A cell stays 1 only if both matrices have 1, so a usage right cannot bring back what DocMDP or
  // a field lock removed.
  for (std::size_t r = 0; r < m.size(); ++r)
    for (std::size_t c = 0; c < m[r].size(); ++c) m[r][c] = m[r][c] & local[r][c];
}

// The document is wrapped as an encrypted payload: an Alternates entry of
// the catalog whose Kids hold an embedded file.
bool HasEmbeddedAlternate(const store::Dictionary& catalog) {
  const std::optional<store::Dictionary> alternates = catalog.GetOptionalDictionary("Alternates");
  if (!alternates) return false;
  const std::optional<store::Array> kids = alternates->GetOptionalArray("Kids");
  if (!kids) return false;
  for (std::size_t i = 0; i < kids->size(); ++i) {
    const store::Object kid = kids->Get(i);
    if (kid.GetKind() == store::ObjectKind::kDictionary &&
        !kid.AsDictionary().Get("EmbeddedFile").IsNull())
      return true;
  }
  return false;
}

}  // namespace

// Expects a matrix of ones, as each step only clears cells. Without a form, DocMDP and the usage
// rights apply directly. With a form, SigFlags decides: 3 applies DocMDP, field locks and usage
// rights, 2 the usage rights alone, and 0 or 1 leaves every cell at 1.
template <class AppTraits>
void PermissionHandler<AppTraits>::Build(PermissionMatrix& m, bool usage_rights) {
  const std::optional<store::Dictionary> form = catalog_.GetOptionalDictionary("AcroForm");
  if (!form) {
    ApplyDocMDP(catalog_, m);
    if (usage_rights) ApplyUsageRights(catalog_, m);
    return;
  }
  const std::int32_t flags = form->GetInteger("SigFlags", 0);
  const bool signatures = (flags & 1) != 0;
  const bool append_only = (flags & 2) != 0;
  if (!append_only) return;
  if (signatures) {
    // Document modify is withdrawn here even if no DocMDP signature or field lock is found.
    m[kDocument][kModify] = 0;
    ApplyDocMDP(catalog_, m);
    ApplyFieldLocks(form, m);
  }
  if (usage_rights) ApplyUsageRights(catalog_, m);
}

template <class AppTraits>
std::int32_t PermissionHandler<AppTraits>::Cell(std::unique_ptr<PermissionMatrix>& matrix,
                                                bool usage_rights, std::int32_t object,
                                                std::int32_t operation) {
  // The ranges are checked before anything is built, and the object first, so object 9 with
  // operation 9 answers kObjectOutOfRange.
  if (object < 0 || object > kFormFields) return kObjectOutOfRange;
  if (operation < 0 || operation > kFillIn) return kOperationNotApplicable;
  if (!matrix) {
    matrix = std::make_unique<PermissionMatrix>();
    for (auto& row : *matrix) row.fill(1);
    Build(*matrix, usage_rights);
  }
  return (*matrix)[object][operation];
}

// Each of the two public queries has its own matrix, so asking one does not build the other.
template <class AppTraits>
std::int32_t PermissionHandler<AppTraits>::Permission(std::int32_t object, std::int32_t operation) {
  return Cell(with_usage_rights_, true, object, operation);
}

template <class AppTraits>
std::int32_t PermissionHandler<AppTraits>::PermissionWithoutUsageRights(std::int32_t object,
                                                                        std::int32_t operation) {
  return Cell(without_usage_rights_, false, object, operation);
}

// The member templates are defined in this source file, so other code links against this
// instantiation; a further AppTraits would need its own line here.
template class PermissionHandler<MorvaneAppTraits>;

std::int32_t SecurityHandlerAnswer(std::int32_t raw, bool open, std::int32_t object,
                                   std::int32_t operation) {
  // For a cover document the mask clears 0x8, 0x20, 0x100 and 0x400, and everything above the low
  // 16 bits. A word of 0x83C becomes 0x814: modify is refused, while copying and printing are
  // tested on raw and keep their answers.
  const std::int32_t bits = open ? raw : (raw & 0xFAD7);
  const auto yes = [](std::int32_t v) { return v != 0 ? kAllowed : kRefused; };
  switch (object) {
    case kDocument:
      switch (operation) {
        case kModify:
          return yes(bits & 0x8);
        case kCopy:
          return yes(raw & 0x10);
        case kPrintHighQuality:
          return yes(raw & 0x800);
        case kPrint:
          return yes(raw & 0x4);
        default:
          return kOperationNotApplicable;
      }
    case kAnnotations:
      // Covers create, delete and modify, numbered 0 to 2. The operation must not be negative,
      // which Cell has already ensured for calls from QueryPermission.
      if (operation <= kModify) return yes(bits & 0x20);
      return kOperationNotApplicable;
    case kFormFields:
      // With only 0x20 set, fields can be filled in but not changed; with only 0x100, likewise;
      // changing them takes 0x20 and 0x8 together.
      if (operation <= kModify) return yes((bits & 0x20) && (bits & 0x8));
      if (operation == kFillIn) return yes(bits & (0x20 | 0x100));
      return kOperationNotApplicable;
    default:
      return kObjectOutOfRange;
  }
}

std::int32_t QueryPermission(store::Store& store, std::int32_t object, std::int32_t operation,
                             bool without_usage_rights) {
  PermissionHandler<MorvaneAppTraits>& handler = store.GetPermissionHandler();
  const std::int32_t cell = without_usage_rights
                                ? handler.PermissionWithoutUsageRights(object, operation)
                                : handler.Permission(object, operation);
  // Only a 1 goes on to the security handler, so its bits can turn an allowance into a refusal or
  // "not applicable" but cannot lift a refusal. The exception for a store without a handler is
  // likewise reached only from here.
  if (cell != kAllowed) return cell;
  security::SecurityHandler* security = store.security_handler();
  if (!security) throw mvk::unknown();
  // An encrypted document's rights are its permission bits (all of them
  // for whoever gave the owner password), as every reader reads them.
  const bool open = !HasEmbeddedAlternate(store.GetRoot());
  return SecurityHandlerAnswer(security->GetPermissions(), open, object, operation);
}

}  // namespace morvane::pdf::permissions

namespace morvane::pdf::store {

// Created on first use and then kept by the store, so that the matrices survive from one query to
// the next.
permissions::PermissionHandler<MorvaneAppTraits>& Store::GetPermissionHandler() {
  if (!permission_handler_)
    permission_handler_ =
        std::make_shared<permissions::PermissionHandler<MorvaneAppTraits>>(GetRoot());
  return *permission_handler_;
}

}  // namespace morvane::pdf::store
