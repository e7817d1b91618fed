// libFuzzer harness of what Dropbox sends back: the input is read as each
// kind of answer the client parses (a metadata record, an account, a page
// of a listing, an error body with its Retry-After) and its path parts are
// placed under a root. Hostile answers must end in a record or in nothing,
// never in a crash, undefined behaviour or a path outside the root.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "services/dropbox/dropbox_local_paths.h"
#include "services/dropbox/dropbox_wire.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)folivo::DropboxParseAccount(text);
  (void)folivo::DropboxErrorFromAnswer(409, text).isNotFound();
  (void)folivo::DropboxRetryAfter(text.substr(0, 16), text, 300);
  std::vector<folivo::DropboxMetadata> records;
  if (auto metadata = folivo::DropboxParseMetadataText(text)) records.push_back(*metadata);
  if (auto page = folivo::DropboxParseListPage(text))
    records.insert(records.end(), page->entries.begin(), page->entries.end());
  for (const folivo::DropboxMetadata& record : records) {
    for (const std::string& remote : {record.path_lower, record.path_display}) {
      const auto local = folivo::DropboxLocalPathUnder("/root", remote);
      if (!local) continue;
      if (local->rfind("/root/", 0) != 0 || local->find("/../") != std::string::npos ||
          local->find('\0') != std::string::npos)
        std::abort();
    }
    (void)folivo::DropboxApiArg({{"path", record.path_display}});
  }
  return 0;
}
