/*
 * Runs the review screen for a scanned document: a carousel of pages with a toolbar, a page label
 * and a zoom overlay. page_index_ is the shared idea of the current page; scrolling moves it, and
 * the actions, the label and the double-tap zoom read it. Changes to the document come back as
 * notices that insert or reload cells. Page turns wait in a queue that runs one at a time, and
 * their count disables the other editing buttons meanwhile. LoadView has to build the subviews
 * before most methods can work, so several entry points call view() first.
 */
#include "pods/scan/ui/scan_image_preview_view_controller.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/dispatch/dispatch_queue.h"
#include "platform/dispatch/main_loop.h"
#include "platform/image/image_transforms.h"
#include "platform/dispatch/notification_center.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/popover_presentation_controller.h"
#include "pods/building-blocks/categories.h"
#include "pods/building-blocks/ui/ui_categories.h"
#include "pods/building-blocks/ui/view_controller_utilities.h"
#include "pods/scan/scan_analytics.h"
#include "pods/scan/scan_strings.h"
#include "pods/scan/ui/scan_appearance.h"

namespace pods {

namespace ui = platform::ui;
using platform::dispatch::Notification;
using platform::dispatch::NotificationCenter;
using PreviewScreen = ZFKSImagePreviewViewControllerImpl;

namespace {

// A null cell gives a null pointer, so callers can pass in the result of a failed dynamic_cast. A
// non-null cell must already be owned by a shared_ptr, or shared_from_this throws.
std::shared_ptr<ZFKSImagePreviewCollectionCell> Shared(ZFKSImagePreviewCollectionCell* cell) {
  return cell ? std::static_pointer_cast<ZFKSImagePreviewCollectionCell>(cell->shared_from_this()) : nullptr;
}

constexpr double kQuarterTurn = std::numbers::pi / 2;
constexpr double kToolbarHeight = ui::BarView::kHeight;
constexpr double kPageLabelHeight = 30;
constexpr double kPageLabelTop = 12;

}  // namespace

// The screen's view: its layout pass is the screen's.
class ZFKSImagePreviewViewControllerImpl::RootView : public ui::View {
 public:
  explicit RootView(PreviewScreen* owner) : owner_(owner) {}
  std::string DebugName() const override { return "ZFKSImagePreviewView"; }
  // The carousel's layout is invalidated before the second call gives the subviews their frames.
  void LayoutSubviews() override {
    owner_->viewWillLayoutSubviews();
    owner_->viewDidLayoutSubviews();
  }

