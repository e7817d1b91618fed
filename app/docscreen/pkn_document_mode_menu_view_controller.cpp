/*
 * Builds the view-mode popover and carries a tapped row through to the document's view manager. A
 * factory wires the popover and the screen-reader observer; loading the view then creates the
 * table and sizes the popover from its labels. The view manager, reached through a weak reference
 * to the screen, holds the current mode, and viewModeIndex_ is a copy refreshed whenever a mode
 * cell is built. Reloading the table is therefore what moves the checkmark after a choice.
 */
#include "app/docscreen/pkn_document_mode_menu_view_controller.h"

#include <algorithm>

#include "app/docscreen/kn_viewer_mode_session.h"
#include "app/docscreen/pkn_document_view_controller_reader.h"
#include "app/docscreen/pkn_reflow_container_view_controller.h"
#include "app/strings/kn_string.h"
#include "app/tools/kn_tool.h"
#include "app/tools/pkn_app_delegate_constants.h"
#include "platform/dispatch/notification_center.h"
#include "platform/ui/application.h"
#include "platform/ui/font.h"
#include "platform/ui/path.h"
#include "platform/ui/window.h"
#include "pods/building-blocks/ui/image_utilities.h"
#include "pods/building-blocks/ui/view_controller_utilities.h"
#include "viewer/core/kn_app.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_prefs.h"

namespace app {
namespace {

using platform::ui::IndexPath;

// label is a function pointer, so the text is looked up when a row is built or measured, not once
// at program start.
struct ModeRow {
  std::string (*label)();
  const char* image;
  const char* identifier;
};
// Other code depends on this order: the row index plus 1 is the PDFViewMode value (row 1, single
// page, is mode 2), and DidSelectItem uses the same index to recognise reflow and to pick the
// event.
const ModeRow kModeRows[] = {
    {&KNString::IDS_CONTINUOUSSCROLL_COMMAND_LABEL, "d_continuous", "ContinuousPageView"},
    {&KNString::IDS_FITTOSCREEN_COMMAND_LABEL, "d_singlepage", "SinglePageView"},
    {&KNString::IDS_REFLOW_COMMAND_LABEL, "R7_ReadModeReflow", "ReadingMode"},
};
constexpr const char* kNightModeImage = "d_nightmode";

bool MenuScreenReaderRunning() { return platform::ui::Application::Shared().screen_reader_running(); }

// A menu row: its template image tinted with the icons' colour, the label
// in the system font, and at the trailing edge a checkmark or an accessory
// view (the night-mode switch).
class MenuCell final : public platform::ui::TableViewCell {
 public:
  std::string DebugName() const override { return "PKNDocumentModeMenuCell"; }
  MenuCell() {
    image_view->set_content_mode(platform::ui::ContentMode::kScaleAspectFit);
    image_view->set_tint_color(PKNAppDelegateConstants::buttonIconColor());
    AddSubview(image_view);
  }
  void setImage(const std::string& name) {
    // Rendered as a template so that the tint set in the constructor colours it.
    image_view->set_contents(pods::renderingModeTemplateImage(pods::imageNamed(name, KNTool::imagesFolder())));
    image_view->set_hidden(image_view->contents().empty());
  }
  void setChecked(bool checked) {
    if (checked_ == checked) return;
    checked_ = checked;
    set_accessibility_hint(checked ? "selected" : "");
    SetNeedsDisplay();
  }
  bool checked() const { return checked_; }
  void setAccessoryView(std::shared_ptr<platform::ui::View> accessory) {
    // The old accessory leaves the view tree before its pointer is overwritten; otherwise a reused
    // night cell would still show its earlier switch. Null just removes it.
    if (accessory_) accessory_->RemoveFromSuperview();
    accessory_ = std::move(accessory);
    if (accessory_) AddSubview(accessory_);
    SetNeedsLayout();
  }
  platform::ui::View* accessoryView() const { return accessory_.get(); }
  void LayoutSubviews() override {
    TableViewCell::LayoutSubviews();
    const double lead = image_view->hidden() ? 16 : 16 + 28 + 12;
    // Without an accessory, 40 points stay free for the tick, whose left end is 30 points from the
    // edge. In a 320-point row with an icon the label runs from 56 to 280.
    double trail = 16 + 24;
    if (accessory_) {
      const platform::ui::Size size = accessory_->SizeThatFits(bounds().size);
      accessory_->set_frame({bounds().MaxX() - 16 - size.width, bounds().MidY() - size.height / 2, size.width, size.height});
      trail = 16 + size.width + 8;
    }
    text_label().set_frame(bounds().Inset({0, lead, 0, trail}));
    image_view->set_frame({16, bounds().MidY() - 14, 28, 28});
  }
  void Draw(platform::ui::DrawContext& context, const platform::ui::Rect&) override {
    if (!checked_) return;
    // The tick is a filled outline, not a stroked line. In a 320-point row x is 290, and the long
    // arm ends at 305.
    const double x = bounds().MaxX() - 30, y = bounds().MidY();
    platform::ui::Path tick;
    tick.MoveTo({x, y});
    tick.LineTo({x + 5, y + 6});
    tick.LineTo({x + 15, y - 7});
    tick.LineTo({x + 13, y - 8});
    tick.LineTo({x + 5, y + 3});
    tick.LineTo({x + 2, y - 1});
    tick.Close();
    context.FillPath(tick, tint_color());
  }
  std::shared_ptr<View> image_view = std::make_shared<View>();

