// What the form scripts read of the document's objects themselves, on the
// engine thread (each call posts there and waits): the identity of the
// dictionary at a key path below a widget (an action chain's loops are
// cut by it), the full name of the field a dictionary entry designates, and
// the document-level scripts one by one.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "docapi/nq/field.h"

namespace folivo {
class KNDocument;
}

namespace folivo::forms {

// The store node of the dictionary at the key path (components split at
// blanks and slashes, array elements by decimal index), from the widget's
// dictionary without inheritance; null when there is none.
const void* dictionaryIdentityAt(KNDocument* document, const std::shared_ptr<nqdoc::Field>& field,
                                 std::string_view keyPath);

// The fully qualified name of the field dictionary at the key path; none
// when the path holds no dictionary.
std::optional<std::string> fieldNameAt(KNDocument* document, const std::shared_ptr<nqdoc::Field>& field,
                                       std::string_view keyPath);

// The document-level scripts in name-tree order (every depth, each node
// once): each JavaScript action's JS as UTF-8, a string's text or a
// stream's decoded text. Empty without any or without an engine document.
std::vector<std::string> documentLevelScripts(KNDocument* document);

}  // namespace folivo::forms
