/*
 * Weighs a file from the cheapest sign to the dearest: its size, its kind, then a trial open. The
 * first step that settles the answer returns it, and the trial document goes when the call ends.
 */
#include "app/docscreen/shown_file_check.h"

#include <filesystem>
#include <system_error>

#include "app/docscreen/pkn_doc_loader_manager_reader.h"
#include "app/strings/kn_string.h"
#include "docapi/host/host.h"
#include "viewer/ui/pv_string.h"

namespace app {

std::optional<std::string> whyFileWouldNotShow(const std::string& path) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error) return folivo::viewerString("IDS_ERR_CANT_OPEN");
  if (size == 0) return folivo::viewerString("IDS_ERR_EMPTY_DOC");
  // Another kind of file shows in the preview.
  if (!folivo::isPDFFile(path)) return std::nullopt;
  nqhost::HostClient client;
  const nqhost::DocumentPointer document = nqhost::openDocument(client, path);
  // Looked at before the load state: a document waiting for its password need not have loaded.
  if (client.passwordRequests() > 0) return std::nullopt;
  if (!document || client.loadingState() != nqdoc::kLoadingStateLoaded || document->getPageCount() <= 0)
    return KNString::IDS_ERR_NO_READABLE_PAGE();
  return std::nullopt;
}

}  // namespace app
