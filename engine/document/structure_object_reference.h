// mvk::pdf::structure_object_reference: an OBJR kid of the structure tree,
// which points at an annotation: a link, a form-field widget, or something
// else (the blank target). Also the look-up of the structure element that
// owns a reference's target.
#pragma once

#include <optional>
#include <string>
#include <typeinfo>
#include <variant>

#include "engine/document/field_annotation.h"
#include "engine/document/link_annotation.h"
#include "engine/document/structure_element.h"

namespace mvk::pdf {

class document;

class structure_object_reference {
 public:
  using target_variant = std::variant<std::monostate, link_annotation, field_annotation>;

  structure_object_reference() = default;
  explicit structure_object_reference(target_variant target) : target_(std::move(target)) {}

  const target_variant& target() const { return target_; }

  // "OBJR" for the blank target, "Annot" for a link, "Form" for a field.
  std::string type_name() const;
  // The type of the target; for a field, the type of its kind.
  const std::type_info& target_type() const;
  // The owning element of a link (mvk::corrupt_data when it cannot be
  // found); std::runtime_error for the blank target ("uninitialized
  // structure_object_reference") and for a field (not supported).
  structure_element parent() const;

 private:
  target_variant target_;
};

// The target of an OBJR to the annotation: by its required Subtype, Link
// makes a link, Widget a classified field (mvk::corrupt_data for a widget
// of no field kind), anything else the blank target.
structure_object_reference make_structure_object_reference(
    document& owner, const morvane::pdf::store::Dictionary& annotation);

// The field a target holds, or null.
const field_annotation* get_field(const structure_object_reference::target_variant& target);

// The structure element that owns a reference's target: for a link or a
// widget, the element its StructParent names in the ParentTree; empty when
// there is none, and for the blank target.
std::optional<structure_element> structure_target_element(
    document& owner, const structure_object_reference::target_variant& target);
// The marked content a target stands for: annotations are objects, not
// marked content, so there is none.
std::optional<structure_content> structure_target_content(
    document& owner, const structure_object_reference::target_variant& target);

}  // namespace mvk::pdf
