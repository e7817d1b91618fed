#include "app/shell/pkn_breadcrumb_cleaning.h"

#include <algorithm>
#include <regex>
#include <utility>
#include <vector>

namespace app {

namespace {

constexpr std::size_t kMaxLineLength = 1000;

// In this order: a path inside a URL goes with the URL, a name at the end
// of a path goes with the path.
const std::vector<std::pair<std::regex, const char*>>& Rules() {
  static const std::vector<std::pair<std::regex, const char*>> rules = [] {
    const auto flags = std::regex::ECMAScript | std::regex::icase | std::regex::optimize;
    return std::vector<std::pair<std::regex, const char*>>{
        // Authorisation values first, whatever they look like.
        {std::regex(R"(\b(bearer|basic)\s+[^\s,;]+)", flags), "$1 <token>"},
        {std::regex(R"(\b((?:access_|refresh_|device_|id_)?token|secret|password|passwd|api_?key)(\s*[=:]\s*)[^\s,;&]+)",
                    flags),
         "$1$2<token>"},
        {std::regex(R"(\b[a-z][a-z0-9+.-]*://[^\s"'<>]*)", flags), "<address>"},
        {std::regex(R"([a-z0-9._%+-]+@[a-z0-9.-]+\.[a-z]{2,})", flags), "<address>"},
        {std::regex(R"(\b\d{1,3}(\.\d{1,3}){3}(:\d+)?\b)", flags), "<address>"},
        // Three colons at least, so that times of day stay.
        {std::regex(R"(\b([0-9a-f]{1,4}:){3,7}[0-9a-f]{1,4}\b|([0-9a-f]{1,4})?::[0-9a-f:]*[0-9a-f])", flags), "<address>"},
        // A path begins a word: dates ("12/28/26") are no paths. A folder's
        // name may hold spaces: words up to one that goes on with a slash
        // are more of the same path.
        {std::regex(R"((^|[\s"'=(:,\[])((~|\.{1,2})?/[^\s"'<>]+)((?: +[^\s"'<>/]+)* +[^\s"'<>/]+/[^\s"'<>]*)*)",
                    flags),
         "$1<path>"},
        {std::regex(R"("[^"\n]*\.[a-z0-9]{1,5}")", flags), "\"<name>\""},
        {std::regex(R"([^\s"'<>/:=]+\.(pdf|docx?|xlsx?|pptx?|odt|ods|odp|rtf|txt|csv|png|jpe?g|gif|tiff?|heic|bmp|zip)\b)",
                    flags),
         "<name>"},
        // Long runs of letters and digits together: keys, ids, tokens.
        {std::regex(R"(\b(?=[a-z0-9_\-+/]*\d)(?=[a-z0-9_\-+/]*[a-z])[a-z0-9_\-+/]{20,}=*)", flags), "<token>"},
    };
  }();
  return rules;
}

}  // namespace

std::string cleanedBreadcrumbs(std::string_view log) {
  std::string cleaned;
  cleaned.reserve(log.size());
  // Line by line: the trail is at most a few kilobytes and a line is short.
  std::size_t start = 0;
  while (start < log.size()) {
    std::size_t end = log.find('\n', start);
    const bool has_end = end != std::string_view::npos;
    if (!has_end) end = log.size();
    // A longer line is cut: the matcher's depth grows with the text.
    std::string line(log.substr(start, std::min(end - start, kMaxLineLength)));
    if (end - start > kMaxLineLength) line += "<cut>";
    for (const auto& [pattern, marker] : Rules()) line = std::regex_replace(line, pattern, marker);
    cleaned += line;
    if (has_end) cleaned += '\n';
    start = end + 1;
  }
  return cleaned;
}

}  // namespace app
