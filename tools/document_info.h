// What `folivo info` reports of a document beyond its file structure: the
// entries of the document information dictionary as UTF-8 text (dates also
// in ISO 8601), and whether the file is linearized with the bytes its first
// page needs.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/store/store.h"

namespace folivo::cli {

// One entry of the information dictionary.
struct InfoEntry {
  std::string key;   // the name, as UTF-8 (bytes that are not become "?")
  std::string text;  // a text string decoded, a name's text, a number or boolean
  // For CreationDate and ModDate that read as dates.
  std::optional<std::string> iso8601;
};

// The entries of the trailer's Info dictionary in their stored order;
// entries whose values are not strings, names, numbers or booleans are left
// out. Empty when the file has no Info dictionary or it cannot be read (a
// damaged object, an encrypted file whose security handler is not
// authorised).
std::optional<std::vector<InfoEntry>> ReadInfoEntries(morvane::pdf::store::Store& store);

// Whether the file starts with a linearization dictionary that still
// describes it (its length is the file's), and the bytes [0, end) up to the
// end of the first page's objects when its E says where that is.
struct Linearization {
  bool linearized = false;
  std::optional<std::uint64_t> first_page_end;
};
Linearization ReadLinearization(morvane::pdf::store::Store& store);

}  // namespace folivo::cli