 private:
  // A plain pointer, since a shared one would make the screen and its own view keep each other
  // alive.
  PreviewScreen* owner_;
};

std::shared_ptr<PreviewScreen> PreviewScreen::constructWithDocument(std::shared_ptr<ZFKScanDocument> document,
                                                      const ZFKScanConfiguration& configuration,
                                                      std::weak_ptr<ZFKSImagePreviewViewControllerDelegate> delegate) {
  std::shared_ptr<PreviewScreen> screen(new PreviewScreen());
  screen->delegate_ = std::move(delegate);
  // No view exists yet, so this just stores the document: collection_view_ is null and the reload
  // is skipped.
  screen->setDocument(std::move(document));
  screen->configuration_ = configuration;
  return screen;
}

// Works once a shared_ptr owns the screen, so it cannot be used while the constructor runs.
std::shared_ptr<PreviewScreen> PreviewScreen::Self() {
  return std::static_pointer_cast<PreviewScreen>(ViewController::shared_from_this());
}

// ---- Loading and layout

void PreviewScreen::LoadView() {
  auto root = std::make_shared<RootView>(this);
  root->set_background_color(ZFKSAppearance::COLOR_BACKGROUNG_LIGHT_GRAY());
  collection_view_ = std::make_shared<ZFKSPreviewFlowLayout>();
  collection_view_->set_accessibility_label(ZFKScanStrings::STR_REVIEW_PAGES_ACCESSIBILITY());
  collection_view_->allows_selection = false;
  collection_view_->shows_horizontal_scroll_indicator = false;
  collection_view_->shows_vertical_scroll_indicator = false;
  // CellForItem dequeues with this same identifier and casts to this cell type; the three must
  // change together.
  collection_view_->RegisterCell(STR_PREVIEW_CELL_IDENTIFIER,
                                 [] { return std::make_shared<ZFKSImagePreviewCollectionCell>(); });
  const auto item = [](std::string title) { return std::make_shared<ui::BarButtonItem>(std::move(title)); };
  add_more_button_ = item(ZFKScanStrings::STR_REVIEW_ADD_TITLE());
  reorder_button_ = item(ZFKScanStrings::STR_REVIEW_REORDER_TITLE());
  crop_button_ = item(ZFKScanStrings::STR_REVIEW_CROP_TITLE());
  rotate_button_ = item(ZFKScanStrings::STR_REVIEW_ROTATE_TITLE());
  clean_button_ = item(ZFKScanStrings::STR_REVIEW_CLEAN_TITLE());
  trash_button_ = item(ZFKScanStrings::STR_DELETE_BUTTON_TITLE());
  save_button_ = item(ZFKScanStrings::STR_REVIEW_SAVE_TITLE());
  cancel_button_ = item(ZFKScanStrings::STR_CANCEL_BUTTON_TITLE());
  // The two spaces get their widths in setUpToolBarSpaces, which depends on the width of the view.
  left_space_ = ui::BarButtonItem::System(ui::BarButtonItem::SystemItem::kFixedSpace);
  right_space_ = ui::BarButtonItem::System(ui::BarButtonItem::SystemItem::kFixedSpace);
  // Named before the bars make their buttons, which take an item's name
  // when they are made: set later (on appearing), it would not reach them.
  setBarButtonAccessibilityLabel();
  toolbar_ = std::make_shared<ui::ToolBar>();
  // The order here is the order on the bar. The two spaces count as items, so the size is 8, a
  // number setUpToolBarSpaces divides by.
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
  // Added last so that it lies above the carousel, whose cell it stands in for during a zoom.
  // ViewDidLoad hides it until then.
  root->AddSubview(image_overlay_);
  set_view(root);
}

void PreviewScreen::ViewDidLoad() {
  const auto self = Self();
  image_overlay_->set_background_color(ui::Color::Clear());
  // Cleared so that the first layout with a non-empty carousel sees a new size and sets the item
  // size and scroll offset.
  previous_collection_view_size_ = {};
  // This constructor makes a pointer that shares ownership with self but points at one of the
  // screen's base classes. The same form serves the other interfaces below.
  collection_view_->set_list_delegate(std::shared_ptr<ui::CellListView::Delegate>(self, this));
  collection_view_->set_delegate(std::shared_ptr<ui::ScrollView::Delegate>(self, this));
  collection_view_->set_data_source(std::shared_ptr<ui::CellListView::DataSource>(self, this));
  collection_view_->setPreviewDelegate(std::shared_ptr<ZFKSPreviewFlowLayoutDelegate>(self, this));
  collection_view_->deceleration_rate = ui::ScrollView::kDecelerationFast;
  // With no gap between items the step from page to page is exactly the item width, which
  // cellPageWidth and the offset sums rely on.
  collection_view_->setMinimumLineSpacing(0);
  collection_view_->setSectionInset(insetForSection());
  add_photo_label_->set_text_color(ZFKSAppearance::COLOR_IOS_TINT_BLUE());
  // The bar's buttons act on the screen, held weakly.
  const auto act = [&](const std::shared_ptr<ui::BarButtonItem>& button, void (PreviewScreen::*action)()) {
    button->SetTarget<PreviewScreen>(self, [action](PreviewScreen& screen, ui::BarButtonItem&) { (screen.*action)(); });
  };
  act(add_more_button_, &PreviewScreen::doAdd);
  act(reorder_button_, &PreviewScreen::doReorder);
  act(crop_button_, &PreviewScreen::doCrop);
  act(clean_button_, &PreviewScreen::doClean);
  act(save_button_, &PreviewScreen::doSave);
  act(cancel_button_, &PreviewScreen::doCancel);
  setUpToolBarSpaces();
  auto add_tap = std::make_shared<ui::TapGestureRecognizer>();
  add_tap->AddTarget<PreviewScreen>(self, [](PreviewScreen& screen, ui::GestureRecognizer&) { screen.handleAddPhotoTap(); });
  add_photo_label_->set_user_interaction_enabled(true);
  add_photo_label_->AddGestureRecognizer(add_tap);
  // Handed to the carousel's double tap, tap, pinch and rotation, so that
  // ShouldRecognizeSimultaneously decides which of them may run together.
  const std::shared_ptr<ui::GestureRecognizer::Delegate> together(self, this);
  auto double_tap = std::make_shared<ui::TapGestureRecognizer>();
  double_tap->number_of_taps_required = 2;
  double_tap->set_delegate(together);
  double_tap->AddTarget<PreviewScreen>(self, [](PreviewScreen& screen, ui::GestureRecognizer&) { screen.handleDoubleTapToZoom(); });
  collection_view_->AddGestureRecognizer(double_tap);
  auto tap = std::make_shared<ui::TapGestureRecognizer>();
  // The single tap waits until a double tap has failed; otherwise a double tap to zoom would also
  // toggle the page label.
  tap->RequireToFail(double_tap);
  tap->set_delegate(together);
  tap->AddTarget<PreviewScreen>(self, [](PreviewScreen& screen, ui::GestureRecognizer&) { screen.handleCollectionViewTap(); });
  collection_view_->AddGestureRecognizer(tap);
  auto pinch = std::make_shared<ui::PinchGestureRecognizer>();
  pinch->set_delegate(together);
  pinch->AddTarget<PreviewScreen>(self, [](PreviewScreen& screen, ui::GestureRecognizer& recognizer) {
    screen.handlePinch(static_cast<ui::PinchGestureRecognizer&>(recognizer));
  });
  collection_view_->AddGestureRecognizer(pinch);
  auto rotation = std::make_shared<ui::RotationGestureRecognizer>();
  rotation->set_delegate(together);
  rotation->AddTarget<PreviewScreen>(self, [](PreviewScreen& screen, ui::GestureRecognizer& recognizer) {
    screen.handlePinchRotate(static_cast<ui::RotationGestureRecognizer&>(recognizer));
  });
  collection_view_->AddGestureRecognizer(rotation);
  act(rotate_button_, &PreviewScreen::doRotate);
  act(trash_button_, &PreviewScreen::doDeleteCurrentPhoto);
  // Asks for the first three pages ahead. precacheCellIndex ignores indexes that do not exist, so
  // a shorter or absent document needs no test here.
  for (long i = 0; i < 3; ++i) precacheCellIndex(i);
  image_overlay_->set_hidden(true);
  image_overlay_->minimum_zoom_scale = 1;
  image_overlay_->maximum_zoom_scale = 6;
  // The screen is now the scroll delegate of both the carousel and the overlay, so the scroll
  // callbacks compare the sender before they act.
  image_overlay_->set_delegate(std::shared_ptr<ui::ScrollView::Delegate>(self, this));
  auto end_zoom = std::make_shared<ui::TapGestureRecognizer>();
  end_zoom->number_of_taps_required = 2;
  end_zoom->AddTarget<PreviewScreen>(self, [](PreviewScreen& screen, ui::GestureRecognizer&) { screen.handleDoubleTapToEndZoom(); });
  image_overlay_->AddGestureRecognizer(end_zoom);
  // ShouldRecognizeSimultaneously tells the screen's recognizers from the carousel's own by this
  // list, so a newly added recognizer belongs in it too.
  recognizers_ = {add_tap, double_tap, tap, pinch, rotation, end_zoom};
  scroll_image_view_ = std::make_shared<ui::ImageView>();
  scroll_image_view_->set_content_mode(ui::ContentMode::kScaleAspectFill);
  image_overlay_->AddSubview(scroll_image_view_);
  setUpPageLabelContainer();
  updatePositionText();
  // Comes after the views are built, because the observers use the carousel and the page label.
  ObserveDocument();
  // Replaces the title LoadView gave the button.
  if (configuration_.actionButton == 1) save_button_->set_title(ZFKScanStrings::STR_ACTION_BUTTON_ATTACH());
}

void PreviewScreen::ObserveDocument() {
  auto& center = NotificationCenter::Default();
  auto* main = &platform::dispatch::MainQueue();
  const auto self = Self();
  // Notices of another scan's document are not this screen's business.
  const auto observe = [&](const char* name, std::function<void(PreviewScreen&, const Notification&)> block) {
    // Registered for no particular sender, with the sender compared on arrival below. When
    // setDocument puts in another document, the observers therefore follow it without being
    // registered again.
    observations_.push_back(center.AddObserver<PreviewScreen>(
        self, name, nullptr, main, [block = std::move(block)](PreviewScreen& screen, const Notification& note) {
          if (screen.document_ && note.sender == screen.document_.get()) block(screen, note);
        }));
  };
  observe(ZFKScanDocument::NOTIFICATION_PAGES_ADDED, [](PreviewScreen& screen, const Notification& note) {
    // A notice without page indexes inserts nothing but still refreshes the label.
    if (const auto* added = note.Info<std::vector<ScanIndexPath>>(ZFKScanDocument::USERINFO_PAGE_INDEXES)) {
      std::vector<ui::IndexPath> paths;
      for (const ScanIndexPath& path : *added)
        paths.push_back({static_cast<int>(path.section), static_cast<int>(path.item)});
      // The notice comes after the pages: a carousel reloaded meanwhile (the
      // library's review at the new page) shows them already.
      // Counts that do not add up otherwise are read again.
      const auto shown = static_cast<std::size_t>(screen.collection_view_->NumberOfItems(0));
      // With 3 items shown and 1 added, 3 + 1 matches 4 pages and the item is inserted. If the
      // carousel already shows 4, nothing is done. If it shows 2 while there are 4 pages, neither
      // test holds and it reloads. Inserting when the counts disagree would leave the list out of
      // step with NumberOfItems.
      const std::size_t pages = screen.document_->pages().size();
      if (shown + paths.size() == pages)
        screen.collection_view_->PerformBatchUpdates([&] { screen.collection_view_->InsertItems(paths); });
      else if (shown != pages)
        screen.collection_view_->ReloadData();
    }
    // The total in the label has changed even where the current page has not.
    screen.updatePositionText();
  });
  // page_index_ keeps its number, so the current page is whichever one now stands at that place.
  observe(ZFKScanDocument::NOTIFICATION_PAGES_REORDERED,
          [](PreviewScreen& screen, const Notification&) { screen.collection_view_->ReloadData(); });
  // Without a document NumberOfItems reports 0, so the reload empties the carousel.
  observe(ZFKScanDocument::NOTIFICATION_DOCUMENT_DELETED,
          [](PreviewScreen& screen, const Notification&) { screen.setDocument(nullptr); });
  observe(ZFKScanDocument::NOTIFICATION_PAGES_UPDATED, [](PreviewScreen& screen, const Notification& note) {
    // reloadPage checks each index against the present pages, so the list is passed on as it came.
    if (const auto* updated = note.Info<std::vector<std::size_t>>(ZFKScanDocument::USERINFO_UPDATE_PAGE_INDEX))
      for (std::size_t index : *updated) screen.reloadPage(index);
  });
}

void PreviewScreen::ViewWillAppear(bool) {
  setButtonStatus();
  setBarButtonAccessibilityLabel();
  // Sets the label without a fade, which also clears up a fade left half done.
  resetPositionText();
}

void PreviewScreen::ViewDidAppear(bool) {
  updateScrollPosition();
  // Turns run between appearing and disappearing. RunNextRotation drops a request that it meets
  // while this is false.
  rotation_queue_enabled_ = true;
}

void PreviewScreen::ViewWillDisappear(bool) { rotation_queue_enabled_ = false; }

void PreviewScreen::viewWillLayoutSubviews() { collection_view_->invalidateLayout(); }

// Sets the frames on each layout pass, but the item size and scroll offset only when the
// carousel's size has changed. The clamps to 0 keep sizes from going negative in a window smaller
// than the toolbar or the margins.
void PreviewScreen::viewDidLayoutSubviews() {
  const ui::Rect b = view()->bounds();
  toolbar_->set_frame(ui::Rect(0, std::max(0.0, b.height() - kToolbarHeight), b.width(), kToolbarHeight));
  collection_view_->set_frame(ui::Rect(0, 0, b.width(), std::max(0.0, b.height() - kToolbarHeight)));
  // Sharing the carousel's frame lets the zoomed picture lie exactly over the cell it replaces.
  image_overlay_->set_frame(collection_view_->frame());
  const ui::Rect c = collection_view_->frame();
  no_file_label_->set_frame(ui::Rect(20, c.MidY() - 40, std::max(0.0, b.width() - 40), 30));
  add_photo_label_->set_frame(ui::Rect(20, c.MidY(), std::max(0.0, b.width() - 40), 30));
  const double label_width = std::min(160.0, b.width());
  page_label_container_->set_frame(ui::Rect(b.MidX() - label_width / 2, kPageLabelTop, label_width, kPageLabelHeight));
  page_label_->set_frame(page_label_container_->bounds().Inset(8, 2));
  setUpToolBarSpaces();
  const ui::Size size = collection_view_->bounds().size;
  // Without this test a layout pass in the middle of a swipe would throw the carousel back to
  // page_index_.
  if (size.width == previous_collection_view_size_.width && size.height == previous_collection_view_size_.height) return;
  previous_collection_view_size_ = size;
  // Items are narrower than the carousel by the margin on both sides, which leaves room for the
  // neighbouring pages. The size has to be set before the offset, which is computed from it: page
  // 2 at an item width of 300 starts at 600.
  collection_view_->setItemSize({std::max(0.0, c.width() - 2 * PEEK_MARGIN_SIZE), c.height()});
  collection_view_->SetContentOffset({static_cast<double>(page_index_) * cellPageWidth(),
                                      collection_view_->content_offset().y});
  // The pages did not scroll to their new places, so their peek positions are set directly.
  syncPeekPositions();
  // The cell under an open zoom has changed size too, so the smallest zoom and the insets follow
  // it.
  if (zoomingCell()) {
    image_overlay_->minimum_zoom_scale = calculateSizeChange();
    setEdgeInset();
  }
}

// ---- The document and the current page

void PreviewScreen::setDocument(std::shared_ptr<ZFKScanDocument> document) {
  document_ = std::move(document);
  // Before LoadView there is no carousel; it will ask for its items once it exists.
  if (collection_view_) collection_view_->ReloadData();
}

// Takes a signed index so that a caller can ask about page_index_ - 1 while on page 0. Without a
// document no index is valid.
bool PreviewScreen::isValidPageIndex(long index) const {
  return document_ && index >= 0 && static_cast<std::size_t>(index) < document_->pages().size();
}

bool PreviewScreen::isPhone() const { return trait_collection().idiom == ui::Idiom::kPhone; }

// An index out of range changes nothing. The index is stored before the reload because CellForItem
// works out peek positions from it.
void PreviewScreen::showPageIndex(std::size_t index) {
  if (!isValidPageIndex(static_cast<long>(index))) return;
  page_index_ = index;
  // Loads the view if need be, since collection_view_ is null until LoadView has run.
  view();
  collection_view_->ReloadData();
  updateScrollPosition();
  resetPositionText();
  setButtonStatus();
}

void PreviewScreen::reloadPage(std::size_t index) {
  if (!isValidPageIndex(static_cast<long>(index)) || shutting_down_ || !collection_view_) return;
  collection_view_->ReloadItems({{0, static_cast<int>(index)}});
}

// Gives a view to point at: the item's own button, or the whole toolbar while the item has no
// view.
std::shared_ptr<ui::View> PreviewScreen::cleanButton() {
  view();
  if (auto button = clean_button_->view()) return button;
  return toolbar_;
}

// Null before the view is loaded or when the list has no page cell at that index, so callers must
// test the result.
ZFKSImagePreviewCollectionCell* PreviewScreen::cellForPage(std::size_t index) const {
  if (!collection_view_) return nullptr;
  return dynamic_cast<ZFKSImagePreviewCollectionCell*>(collection_view_->CellForItem({0, static_cast<int>(index)}));
}

// Changes to the count go through here so that the buttons follow at once.
void PreviewScreen::setRotationsInQueue(long count) {
  rotations_in_queue_ = count;
  setButtonStatus();
}

// ---- Carousel

int PreviewScreen::NumberOfItems(ui::CellListView&, int) {
  return document_ ? static_cast<int>(document_->pages().size()) : 0;
}

// Fills a cell in two steps: the cached picture straight away, then whatever the fetch delivers.
// The fetch may report several times, with final marking the last delivery.
std::shared_ptr<ui::ListCell> PreviewScreen::CellForItem(ui::CellListView& list, const ui::IndexPath& path) {
  auto cell = std::dynamic_pointer_cast<ZFKSImagePreviewCollectionCell>(
      list.DequeueReusableCell(STR_PREVIEW_CELL_IDENTIFIER, path));
  if (!cell || !document_) return cell;
  cell->tabletIdiom = trait_collection().idiom == ui::Idiom::kPad;
  cell->set_frame(list.RectForItem(path));
  cell->LayoutIfNeeded();
  const auto item = static_cast<std::size_t>(path.item);
  // Pages after the current one get -1, the current one 0 and earlier ones 1. With page 2 current,
  // item 3 gets -1 and item 1 gets 1, the same signs DidScroll produces.
  cell->setPeekPosition(page_index_ < item ? -1 : page_index_ == item ? 0 : 1);
  cell->startLoadingAnimation();
  const std::vector<ScanPagePtr> pages = document_->pages();
  if (item >= pages.size()) return cell;
  const ScanPagePtr page = pages[item];
  const ScanImage cached = document_->fetchCachedImageWithResolution(kZFKScanResolutionUI, page, false);
  // Without a cached picture the image is set to empty. That clears what a reused cell showed
  // before, and lets the callback below accept a first draft.
  cell->setImage(cached ? ui::Image(cached) : ui::Image());
  // Set before the fetch starts, because the callback compares this name to learn whether the cell
  // still shows the same page.
  cell->pageAssetName = page->asset();
  // Weak pointers, so a slow fetch keeps neither the screen nor the cell alive.
  const std::weak_ptr<PreviewScreen> weak = Self();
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

// The callback discards the picture; the request is made ahead so that the document can prepare it
// before the page is shown.
void PreviewScreen::precacheCellIndex(long index) {
  if (!isValidPageIndex(index)) return;
  document_->fetchFinalizedImageWithResolution(kZFKScanResolutionUI, document_->pages()[index],
                                               [](const ScanImage&, const ScanError&, bool) {});
}

// Makes the target page current before the scroll has come to rest, so the label and the actions
// already refer to it.
void PreviewScreen::previewFlowLayoutWillScrollToPage(std::size_t page) {
  const long target = static_cast<long>(page);
  // On the way to page 3 this asks for pages 5 and 1. Indexes past either end are ignored.
  for (long near : {target + 2, target - 2}) precacheCellIndex(near);
  if (!isValidPageIndex(target)) return;
  page_index_ = page;
  page_label_on_ = true;
  updatePositionText();
  ui::AnimationOptions options;
  // The delay equals the time updatePositionText takes to fade out the old text.
  options.delay = PAGE_INDEX_DURATION;
  ui::View::Animate(
      PAGE_INDEX_DURATION, [this] { page_label_container_->set_alpha(PAGE_INDEX_ALPHA); }, nullptr, options);
}

// The layout chooses where the scroll comes to rest; writing through target redirects it there.
void PreviewScreen::WillEndDragging(ui::ScrollView&, ui::Point velocity, ui::Point* target) {
  *target = collection_view_->targetContentOffsetForProposedContentOffset(*target, velocity);
}

// The distance between neighbouring pages. It is 0 until the view exists and an item size is set,
// so code that divides by it tests it first.
double PreviewScreen::cellPageWidth() const { return collection_view_ ? collection_view_->itemSize().width : 0; }

void PreviewScreen::syncPageIndex() {
  const double width = cellPageWidth();
  if (collection_view_->frame().width() == 0 || width <= 0) {
    page_index_ = 0;
    return;
  }
  // Rounds to the nearest page: an offset of 760 at a width of 300 is 2.53, hence page 3. An
  // offset of -200, pulled past the left edge, rounds to -1 and is raised to 0 before the cast to
  // an unsigned type.
  page_index_ = static_cast<std::size_t>(std::max(0.0, std::round(collection_view_->content_offset().x / width)));
}

// The reverse of syncPageIndex: moves the carousel to page_index_ and leaves the vertical offset
// alone.
void PreviewScreen::updateScrollPosition() {
  if (!document_ || shutting_down_ || !collection_view_) return;
  if (page_index_ >= document_->pages().size()) return;
  collection_view_->SetContentOffset({static_cast<double>(page_index_) * cellPageWidth(),
                                      collection_view_->content_offset().y});
}

void PreviewScreen::DidScroll(ui::ScrollView& scroll) {
  // Scrolling in the zoom overlay arrives here as well and must not move the pages.
  if (&scroll != collection_view_.get()) return;
  const double width = cellPageWidth();
  if (width <= 0) return;
  const double middle = view()->bounds().width() / 2;
  for (ui::ListCell* listed : collection_view_->VisibleCells()) {
    auto* cell = dynamic_cast<ZFKSImagePreviewCollectionCell*>(listed);
    if (!cell) continue;
    // Converted to the root view's space, so the carousel's scroll offset is already taken into
    // account.
    const ui::Point centre = cell->superview()->ConvertPointTo(cell->center(), view());
    // With the middle at 400 and a width of 300, a cell centred at 400 gets 0, at 550 gets -0.5,
    // and at 700 or beyond gets -1.
    cell->setPeekPosition(std::clamp((middle - centre.x) / width, -1.0, 1.0));
  }
}

// Gives the current page and its two neighbours the positions they have at rest, without waiting
// for a scroll event. At the first or last page the missing neighbour is skipped.
void PreviewScreen::syncPeekPositions() {
  const long index = static_cast<long>(page_index_);
  const double positions[3] = {1, 0, -1};
  for (long k = 0; k < 3; ++k) {
    const long page = index - 1 + k;
    if (!isValidPageIndex(page)) continue;
    if (auto* cell = cellForPage(static_cast<std::size_t>(page))) cell->setPeekPosition(positions[k]);
  }
}

// ---- Page label and bar states

std::string PreviewScreen::positionText(long index, long total) {
  // A single space rather than an empty string when there are no pages.
  if (total == 0) return " ";
  // index counts from 0, so index 1 of 4 puts 2 and 4 into the text. Named placeholders let the
  // text carry the two numbers in either order.
  std::string text = ZFKScanStrings::STR_PAGE_POSITION();
  ZFKScanStrings::replaceAll(text, "$PAGE_INDEX$", std::to_string(index + 1));
  ZFKScanStrings::replaceAll(text, "$PAGE_COUNT$", std::to_string(total));
  return text;
}

std::string PreviewScreen::positionText() const {
  return positionText(static_cast<long>(page_index_), document_ ? static_cast<long>(document_->pages().size()) : 0);
}

// Changes the text between two fades: the label goes to alpha 0, then the completion sets the new
// text and brings it back to 1. The old text stays on the label until the first fade ends, so the
// comparison below is with what is still set, and an equal text starts no fade.
void PreviewScreen::updatePositionText(long index, long total) {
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

void PreviewScreen::updatePositionText() {
  updatePositionText(static_cast<long>(page_index_), document_ ? static_cast<long>(document_->pages().size()) : 0);
}

// Two alphas are involved: the container's shows or hides the label as a whole, the label's own
// serves the change of text. Both are set here, so an unfinished fade of either kind leaves no
// trace.
void PreviewScreen::resetPositionText() {
  page_label_on_ = true;
  page_label_container_->set_alpha(PAGE_INDEX_ALPHA);
  page_label_->set_alpha(1);
  page_label_->set_text(positionText());
}

void PreviewScreen::hidePositionText() {
  // Starts a fade only from the full shown alpha, so a label already hidden or still fading is
  // left as it is. page_label_on_ is not touched, which lets restorePositionText bring the label
  // back after a zoom.
  if (std::fabs(page_label_container_->alpha() - PAGE_INDEX_ALPHA) > kOpacityEpsilon) return;
  ui::View::Animate(PAGE_INDEX_DURATION, [this] { page_label_container_->set_alpha(0); });
}

void PreviewScreen::restorePositionText() {
  // Leaves the label hidden if the user tapped it away, and starts nothing unless the container is
  // practically invisible.
  if (!page_label_on_ || page_label_container_->alpha() >= kOpacityEpsilon) return;
  ui::View::Animate(PAGE_INDEX_DURATION, [this] { page_label_container_->set_alpha(PAGE_INDEX_ALPHA); });
}

void PreviewScreen::handleCollectionViewTap() {
  // Flipped first, because restorePositionText tests the flag.
  page_label_on_ = !page_label_on_;
  if (page_label_on_)
    restorePositionText();
  else
    hidePositionText();
}

void PreviewScreen::setUpPageLabelContainer() {
  // A capsule at any size: the corner radius is half the height, kept by
  // the container's layout.
  page_label_container_->set_corner_radius(kPageLabelHeight / 2);
  page_label_on_ = true;
}

// Derives the state of the buttons and labels afresh from the pages and the pending turns, so it
// can be called after a change to either. view() makes sure the buttons exist.
void PreviewScreen::setButtonStatus() {
  view();
  const bool has_pages = document_ && !document_->pages().empty();
  for (const auto& button : {reorder_button_, crop_button_, rotate_button_, clean_button_, trash_button_, save_button_})
    button->set_enabled(has_pages);
  no_file_label_->set_hidden(has_pages);
  add_photo_label_->set_hidden(has_pages);
  page_label_container_->set_hidden(!has_pages);
  // The label takes the tap that adds a photo, so it must lie above the other views.
  if (!has_pages) view()->BringSubviewToFront(add_photo_label_.get());
  // Adding works on an empty document too; the block below takes it back while turns are pending.
  add_more_button_->set_enabled(true);
  // While turns are pending only more turns (and cancel) make sense.
  if (rotations_in_queue_ != 0)
    for (const auto& button : {reorder_button_, crop_button_, clean_button_, trash_button_, save_button_, add_more_button_})
      button->set_enabled(false);
}

void PreviewScreen::setUpToolBarSpaces() {
  if (isPhone()) {
    left_space_->width = 8;
    right_space_->width = 8;
  } else {
    // If the buttons come to 520 in a view 1000 wide, the remaining 480 is divided by 8 + 1 and
    // multiplied by 0.6, which makes each space 32.
    const double own = BAR_BUTTON_WIDTH * static_cast<double>(toolbar_items.size());
    left_space_->width =
        (view()->bounds().width() - own) / (static_cast<double>(toolbar_bar_items_.size()) + 1) * 0.6;
    right_space_->width = left_space_->width;
  }
  // The new widths sit on the items; the bar has to lay itself out again to use them.
  toolbar_->SetNeedsLayout();
}

void PreviewScreen::setBarButtonAccessibilityLabel() {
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

void PreviewScreen::doSave() {
  // Closing the zoom unhides the cell that the overlay stood in for and brings back the page
  // label. The other toolbar actions do the same before they go on.
  removeZoomView();
  // Stays disabled until setButtonStatus runs again, so a second press cannot start another save.
  save_button_->set_enabled(false);
  if (auto delegate = Delegate()) delegate->imagePreviewControllerAction(*this, kZFKSPreviewSave);
}

void PreviewScreen::doCancel() {
  removeZoomView();
  // Cancelling reaches the delegate as an error. The delegate is held weakly, so it may be gone
  // and then nobody is told.
  if (auto delegate = Delegate()) delegate->imagePreviewControllerPreviewError(*this, ErrorForUserCancelled());
}

void PreviewScreen::doCrop() {
  // Reads the page from the scroll offset, so a crop asked for in mid-swipe takes the page nearest
  // to rest.
  syncPageIndex();
  removeZoomView();
  if (auto delegate = Delegate()) delegate->imagePreviewControllerCropPageAtIndex(*this, page_index_);
}

void PreviewScreen::doClean() {
  removeZoomView();
  if (auto delegate = Delegate()) delegate->imagePreviewControllerCleanPageAtIndex(*this, page_index_);
}

void PreviewScreen::doReorder() {
  removeZoomView();
  if (auto delegate = Delegate()) delegate->imagePreviewControllerOrganizePages(*this);
}

void PreviewScreen::doAdd() {
  removeZoomView();
  auto sheet = ui::AlertController::Make("", "", ui::AlertController::Style::kActionSheet);
  const std::weak_ptr<PreviewScreen> weak = Self();
  const auto add = [&](std::string title, int action) {
    // The sheet's action holds the screen weakly and does nothing if the screen has gone by the
    // time it is chosen.
    sheet->AddAction({std::move(title), ui::AlertAction::Style::kDefault, [weak, action](const ui::AlertAction&) {
                        auto self = weak.lock();
                        if (!self) return;
                        if (action == kZFKSPreviewAddFromCamera)
                          ZFKScanAnalytics::shared().trackWorkflowAddFromCamera();
                        else
                          ZFKScanAnalytics::shared().trackWorkflowAddFromLibrary();
                        if (auto delegate = self->Delegate()) delegate->imagePreviewControllerAction(*self, action);
                      }});
  };
  const bool has_pages = document_ && !document_->pages().empty();
  // The wording depends on whether pages exist; the action sent to the delegate is the same.
  add(has_pages ? ZFKScanStrings::STR_ADD_OPTION_CAMERA() : ZFKScanStrings::STR_ADD_OPTION_TAKE_PHOTO(),
      kZFKSPreviewAddFromCamera);
  add(ZFKScanStrings::STR_ADD_OPTION_PHOTO_LIBRARY(), kZFKSPreviewAddFromLibrary);
  sheet->AddAction({ZFKScanStrings::STR_ADD_OPTION_CANCEL(), ui::AlertAction::Style::kCancel, nullptr});
  // Where the sheet is shown as a popover it needs an anchor, here the add button. Without a
  // popover controller there is nothing to set.
  if (auto* popover = sheet->popover_presentation_controller()) popover->set_bar_button_item(add_more_button_);
  ui::ViewController* front = frontmostParentForPresentingViewController();
  (front ? front : this)->Present(sheet, true);
}

// ---- Zoom overlay

void PreviewScreen::startZoomWithIndexPath(const ui::IndexPath& path) {
  // One zoom at a time: a pinch that follows a double tap must not start over on the hidden cell.
  if (zoomingCell()) return;
  image_overlay_->SetZoomScale(1);
  auto cell = Shared(dynamic_cast<ZFKSImagePreviewCollectionCell*>(collection_view_->CellForItem(path)));
  // Stored even when null, since an empty zooming_cell_ is what tells the callers that no zoom has
  // started.
  zooming_cell_ = cell;
  if (!cell) return;
  // The cell shows a turn by rotating its view, but the overlay's image view is upright, so the
  // turn is put into the pixels. A rotation of -90 degrees rounds to -1, and (-1 % 4 + 4) % 4
  // gives 3 clockwise turns; five quarter turns give 1.
  const unsigned turns = static_cast<unsigned>((std::lround(static_cast<float>(cell->rotation() / kQuarterTurn)) % 4 + 4) % 4);
  scroll_image_view_->set_image(rotateImage(cell->image(), turns));
  // The size at the start of the zoom, which calculateSizeChange later compares with the cell's
  // present size.
  starting_zooming_cell_size_ = cell->ConvertRectTo(cell->imageViewFrame(), image_overlay_.get()).size;
  const std::vector<ScanPagePtr> pages = document_ ? document_->pages() : std::vector<ScanPagePtr>();
  if (static_cast<std::size_t>(path.item) < pages.size()) {
    const std::weak_ptr<PreviewScreen> weak = Self();
    const std::weak_ptr<ZFKSImagePreviewCollectionCell> weak_cell = cell;
    // The cell's picture is shown at once and replaced when the print resolution arrives.
    document_->fetchFinalizedImageWithResolution(
        kZFKScanResolutionPrint, pages[path.item],
        [weak, weak_cell](const ScanImage& image, const ScanError&, bool final) {
          auto self = weak.lock();
          // Only while the same page is still zoomed.
          if (!self || !final || !image || self->zooming_cell_.lock() != weak_cell.lock()) return;
          self->scroll_image_view_->set_image(ui::Image(image));
        });
  }
  adjustImageOverlayScrollViewContentSizeAndInsets();
  image_overlay_->set_hidden(false);
  // The overlay now shows the same picture in the same place. removeZoomView has to unhide the
  // cell again.
  cell->set_hidden(true);
  hidePositionText();
}

ui::Image PreviewScreen::rotateImage(const ui::Image& image, unsigned quarter_turns) {
  // Whole turns and empty images come back unchanged, without any work on pixels.
  if (quarter_turns % 4 == 0 || image.empty()) return image;
  return ui::Image(platform::RotateImageQuarterTurnsCW(image.pixels(), static_cast<int>(quarter_turns % 4)));
}

// Places the overlay's picture exactly over the cell's at scale 1. In an overlay of 800 by 600, a
// picture at (100, 50) sized 600 by 400 gets the insets top 50, left 100, bottom 150 and right
// 100, and the offset (-100, -50).
void PreviewScreen::adjustImageOverlayScrollViewContentSizeAndInsets() {
  auto cell = zooming_cell_.lock();
  if (!cell) return;
  const ui::Rect r = cell->ConvertRectTo(cell->imageViewFrame(), image_overlay_.get());
  // In the overlay's content space: its bounds origin is its scroll.
  const ui::Rect o = image_overlay_->bounds();
  const ui::Rect in_frame(r.x() - o.x(), r.y() - o.y(), r.width(), r.height());
  // The zoom's transform is removed before the frame is set, so that the frame is the plain
  // unscaled size.
  scroll_image_view_->set_transform(ui::AffineTransform::Identity());
  scroll_image_view_->set_frame(ui::Rect(0, 0, r.width(), r.height()));
  image_overlay_->ResetZoomScale(1);
  image_overlay_->set_content_size(r.size);
  image_overlay_->set_content_inset({in_frame.y(), in_frame.x(), o.height() - in_frame.MaxY(), o.width() - in_frame.MaxX()});
  image_overlay_->SetContentOffset({-in_frame.x(), -in_frame.y()});
}

// Shares out the free space around the zoomed picture in the ratio of the cell's centre. With the
// centre at 400 of 800 and a picture 400 wide, left is 0.5 * 400 = 200 and right is 200 as well. A
// picture 1000 wide would give -100, which is raised to 0, so it can be scrolled right up to its
// edges.
void PreviewScreen::setEdgeInset() {
  auto cell = zooming_cell_.lock();
  if (!cell || !image_overlay_->superview()) return;
  const ui::Rect r = cell->ConvertRectTo(cell->imageViewFrame(), image_overlay_->superview());
  const ui::Rect O = image_overlay_->frame();
  const ui::Rect I = scroll_image_view_->frame();
  const double left = O.width() > 0 ? std::max(0.0, (r.x() - O.x() + r.width() / 2) / O.width() * (O.width() - I.width())) : 0;
  const double top = O.height() > 0 ? std::max(0.0, (r.y() - O.y() + r.height() / 2) / O.height() * (O.height() - I.height())) : 0;
  const double bottom = std::max(0.0, O.height() - (top + I.height()));
  const double right = std::max(0.0, O.width() - (left + I.width()));
  image_overlay_->set_content_inset({top, left, bottom, right});
}

void PreviewScreen::adjustImageOverlayScrollViewFadeForZoomScale() {
  // The grey behind the picture is clear up to scale 1, half opaque at 1.25 and fully opaque from
  // 1.5 on.
  const double opacity = std::clamp(2 * (image_overlay_->zoom_scale() - 1), 0.0, 1.0);
  image_overlay_->set_background_color(colorFromHexRGB(0xE0E0E0, opacity));
}

// Returns how much the cell's picture has grown or shrunk since the zoom began: 600 wide then and
// 450 now gives 0.75. It also points zooming_cell_ at the cell now showing the current page, if
// there is one, since a reload may have put another cell there.
double PreviewScreen::calculateSizeChange() {
  if (auto* cell = cellForPage(page_index_)) zooming_cell_ = Shared(cell);
  auto cell = zooming_cell_.lock();
  // Without a cell or a recorded starting width the answer is 1, which also avoids dividing by
  // zero.
  if (!cell || !(starting_zooming_cell_size_.width > 0)) return 1;
  return cell->ConvertRectTo(cell->imageViewFrame(), image_overlay_.get()).width() / starting_zooming_cell_size_.width;
}

void PreviewScreen::handleDoubleTapToZoom() {
  if (!document_ || document_->pages().empty()) return;
  // Zooms the current page, wherever in the carousel the taps fell.
  startZoomWithIndexPath({0, static_cast<int>(page_index_)});
  // The start fails when the list has no cell for the page; the overlay is then still hidden and
  // must not be scaled.
  if (!zoomingCell()) return;
  image_overlay_->SetZoomScale(DOUBLE_TAP_ZOOM_SCALE, true);
}

void PreviewScreen::handleDoubleTapToEndZoom() {
  if (!zoomingCell()) return;
  // Updated first, because endZoomWithAnimation shrinks the picture to this scale, which should
  // match the cell's present size.
  image_overlay_->minimum_zoom_scale = calculateSizeChange();
  endZoomWithAnimation();
}

void PreviewScreen::handlePinch(ui::PinchGestureRecognizer& pinch) {
  const std::optional<ui::IndexPath> path = collection_view_->IndexPathAt(pinch.LocationIn(collection_view_.get()));
  image_overlay_->minimum_zoom_scale = 1;
  switch (pinch.state()) {
    case ui::GestureState::kBegan:
      // A pinch that begins inwards, or has hardly opened yet, does not start a zoom.
      if (path && pinch.scale() > 1.01) startZoomWithIndexPath(*path);
      break;
    case ui::GestureState::kChanged:
      if (zoomingCell()) {
        // The recognizer sits on the carousel, so its scale is passed on to the overlay by hand.
        image_overlay_->SetZoomScale(pinch.scale());
        setEdgeInset();
        adjustImageOverlayScrollViewFadeForZoomScale();
      }
      break;
    case ui::GestureState::kEnded:
      // The minimum was set to 1 above, so a pinch ending at 0.8 closes the zoom and one ending at
      // 1.4 leaves it open.
      if (zoomingCell() && pinch.scale() < image_overlay_->minimum_zoom_scale) removeZoomView();
      break;
    default:
      break;
  }
}

void PreviewScreen::endZoomWithAnimation() {
  const std::weak_ptr<PreviewScreen> weak = Self();
  // The overlay's own zoom animation; closing follows its end.
  image_overlay_->SetZoomScale(image_overlay_->minimum_zoom_scale, true);
  // Waits one frame longer than DOUBLE_TAP_ZOOM_DURATION. That constant must not be shorter than
  // the overlay's own animation, or the overlay disappears before the picture has shrunk.
  platform::dispatch::MainLoop::Main().PostAfter(
      DOUBLE_TAP_ZOOM_DURATION + ui::ScrollView::kFrameInterval,
      [weak] {
        if (auto self = weak.lock()) self->removeZoomView();
      },
      "zoom ends");
}

// May be called when nothing is zoomed; it then does no more than bring back the page label.
void PreviewScreen::removeZoomView() {
  if (!image_overlay_->hidden()) {
    if (auto cell = zooming_cell_.lock()) cell->set_hidden(false);
    // Cleared before the scale is reset, so that a DidZoom caused by the reset finds no cell in
    // setEdgeInset and computes no new insets.
    zooming_cell_.reset();
    image_overlay_->set_hidden(true);
    image_overlay_->SetContentOffset({0, 0});
    image_overlay_->SetZoomScale(1);
    image_overlay_->set_content_inset({});
    image_overlay_->set_content_size({});
  }
  restorePositionText();
}

// Null for the carousel, which has nothing to zoom.
ui::View* PreviewScreen::ViewForZooming(ui::ScrollView& scroll) {
  return &scroll == image_overlay_.get() ? scroll_image_view_.get() : nullptr;
}

void PreviewScreen::WillBeginZooming(ui::ScrollView& scroll, ui::View*) {
  // If the cell has shrunk to 0.75 of its starting size, the picture may shrink that far too; if
  // it has grown, the minimum stays 1.
  if (&scroll == image_overlay_.get()) image_overlay_->minimum_zoom_scale = std::min(1.0, calculateSizeChange());
}

void PreviewScreen::DidZoom(ui::ScrollView& scroll) {
  if (&scroll != image_overlay_.get()) return;
  setEdgeInset();
  adjustImageOverlayScrollViewFadeForZoomScale();
}

void PreviewScreen::DidEndZooming(ui::ScrollView& scroll, ui::View*, double scale) {
  if (&scroll != image_overlay_.get() || !zoomingCell()) return;
  // With a minimum of 1, a zoom left at 1.4 falls back and closes, while one left at 1.5 stays
  // open.
  if (scale < image_overlay_->minimum_zoom_scale + 0.5) endZoomWithAnimation();
}

// ---- Page operations

void PreviewScreen::doRotate() {
  ZFKScanAnalytics::shared().trackOperationRotate();
  removeZoomView();
  // A button's angle is added to the cell's rotation, whereas a gesture's angle is the final one.
  rotateQuarterTurns(1, kQuarterTurn, false);
}

void PreviewScreen::rotateQuarterTurns(int quarter_turns, double angle, bool by_gesture, std::optional<std::size_t> page) {
  // The page is fixed now, so a swipe before the turn runs does not redirect it to another page.
  rotation_queue_.push_back({page.value_or(page_index_), quarter_turns, angle, by_gesture});
  // Counted at once, before the turn runs, so the buttons that would clash with it are disabled
  // straight away.
  setRotationsInQueue(rotations_in_queue_ + 1);
  // Later, as a queue would: the request keeps the screen until it ran.
  const auto self = Self();
  platform::dispatch::MainLoop::Main().Post([self] { self->RunNextRotation(); }, "page turn");
}

void PreviewScreen::RunNextRotation() {
  // Goes on until one turn is under way or the queue is empty. A turn without an animation ends
  // inside PerformRotation and re-enters this method through RotationDone; the loop then finds the
  // queue as the inner call left it.
  while (!rotation_running_ && !rotation_queue_.empty()) {
    const RotationRequest request = rotation_queue_.front();
    rotation_queue_.pop_front();
    // Off screen the request is dropped; its count goes with it, or the
    // bar would stay disabled for good.
    if (!rotation_queue_enabled_) {
      setRotationsInQueue(rotations_in_queue_ - 1);
      continue;
    }
    // Set before the call, since PerformRotation may finish at once and clear it again.
    rotation_running_ = true;
    PerformRotation(request);
  }
}

void PreviewScreen::RotationDone() {
  rotation_running_ = false;
  RunNextRotation();
}

// Carries out one turn. On each way out the count must go down by one and RotationDone must be
// called, or the buttons stay disabled and the queue stops.
void PreviewScreen::PerformRotation(const RotationRequest& request) {
  const std::vector<ScanPagePtr> pages = document_ ? document_->pages() : std::vector<ScanPagePtr>();
  // The pages may have changed while the request was waiting.
  if (request.page >= pages.size()) {
    setRotationsInQueue(rotations_in_queue_ - 1);
    RotationDone();
    return;
  }
  const ScanPagePtr page = pages[request.page];
  // The page turns in the document whether or not its cell is on screen.
  page->rotateCWQuarterTurns(request.quarter_turns);
  // Saved before the animation, so the turn is kept even if the screen goes away meanwhile.
  document_->saveDocument();
  document_->fetchFinalizedImageWithResolution(kZFKScanResolutionUI, page, [](const ScanImage&, const ScanError&, bool) {});
  auto cell = Shared(cellForPage(request.page));
  if (!cell) {
    setRotationsInQueue(rotations_in_queue_ - 1);
    RotationDone();
    return;
  }
  // For the button, a cell at 90 degrees moves to 180. A gesture's angle already includes the
  // rotation the cell had when the fingers came down.
  const double target = request.by_gesture ? request.angle : cell->rotation() + request.angle;
  const std::weak_ptr<PreviewScreen> weak = Self();
  const std::weak_ptr<ZFKSImagePreviewCollectionCell> weak_cell = cell;
  const std::string asset = page->asset();
  ui::View::Animate(
      ZFKSImagePreviewCollectionCell::rotationAnimationDuration, [&] { cell->setRotation(target); },
      [weak, weak_cell, page, asset](bool) {
        auto self = weak.lock();
        if (!self) return;
        // Lowered before the test below, so the last pending turn sees 0.
        self->setRotationsInQueue(self->rotations_in_queue_ - 1);
        // The turned picture is fetched after the last turn only; until then the cell shows its
        // old picture rotated. The callback tests the count again, because a turn asked for in the
        // meantime makes the delivery out of date.
        if (self->rotations_in_queue_ == 0 && self->document_) {
          self->document_->fetchFinalizedImageWithResolution(
              kZFKScanResolutionUI, page, [weak, weak_cell, asset](const ScanImage& image, const ScanError&, bool final) {
                auto self = weak.lock();
                auto cell = weak_cell.lock();
                // A delivery without an image keeps the turned old one.
                if (!self || !cell || !final || !image || self->rotations_in_queue_ != 0) return;
                // The cell may have been reused for another page since.
                if (cell->pageAssetName != asset) return;
                cell->setImage(ui::Image(image));
                self->original_rotated_angle_ = 0;
              });
        }
        // Comes last, because it starts the next waiting turn.
        self->RotationDone();
      });
}

// Snaps a free rotation to clockwise quarter turns and the angle to animate. 30 degrees gives 0
// turns, 60 gives 1, and 150 gives 2. -100 gives 3 clockwise turns but an angle of -90, so the
// page is stored correctly and still moves the short way round.
std::pair<int, double> PreviewScreen::SnapRotation(double rotation) {
  const double a = std::fabs(rotation);
  const bool clockwise = rotation >= 0;
  if (a < std::numbers::pi / 4) return {0, 0};
  if (a < 3 * std::numbers::pi / 4) return clockwise ? std::pair{1, kQuarterTurn} : std::pair{3, -kQuarterTurn};
  return clockwise ? std::pair{2, std::numbers::pi} : std::pair{2, -std::numbers::pi};
}

void PreviewScreen::handlePinchRotate(ui::RotationGestureRecognizer& rotation) {
  // The cell is looked up once per gesture, so the fingers may wander off it. A missing value
  // means no gesture is under way; a value that locks to null means there was no cell under the
  // fingers or it has gone.
  if (!rotating_cell_) {
    const std::optional<ui::IndexPath> path =
        collection_view_->IndexPathAt(rotation.LocationIn(collection_view_.get()));
    rotating_cell_ = Shared(path ? dynamic_cast<ZFKSImagePreviewCollectionCell*>(collection_view_->CellForItem(*path))
                                 : nullptr);
  }
  auto cell = rotating_cell_->lock();
  switch (rotation.state()) {
    case ui::GestureState::kBegan:
      original_rotated_angle_ = cell ? cell->rotation() : 0;
      break;
    case ui::GestureState::kChanged:
      if (!cell) break;
      // While the zoom overlay is open its cell is hidden, so it is held at its starting angle,
      // and the flag makes the end of the gesture queue nothing.
      if (image_overlay_->hidden()) {
        cell->setRotation(original_rotated_angle_ + rotation.rotation());
      } else {
        cell->setRotation(original_rotated_angle_);
        disable_finger_rotation_ = true;
      }
      break;
    case ui::GestureState::kEnded: {
      if (disable_finger_rotation_) {
        disable_finger_rotation_ = false;
      } else if (cell) {
        // The page turned is the one under the fingers.
        const auto [turns, snap] = SnapRotation(rotation.rotation());
        // Queued even for 0 turns, because the animation is what brings the cell back: a page let
        // go at 20 degrees returns to its starting angle.
        rotateQuarterTurns(turns, snap + original_rotated_angle_, true, static_cast<std::size_t>(cell->index_path().item));
      }
      rotating_cell_.reset();
      break;
    }
    case ui::GestureState::kCancelled:
    case ui::GestureState::kFailed:
      // An interrupted gesture puts the cell back and leaves the document as it was.
      if (cell) cell->setRotation(original_rotated_angle_);
      disable_finger_rotation_ = false;
      rotating_cell_.reset();
      break;
    default:
      break;
  }
}

bool PreviewScreen::ShouldRecognizeSimultaneously(ui::GestureRecognizer& recognizer, ui::GestureRecognizer& other) {
  // Compares addresses against recognizers_, which ViewDidLoad fills.
  const auto ours = [&](const ui::GestureRecognizer& r) {
    return std::any_of(recognizers_.begin(), recognizers_.end(), [&](const auto& mine) { return mine.get() == &r; });
  };
  // The carousel's own recognisers (its selection tap, with selection off,
  // its pan and its pinch, with nothing to zoom) never keep ours from
  // recognising.
  if (ours(recognizer) != ours(other)) return true;
  // Among ours only a pinch and a turn on the carousel go together.
  return dynamic_cast<ui::CellListView*>(recognizer.view()) && dynamic_cast<ui::PinchGestureRecognizer*>(&recognizer) &&
         dynamic_cast<ui::RotationGestureRecognizer*>(&other);
}

void PreviewScreen::doDeleteCurrentPhoto() {
  // Waiting turns refer to pages by index, and a deletion would shift those indexes.
  if (rotations_in_queue_ != 0) return;
  removeZoomView();
  auto alert = ui::AlertController::Make(ZFKScanStrings::STR_REVIEW_DELETE_TITLE(),
                                         ZFKScanStrings::STR_REVIEW_DELETE_CONFIRMATION());
  const std::weak_ptr<PreviewScreen> weak = Self();
  alert->AddAction({ZFKScanStrings::STR_DELETE_BUTTON_TITLE(), ui::AlertAction::Style::kDestructive,
                    [weak](const ui::AlertAction&) {
                      if (auto self = weak.lock()) self->performDeletion();
                    }});
  alert->AddAction({ZFKScanStrings::STR_CANCEL_BUTTON_TITLE(), ui::AlertAction::Style::kCancel, nullptr});
  ui::ViewController* front = frontmostParentForPresentingViewController();
  (front ? front : this)->Present(alert, true);
}

void PreviewScreen::performDeletion() {
  // Checked again, because the document may have changed while the alert was open.
  if (!document_ || document_->pages().empty()) return;
  const std::vector<ScanPagePtr> pages = document_->pages();
  if (page_index_ >= pages.size()) page_index_ = pages.size() - 1;
  // Disabled until the list has finished its update, so a second deletion cannot start in between.
  trash_button_->set_enabled(false);
  // The page that takes the place of the deleted one: the next, or the one before if the last is
  // deleted. Of 4 pages, deleting index 1 gives 2 and deleting 3 gives 2. A sole page gives -1,
  // which is not valid, and no cell is looked up.
  const long neighbour = page_index_ + 1 < pages.size() ? static_cast<long>(page_index_) + 1 : static_cast<long>(page_index_) - 1;
  ZFKSImagePreviewCollectionCell* neighbour_cell =
      isValidPageIndex(neighbour) ? cellForPage(static_cast<std::size_t>(neighbour)) : nullptr;
  // The neighbour's cell was found before this, while the indexes still matched the list. The page
  // must leave the document before DeleteItems runs, so that NumberOfItems already reports the
  // smaller number.
  document_->deletePage(pages[page_index_]);
  document_->saveDocument();
  ZFKScanAnalytics::shared().trackOperationDelete();
  const long remaining = static_cast<long>(document_->pages().size());
  if (neighbour_cell) {
    if (remaining == 2)
      ui::View::Animate(DELETE_DURATION, [&] { neighbour_cell->setPeekPosition(0); });
    else
      neighbour_cell->setPeekPosition(0);
    // Deleting index 3 of 4 leaves 3 pages, and min(3, 2) makes the label show the third of three.
    updatePositionText(std::min(static_cast<long>(page_index_), remaining - 1), remaining);
  }
  const std::weak_ptr<PreviewScreen> weak = Self();
  const int item = static_cast<int>(page_index_);
  collection_view_->PerformBatchUpdates([&] { collection_view_->DeleteItems({{0, item}}); },
                                        [weak](bool) {
                                          auto self = weak.lock();
                                          if (!self) return;
                                          // Reads the page back from where the carousel came to
                                          // rest after the update.
                                          self->syncPageIndex();
                                          // Past the end once the last page went: the new last one.
                                          const std::size_t count = self->document_ ? self->document_->pages().size() : 0;
                                          if (count > 0 && self->page_index_ >= count) {
                                            self->page_index_ = count - 1;
                                            self->updateScrollPosition();
                                          }
                                          self->trash_button_->set_enabled(true);
                                          // Follows the enabling above, so an emptied document
                                          // ends with the button disabled and the labels for no
                                          // pages shown.
                                          if (count == 0) self->setButtonStatus();
                                        });
}

}  // namespace pods
