// Texts of documents on the terminal and in JSON: control characters (C0,
// DEL, C1) written as \uXXXX escapes, so that no byte of a document moves
// the cursor or rings the bell.
#pragma once

#include <string>
#include <string_view>

#include "tools/json_output.h"

namespace folivo::cli {

// UTF-8 text with every control character as \uXXXX.
std::string EscapeControls(std::string_view text);

// JSON text of a document whose strings may hold DEL and C1 controls,
// which JSON writers leave as they are: escaped like the others.
std::string JsonWithEscapedControls(const Json& document);

}  // namespace folivo::cli
