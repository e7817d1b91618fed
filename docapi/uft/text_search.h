// The byte searches that strings and string buffers share. Indices are
// byte indices into the text; an end of -1, beyond the length or before the
// start means the length; a start at or past the end finds nothing; -1 is
// "not found".
#pragma once

#include <cstddef>
#include <string_view>

namespace uft::detail {

// The first index >= start where the whole pattern fits before the end.
std::ptrdiff_t findBytes(std::string_view text, std::string_view pattern, std::ptrdiff_t start,
                         std::ptrdiff_t end);
// The last index <= end - pattern length and >= limit.
std::ptrdiff_t rfindBytes(std::string_view text, std::string_view pattern, std::ptrdiff_t end,
                          std::ptrdiff_t limit);
// The first / last index in [start, end) whose byte is in the set.
std::ptrdiff_t findFirstOfBytes(std::string_view text, const char* set, std::ptrdiff_t start,
                                std::ptrdiff_t end);
std::ptrdiff_t findLastOfBytes(std::string_view text, const char* set, std::ptrdiff_t start,
                               std::ptrdiff_t end);
// The first index in [start, end) whose byte is not in the set; here an end
// at or before the start finds nothing.
std::ptrdiff_t findFirstNotOfBytes(std::string_view text, const char* set, std::ptrdiff_t start,
                                   std::ptrdiff_t end);

}  // namespace uft::detail
