// JSON output of the commands: built with nlohmann::ordered_json, so that
// members keep the order the command gives them, and written indented, one
// document per run. Texts must already be UTF-8; a byte that is not is
// written as U+FFFD rather than failing the run.
#pragma once

#include <nlohmann/json.hpp>
#include <ostream>

namespace folivo::cli {

using Json = nlohmann::ordered_json;

inline void WriteJson(std::ostream& out, const Json& document) {
  out << document.dump(2, ' ', false, Json::error_handler_t::replace) << "\n";
}

}  // namespace folivo::cli
