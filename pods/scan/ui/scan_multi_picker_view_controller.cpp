/*
 * Turns several chosen library photos into new pages of a scan and tells the delegate how that
 * went. The picker calls back into this object: a selection is checked against the limit, a cancel
 * goes to the delegate as an error, and a finished choice starts an import whose callbacks drive
 * the progress display. The page count is taken at construction, before pages are added, because
 * it later tells the delegate where the new ones begin.
 */
#include "pods/scan/ui/scan_multi_picker_view_controller.h"

#include "platform/ui/alert_controller.h"
#include "pods/building-blocks/categories.h"
#include "pods/building-blocks/ui/view_controller_utilities.h"
#include "pods/scan/scan_screen_actions.h"
#include "pods/scan/scan_strings.h"

namespace pods {

namespace ui = platform::ui;
using MultiPicker = ZFKSMultiPickerViewControllerImpl;

std::shared_ptr<MultiPicker> MultiPicker::constructWithDocument(
    std::shared_ptr<ZFKScanDocument> document, const ZFKScanConfiguration& configuration,
    std::weak_ptr<ZFKSMultiPickerViewControllerDelegate> delegate, platform::photos::PhotoLibrary library) {
  // The object must belong to a shared_ptr before the picker is made, since the picker receives it
  // as its delegate. The constructor is private, which rules out make_shared.
  std::shared_ptr<MultiPicker> multi(new MultiPicker(std::move(library)));
  multi->document_ = std::move(document);
  multi->configuration_ = configuration;
  multi->delegate_ = std::move(delegate);
  // Page indices count from zero, so the old count is the first new page's index: a scan of 3
  // pages gives 3. Without a document it is 0.
  multi->num_pages_at_activation_ = multi->document_ ? multi->document_->pages().size() : 0;
  multi->picker_ = ZFKSPhotoPickerViewController::Make(multi->library_, true, multi);
  multi->picker_->showsSelectionOrder = true;
  return multi;
}

bool MultiPicker::photoPickerShouldSelectAsset(ZFKSPhotoPickerViewController& picker, const platform::photos::Asset&) {
  // The photo being asked about is not yet counted: with 49 selected it may still become the
  // fiftieth, with 50 it is refused.
  if (picker.selectedAssets().size() < kMostPhotos) return true;
  std::string message = ZFKScanStrings::STR_MAX_SELECT_MASSAGE();
  ZFKScanStrings::replaceAll(message, "$MAX_NUMBER$", std::to_string(kMostPhotos));
  auto alert = ui::AlertController::Make(ZFKScanStrings::STR_ATTENTION(), message);
  alert->AddAction({ZFKScanStrings::STR_BUTTON_TITLE_OK(), ui::AlertAction::Style::kDefault, nullptr});
  picker.Present(alert, true);
  return false;
}

void MultiPicker::photoPickerDidCancel(ZFKSPhotoPickerViewController&) {
  // The delegate may let go of this object while handling the cancel; the local reference keeps it
  // alive until the call returns.
  const auto keep = shared_from_this();
  if (auto delegate = delegate_.lock()) delegate->multiPickerError(*this, ErrorForUserCancelled());
}

void MultiPicker::photoPickerDidFinishPicking(ZFKSPhotoPickerViewController&,
                                              const std::vector<platform::photos::Asset>& assets) {
  const auto self = shared_from_this();
  // The display goes over the frontmost presented controller's view, or over the picker's own view
  // when there is none.
  ui::ViewController* front = frontmostPresentedViewController();
  ui::View& host = front ? *front->view() : *picker_->view();
  hud_ = ui::ProgressHud::Show(host, ZFKScanStrings::STR_IMPORTING_IMAGE(), ui::ProgressHud::Mode::kDeterminate);
  hud_->set_progress(0);
  const std::size_t total = assets.size();
  ZFKSPhotoImport import;
  import.count = total;
  import.load = [library = library_, assets](std::size_t i) { return library.requestImage(assets[i].localIdentifier); };
  import.progress = [self, total](std::size_t i, bool imported) {
    if (!self->hud_) return;
    // The index counts from zero, hence the added one: the first of 4 photos shows 0.25 and the
    // last 1.0.
    self->hud_->set_progress(static_cast<double>(i + 1) / static_cast<double>(total));
    std::string detail = imported ? ZFKScanStrings::STR_GENERATE_PAGE_DETAIL() : ZFKScanStrings::STR_IMPORTING_ERROR();
    ZFKScanStrings::replaceAll(detail, "$INDEX$", std::to_string(i + 1));
    ZFKScanStrings::replaceAll(detail, "$TOTAL$", std::to_string(total));
    ZFKScanStrings::replaceAll(detail, "$PAGE_INDEX$", std::to_string(i + 1));
    self->hud_->set_text(ZFKScanStrings::STR_IMPORTING_IMAGE() + "\n" + detail);
  };
  // The import holds the picker's object until it ends.
  ZFKSImportPhotosAsPages(document_, configuration_, std::move(import),
                          [self](std::size_t, std::size_t added, const ScanError& error) {
                            // The display goes away before the delegate is looked up, so it is
                            // cleared even when the delegate is gone.
                            if (self->hud_) self->hud_->Hide();
                            self->hud_.reset();
                            auto delegate = self->delegate_.lock();
                            if (!delegate) return;
                            // One added page is enough for review, whatever happened to the other
                            // photos; the error is passed on when none was added.
                            if (added > 0)
                              delegate->multiPickerReviewFromPageIndex(*self, self->num_pages_at_activation_);
                            else
                              delegate->multiPickerError(*self, *error);
                          });
}

}  // namespace pods
