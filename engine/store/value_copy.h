// Deep copies of direct dictionaries and arrays into another container of
// the same store: what a page needs when it stops inheriting an attribute,
// or a new form XObject takes over an old one's entries. References are
// copied as references (the objects they name are shared); every nested
// container is new, so the copy shares no container with its source.
#pragma once

#include <cstddef>
#include <string_view>

#include "engine/store/array.h"
#include "engine/store/dictionary.h"

namespace morvane::pdf::store {

// target[key] = a copy of source.
void SetDictionaryCopy(const Dictionary& target, std::string_view key, const Dictionary& source);
void SetArrayCopy(const Dictionary& target, std::string_view key, const Array& source);

// Sets target[key] to a copy of value of any kind but a stream or an
// in-memory object (answers false and changes nothing for those).
bool SetValueCopy(const Dictionary& target, std::string_view key, const Object& value);

}  // namespace morvane::pdf::store
