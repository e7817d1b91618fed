#include "engine/document/structure_object_reference.h"

#include <stdexcept>

#include "engine/foundation/base/exceptions.h"

namespace mvk::pdf {

using morvane::pdf::store::Dictionary;

std::string structure_object_reference::type_name() const {
  switch (target_.index()) {
    case 1:
      return "Annot";
    case 2:
      return "Form";
    default:
      return "OBJR";
  }
}

const std::type_info& structure_object_reference::target_type() const {
  if (const field_annotation* field = get_field(target_)) return field->field_type();
  return std::visit([](const auto& t) -> const std::type_info& { return typeid(t); }, target_);
}

structure_element structure_object_reference::parent() const {
  if (const link_annotation* link = std::get_if<link_annotation>(&target_)) return link->parent();
  if (std::holds_alternative<field_annotation>(target_)) throw std::runtime_error("");
  throw std::runtime_error("uninitialized structure_object_reference");
}

structure_object_reference make_structure_object_reference(document& owner,
                                                           const Dictionary& annotation) {
  const std::string_view subtype = annotation.GetName("Subtype").GetBytes();
  if (subtype == "Link")
    return structure_object_reference(
        structure_object_reference::target_variant(link_annotation(owner, annotation)));
  if (subtype == "Widget")
    return structure_object_reference(
        structure_object_reference::target_variant(field_annotation(annotation)));
  return structure_object_reference();
}

const field_annotation* get_field(const structure_object_reference::target_variant& target) {
  return std::get_if<field_annotation>(&target);
}

std::optional<structure_element> structure_target_element(
    document& owner, const structure_object_reference::target_variant& target) {
  if (const link_annotation* link = std::get_if<link_annotation>(&target))
    return find_annotation_parent_element(owner, link->dictionary());
  if (const field_annotation* field = get_field(target))
    return find_annotation_parent_element(owner, field->dictionary());
  return std::nullopt;
}

std::optional<structure_content> structure_target_content(
    document&, const structure_object_reference::target_variant&) {
  return std::nullopt;
}

}  // namespace mvk::pdf
