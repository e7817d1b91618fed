// Shares a web link to the open document instead of the document: it
// stores the document first when it has unsaved changes (or lets the
// caller save it), asks the file's storage back end for a public link
// while a cancellable progress display shows, and offers the link in the
// share sheet. Failures show an alert (a cancellation by the user shows
// none); the caller hears once whether the link was shared. A back end
// that makes no links ends in the not-supported error at once.
//
// The task keeps itself alive while it stores and links. Main loop only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/files/pkn_file_info.h"
#include "platform/error.h"
#include "platform/ui/view.h"

namespace folivo {
class PVFile;
class PKNProgressHUD;
}  // namespace folivo

namespace app {

class PKNSharePublicLinkModalTask : public std::enable_shared_from_this<PKNSharePublicLinkModalTask> {
 public:
  static std::shared_ptr<PKNSharePublicLinkModalTask> initWithFile(
      std::shared_ptr<folivo::PVFile> file, std::shared_ptr<const KNPersistentFileMetadata> meta_data,
      std::string file_type_analytics, bool file_needs_saved, std::function<void()> file_save_handler,
      std::function<void()> file_was_saved, std::function<void(bool)> completion);

  // Runs the task; view (its bounds) anchors the share sheet.
  void presentFromView(platform::ui::View& view);
  void callCompletionWithSuccess(bool success);
  // An alert with the title and the error's description, unless the user cancelled.
  static void reportError(const platform::Error& error, const std::string& title);

  const std::shared_ptr<folivo::PKNProgressHUD>& hud() const { return hud_; }
  bool running() const { return static_cast<bool>(retain_self_); }

 private:
  PKNSharePublicLinkModalTask() = default;
  void linkStep(std::weak_ptr<platform::ui::View> view);
  void share(const std::string& url, std::weak_ptr<platform::ui::View> view);

  std::shared_ptr<folivo::PVFile> file_;
  bool file_needs_saved_ = false;
  std::shared_ptr<const KNPersistentFileMetadata> meta_data_;
  std::function<void()> file_save_handler_, file_was_saved_;
  std::string file_type_analytics_;
  std::function<void(bool)> completion_;
  std::shared_ptr<PKNSharePublicLinkModalTask> retain_self_;
  std::shared_ptr<folivo::PKNProgressHUD> hud_;
};

}  // namespace app
