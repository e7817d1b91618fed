// The upload card: shown while the app waits for a file it is still
// sending to its storage (the way back to the app a file came from waits
// for its store). It names the file, shows the transfer's progress and
// offers Cancel, which runs the cancel block: the card stops waiting, the
// transfer itself goes on in the outbox. Main loop only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/files/pkn_file_info.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/progress_view.h"
#include "platform/ui/view_controller.h"

namespace folivo {

class KNUploadProgressViewController : public platform::ui::ViewController {
 public:
  static constexpr double cardWidth = 320, cardHeight = 150;

  explicit KNUploadProgressViewController(app::PKNFileInfoPtr file_info);

  void setCancelBlock(std::function<void()> block) { cancel_ = std::move(block); }
  // 0 to 1; values outside are held to the nearest end.
  void setFractionCompleted(double fraction);
  double fractionCompleted() const { return fraction_; }

  // What the card shows (for its tests and its accessible names).
  std::string fileName() const;
  std::string statusText() const;
  // What a click on Cancel does.
  void cancelTapped();

  const std::shared_ptr<platform::ui::Button>& cancelButton() const { return cancel_button_; }
  const std::shared_ptr<platform::ui::ProgressView>& progressBar() const { return bar_; }

 protected:
  void LoadView() override;

 private:
  app::PKNFileInfoPtr file_info_;
  std::function<void()> cancel_;
  double fraction_ = 0;
  std::shared_ptr<platform::ui::Label> name_, status_;
  std::shared_ptr<platform::ui::ProgressView> bar_;
  std::shared_ptr<platform::ui::Button> cancel_button_;
};

// Waits for a transfer that runs with the upload card over the front-most
// screen: the card follows fraction (asked every pollInterval seconds)
// and the task's status (taskStatusPropertyName of the observed object,
// which is the task). Status 0, 3, 4 or 6 dismiss the card; 4 then tells
// the user the upload failed; ended then hears the status. 1, 2 and 5
// change nothing. Cancel only stops the waiting: ended never runs. The
// card, or null when nothing could present it (then ended never runs).
inline constexpr double kUploadCardPollInterval = 0.1;
std::shared_ptr<KNUploadProgressViewController> KNWaitWithUploadCard(
    const app::PKNFileInfoPtr& shown_file, const std::shared_ptr<app::PKNFileInfo>& task,
    std::function<double()> fraction, std::function<void(std::int64_t status)> ended);

}  // namespace folivo
