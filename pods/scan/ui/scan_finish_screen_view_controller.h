// The last screen of a scan: the first page's preview, the page count, the
// file name to edit, and four ways out (done, share, save to the cloud
// store, a new scan). Every way out checks the name first: trimmed of
// spaces and tabs, ".pdf" put after it, one path component with no control
// character, at most 255 bytes of UTF-8; a refused name gets an alert and
// stays in the field to be mended. The session does the action itself.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/ui/text_field.h"
#include "platform/ui/view_controller.h"
#include "pods/scan/scan_document.h"
#include "pods/scan/scan_screens.h"

namespace pods {

class ZFKSFinishScreenViewControllerImpl : public platform::ui::ViewController,
                                           public ZFKSFinishScreenViewController,
                                           public platform::ui::TextField::Delegate {
 public:
  static constexpr std::size_t MAX_FILENAME_LENGTH = 255;  // bytes of UTF-8, ".pdf" included
  static constexpr double SMALL_SCREEN_HEIGHT = 568;
  static constexpr double LARGE_SCREEN_BUTTON_HEIGHT = 60;
  static constexpr double SMALL_SCREEN_BUTTON_HEIGHT = 48;
  static constexpr double LARGE_SCREEN_BUTTON_INSET = 6;
  static constexpr double SMALL_SCREEN_BUTTON_INSET = 2;

  static std::shared_ptr<ZFKSFinishScreenViewControllerImpl> constructWithDocument(
      std::shared_ptr<ZFKScanDocument> document, std::string file_name,
      std::weak_ptr<ZFKSFinishScreenViewControllerDelegate> delegate);

  std::shared_ptr<platform::ui::ViewController> viewController() override { return ViewController::shared_from_this(); }

  // The whole name for the field's text ("name.pdf"), or the alert's
  // message when it is refused.
  struct Validation {
    std::optional<std::string> fileName;
    std::string message;
  };
  static Validation ValidateFileName(const std::string& text);
  // Checks the field's name: the completion gets it, or nothing after an
  // alert was shown.
  void validateFileNameWithCompletion(const std::function<void(const std::optional<std::string>&)>& completion);

  // ---- The ways out
  void deliverPDF();
  void tapRestart();
  void tapShareMenu();
  void tapShareZF();
  // The proposed name back in an emptied field.
  void checkEmptyTextField();
  void dismissKeyboard();

  platform::ui::TextField* pdfName() { view(); return pdf_name_.get(); }
  platform::ui::ImageView* pdfImageView() { view(); return pdf_image_view_.get(); }
  platform::ui::View* pdfView() { view(); return pdf_view_.get(); }
  platform::ui::Label* pageNumberLabel() { view(); return page_number_label_.get(); }
  platform::ui::Button* viewInTrevixButton() { view(); return done_button_.get(); }
  platform::ui::View* shareButtonView() { view(); return share_row_.get(); }
  platform::ui::View* saveZFView() { view(); return save_row_.get(); }
  platform::ui::View* restartNewScan() { view(); return restart_row_.get(); }
  const std::shared_ptr<platform::ui::ImageView>& shareImageView() { view(); return share_image_view_; }
  double doneButtonHeight() const { return done_button_height_; }
  double buttonTitleInset() const { return button_title_inset_; }

  void LoadView() override;
  void ViewDidLoad() override;
  void viewDidLayoutSubviews();

  // ---- The field
  bool ShouldReturn(platform::ui::TextField& field) override;
  void DidEndEditing(platform::ui::TextField& field) override;

 private:
  class RootView;
  ZFKSFinishScreenViewControllerImpl() = default;
  void setCornerRadius();
  void setDoneButtonHeight();
  void setButtonTitleInset();
  std::string ProposedName() const;
  // A phone held upright: compact across, regular down.
  bool PhoneUpright() const;
  void Layout();

  std::weak_ptr<ZFKSFinishScreenViewControllerDelegate> delegate_;
  std::shared_ptr<ZFKScanDocument> document_;
  std::string original_file_name_;
  std::shared_ptr<platform::ui::ImageView> pdf_image_view_;
  std::shared_ptr<platform::ui::View> pdf_view_;
  std::shared_ptr<platform::ui::Label> page_number_label_;
  std::shared_ptr<platform::ui::TextField> pdf_name_;
  std::shared_ptr<platform::ui::Button> confirmation_title_button_;
  std::shared_ptr<platform::ui::Button> done_button_;
  std::shared_ptr<platform::ui::Button> share_row_, save_row_, restart_row_;
  std::shared_ptr<platform::ui::ImageView> share_image_view_;
  double done_button_height_ = LARGE_SCREEN_BUTTON_HEIGHT;
  double button_title_inset_ = LARGE_SCREEN_BUTTON_INSET;
};

}  // namespace pods
