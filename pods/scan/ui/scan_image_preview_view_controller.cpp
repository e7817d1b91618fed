#include "pods/scan/ui/scan_image_preview_view_controller.h"

#include <algorithm>
#include <cmath>

#include "platform/dispatch/dispatch_queue.h"
#include "platform/dispatch/notification_center.h"
#include "platform/ui/alert_controller.h"
#include "pods/building-blocks/categories.h"
#include "pods/scan/scan_strings.h"
#include "pods/scan/ui/scan_appearance.h"

namespace pods {

namespace ui = platform::ui;
using platform::dispatch::Notification;
using platform::dispatch::NotificationCenter;
using Screen = ZFKSImagePreviewViewControllerImpl;

namespace {

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

constexpr double kToolbarHeight = ui::BarView::kHeight;
constexpr double kPageLabelHeight = 30;
constexpr double kPageLabelTop = 12;

}  // namespace

// The screen's view: its layout pass is the screen's.
class ZFKSImagePreviewViewControllerImpl::RootView : public ui::View {
 public:
  explicit RootView(Screen* owner) : owner_(owner) {}
  std::string DebugName() const override { return "ZFKSImagePreviewView"; }
  void LayoutSubviews() override {
    owner_->viewWillLayoutSubviews();
    owner_->viewDidLayoutSubviews();
  }

