/*
 * Decides whether content under optional-content control shows. OptionalContentState turns the
 * default configuration into a list of groups with an on/off flag, and IsGroupOn and Evaluate both
 * load it before they look anything up. Groups are identified by object reference, so values
 * travel through here unresolved until their contents are needed. The functions at the end feed
 * Evaluate from two sources, the property lists of the open marked sections and an XObject's OC
 * entry, and one hidden result is enough to hide the content.
 */
#include "engine/content/optional_content.h"

#include "engine/foundation/base/exceptions.h"
#include "engine/store/array.h"
#include "engine/store/store.h"

namespace morvane::pdf::content {

namespace {

bool IsStoredReference(const store::Object& value) {
  return value.GetKind() == store::ObjectKind::kReference;
}

// The name of an optional Type, P or BaseState; empty when absent.
std::optional<std::string_view> OptionalContentName(const store::Dictionary& dictionary,
                                                    std::string_view key) {
  // A value of another kind, such as a number, counts as absent too and raises no error. Evaluate
  // then takes a missing Type as visible and a missing P as AnyOn.
  const store::Object value = dictionary.Get(key);
  if (value.GetKind() != store::ObjectKind::kName) return std::nullopt;
  return value.GetBytes();
}

enum class VisibilityPolicy { kAnyOn, kAllOn, kAnyOff, kAllOff };

}  // namespace

// The bad_alloc handler has to come first because bad_alloc derives from std::exception; otherwise
// running out of memory would be recorded as a bad configuration.
void OptionalContentState::Load() {
  if (loaded_) return;
  try {
    Read();
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    // A configuration that cannot be read counts as none, once.
    groups_.clear();
    // Read may have added groups before it threw, so they are dropped above and IsGroupOn then
    // finds no match and answers true. Setting loaded_ below even now keeps later tests from
    // reading, and failing, again.
    load_failure_ = std::current_exception();
  }
  loaded_ = true;
}

// Each group starts at the base state, then ON is applied, then OFF. The order matters for a group
// listed in both: with BaseState OFF and 5 0 R in ON and in OFF, it goes off, on, off and ends
// off.
void OptionalContentState::Read() {
  if (!store_) return;
  const std::optional<store::Dictionary> properties =
      store_->GetRoot().GetOptionalDictionary("OCProperties");
  if (!properties) return;
  const store::Array groups = properties->GetArray("OCGs");
  const std::optional<store::Dictionary> configuration = properties->GetOptionalDictionary("D");
  if (!configuration) return;
  bool base_on = true;
  const store::Object base = configuration->Get("BaseState");
  if (!base.IsNull()) {
    const std::string_view name = base.AsName().GetBytes();
    // "Unchanged" leaves base_on true, the same as "ON" or no BaseState.
    if (name == "OFF") {
      base_on = false;
    } else if (name != "ON" && name != "Unchanged") {
      throw mvk::corrupt_data();
    }
  }
  for (std::size_t i = 0; i < groups.size(); ++i) {
    const store::Object group = groups.GetUnresolved(i);
    const bool reference = IsStoredReference(group);
    // A group stored directly has no reference to be matched by; its entry is kept, but SetListed
    // and IsGroupOn pass over it.
    groups_.push_back({base_on, reference, reference ? group.GetReference() : store::ObjectReference{}});
  }
  if (const std::optional<store::Array> on = configuration->GetOptionalArray("ON"))
    SetListed(*on, true);
  if (const std::optional<store::Array> off = configuration->GetOptionalArray("OFF"))
    SetListed(*off, false);
}

void OptionalContentState::SetListed(const store::Array& listed, bool on) {
  for (std::size_t i = 0; i < listed.size(); ++i) {
    const store::Object element = listed.GetUnresolved(i);
    for (Group& group : groups_) {
      // The check for a bad element sits after this test, so an element that is not a reference
      // throws only when there is a group with a reference to compare it with.
      if (!group.has_reference) continue;
      if (!IsStoredReference(element)) throw mvk::corrupt_data();
      if (group.reference == element.GetReference()) {
        group.on = on;
        // Only the first entry with this reference is changed. IsGroupOn also stops at the first,
        // so a group that OCGs lists twice still gives one consistent answer.
        break;
      }
    }
  }
}

bool OptionalContentState::IsGroupOn(store::ObjectReference reference) {
  Load();
  for (const Group& group : groups_) {
    if (group.has_reference && group.reference == reference) return group.on;
  }
  return true;
}

bool OptionalContentState::Evaluate(const store::Object& value) {
  if (!value.IsValid() || value.IsNull()) return true;
  Load();
  const bool by_reference = IsStoredReference(value);
  // Without a store of its own the state has no configuration, but it can still resolve the
  // reference through the store the value came from.
  store::Store* const owner = store_ ? store_ : value.store();
  const store::Dictionary dictionary =
      by_reference && owner ? owner->GetObject(value.GetReference()).AsDictionary()
                            : value.AsDictionary();
  const std::optional<std::string_view> type = OptionalContentName(dictionary, "Type");
  if (!type) return true;
  if (*type == "OCG") {
    // The reference is the key into groups_, and a direct group has none.
    if (!by_reference) throw mvk::corrupt_data();
    return IsGroupOn(value.GetReference());
  }
  if (*type != "OCMD") return true;
  const std::optional<std::string_view> p = OptionalContentName(dictionary, "P");
  // An empty p compares unequal to every name, so a missing P ends as AnyOn, as does an unknown
  // one.
  const VisibilityPolicy policy = p == "AllOn"    ? VisibilityPolicy::kAllOn
                                  : p == "AnyOff" ? VisibilityPolicy::kAnyOff
                                  : p == "AllOff" ? VisibilityPolicy::kAllOff
                                                  : VisibilityPolicy::kAnyOn;
  // OCGs may itself be a reference, either to one group or to an array. The unresolved value keeps
  // the reference needed to look up a single group, while the resolved kind tells the two cases
  // apart.
  const store::Object members = dictionary.GetUnresolved("OCGs");
  const store::ObjectKind kind = members.GetKind() == store::ObjectKind::kReference
                                     ? dictionary.Get("OCGs").GetKind()
                                     : members.GetKind();
  if (kind == store::ObjectKind::kDictionary) {
    // A single group, by the reference OCGs holds.
    const bool on = IsStoredReference(members) ? IsGroupOn(members.GetReference()) : true;
    // With one group, Any and All mean the same, so only On or Off matters: AnyOff with the group
    // off gives visible.
    return policy == VisibilityPolicy::kAnyOn || policy == VisibilityPolicy::kAllOn ? on : !on;
  }
  if (kind != store::ObjectKind::kArray) return true;
  const store::Array groups = dictionary.Get("OCGs").AsArray();
  for (std::size_t i = 0; i < groups.size(); ++i) {
    const store::Object member = groups.GetUnresolved(i);
    if (!IsStoredReference(member)) throw mvk::corrupt_data();
    const bool on = IsGroupOn(member.GetReference());
    // Each policy returns at the first member that settles it. For members on, off: AnyOn is true
    // at the first, AllOff false at the first, AllOn false at the second and AnyOff true at the
    // second. Members after that are not examined, so a bad one there does not throw.
    switch (policy) {
      case VisibilityPolicy::kAnyOn:
        if (on) return true;
        break;
      case VisibilityPolicy::kAllOn:
        if (!on) return false;
        break;
      case VisibilityPolicy::kAnyOff:
        if (!on) return true;
        break;
      case VisibilityPolicy::kAllOff:
        if (on) return false;
        break;
    }
  }
  return policy == VisibilityPolicy::kAllOn || policy == VisibilityPolicy::kAllOff;
}

std::optional<store::Object> FindPropertyList(const std::optional<store::Dictionary>& resources,
                                              std::string_view category, std::string_view name) {
  if (!resources) return std::nullopt;
  const std::optional<store::Dictionary> lists = resources->GetOptionalDictionary(category);
  if (!lists) return std::nullopt;
  // Left unresolved because Evaluate needs the reference of a group.
  return lists->GetUnresolved(name);
}

bool IsMarkedContentStackVisible(const std::vector<std::optional<std::string_view>>& sections,
                                 const std::optional<store::Dictionary>& resources,
                                 OptionalContentState& state) {
  for (const std::optional<std::string_view>& name : sections) {
    if (!name) continue;
    const std::optional<store::Object> list = FindPropertyList(resources, "Properties", *name);
    // A name without an entry gives a null object, which Evaluate reports as visible.
    if (list && !state.Evaluate(*list)) return false;
  }
  return true;
}

}  // namespace morvane::pdf::content

namespace morvane::pdf::render {

bool IsOptionalContentVisible(const store::Dictionary& xobject,
                              const std::vector<std::optional<std::string_view>>& sections,
                              const std::optional<store::Dictionary>& resources,
                              content::OptionalContentState& state) {
  // The sections come first; when one is hidden, the XObject's own OC is not evaluated and cannot
  // throw.
  return content::IsMarkedContentStackVisible(sections, resources, state) &&
         state.Evaluate(xobject.GetUnresolved("OC"));
}

}  // namespace morvane::pdf::render