 private:
  bool checked_ = false;
  std::shared_ptr<platform::ui::View> accessory_;
};

}  // namespace

std::shared_ptr<PKNDocumentModeMenuViewController> PKNDocumentModeMenuViewController::presentViewControllerFrom(
    const std::shared_ptr<platform::ui::BarButtonItem>& item,
    const std::shared_ptr<PKNDocumentViewControllerReader>& screen) {
  auto menu = initWithDocController(screen, item);
  pods::frontmostPresentViewController(menu, true, __FILE__, __LINE__, true);
  return menu;
}

std::shared_ptr<PKNDocumentModeMenuViewController> PKNDocumentModeMenuViewController::initWithDocController(
    const std::shared_ptr<PKNDocumentViewControllerReader>& screen,
    const std::shared_ptr<platform::ui::BarButtonItem>& item) {
  // The constructor is private, which rules out make_shared. The menu needs a shared_ptr owner
  // from the start, because ViewDidLoad and CellForItem call shared_from_this.
  std::shared_ptr<PKNDocumentModeMenuViewController> menu(new PKNDocumentModeMenuViewController);
  // Held weakly, so the menu does not keep the document screen alive; each use locks it and copes
  // with null.
  menu->docController_ = screen;
  menu->modal_presentation_style = platform::ui::PresentationStyle::kPopover;
  platform::ui::PopoverPresentationController* popover = menu->popover_presentation_controller();
  // An aliasing pointer: it points at the Delegate base inside the menu but shares the menu's
  // reference count, so no second owner arises.
  popover->set_delegate(std::shared_ptr<platform::ui::PopoverPresentationController::Delegate>(
      menu, static_cast<platform::ui::PopoverPresentationController::Delegate*>(menu.get())));
  popover->set_bar_button_item(item);
  popover->permitted_arrow_directions = platform::ui::kArrowDown;
  // A screen reader starting or stopping changes the rows: the menu goes.
  menu->screen_reader_ = platform::dispatch::NotificationCenter::Default().AddObserver(
      platform::ui::kScreenReaderStatusDidChangeNotification, nullptr, nullptr,
      [weak = std::weak_ptr<PKNDocumentModeMenuViewController>(menu)](const platform::dispatch::Notification&) {
        // The menu holds this observation, so a strong capture would keep the menu alive through
        // its own member. A menu that is not presented is left alone.
        if (const auto self = weak.lock(); self && self->presenting_view_controller()) self->Dismiss(false);
      });
  return menu;
}

void PKNDocumentModeMenuViewController::LoadView() {
  menuTableView_ = std::make_shared<platform::ui::TableView>();
  // Both identifiers make the same class but keep separate reuse pools, so a cell carrying the
  // night switch is not handed out for a mode row.
  menuTableView_->RegisterCell(kViewModeCell, [] { return std::make_shared<MenuCell>(); });
  menuTableView_->RegisterCell(kNightModeCell, [] { return std::make_shared<MenuCell>(); });
  menuTableView_->set_accessibility_identifier("ViewModeMenu");
  set_view(menuTableView_);
}

void PKNDocumentModeMenuViewController::ViewDidLoad() {
  ViewController::ViewDidLoad();
  const auto self = std::static_pointer_cast<PKNDocumentModeMenuViewController>(shared_from_this());
  menuTableView_->set_data_source(std::shared_ptr<DataSource>(self, static_cast<DataSource*>(this)));
  using ListDelegate = platform::ui::CellListView::Delegate;
  menuTableView_->set_list_delegate(std::shared_ptr<ListDelegate>(self, static_cast<ListDelegate*>(this)));
  menuTableView_->ReloadData();
  resizeTableViewInPopover();
}

platform::ui::TableView& PKNDocumentModeMenuViewController::menuTableView() {
  // Asking for the view first makes LoadView run, so the table exists even for a menu that was
  // never presented.
  view();
  return *menuTableView_;
}

int PKNDocumentModeMenuViewController::NumberOfItems(platform::ui::CellListView&, int section) {
  // Only the rows of section 0 vanish. The section count stays 2, so the night row keeps its place
  // in section 1.
  if (section == 0) return MenuScreenReaderRunning() ? 0 : static_cast<int>(std::size(kModeRows));
  return section == 1 ? 1 : 0;
}

std::shared_ptr<platform::ui::ListCell> PKNDocumentModeMenuViewController::CellForItem(
    platform::ui::CellListView& list, const IndexPath& path) {
  const platform::ui::Font font = platform::ui::Font::System(fontSize);
  if (path.section == 0) {
    auto cell = std::static_pointer_cast<MenuCell>(list.DequeueReusableCell(kViewModeCell, path));
    const auto screen = docController_.lock();
    folivo::KNDocViewManager* manager = screen ? screen->docViewManager() : nullptr;
    // Modes start at 1 and rows at 0, so single page, mode 2, gives index 1. Without a screen or
    // manager the index is -1, which matches no row and leaves them all unchecked.
    viewModeIndex_ = manager ? static_cast<std::int32_t>(manager->getViewMode()) - 1 : -1;
    const ModeRow& row = kModeRows[path.item];
    // A row the keyboard and a screen reader press; the night row is its
    // switch's.
    cell->set_is_accessibility_element(true);
    cell->setChecked(path.item == viewModeIndex_);
    cell->text_label().set_text(row.label());
    cell->text_label().set_font(font);
    cell->set_accessibility_label(row.label());
    cell->set_accessibility_identifier(row.identifier);
    cell->setImage(row.image);
    return cell;
  }
  auto cell = std::static_pointer_cast<MenuCell>(list.DequeueReusableCell(kNightModeCell, path));
  auto night = std::make_shared<platform::ui::Switch>();
  // IsRegistered comes first so that Get is not called without an app; the switch then shows off.
  night->set_on(folivo::KNApp::IsRegistered() && folivo::KNApp::Get().isNightMode());
  night->set_accessibility_label(KNString::IDS_NIGHTMODE_TITLE_LABEL());
  const auto self = std::static_pointer_cast<PKNDocumentModeMenuViewController>(shared_from_this());
  night->AddAction<PKNDocumentModeMenuViewController>(
      platform::ui::ControlEvent::kValueChanged, self, [](PKNDocumentModeMenuViewController& menu, platform::ui::Control& c) {
        menu.switchChanged(static_cast<platform::ui::Switch&>(c).on());
      });
  cell->setAccessoryView(night);
  cell->set_is_accessibility_element(false);
  cell->text_label().set_text(KNString::IDS_NIGHTMODE_TITLE_LABEL());
  cell->text_label().set_font(font);
  cell->set_accessibility_label(KNString::IDS_NIGHTMODE_TITLE_LABEL());
  cell->setImage(kNightModeImage);
  return cell;
}

void PKNDocumentModeMenuViewController::DidSelectItem(platform::ui::CellListView& list, const IndexPath& path) {
  // Done before the early returns, so the night row does not stay selected either.
  list.DeselectItem(path);
  if (path.section != 0) return;  // the night row acts through its switch
  const auto screen = docController_.lock();
  folivo::KNDocViewManager* manager = screen ? screen->docViewManager() : nullptr;
  if (!manager) return;
  const std::int32_t mode = path.item + 1;
  const std::int32_t current = static_cast<std::int32_t>(manager->getViewMode());
  if (mode != current) {
    // The old mode's timed session ends before the new one starts. Choosing the mode already in
    // use leaves the running session alone, though the event at the end is still sent.
    KNViewerModeSession::trackViewerModeDurationEnd();
    KNViewerModeSession::trackViewerModeDurationStartInViewMode(mode, manager->getPageCount());
  }
  if (path.item == 2) {
    presentReflowContainer();
  } else {
    manager->setViewMode(static_cast<folivo::PDFViewMode>(mode));
    viewModeIndex_ = path.item;
    menuTableView_->ReloadData();
  }
  static constexpr std::string_view kEvents[] = {KNViewerModeSession::DOCUMENT_VIEW_MODE_CONTINUOUS,
                                                 KNViewerModeSession::DOCUMENT_VIEW_MODE_SINGLE_PAGE,
                                                 KNViewerModeSession::DOCUMENT_VIEW_MODE_REFLOW_TEXT};
  KNViewerModeSession::trackEvent(kEvents[path.item]);
}

// The container switches the mode when it loads its view: the menu never
// sets reflow itself.
void PKNDocumentModeMenuViewController::presentReflowContainer() {
  const std::weak_ptr<PKNDocumentModeMenuViewController> weak =
      std::static_pointer_cast<PKNDocumentModeMenuViewController>(shared_from_this());
  // The container is presented from the dismissal's completion, once the menu no longer is the
  // front-most controller. If the menu, the screen or its manager has gone by then, nothing opens.
  Dismiss(false, [weak] {
    const auto self = weak.lock();
    const auto screen = self ? self->docController_.lock() : nullptr;
    if (!screen || !screen->docViewManager()) return;
    auto container = PKNReflowContainerViewController::initWithDocumentViewController(screen);
    pods::frontmostPresentViewController(container, true, __FILE__, __LINE__, true,
                                         [container] { container->presentedViewComplete(); });
  });
}

void PKNDocumentModeMenuViewController::switchChanged(bool on) {
  KNViewerModeSession::trackEvent(KNViewerModeSession::NIGHT_MODE_TOGGLED);
  folivo::KNPrefs::shared().set_nightMode(on);
}

void PKNDocumentModeMenuViewController::resizeTableViewInPopover() {
  platform::ui::TableView& table = menuTableView();
  const platform::ui::Window* window = platform::ui::Application::Shared().key_window();
  const double window_width = window ? window->bounds().width() : defaultTableViewCellWidth;
  double width = window_width > defaultTableViewCellWidth ? defaultTableViewCellWidth : window_width;
  double height = 0, widest = 0;
  const platform::ui::Font font = platform::ui::Font::System(fontSize);
  for (int section = 0; section < NumberOfSections(table); ++section) {
    const int rows = NumberOfItems(table, section);
    // Unlike the width, the height has no limits: four rows normally, one while a screen reader
    // runs.
    height += rows * table.row_height;
    for (int row = 0; row < rows; ++row) {
      const std::string label = section == 0 ? kModeRows[row].label() : KNString::IDS_NIGHTMODE_TITLE_LABEL();
      widest = std::max(widest, font.Width(label) + tableViewCellBaseWidth);
    }
  }
  if (widest != 0) width = widest;
  // A label 50 wide gives 250 and is raised to 320; 150 gives 350 and stays; 450 gives 650 and is
  // cut to 600.
  width = std::clamp(width, static_cast<double>(minWidth), static_cast<double>(maxWidth));
  set_preferred_content_size({width, height});
}

bool PKNDocumentModeMenuViewController::isChecked(const platform::ui::ListCell& cell) {
  const auto* row = dynamic_cast<const MenuCell*>(&cell);
  return row && row->checked();
}

platform::ui::Switch* PKNDocumentModeMenuViewController::nightSwitchOf(platform::ui::ListCell& cell) {
  auto* row = dynamic_cast<MenuCell*>(&cell);
  // Null for a cell of another class and also for a mode row, which has no accessory.
  return row ? dynamic_cast<platform::ui::Switch*>(row->accessoryView()) : nullptr;
}

}  // namespace app
