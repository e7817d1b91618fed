// mvk::pdf::structure_namespace: which namespace a structure type belongs to
// in a tagged document: the document's default namespace (the PDF 1.7
// RoleMap world) or a PDF 2.0 namespace dictionary, told apart by its NS
// text as the standard structure namespaces, XHTML or another.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/store/dictionary.h"

namespace mvk::pdf {

class document;

class structure_namespace {
 public:
  enum kind_type : std::int32_t { kDefault = 1, kStandard = 2, kXhtml = 3, kOther = 4 };

  // A namespace dictionary: a Type other than the name "Namespace" is
  // mvk::corrupt_data.
  structure_namespace(document& owner, const morvane::pdf::store::Dictionary& dictionary);
  // The document's default namespace: no dictionary.
  static structure_namespace default_namespace(document& owner);

  document& owner() const { return *document_; }
  const std::optional<morvane::pdf::store::Dictionary>& dictionary() const { return dictionary_; }
  kind_type kind() const { return kind_; }
  // "default-namespace", or the NS text.
  std::string name() const;

  // Equal when neither has a dictionary, or both have the same dictionary.
  bool operator==(const structure_namespace& other) const;

 private:
  explicit structure_namespace(document& owner) : document_(&owner) {}

  document* document_;
  std::optional<morvane::pdf::store::Dictionary> dictionary_;
  kind_type kind_ = kDefault;
};

}  // namespace mvk::pdf
