/*
 * Decides from a document's state whether the sibling app may take it, and separately carries out
 * the transfer. switchToPennet does not ask pennetAllowed itself, so the checks count only when
 * the caller has made them beforehand.
 */
#include "app/docscreen/kn_pennet_hand_off.h"

#include <sys/stat.h>

#include <filesystem>

#include "app/files/file_open_utils.h"
#include "app/strings/kn_string.h"

namespace app {

std::optional<KNModeRefusal> KNPennetHandOff::pennetAllowed(const KNPennetDocumentState& state) {
  if (!state.hasManagers) return KNModeRefusal{};
  const auto refuse = [](std::string reason) {
    return KNModeRefusal{2, KNString::IDS_PENNET_NO_SUPPORTED_DOC(), std::move(reason)};
  };
  if (state.isXFAForm) return refuse(KNString::IDS_ERROR_UNSUPPORTED_XFA());
  if (state.isAttachment) return refuse(KNString::IDS_CANNOT_MODIFY_ATTACHMENT());
  if (state.passwordRequested) return refuse(KNString::IDS_ERROR_UNSUPPORTED_PASSWORD_PROTECTED());
  // Either condition alone refuses: a document that permits copying but has restricted operations
  // gets the same policy text.
  if (!state.copyPermitted || state.hasRestrictedOperations)
    return refuse(KNString::IDS_ERROR_UNSUPPORTED_POLICY_PROTECTED());
  return std::nullopt;
}

void KNPennetHandOff::switchToPennet(KNPennetHandOffScreen& screen, KNPennetSiblingApp& sibling) {
  if (screen.hasAcroFormFields()) {
    screen.enterPennetFormMode();
    return;
  }
  const std::string path = screen.filePath();
  const FileOpenUtils& utils = FileOpenUtils::shared();
  // The flattened document is the user's: it waits in a folder only the
  // user can enter, and only until the sibling app has it.
  const std::string folder = utils.tempDirectoryForFlattenedCopies();
  bool flattened = false;
  std::string target;
  const std::string name = std::filesystem::path(path).filename().string();
  // The mode is set before the copy is written. An empty folder or name, or a failed chmod, skips
  // the copy, and the original path is handed over below.
  if (!folder.empty() && !name.empty() && chmod(folder.c_str(), 0700) == 0) {
    target = folder + "/" + name;
    flattened = screen.createFlattenedCopy(target);
  }
  sibling.attemptToOpenPennetAppForDocumentPath(flattened ? target : path, screen.fileName());
  // Runs as soon as the call above returns, so the sibling has to take its copy within that call.
  utils.deleteTempDirectoryForFlattenedCopies();
  if (!sibling.pennetAppIsInstalled()) sibling.showPromotion();
}

}  // namespace app
