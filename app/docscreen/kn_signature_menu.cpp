/*
 * Shows a one-row table in a popover and, once that popover has closed, runs the block that fits
 * what the user chose. Presenting stores whether a signature exists; building the row reads that
 * flag and, for a saved signature, asks the source for a picture. The answer returns through the
 * main loop and either fills the row or clears the flag and sets the menu up again. The flag
 * therefore decides both what the row looks like and what a tap on it runs.
 */
#include "app/docscreen/kn_signature_menu.h"

#include "app/docscreen/kn_signature_menu_cell.h"
#include "app/strings/kn_string.h"
#include "platform/dispatch/main_loop.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/application.h"
#include "platform/ui/window.h"
#include "pods/building-blocks/ui/view_controller_utilities.h"

namespace app {

namespace ui = platform::ui;

std::shared_ptr<KNSignatureMenu> KNSignatureMenu::signatureMenu(std::shared_ptr<KNSignatureThumbnailSource> source) {
  return std::shared_ptr<KNSignatureMenu>(new KNSignatureMenu(std::move(source)));
}

// The call to view() comes first because LoadView is what creates table_; without it a caller that
// asks before the menu is shown would dereference a null pointer.
ui::TableView& KNSignatureMenu::tableView() {
  view();
  return *table_;
}

void KNSignatureMenu::LoadView() {
  table_ = std::make_shared<ui::TableView>();
  table_->RegisterCell(kCreateIdentifier, [] { return std::make_shared<KNSignatureMenuCell>(); });
  table_->RegisterCell(kPlaceIdentifier, [] { return std::make_shared<KNSignatureMenuCell>(); });
  const auto self = std::static_pointer_cast<KNSignatureMenu>(shared_from_this());
  // Both pointers share the menu's own reference count while pointing at one of its base classes,
  // so a weak reference made from them expires together with the menu.
  table_->set_data_source(std::shared_ptr<ui::CellListView::DataSource>(self, static_cast<ui::CellListView::DataSource*>(this)));
  table_->set_list_delegate(std::shared_ptr<ui::CellListView::Delegate>(self, static_cast<ui::CellListView::Delegate*>(this)));
  set_view(table_);
}

void KNSignatureMenu::ViewDidLoad() {
  ui::ViewController::ViewDidLoad();
  table_->row_height = 100;
  setupMenu();
  // Closed when another application hands over a file.
  set_may_be_dismissed(true);
}

void KNSignatureMenu::presentFromBarButtonItem(const std::shared_ptr<ui::BarButtonItem>& item, bool hasSavedSignature) {
  // Stored before anything can load the view: ViewDidLoad runs setupMenu, whose reload builds the
  // row from this flag.
  has_saved_signature_ = hasSavedSignature;
  modal_presentation_style = ui::PresentationStyle::kPopover;
  ui::PopoverPresentationController* popover = popover_presentation_controller();
  popover->permitted_arrow_directions = ui::kArrowDown;
  popover->set_bar_button_item(item);
  popover->set_delegate(std::static_pointer_cast<ui::PopoverPresentationController::Delegate>(
      std::static_pointer_cast<KNSignatureMenu>(shared_from_this())));
  pods::frontmostPresentViewController(shared_from_this(), true, __FILE__, __LINE__, false);
}

void KNSignatureMenu::setupMenu() {
  ui::Window* window = ui::Application::Shared().key_window();
  // With no key window the width is taken as 260 + 40 + 1 = 301, just enough for the test below to
  // hold (260 < 261) and give the preferred 260. A window of 280 fails it and gives 240.
  const double screen = window ? window->bounds().width() : preferredPopoverWidth + 2 * minimumPopoverInset + 1;
  const double width = preferredPopoverWidth < screen - 2 * minimumPopoverInset ? preferredPopoverWidth
                                                                                : screen - 2 * minimumPopoverInset;
  // The width goes in first with the old height. The height can only be read after the table has
  // reloaded and laid out its rows at that width, so the size is set a second time at the end.
  set_preferred_content_size({width, preferred_content_size().height});
  ui::TableView& table = tableView();
  ui::Rect frame = table.frame();
  frame.size.width = width;
  table.set_frame(frame);
  table.ReloadData();
  table.LayoutIfNeeded();
  set_preferred_content_size({width, table.content_size().height});
}

std::shared_ptr<ui::ListCell> KNSignatureMenu::CellForItem(ui::CellListView& list, const ui::IndexPath& path) {
  // The two identifiers keep create rows and picture rows apart on reuse. The saved branch hides
  // the label and the create branch never shows it again, so a shared identifier could bring back
  // a create row without its text.
  auto cell = std::static_pointer_cast<KNSignatureMenuCell>(
      list.DequeueReusableCell(has_saved_signature_ ? kPlaceIdentifier : kCreateIdentifier, path));
  cell->set_accessibility_label(has_saved_signature_ ? KNString::IDS_SIGNATURE_ACCESSIBILITY_LABEL()
                                                    : KNString::IDS_CREATE_SIGNATURE_STR());
  if (!has_saved_signature_) return cell;
  cell->menuItemLabel().set_hidden(true);
  cell->deleteButton().set_hidden(true);
  const auto self = std::static_pointer_cast<KNSignatureMenu>(shared_from_this());
  const std::weak_ptr<KNSignatureMenu> weak = self;
  // A reused cell still carries the action of its last use; without the removal one press would
  // call deleteButtonPressed several times. The action holds the menu weakly, since the menu owns
  // the table that holds the cell.
  cell->deleteButton().RemoveActions(ui::ControlEvent::kTouchUpInside);
  cell->deleteButton().AddAction(ui::ControlEvent::kTouchUpInside, [weak](ui::Control&) {
    if (const auto menu = weak.lock()) menu->deleteButtonPressed();
  });
  // Without a source the delete button stays hidden, as only an arriving picture reveals it. The
  // flag stays true, so a tap still places the signature.
  if (!source_) return cell;
  const std::weak_ptr<KNSignatureMenuCell> weakCell = cell;
  source_->fetchSignatureThumbnail(
      preferredPopoverWidth, std::nullopt, vectorPenColor(), [weak, weakCell](const ui::Image& image) {
        // Either answer touches the row, so both go to the main loop,
        // whichever thread the source answers on.
        ui::Image picture = image;
        // The task owns its copy of the picture, because the callback's argument is only a
        // reference. Menu and cell are held weakly and may both be gone when the task runs.
        platform::dispatch::MainLoop::Main().Post([weak, weakCell, picture = std::move(picture)] {
          const auto menu = weak.lock();
          if (!menu) return;
          if (picture.empty()) {
            // Cleared before setupMenu, so that the reload takes the create branch and returns
            // before the fetch; in the other order the row would ask the source again.
            menu->has_saved_signature_ = false;
            menu->setupMenu();
            return;
          }
          if (const auto row = weakCell.lock()) {
            row->signatureImageView().set_image(picture);
            row->deleteButton().set_hidden(false);
          }
        }, "signature thumbnail");
      });
  return cell;
}

void KNSignatureMenu::dismissThen(bool animated, const std::function<void()>& block) {
  // Holds the menu until the dismissal has finished, even if its owner lets go of it meanwhile.
  // The block is captured by value for the same reason, as the argument refers to a member of the
  // menu.
  const auto keep = shared_from_this();
  Dismiss(animated, [keep, block] {
    if (block) block();
  });
}

void KNSignatureMenu::DidSelectItem(ui::CellListView&, const ui::IndexPath&) {
  // The block is picked at the moment of the tap, so an empty picture that arrives during the
  // closing animation no longer changes the choice.
  dismissThen(true, has_saved_signature_ ? place_ : create_);
}

void KNSignatureMenu::deleteButtonPressed() {
  // Nothing brings a deleted signature back: the user says so first, the
  // safe answer the alert's default.
  const std::function<void()> remove = delete_;
  // The alert is presented from the completion, when the menu is no longer on screen. Its action
  // holds a copy of the delete block and not the menu, so the answer works after the menu is
  // destroyed.
  dismissThen(false, [remove] {
    auto alert = ui::AlertController::Make(KNString::IDS_DELETE_SIGNATURE_TITLE_STR(),
                                           KNString::IDS_DELETE_SIGNATURE_MESSAGE_STR());
    alert->AddAction({KNString::IDS_CANCEL_STR(), ui::AlertAction::Style::kCancel, nullptr});
    alert->AddAction({KNString::IDS_DELETE_STR(), ui::AlertAction::Style::kDestructive,
                      [remove](const ui::AlertAction&) {
                        if (remove) remove();
                      }});
    pods::frontmostPresentViewController(alert, true, __FILE__, __LINE__, true);
  });
}

}  // namespace app
