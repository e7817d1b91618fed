// The reader's loader of one opened file. Besides opening it (a file is a
// PDF when its name ends in ".pdf", in any case, or its first 1,024 bytes
// hold "%PDF-"), it decides what happens around the document: the live
// list of opened documents behaves as a stack whose last element is the
// one in front (opening another demotes it, closing that one brings it
// back); the reading position is stored with the file when the document
// goes inactive or closes; a modified file is written back to its storage;
// the open password is asked in an alert, at most three times; and the
// open file can be swapped for another copy of it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dispatch/observation.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/text_field.h"
#include "viewer/ui/pkn_doc_loader.h"

namespace app {
class PKNDocLoaderControllerReader;
}

namespace folivo {

class PKNDocLoaderManagerReaderNotifications {
 public:
  static constexpr char kClassName[] = "PKNDocLoaderManagerReaderNotifications";
  static std::string notificationLanthorFileSwapped() { return std::string(kClassName) + ".notificationLanthorFileSwapped"; }
  // Posted with the changed file's information (app::PKNFileInfoPtr)
  // under "object".
  static std::string notificationDocumentExternallyDeleted() {
    return std::string(kClassName) + ".notificationDocumentExternallyDeleted";
  }
  static std::string notificationDocumentExternallyModified() {
    return std::string(kClassName) + ".notificationDocumentExternallyModified";
  }
  static std::string notificationDocumentClosed() { return std::string(kClassName) + ".notificationDocumentClosed"; }
};

// Whether the file opens as a PDF: its name ends in ".pdf" whatever the
// case, or "%PDF-" is within its first 1,024 bytes.
bool isPDFFile(const std::string& path);

class PKNDocLoaderManagerReader final : public PKNDocLoaderManager {
 public:
  // Made and opening.
  static PKNDocLoaderManagerReader* create(const std::shared_ptr<PVFile>& file,
                                           std::weak_ptr<PKNDocLoaderControllerBase> controller,
                                           std::uint32_t open_options);
  PKNDocLoaderManagerReader(const std::shared_ptr<PVFile>& file, std::weak_ptr<PKNDocLoaderControllerBase> controller,
                            std::uint32_t open_options);
  ~PKNDocLoaderManagerReader() override;

  void portfolioLoaded(KNDocument* document) override;
  void documentLoadFailed(KNDocument* document) override;
  void setDocumentState(DocumentState state) override;
  void appPause() override { saveDocState(DocumentState::Inactive); }
  void appResume() override {}
  // Asks in an alert with a secure field; Open enabled once something is
  // typed. The typed text is wiped once handed on and never logged.
  void requestDocumentPasswordFromUser(KNStandardSecurityCallback* callback) override;
  void swapFilePath(const std::shared_ptr<PVFile>& file) override;
  // Nothing for an attachment or a document never shown.
  void saveLastViewedPosition(const KNLastViewedPosition& position) override;

  // The password to answer the first request with, before the user is
  // asked (wiped once used).
  void tryPasswordFirst(std::string password) { password_to_try_ = std::move(password); }
  const std::string* givenPassword() const override { return password_to_try_ ? &*password_to_try_ : nullptr; }

  // Stores the position and a modified file back (an attachment: nothing).
  void saveDocState(DocumentState state);
  // Whether the open file's storage can share a public link to it.
  bool canSharePublicLink() const;
  // The password alert while it is up.
  std::shared_ptr<platform::ui::AlertController> passwordAlert() const { return prompt_.lock(); }
  // The file's modification time (ns) when last recorded.
  void recordFileStamp();
  // The size or modification time differs from the one recorded (a file
  // that vanished has not changed).
  bool hasFileChanged() const;

  // The managers that exist, oldest first; the last is in front.
  static const std::vector<PKNDocLoaderManagerReader*>& liveList();

 private:
  void open();
  void observe();
  void dismissPrompt();
  void storeBack();

  std::int64_t recorded_mtime_ = 0;
  std::vector<platform::dispatch::Observation> observations_;
  std::weak_ptr<platform::ui::AlertController> prompt_;
  std::string path_at_open_;
  std::optional<std::string> password_to_try_;
  // The prompt's buttons and the stores' blocks hold it weakly.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// The alert offering a copy of the file in the Documents folder: cancel
// runs the cancel block; the copy action copies the file under a free name
// and runs the copy block with the new path (on failure it shows why and
// runs the cancel block). The alert, or null when nothing could show it.
std::shared_ptr<platform::ui::AlertController> presentCreateCopyAlert(
    const std::string& path, const std::string& title, const std::string& message, const std::string& cancel_title,
    std::function<void()> cancel_block, std::function<void(const std::string&)> copy_block);

}  // namespace folivo
