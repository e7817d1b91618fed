/*
 * Lets another application open a file from the viewer's temporary folder and deletes that file
 * when the chooser ends. previewTempDocumentAtPath checks the path, presents the chooser and then
 * stores a shared pointer to its own controller, which keeps it alive without an outside owner.
 * Both chooser callbacks lead to cleanUp, which deletes the file and drops that pointer. The
 * controller must already be owned by a shared_ptr when it previews, because it calls
 * shared_from_this.
 */
#include "viewer/ui/pv_3d_annot_open_controller.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "platform/files/files.h"
#include "platform/ui/application.h"
#include "platform/ui/window.h"

namespace folivo {

namespace fs = std::filesystem;

void PV3DAnnotOpenController::launchDocumentAtPath(const std::string& path) {
  std::make_shared<PV3DAnnotOpenController>(true)->previewTempDocumentAtPath(path);
}

std::string PV3DAnnotOpenController::temporaryFolder() {
  const std::string folder = platform::files::TemporaryFolder();
  // An empty base stays empty; appending to it would name "/3d" at the root of the file system.
  return folder.empty() ? folder : folder + "/3d";
}

bool PV3DAnnotOpenController::isOfferable(const std::string& path) {
  std::string lower = path;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  if (!lower.ends_with(".prc") && !lower.ends_with(".u3d")) return false;
  const std::string folder = temporaryFolder();
  if (folder.empty()) return false;
  // The file itself, not a link, directly in our folder (after ".." and
  // links in the path are resolved).
  std::error_code error;
  if (!fs::is_regular_file(fs::symlink_status(path, error))) return false;
  const fs::path parent = fs::canonical(fs::path(path).parent_path(), error);
  // The error is tested on both sides of the second canonical call, because that call resets it.
  // For "<folder>/../x.u3d" the parent resolves to the folder above, so the comparison fails.
  return !error && parent == fs::canonical(folder, error) && !error;
}

PV3DAnnotOpenController::~PV3DAnnotOpenController() {
  if (!interaction_) return;
  interaction_->did_end_sending_to_application = nullptr;
  interaction_->did_dismiss_open_in_menu = nullptr;
}

bool PV3DAnnotOpenController::previewTempDocumentAtPath(const std::string& path) {
  url_.clear();
  if (!isOfferable(path)) return false;
  platform::ui::Window* window = platform::ui::Application::Shared().key_window();
  if (!window || !window->root_view_controller()) return false;
  // Set only after the checks have passed, so a refused path leaves cleanUpCache nothing to
  // delete.
  url_ = path;
  if (!interaction_) interaction_ = std::make_unique<platform::ui::DocumentInteraction>();
  interaction_->set_url(path);
  // Whichever comes first deletes the file; the second finds none.
  const std::weak_ptr<PV3DAnnotOpenController> weak = weak_from_this();
  interaction_->did_end_sending_to_application = [weak](const std::string&) {
    if (auto self = weak.lock()) self->cleanUp();
  };
  interaction_->did_dismiss_open_in_menu = [weak] {
    if (auto self = weak.lock()) self->cleanUp();
  };
  if (!interaction_->PresentOpenInMenu(*window)) {
    cleanUpCache();
    return false;
  }
  retained_self_ = shared_from_this();
  return true;
}

void PV3DAnnotOpenController::cleanUpCache() {
  if (url_.empty()) return;
  std::error_code ignored;
  fs::remove(url_, ignored);
}

void PV3DAnnotOpenController::cleanUp() {
  cleanUpCache();
  // The last reference may be this one: the controller goes after.
  std::shared_ptr<PV3DAnnotOpenController> keep = std::move(retained_self_);
}

}  // namespace folivo
