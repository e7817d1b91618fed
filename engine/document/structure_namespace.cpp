#include "engine/document/structure_namespace.h"

#include "engine/foundation/base/exceptions.h"
#include "engine/store/text_string_to_utf8.h"

namespace mvk::pdf {
namespace {

// The NS text (a text string: PDFDocEncoding or UTF-16BE) as UTF-8.
std::string NamespaceText(const morvane::pdf::store::Dictionary& dictionary) {
  const std::optional<morvane::pdf::store::Object> ns = dictionary.GetOptionalString("NS");
  return ns ? text_string_to_utf8(*ns) : std::string();
}

}  // namespace

structure_namespace::structure_namespace(document& owner,
                                         const morvane::pdf::store::Dictionary& dictionary)
    : document_(&owner), dictionary_(dictionary) {
  if (std::optional<morvane::pdf::store::Object> type = dictionary.GetOptionalName("Type")) {
    if (type->GetBytes() != "Namespace") throw corrupt_data();
  }
  const std::string text = NamespaceText(dictionary);
  if (text == "default-namespace") {
    // What the default namespace calls itself.
    kind_ = kDefault;
  } else if (text == "http://iso.org/pdf/ssn" || text == "http://iso.org/pdf2/ssn") {
    kind_ = kStandard;
  } else if (text == "http://www.w3.org/1999/xhtml") {
    kind_ = kXhtml;
  } else {
    kind_ = kOther;
  }
}

structure_namespace structure_namespace::default_namespace(document& owner) {
  return structure_namespace(owner);
}

std::string structure_namespace::name() const {
  return dictionary_ ? NamespaceText(*dictionary_) : "default-namespace";
}

bool structure_namespace::operator==(const structure_namespace& other) const {
  if (!dictionary_ || !other.dictionary_) return !dictionary_ && !other.dictionary_;
  return dictionary_->node() == other.dictionary_->node() &&
         dictionary_->indirect_object() == other.dictionary_->indirect_object() &&
         dictionary_->store() == other.dictionary_->store();
}

}  // namespace mvk::pdf
