#include "engine/document/structure_node.h"

#include <stdexcept>

namespace mvk::pdf {

const std::type_info& structure_node::type() const {
  return std::visit([](const auto& v) -> const std::type_info& { return typeid(v); }, value_);
}

const std::type_info& structure_node::target_type() const {
  if (const structure_object_reference* reference = object_reference())
    return reference->target_type();
  return type();
}

structure_node structure_node::parent() const {
  switch (value_.index()) {
    case 0:
      throw std::runtime_error("uninitialized structure_node");
    case 1:
      throw std::runtime_error("parent does not exist for StructTreeRoot");
    case 2:
      return std::get<structure_element>(value_).parent();
    case 3:
      return structure_node(std::get<structure_content>(value_).element());
    default:
      return structure_node(std::get<structure_object_reference>(value_).parent());
  }
}

}  // namespace mvk::pdf
