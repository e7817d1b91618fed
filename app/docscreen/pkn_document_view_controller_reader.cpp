#include "app/docscreen/pkn_document_view_controller_reader.h"

#include "app/docscreen/kn_document_mode_viewing.h"
#include "app/docscreen/kn_document_viewer_controller.h"
#include "app/docscreen/pkn_doc_loader_manager_reader.h"
#include "app/files/kn_file.h"
#include "app/files/kn_shell_services.h"
#include "app/files/pkn_file_info_utils.h"
#include "app/strings/kn_string.h"
#include "app/tools/kn_tool.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/popover_presentation_controller.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/ui/kn_ui_utils.h"

namespace app {

namespace {

// The security popover's text.
class SecurityViewController final : public platform::ui::ViewController {
 public:
  void LoadView() override {
    auto label = std::make_shared<platform::ui::Label>();
    label->set_text(KNString::IDS_SECURITY_DESCRIPTION());
    label->set_number_of_lines(0);
    label->set_accessibility_identifier("SecurityDescription");
    set_view(label);
  }
};

}  // namespace

PKNDocumentViewControllerReader::PKNDocumentViewControllerReader(folivo::KNDocument* document,
                                                                 folivo::KNDocLoaderManager* loader)
    : PKNDocumentViewControllerBase(document, loader) {}

PKNDocumentViewControllerReader::~PKNDocumentViewControllerReader() = default;

void PKNDocumentViewControllerReader::ViewDidLoad() {
  PKNDocumentViewControllerBase::ViewDidLoad();
  viewing_mode_ =
      KNDocumentModeViewing::Make(std::static_pointer_cast<PKNDocumentViewControllerReader>(shared_from_this()));
  toolbar_items = viewing_mode_->toolBarItems();
  observeScreenReader();
}

void PKNDocumentViewControllerReader::ViewDidAppear(bool animated) {
  PKNDocumentViewControllerBase::ViewDidAppear(animated);
  if (!viewing_mode_) return;
  if (platform::ui::NavigationController* navigation = navigation_controller())
    navigation->set_toolbar_hidden(!viewing_mode_->barsVisible());
  // The toolbar's buttons are made by the bar: they take their names now.
  for (const auto& item : toolbar_items)
    if (const auto shown = item->view()) shown->set_accessibility_identifier(viewing_mode_->identifierOf(*item));
  viewing_mode_->updateTopBarState();
  brightness_lock_.lockScreenBrightness();
}

const KNTool& PKNDocumentViewControllerReader::tool() const { return KNTool::viewer(); }

std::shared_ptr<platform::ui::View> PKNDocumentViewControllerReader::topBarView() {
  view();
  return viewing_mode_ ? viewing_mode_->topBarView() : nullptr;
}

void PKNDocumentViewControllerReader::back() {
  platform::ui::NavigationController* navigation = navigation_controller();
  if (navigation && navigation->view_controllers().size() > 1 &&
      navigation->view_controllers().front().get() != this) {
    navigation->Pop(true);
    return;
  }
  KNDocumentViewerController::shared()->closeDocument();
  KNDocumentViewerController::showFileBrowser(3);
}

void PKNDocumentViewControllerReader::undo(platform::ui::View* sender) {
  if (!sender) return;
  undoPressed(sender->shared_from_this(), sender->bounds());
}

void PKNDocumentViewControllerReader::setBackFromRootSuppressed(bool suppressed) {
  back_from_root_suppressed_ = suppressed;
  if (viewing_mode_) viewing_mode_->updateTopBarState();
}

bool PKNDocumentViewControllerReader::canPerformActionThatDeactivatesHandler() {
  folivo::KNDocViewManager* manager = docViewManager();
  return manager && manager->canDeactivateActiveHandler();
}

std::shared_ptr<platform::ui::ViewController> PKNDocumentViewControllerReader::presentSecurityPopover(
    platform::ui::BarButtonItem& button) {
  auto popover = std::make_shared<SecurityViewController>();
  popover->modal_presentation_style = platform::ui::PresentationStyle::kPopover;
  popover->set_preferred_content_size({kSecurityPopoverWidth, kSecurityPopoverHeight});
  popover->set_may_be_dismissed(true);
  platform::ui::PopoverPresentationController* presentation = popover->popover_presentation_controller();
  presentation->permitted_arrow_directions = platform::ui::kArrowDown;
  if (const auto shown = button.view()) {
    presentation->set_source_view(shown);
    presentation->set_source_rect(shown->bounds());
  }
  platform::ui::ViewController* top = folivo::utils::topPresentingViewController();
  if (!top || top->presented_view_controller()) return nullptr;
  top->Present(popover, true);
  return popover;
}

void PKNDocumentViewControllerReader::displayAlertIfReadOnlyFileWithCompletion(
    const std::function<void()>& completion) {
  folivo::KNDocLoaderManager* loader = docLoaderManager();
  if (loader && loader->getFile() && !loader->getFile()->isWritable()) {
    displayAlertForReadOnlyFileWithToolToSelect(nullptr);
    return;
  }
  if (completion) completion();
}

std::shared_ptr<platform::ui::AlertController> PKNDocumentViewControllerReader::displayAlertForReadOnlyFileWithToolToSelect(
    const KNTool* tool) {
  folivo::KNDocLoaderManager* loader = docLoaderManager();
  if (!loader || !loader->getFile()) return nullptr;
  const std::string path(loader->getFile()->getFilePath().view());
  const std::weak_ptr<platform::ui::ViewController> weak = weak_from_this();
  return folivo::presentCreateCopyAlert(
      path, KNString::IDS_READONLY_TITLE_STR(), KNString::IDS_READONLY_MESSAGE_STR(), KNString::IDS_CANCEL_STR(), nullptr,
      [weak, tool](const std::string& copy) {
        const auto self = std::static_pointer_cast<PKNDocumentViewControllerReader>(weak.lock());
        if (!self || !self->docLoaderManager()) return;
        const auto info = PKNFileInfoUtils::fileInfoForPath(copy, std::nullopt);
        if (!info) return;
        self->docLoaderManager()->swapFilePath(KNFile::create(info));
        KNShellServices::shared().hideTopAuxiliaryBar();
        self->setBackFromRootSuppressed(false);
        if (tool) self->chooseTool(*tool);
      });
}

void PKNDocumentViewControllerReader::gestureHappened() { brightness_lock_.lockScreenBrightness(); }

void PKNDocumentViewControllerReader::ViewDidDisappear(bool animated) {
  PKNDocumentViewControllerBase::ViewDidDisappear(animated);
  brightness_lock_.unlockScreenBrightness();
}

}  // namespace app