 private:
  Screen* owner_;
};

std::shared_ptr<Screen> Screen::constructWithDocument(std::shared_ptr<ZFKScanDocument> document,
                                                      const ZFKScanConfiguration& configuration,
                                                      std::weak_ptr<ZFKSImagePreviewViewControllerDelegate> delegate) {
  std::shared_ptr<Screen> screen(new Screen());
  screen->delegate_ = std::move(delegate);
  screen->setDocument(std::move(document));
  screen->configuration_ = configuration;
  return screen;
}

std::shared_ptr<Screen> Screen::Self() {
  return std::static_pointer_cast<Screen>(ViewController::shared_from_this());
}

// ---- Loading and layout

void Screen::LoadView() {
  auto root = std::make_shared<RootView>(this);
  root->set_background_color(ZFKSAppearance::COLOR_BACKGROUNG_LIGHT_GRAY());
  collection_view_ = std::make_shared<ZFKSPreviewFlowLayout>();
  collection_view_->set_accessibility_label(ZFKScanStrings::STR_REVIEW_PAGES_ACCESSIBILITY());
  collection_view_->allows_selection = false;
  collection_view_->shows_horizontal_scroll_indicator = false;
  collection_view_->shows_vertical_scroll_indicator = false;
  collection_view_->RegisterCell(STR_PREVIEW_CELL_IDENTIFIER,
                                 [] { return std::make_shared<ZFKSImagePreviewCollectionCell>(); });
  const auto item = [](std::string title) { return std::make_shared<ui::BarButtonItem>(std::move(title)); };
  add_more_button_ = item(ZFKScanStrings::STR_ADD_OPTION_TAKE_PHOTO());
  reorder_button_ = item(ZFKScanStrings::STR_REVIEW_REORDER_TITLE());
  crop_button_ = item(ZFKScanStrings::STR_REVIEW_CROP_TITLE());
  rotate_button_ = item(ZFKScanStrings::STR_REVIEW_ROTATE_TITLE());
  clean_button_ = item(ZFKScanStrings::STR_REVIEW_CLEAN_TITLE());
  trash_button_ = item(ZFKScanStrings::STR_DELETE_BUTTON_TITLE());
  save_button_ = item(ZFKScanStrings::STR_REVIEW_SAVE_TITLE());
  cancel_button_ = item(ZFKScanStrings::STR_CANCEL_BUTTON_TITLE());
  left_space_ = ui::BarButtonItem::System(ui::BarButtonItem::SystemItem::kFixedSpace);
  right_space_ = ui::BarButtonItem::System(ui::BarButtonItem::SystemItem::kFixedSpace);
  toolbar_ = std::make_shared<ui::ToolBar>();
  toolbar_bar_items_ = {add_more_button_, left_space_,  reorder_button_, crop_button_,
                        rotate_button_,   clean_button_, right_space_,   trash_button_};
  toolbar_->SetItems("", toolbar_bar_items_, {});
  navigation_item().left_items = {cancel_button_};
  navigation_item().right_items = {save_button_};
  no_file_label_ = std::make_shared<ui::Label>();
  no_file_label_->set_text(ZFKScanStrings::STR_REVIEW_NO_PAGES());
  no_file_label_->set_alignment(ui::TextAlignment::kCenter);
  add_photo_label_ = std::make_shared<ui::Label>();
  add_photo_label_->set_text(ZFKScanStrings::STR_REVIEW_ADD_PHOTO());
  add_photo_label_->set_alignment(ui::TextAlignment::kCenter);
  add_photo_label_->set_is_accessibility_element(true);
  page_label_container_ = std::make_shared<ui::View>();
  page_label_container_->set_background_color(ui::Color::Gray(0.15));
  page_label_container_->set_user_interaction_enabled(false);
  page_label_ = std::make_shared<ui::Label>();
  page_label_->set_text_color(ui::Color::White());
  page_label_->set_alignment(ui::TextAlignment::kCenter);
  page_label_->set_is_accessibility_element(true);
  page_label_container_->AddSubview(page_label_);
  image_overlay_ = std::make_shared<ui::ScrollView>();
  root->AddSubview(collection_view_);
  root->AddSubview(toolbar_);
  root->AddSubview(no_file_label_);
  root->AddSubview(add_photo_label_);
  root->AddSubview(page_label_container_);
  root->AddSubview(image_overlay_);
  set_view(root);
}

void Screen::ViewDidLoad() {
  const auto self = Self();
  image_overlay_->set_background_color(ui::Color::Clear());
  previous_collection_view_size_ = {};
  collection_view_->set_list_delegate(std::shared_ptr<ui::CellListView::Delegate>(self, this));
  collection_view_->set_delegate(std::shared_ptr<ui::ScrollView::Delegate>(self, this));
  collection_view_->set_data_source(std::shared_ptr<ui::CellListView::DataSource>(self, this));
  collection_view_->setPreviewDelegate(std::shared_ptr<ZFKSPreviewFlowLayoutDelegate>(self, this));
  collection_view_->deceleration_rate = ui::ScrollView::kDecelerationFast;
  collection_view_->setMinimumLineSpacing(0);
  collection_view_->setSectionInset(insetForSection());
  add_photo_label_->set_text_color(ZFKSAppearance::COLOR_IOS_TINT_BLUE());
  // The bar's buttons act on the screen, held weakly.
  const auto act = [&](const std::shared_ptr<ui::BarButtonItem>& button, void (Screen::*action)()) {
    button->SetTarget<Screen>(self, [action](Screen& screen, ui::BarButtonItem&) { (screen.*action)(); });
  };
  act(add_more_button_, &Screen::doAdd);
  act(reorder_button_, &Screen::doReorder);
  act(crop_button_, &Screen::doCrop);
  act(clean_button_, &Screen::doClean);
  act(save_button_, &Screen::doSave);
  act(cancel_button_, &Screen::doCancel);
  setUpToolBarSpaces();
  auto add_tap = std::make_shared<ui::TapGestureRecognizer>();
  add_tap->AddTarget<Screen>(self, [](Screen& screen, ui::GestureRecognizer&) { screen.handleAddPhotoTap(); });
  add_photo_label_->set_user_interaction_enabled(true);
  add_photo_label_->AddGestureRecognizer(add_tap);
  auto double_tap = std::make_shared<ui::TapGestureRecognizer>();
  double_tap->number_of_taps_required = 2;
  collection_view_->AddGestureRecognizer(double_tap);
  auto tap = std::make_shared<ui::TapGestureRecognizer>();
  tap->RequireToFail(double_tap);
  tap->AddTarget<Screen>(self, [](Screen& screen, ui::GestureRecognizer&) { screen.handleCollectionViewTap(); });
  collection_view_->AddGestureRecognizer(tap);
  recognizers_ = {add_tap, double_tap, tap};
  for (long i = 0; i < 3; ++i) precacheCellIndex(i);
  image_overlay_->set_hidden(true);
  image_overlay_->minimum_zoom_scale = 1;
  image_overlay_->maximum_zoom_scale = 6;
  scroll_image_view_ = std::make_shared<ui::ImageView>();
  scroll_image_view_->set_content_mode(ui::ContentMode::kScaleAspectFill);
  image_overlay_->AddSubview(scroll_image_view_);
  setUpPageLabelContainer();
  updatePositionText();
  ObserveDocument();
  if (configuration_.actionButton == 1) save_button_->set_title(ZFKScanStrings::STR_ACTION_BUTTON_ATTACH());
}

void Screen::ObserveDocument() {
  auto& center = NotificationCenter::Default();
  auto* main = &platform::dispatch::MainQueue();
  const auto self = Self();
  // Notices of another scan's document are not this screen's business.
  const auto observe = [&](const char* name, std::function<void(Screen&, const Notification&)> block) {
    observations_.push_back(center.AddObserver<Screen>(
        self, name, nullptr, main, [block = std::move(block)](Screen& screen, const Notification& note) {
          if (screen.document_ && note.sender == screen.document_.get()) block(screen, note);
        }));
  };
  observe(ZFKScanDocument::NOTIFICATION_PAGES_ADDED, [](Screen& screen, const Notification& note) {
    if (const auto* added = note.Info<std::vector<ScanIndexPath>>(ZFKScanDocument::USERINFO_PAGE_INDEXES)) {
      std::vector<ui::IndexPath> paths;
      for (const ScanIndexPath& path : *added)
        paths.push_back({static_cast<int>(path.section), static_cast<int>(path.item)});
      screen.collection_view_->PerformBatchUpdates([&] { screen.collection_view_->InsertItems(paths); });
    }
    screen.updatePositionText();
  });
  observe(ZFKScanDocument::NOTIFICATION_PAGES_REORDERED,
          [](Screen& screen, const Notification&) { screen.collection_view_->ReloadData(); });
  observe(ZFKScanDocument::NOTIFICATION_DOCUMENT_DELETED,
          [](Screen& screen, const Notification&) { screen.setDocument(nullptr); });
  observe(ZFKScanDocument::NOTIFICATION_PAGES_UPDATED, [](Screen& screen, const Notification& note) {
    if (const auto* updated = note.Info<std::vector<std::size_t>>(ZFKScanDocument::USERINFO_UPDATE_PAGE_INDEX))
      for (std::size_t index : *updated) screen.reloadPage(index);
  });
}

void Screen::ViewWillAppear(bool) {
  setButtonStatus();
  setBarButtonAccessibilityLabel();
  resetPositionText();
}

void Screen::ViewDidAppear(bool) {
  updateScrollPosition();
  rotation_queue_enabled_ = true;
}

void Screen::ViewWillDisappear(bool) { rotation_queue_enabled_ = false; }

void Screen::viewWillLayoutSubviews() { collection_view_->invalidateLayout(); }

void Screen::viewDidLayoutSubviews() {
  const ui::Rect b = view()->bounds();
  toolbar_->set_frame(ui::Rect(0, std::max(0.0, b.height() - kToolbarHeight), b.width(), kToolbarHeight));
  collection_view_->set_frame(ui::Rect(0, 0, b.width(), std::max(0.0, b.height() - kToolbarHeight)));
  image_overlay_->set_frame(collection_view_->frame());
  const ui::Rect c = collection_view_->frame();
  no_file_label_->set_frame(ui::Rect(20, c.MidY() - 40, std::max(0.0, b.width() - 40), 30));
  add_photo_label_->set_frame(ui::Rect(20, c.MidY(), std::max(0.0, b.width() - 40), 30));
  const double label_width = std::min(160.0, b.width());
  page_label_container_->set_frame(ui::Rect(b.MidX() - label_width / 2, kPageLabelTop, label_width, kPageLabelHeight));
  page_label_->set_frame(page_label_container_->bounds().Inset(8, 2));
  setUpToolBarSpaces();
  const ui::Size size = collection_view_->bounds().size;
  if (size.width == previous_collection_view_size_.width && size.height == previous_collection_view_size_.height) return;
  previous_collection_view_size_ = size;
  collection_view_->setItemSize({std::max(0.0, c.width() - 2 * PEEK_MARGIN_SIZE), c.height()});
  collection_view_->SetContentOffset({static_cast<double>(page_index_) * cellPageWidth(),
                                      collection_view_->content_offset().y});
  syncPeekPositions();
}

// ---- The document and the current page

void Screen::setDocument(std::shared_ptr<ZFKScanDocument> document) {
  document_ = std::move(document);
  if (collection_view_) collection_view_->ReloadData();
}

bool Screen::isValidPageIndex(long index) const {
  return document_ && index >= 0 && static_cast<std::size_t>(index) < document_->pages().size();
}

bool Screen::isPhone() const { return trait_collection().idiom == ui::Idiom::kPhone; }

void Screen::showPageIndex(std::size_t index) {
  if (!isValidPageIndex(static_cast<long>(index))) return;
  page_index_ = index;
  view();
  collection_view_->ReloadData();
  updateScrollPosition();
  resetPositionText();
  setButtonStatus();
}

void Screen::reloadPage(std::size_t index) {
  if (!isValidPageIndex(static_cast<long>(index)) || shutting_down_ || !collection_view_) return;
  collection_view_->ReloadItems({{0, static_cast<int>(index)}});
}

std::shared_ptr<ui::View> Screen::cleanButton() {
  view();
  if (auto button = clean_button_->view()) return button;
  return toolbar_;
}

ZFKSImagePreviewCollectionCell* Screen::cellForPage(std::size_t index) const {
  if (!collection_view_) return nullptr;
  return dynamic_cast<ZFKSImagePreviewCollectionCell*>(collection_view_->CellForItem({0, static_cast<int>(index)}));
}

void Screen::setRotationsInQueue(long count) {
  rotations_in_queue_ = count;
  setButtonStatus();
}

// ---- Carousel

int Screen::NumberOfItems(ui::CellListView&, int) {
  return document_ ? static_cast<int>(document_->pages().size()) : 0;
}

std::shared_ptr<ui::ListCell> Screen::CellForItem(ui::CellListView& list, const ui::IndexPath& path) {
  auto cell = std::dynamic_pointer_cast<ZFKSImagePreviewCollectionCell>(
      list.DequeueReusableCell(STR_PREVIEW_CELL_IDENTIFIER, path));
  if (!cell || !document_) return cell;
  cell->PrepareForReuse();
  cell->tabletIdiom = trait_collection().idiom == ui::Idiom::kPad;
  cell->set_frame(list.RectForItem(path));
  cell->LayoutIfNeeded();
  const auto item = static_cast<std::size_t>(path.item);
  cell->setPeekPosition(page_index_ < item ? -1 : page_index_ == item ? 0 : 1);
  cell->startLoadingAnimation();
  const std::vector<ScanPagePtr> pages = document_->pages();
  if (item >= pages.size()) return cell;
  const ScanPagePtr page = pages[item];
  const ScanImage cached = document_->fetchCachedImageWithResolution(kZFKScanResolutionUI, page, false);
  cell->setImage(cached ? ui::Image(cached) : ui::Image());
  cell->pageAssetName = page->asset();
  const std::weak_ptr<Screen> weak = Self();
  const std::weak_ptr<ZFKSImagePreviewCollectionCell> weak_cell = cell;
  const std::string asset = page->asset();
  document_->fetchFinalizedImageWithResolution(
      kZFKScanResolutionUI, page, [weak, weak_cell, asset](const ScanImage& image, const ScanError&, bool final) {
        auto self = weak.lock();
        auto cell = weak_cell.lock();
        if (!self || !cell) return;
        if (final) cell->endLoadingAnimation();
        // A cell since reused for another page keeps that page's image; a
        // first draft never replaces an image already shown.
        if (!image || cell->pageAssetName != asset) return;
        if (!final && !cell->image().empty()) return;
        cell->setImage(ui::Image(image));
      });
  return cell;
}

void Screen::precacheCellIndex(long index) {
  if (!isValidPageIndex(index)) return;
  document_->fetchFinalizedImageWithResolution(kZFKScanResolutionUI, document_->pages()[index],
                                               [](const ScanImage&, const ScanError&, bool) {});
}

void Screen::previewFlowLayoutWillScrollToPage(std::size_t page) {
  const long target = static_cast<long>(page);
  for (long near : {target + 2, target - 2}) precacheCellIndex(near);
  if (!isValidPageIndex(target)) return;
  page_index_ = page;
  page_label_on_ = true;
  updatePositionText();
  ui::AnimationOptions options;
  options.delay = PAGE_INDEX_DURATION;
  ui::View::Animate(
      PAGE_INDEX_DURATION, [this] { page_label_container_->set_alpha(PAGE_INDEX_ALPHA); }, nullptr, options);
}

void Screen::WillEndDragging(ui::ScrollView&, ui::Point velocity, ui::Point* target) {
  *target = collection_view_->targetContentOffsetForProposedContentOffset(*target, velocity);
}

double Screen::cellPageWidth() const { return collection_view_ ? collection_view_->itemSize().width : 0; }

void Screen::syncPageIndex() {
  const double width = cellPageWidth();
  if (collection_view_->frame().width() == 0 || width <= 0) {
    page_index_ = 0;
    return;
  }
  page_index_ = static_cast<std::size_t>(std::max(0.0, std::round(collection_view_->content_offset().x / width)));
}

void Screen::updateScrollPosition() {
  if (!document_ || shutting_down_ || !collection_view_) return;
  if (page_index_ >= document_->pages().size()) return;
  collection_view_->SetContentOffset({static_cast<double>(page_index_) * cellPageWidth(),
                                      collection_view_->content_offset().y});
}

void Screen::DidScroll(ui::ScrollView& scroll) {
  if (&scroll != collection_view_.get()) return;
  const double width = cellPageWidth();
  if (width <= 0) return;
  const double middle = view()->bounds().width() / 2;
  for (ui::ListCell* listed : collection_view_->VisibleCells()) {
    auto* cell = dynamic_cast<ZFKSImagePreviewCollectionCell*>(listed);
    if (!cell) continue;
    const ui::Point centre = cell->superview()->ConvertPointTo(cell->center(), view());
    cell->setPeekPosition(std::clamp((middle - centre.x) / width, -1.0, 1.0));
  }
}

void Screen::syncPeekPositions() {
  const long index = static_cast<long>(page_index_);
  const double positions[3] = {1, 0, -1};
  for (long k = 0; k < 3; ++k) {
    const long page = index - 1 + k;
    if (!isValidPageIndex(page)) continue;
    if (auto* cell = cellForPage(static_cast<std::size_t>(page))) cell->setPeekPosition(positions[k]);
  }
}

// ---- Page label and bar states

std::string Screen::positionText(long index, long total) {
  if (total == 0) return " ";
  std::string text = ReplaceAll(ZFKScanStrings::STR_PAGE_POSITION(), "$PAGE_INDEX$", std::to_string(index + 1));
  return ReplaceAll(std::move(text), "$PAGE_COUNT$", std::to_string(total));
}

std::string Screen::positionText() const {
  return positionText(static_cast<long>(page_index_), document_ ? static_cast<long>(document_->pages().size()) : 0);
}

void Screen::updatePositionText(long index, long total) {
  std::string text = positionText(index, total);
  if (text == page_label_->text()) return;
  const std::weak_ptr<ui::Label> weak_label = page_label_;
  ui::View::Animate(
      PAGE_INDEX_DURATION, [this] { page_label_->set_alpha(0); },
      [weak_label, text = std::move(text)](bool finished) {
        auto label = weak_label.lock();
        // An interrupted fade-out leaves the text to whoever took over.
        if (!label || !finished) return;
        label->set_text(text);
        ui::View::Animate(PAGE_INDEX_DURATION, [&] { label->set_alpha(1); });
      });
}

void Screen::updatePositionText() {
  updatePositionText(static_cast<long>(page_index_), document_ ? static_cast<long>(document_->pages().size()) : 0);
}

void Screen::resetPositionText() {
  page_label_on_ = true;
  page_label_container_->set_alpha(PAGE_INDEX_ALPHA);
  page_label_->set_alpha(1);
  page_label_->set_text(positionText());
}

void Screen::hidePositionText() {
  if (std::fabs(page_label_container_->alpha() - PAGE_INDEX_ALPHA) > kOpacityEpsilon) return;
  ui::View::Animate(PAGE_INDEX_DURATION, [this] { page_label_container_->set_alpha(0); });
}

void Screen::restorePositionText() {
  if (!page_label_on_ || page_label_container_->alpha() >= kOpacityEpsilon) return;
  ui::View::Animate(PAGE_INDEX_DURATION, [this] { page_label_container_->set_alpha(PAGE_INDEX_ALPHA); });
}

void Screen::handleCollectionViewTap() {
  page_label_on_ = !page_label_on_;
  if (page_label_on_)
    restorePositionText();
  else
    hidePositionText();
}

void Screen::setUpPageLabelContainer() {
  // A capsule at any size: the corner radius is half the height, kept by
  // the container's layout.
  page_label_container_->set_corner_radius(kPageLabelHeight / 2);
  page_label_on_ = true;
}

void Screen::setButtonStatus() {
  view();
  const bool has_pages = document_ && !document_->pages().empty();
  for (const auto& button : {reorder_button_, crop_button_, rotate_button_, clean_button_, trash_button_, save_button_})
    button->set_enabled(has_pages);
  no_file_label_->set_hidden(has_pages);
  add_photo_label_->set_hidden(has_pages);
  page_label_container_->set_hidden(!has_pages);
  if (!has_pages) view()->BringSubviewToFront(add_photo_label_.get());
  add_more_button_->set_enabled(true);
  // While turns are pending only more turns (and cancel) make sense.
  if (rotations_in_queue_ != 0)
    for (const auto& button : {reorder_button_, crop_button_, clean_button_, trash_button_, save_button_, add_more_button_})
      button->set_enabled(false);
}

void Screen::setUpToolBarSpaces() {
  if (isPhone()) {
    left_space_->width = 8;
    right_space_->width = 8;
  } else {
    const double own = BAR_BUTTON_WIDTH * static_cast<double>(toolbar_items.size());
    left_space_->width =
        (view()->bounds().width() - own) / (static_cast<double>(toolbar_bar_items_.size()) + 1) * 0.6;
    right_space_->width = left_space_->width;
  }
  toolbar_->SetNeedsLayout();
}

void Screen::setBarButtonAccessibilityLabel() {
  const std::pair<std::shared_ptr<ui::BarButtonItem>, std::string> labels[] = {
      {add_more_button_, ZFKScanStrings::STR_ADD_PHOTO_ACCESSIBILITY()},
      {reorder_button_, ZFKScanStrings::STR_REORDER_ACCESSIBILITY()},
      {crop_button_, ZFKScanStrings::STR_CROP_ACCESSIBILITY()},
      {rotate_button_, ZFKScanStrings::STR_ROTATE_ACCESSIBILITY()},
      {clean_button_, ZFKScanStrings::STR_CLEAN_ACCESSIBILITY()},
      {trash_button_, ZFKScanStrings::STR_DELETE_ACCESSIBILITY()},
      {cancel_button_, ZFKScanStrings::STR_CANCEL_SCAN_ACCESSIBILITY()}};
  for (const auto& [button, label] : labels) button->set_accessibility_label(label);
}

// ---- Actions

void Screen::doSave() {
  if (auto delegate = Delegate()) delegate->imagePreviewControllerAction(*this, kZFKSPreviewSave);
}

void Screen::doCancel() {
  if (auto delegate = Delegate()) delegate->imagePreviewControllerPreviewError(*this, ErrorForUserCancelled());
}

void Screen::doCrop() {
  syncPageIndex();
  if (auto delegate = Delegate()) delegate->imagePreviewControllerCropPageAtIndex(*this, page_index_);
}

void Screen::doClean() {
  if (auto delegate = Delegate()) delegate->imagePreviewControllerCleanPageAtIndex(*this, page_index_);
}

void Screen::doReorder() {
  if (auto delegate = Delegate()) delegate->imagePreviewControllerOrganizePages(*this);
}

void Screen::doAdd() {
  auto sheet = ui::AlertController::Make("", "", ui::AlertController::Style::kActionSheet);
  const std::weak_ptr<Screen> weak = Self();
  const auto add = [&](std::string title, int action) {
    sheet->AddAction({std::move(title), ui::AlertAction::Style::kDefault, [weak, action](const ui::AlertAction&) {
                        auto self = weak.lock();
                        if (!self) return;
                        if (auto delegate = self->Delegate()) delegate->imagePreviewControllerAction(*self, action);
                      }});
  };
  add(ZFKScanStrings::STR_ADD_OPTION_CAMERA(), kZFKSPreviewAddFromCamera);
  add(ZFKScanStrings::STR_ADD_OPTION_PHOTO_LIBRARY(), kZFKSPreviewAddFromLibrary);
  sheet->AddAction({ZFKScanStrings::STR_ADD_OPTION_CANCEL(), ui::AlertAction::Style::kCancel, nullptr});
  Present(sheet, true);
}

}  // namespace pods
