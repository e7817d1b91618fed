// Optional content: whether marked sections tagged OC, form XObjects and
// image XObjects are drawn. Every graphics-state consumer owns one
// OptionalContentState: the visibility of the document's optional-content
// groups as its default configuration (the catalog's OCProperties D) sets
// them, loaded at the first test and fixed for the consumer's life. A
// configuration that cannot be read is kept as a failure once and treated
// as absent: everything is visible.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/store/dictionary.h"
#include "engine/store/object_reference.h"

namespace morvane::pdf::store {
class Store;
}

namespace morvane::pdf::content {

class OptionalContentState {
 public:
  // store may be null: no configuration, everything visible.
  explicit OptionalContentState(store::Store* store) : store_(store) {}

  // The visibility an OC value (as stored, not resolved) gives: a group
  // (OCG, by reference) or a membership dictionary (OCMD with P and OCGs);
  // null, no Type or another Type: visible. An OC value that is not a
  // dictionary, a group given directly, or an OCMD member that is not a
  // reference is mvk::corrupt_data.
  bool Evaluate(const store::Object& value);
  // A group's state; on when the configuration does not list it.
  bool IsGroupOn(store::ObjectReference group);

  // The failure met loading the configuration, handed out once.
  std::exception_ptr TakeLoadFailure() {
    std::exception_ptr failure = load_failure_;
    load_failure_ = nullptr;
    return failure;
  }

 private:
  struct Group {
    bool on;
    bool has_reference;
    store::ObjectReference reference;
  };
  void Load();
  void Read();
  void SetListed(const store::Array& listed, bool on);

  store::Store* store_;
  bool loaded_ = false;
  std::vector<Group> groups_;
  std::exception_ptr load_failure_;
};

// The property list name under category in resources, not resolved: empty
// without resources or category; a null object when the name is absent.
std::optional<store::Object> FindPropertyList(const std::optional<store::Dictionary>& resources,
                                              std::string_view category, std::string_view name);

// False as soon as one open section's property list (looked up in
// resources) is hidden; sections without a name, and names without an
// entry, do not count. sections: the open sections from the outermost,
// each an optional-content property name or none.
bool IsMarkedContentStackVisible(const std::vector<std::optional<std::string_view>>& sections,
                                 const std::optional<store::Dictionary>& resources,
                                 OptionalContentState& state);

}  // namespace morvane::pdf::content

namespace morvane::pdf::render {

// A form or image XObject is drawn when every open section is visible and
// its own OC entry is.
bool IsOptionalContentVisible(const store::Dictionary& xobject,
                              const std::vector<std::optional<std::string_view>>& sections,
                              const std::optional<store::Dictionary>& resources,
                              content::OptionalContentState& state);

}  // namespace morvane::pdf::render
