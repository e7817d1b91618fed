/*
 * Finds photographed documents among recent library photos, shows them in a grid and adds the
 * chosen ones to the scan; with automatic finding off it puts up a single-choice picker instead.
 * The search works on a background queue and posts its finds to the main queue, where the grid and
 * the screen's flags are changed. A stop flag shared with the search ends it early. Both ways of
 * choosing go through AddPages and then Report, which lets one outcome through to the delegate
 * until a new search begins.
 */
#include "pods/scan/ui/scan_photo_library_view_controller.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "platform/dispatch/dispatch_queue.h"
#include "platform/dispatch/notification_center.h"
#include "platform/image/exif.h"
#include "platform/ui/application.h"
#include "pods/building-blocks/categories.h"
#include "pods/building-blocks/ui/ui_categories.h"
#include "pods/scan/scan_analytics.h"
#include "pods/scan/scan_screen_actions.h"
#include "pods/scan/scan_screen_bridges.h"
#include "pods/scan/scan_strings.h"
#include "pods/scan/ui/scan_evaluated_photos.h"

namespace pods {

namespace ui = platform::ui;
namespace photos = platform::photos;
using LibraryScreen = ZFKSPhotoLibraryViewControllerImpl;

namespace {

// A found document's tile: its thumbnail, framed in blue while chosen.
class RecentPhotoCell : public ui::ListCell {
 public:
  RecentPhotoCell() {
    image_ = std::make_shared<ui::ImageView>();
    image_->set_content_mode(ui::ContentMode::kScaleAspectFill);
    // Aspect fill makes the picture overhang the tile on one axis; clipping keeps it off the
    // neighbours.
    image_->set_clips_to_bounds(true);
    AddSubview(image_);
    set_is_accessibility_element(true);
    set_accessibility_traits(ui::View::kAccessibilityTraitImage | ui::View::kAccessibilityTraitButton);
  }
  std::string DebugName() const override { return "RecentPhotoCell"; }
  // The photo this cell shows at present. Cells are reused, so a thumbnail arriving late is
  // matched by this and not by the cell that asked for it.
  std::string identifier;
  void set_image(const ui::Image& image) { image_->set_image(image); }
  void set_selected(bool selected) override {
    ui::ListCell::set_selected(selected);
    // A width of 0 hides the frame, so the colour can be set in either state.
    image_->set_border_width(selected ? 2 : 0);
    image_->set_border_color(colorFromHexRGB(0x2D6CC0));
  }
  void LayoutSubviews() override { image_->set_frame(bounds()); }

 private:
  std::shared_ptr<ui::ImageView> image_;
};

// Whole seconds since the system clock's epoch, the default source for the cutoff that creation
// dates are compared with.
std::int64_t SystemSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Whether the photo's bytes show a photographed document: camera EXIF
// first (a picture without it is never decoded), then the detector.
bool JudgedADocument(const std::vector<std::uint8_t>& bytes) {
  const platform::ExifData exif = platform::ReadJpegExif(bytes.data(), bytes.size());
  if (exif.exif.empty()) return false;
  // Bytes that can't be decoded throw. That counts as "not a document", so one bad picture doesn't
  // end the search, and the caller remembers the verdict like any other.
  try {
    auto image = std::make_shared<platform::Image>(platform::Image::Decode(bytes.data(), bytes.size()));
    image->set_exif(exif.exif);
    return ZFKSImageCleaningBR::detectCameraScan(image, &exif.exif);
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

// The screen's view: its layout pass is the screen's.
class ZFKSPhotoLibraryViewControllerImpl::RootView : public ui::View {
 public:
  // Does not own the screen: the screen holds this view, and a shared pointer back would form a
  // cycle.
  explicit RootView(LibraryScreen* owner) : owner_(owner) {}
  std::string DebugName() const override { return "ZFKSPhotoLibraryView"; }
  void LayoutSubviews() override { owner_->viewWillLayoutSubviews(); }

 private:
  LibraryScreen* owner_;
};

// A caller may pass its own clock and cache path, which fixes the search window and the file used;
// otherwise the system clock and the default path serve. Nothing is searched here: that waits for
// the view to load.
std::shared_ptr<LibraryScreen> LibraryScreen::constructWithDocument(std::shared_ptr<ZFKScanDocument> document,
                                                                  const ZFKScanConfiguration& configuration,
                                                                  std::weak_ptr<ZFKSPhotoLibraryDelegate> delegate,
                                                                  photos::PhotoLibrary library,
                                                                  std::function<std::int64_t()> clock,
                                                                  std::string cache_path) {
  std::shared_ptr<LibraryScreen> screen(new LibraryScreen(std::move(library)));
  screen->document_ = std::move(document);
  screen->configuration_ = configuration;
  screen->delegate_ = std::move(delegate);
  screen->clock_ = clock ? std::move(clock) : SystemSeconds;
  screen->cache_path_ = cache_path.empty() ? ZFKSEvaluatedPhotos::DefaultPath() : std::move(cache_path);
  // Taken before any import, so it is the index of the first page to be added: 2 pages now means
  // review starts at index 2.
  screen->num_pages_at_activation_ = screen->document_ ? screen->document_->pages().size() : 0;
  if (!configuration.autoFindDocImages) {
    // The screen is the picker's delegate, so this has to follow the creation of its shared_ptr.
    // Whether picker_ is set then decides which controller is presented.
    screen->picker_ = ZFKSPhotoPickerViewController::Make(screen->library_, false, screen);
  }
  return screen;
}

// The picker stands in for the whole screen when there is one, so callers must present this result
// and not the screen itself.
std::shared_ptr<ui::ViewController> LibraryScreen::viewController() {
  if (picker_) return picker_;
  return ViewController::shared_from_this();
}

// Three columns and four gaps across the shorter side. A shortfall of 30 takes 10 off each tile's
// width, and the height follows in the same ratio. The width never falls below 1.
ui::Size LibraryScreen::FittedTileSize(ui::Size bounds) {
  ui::Size tile = defaultTileSize;
  const double shorter = std::min(bounds.width, bounds.height);
  const double room = shorter - (4 * minimumSpacing + 3 * tile.width);
  if (room < 0) {
    const double width = std::max(1.0, tile.width + room / 3);
    tile = {width, tile.height * width / tile.width};
  }
  return tile;
}

void LibraryScreen::LoadView() {
  auto root = std::make_shared<RootView>(this);
  root->set_background_color(ui::Color::White());
  grid_ = std::make_shared<ui::CollectionView>();
  grid_->minimum_interitem_spacing = minimumSpacing;
  grid_->minimum_line_spacing = minimumSpacing;
  grid_->section_inset = ui::EdgeInsets{minimumSpacing, minimumSpacing, minimumSpacing, minimumSpacing};
  grid_->set_accessibility_label(ZFKScanStrings::STR_RECENT_DOCUMENTS_TITLE());
  grid_->allows_multiple_selection_during_editing = true;
  // The grid stays in editing mode from the start, because multiple selection is allowed there;
  // Done later reads that selection.
  grid_->SetEditing(true, false);
  nav_bar_ = std::make_shared<ui::BarView>();
  cancel_button_ = std::make_shared<ui::BarButtonItem>(ZFKScanStrings::STR_CANCEL_BUTTON_TITLE());
  done_button_ = std::make_shared<ui::BarButtonItem>(ZFKScanStrings::STR_REVIEW_DONE_TITLE());
  nav_bar_->SetItems(ZFKScanStrings::STR_RECENT_DOCUMENTS_TITLE(), {cancel_button_}, {done_button_});
  root->AddSubview(grid_);
  root->AddSubview(nav_bar_);
  set_view(root);
}

void LibraryScreen::ViewDidLoad() {
  ViewController::ViewDidLoad();
  const auto self = std::static_pointer_cast<LibraryScreen>(ViewController::shared_from_this());
  cancel_button_->SetTarget<LibraryScreen>(self, [](LibraryScreen& screen, ui::BarButtonItem&) { screen.doCancel(); });
  done_button_->SetTarget<LibraryScreen>(self, [](LibraryScreen& screen, ui::BarButtonItem&) { screen.doDone(); });
  // CellForItem casts dequeued cells to this type without a check, so the identifier and the type
  // must stay paired.
  grid_->RegisterCell(reuseIdentifier, [] { return std::make_shared<RecentPhotoCell>(); });
  grid_->set_list_delegate(self);
  grid_->set_data_source(self);
  saving_ = false;
  // The search starts on a later turn of the main queue. A weak reference means a screen closed
  // before then is not kept alive for it.
  const std::weak_ptr<LibraryScreen> weak = self;
  platform::dispatch::MainQueue().Async(
      [weak] {
        if (auto screen = weak.lock()) screen->fetchRecentAssets();
      },
      "recent photos searched");
  // Back from another program: new photos may be there.
  foreground_ = platform::dispatch::NotificationCenter::Default().AddObserver<LibraryScreen>(
      self, ui::kWillEnterForegroundNotification, nullptr, nullptr,
      [](LibraryScreen& screen, const platform::dispatch::Notification&) { screen.fetchRecentAssets(); });
}

void LibraryScreen::viewWillLayoutSubviews() {
  const ui::Rect b = view()->bounds();
  // Before the view has a size there is nothing to fit, and the previous tile size stays in use.
  if (b.width() > 0 && b.height() > 0) {
    tile_size_ = FittedTileSize(b.size);
    grid_->item_size = tile_size_;
  }
  nav_bar_->set_frame(ui::Rect(0, 0, b.width(), ui::BarView::kHeight));
  grid_->set_frame(ui::Rect(0, ui::BarView::kHeight, b.width(), std::max(0.0, b.height() - ui::BarView::kHeight)));
}

// ---- The search

void LibraryScreen::fetchRecentAssets() {
  // A running search is not doubled, and one started during an import would empty the grid under
  // it. The grid is missing until the view is loaded.
  if (fetching_ || saving_ || !grid_) return;
  fetching_ = true;
  // A new search opens the screen to a new outcome: Done and Cancel count again after an earlier
  // report.
  dismissed_ = false;
  // List and grid are emptied together; the later inserts rely on both having the same count.
  grid_assets_.clear();
  grid_->ReloadData();
  // Each search has a flag of its own. Stopping one can't affect the next, and the pointer also
  // serves as the search's identity when it finishes.
  auto stop = std::make_shared<std::atomic<bool>>(false);
  stop_search_ = stop;
  const std::weak_ptr<LibraryScreen> weak = std::static_pointer_cast<LibraryScreen>(ViewController::shared_from_this());
  // A photo exactly at the cutoff still counts. Were the clock at 10000 and the interval 600, the
  // cutoff would be 9400: a photo from 9400 is looked at, one from 9399 ends the walk.
  const std::int64_t cutoff = clock_() - cutoffIntervalSeconds;
  platform::dispatch::DispatchQueue::Global().Async(
      [weak, stop, cutoff, library = library_, cache_path = cache_path_] {
        // The worker uses copies of the library, path and cutoff and reaches the screen only
        // through the main queue, so the screen's members need no lock.
        ZFKSEvaluatedPhotos cache = ZFKSEvaluatedPhotos::Load(cache_path);
        bool changed = false;
        for (const photos::Asset& asset : library.fetchAssets()) {
          // Newest first: the first photo past the window ends the walk.
          if (stop->load() || asset.creationDate < cutoff) break;
          bool document = false;
          // A known verdict spares the costly part: loading the bytes, reading the EXIF and
          // decoding the picture.
          if (const ZFKSEvaluatedPhotos::Verdict* known = cache.find(asset.localIdentifier)) {
            document = known->document;
          } else {
            const auto bytes = library.requestImageData(asset.localIdentifier);
            // No bytes means no verdict. Nothing is cached, so the photo is tried again in the
            // next search.
            if (!bytes) continue;
            document = JudgedADocument(*bytes);
            cache.set(asset.localIdentifier, {document, asset.creationDate});
            changed = true;
          }
          if (document)
            platform::dispatch::MainQueue().Async(
                [weak, stop, asset] {
                  auto screen = weak.lock();
                  // The flag is read again here because a find may already be queued when the
                  // search is stopped; without this a tile could appear after Done or Cancel.
                  if (screen && !stop->load()) screen->AddToGrid(asset);
                },
                "recent document shown");
        }
        // Reached after an early stop too, so verdicts made until then are kept. A search answered
        // wholly from the cache writes nothing.
        if (changed) (void)cache.Save(cache_path, cutoff);
        // Posted after the finds and on the same queue, so their tiles are handled before another
        // search may start.
        platform::dispatch::MainQueue().Async(
            [weak, stop] {
              auto screen = weak.lock();
              // Compares pointers, not values: a search clears the flag only while it is still the
              // latest one.
              if (screen && screen->stop_search_ == stop) screen->fetching_ = false;
            },
            "recent photos searched");
      },
      "recent photos search");
}

// The count before the insert is the new tile's place: with 2 shown, the photo becomes item 2.
// List and grid change inside one batch, because the grid asks NumberOfItems for the count and it
// must match the insert.
void LibraryScreen::AddToGrid(const photos::Asset& asset) {
  const int n = static_cast<int>(grid_assets_.size());
  grid_->PerformBatchUpdates([&] {
    grid_assets_.push_back(asset);
    grid_->InsertItems({{0, n}});
  });
}

std::vector<photos::Asset> LibraryScreen::shownAssets() const { return grid_assets_; }

int LibraryScreen::NumberOfItems(ui::CellListView&, int) { return static_cast<int>(grid_assets_.size()); }

std::shared_ptr<ui::ListCell> LibraryScreen::CellForItem(ui::CellListView& list, const ui::IndexPath& path) {
  auto cell = std::static_pointer_cast<RecentPhotoCell>(list.DequeueReusableCell(reuseIdentifier, path));
  const photos::Asset& asset = grid_assets_.at(static_cast<std::size_t>(path.item));
  cell->identifier = asset.localIdentifier;
  // The file name without folder or extension: "a/b/IMG_7.jpg" is read as "IMG_7".
  cell->set_accessibility_label(std::filesystem::path(asset.localIdentifier).stem().string());
  // A photo is in one of three states: absent, so not yet asked for; present but empty, so asked
  // for; or present with its image. A reused cell is given an empty image at once, or it would
  // show its former photo.
  const auto known = thumbnails_.find(asset.localIdentifier);
  cell->set_image(known == thumbnails_.end() ? ui::Image() : known->second);
  if (known == thumbnails_.end()) {
    // Entered before the request goes out, so showing the tile again meanwhile doesn't ask a
    // second time.
    thumbnails_.emplace(asset.localIdentifier, ui::Image());
    const std::weak_ptr<LibraryScreen> weak =
        std::static_pointer_cast<LibraryScreen>(ViewController::shared_from_this());
    // Twice the longer side: a tile of 100 × 140 asks for 280.
    const auto side = static_cast<std::uint32_t>(std::max(tile_size_.width, tile_size_.height) * 2);
    ZFKSRequestThumbnail(library_, asset.localIdentifier, side, [weak, id = asset.localIdentifier](ui::Image image) {
      auto screen = weak.lock();
      if (!screen || image.empty()) return;
      // Stored first, so cells made later find it. The visible cells are then searched by
      // identifier, since the one that asked may have passed to another photo by now.
      screen->thumbnails_[id] = image;
      for (ui::ListCell* visible : screen->grid_->VisibleCells())
        if (auto* photo = dynamic_cast<RecentPhotoCell*>(visible); photo && photo->identifier == id)
          photo->set_image(image);
    });
  }
  return cell;
}

// ---- Done and Cancel

void LibraryScreen::Report(const std::optional<ScanError>& outcome) {
  // The first outcome wins. The flag is set before the delegate is called, so a cancel or a second
  // Done during that call changes nothing.
  if (dismissed_) return;
  dismissed_ = true;
  if (stop_search_) stop_search_->store(true);
  auto delegate = delegate_.lock();
  if (!delegate) return;
  // There are two layers: no outcome at all and an outcome holding an empty error both mean
  // success. AddPages' callers pass the second kind when pages were added.
  if (outcome && *outcome)
    delegate->photoLibraryError(*this, **outcome);
  else
    delegate->photoLibraryReviewFromPageIndex(*this, num_pages_at_activation_);
}

void LibraryScreen::AddPages(std::vector<photos::Asset> assets,
                             std::function<void(std::size_t added, const ScanError& error)> done) {
  ZFKSPhotoImport import;
  import.count = assets.size();
  import.load = [library = library_, assets](std::size_t i) { return library.requestImage(assets[i].localIdentifier); };
  // A page that cannot be made ends the import; a photo without an image
  // is only skipped.
  import.stopAtPageError = true;
  // The list was copied into the loader, so the import doesn't depend on the grid, which a later
  // search empties. The wrapper passes on the count of added pages and the error.
  ZFKSImportPhotosAsPages(document_, configuration_, std::move(import),
                          [done = std::move(done)](std::size_t, std::size_t added, const ScanError& error) {
                            done(added, error);
                          });
}

void LibraryScreen::doDone() {
  // A second tap during an import, or one after an outcome was reported, would otherwise add the
  // pages again.
  if (saving_ || dismissed_) return;
  std::vector<ui::IndexPath> paths = grid_->IndexPathsForSelectedItems();
  // Sorted by place in the grid, so pages follow the order shown and not the order tapped: tapping
  // items 4, 0, 2 adds 0, 2, 4.
  std::sort(paths.begin(), paths.end());
  if (paths.empty()) {
    // Done with nothing chosen is reported as the user's cancel.
    Report(ScanError(ErrorForUserCancelled()));
    saving_ = false;
    return;
  }
  // Set before the import starts, so a return to the foreground meanwhile can't begin a search.
  saving_ = true;
  // No search runs while pages are added.
  if (stop_search_) stop_search_->store(true);
  // The photos are copied out by place, and a path beyond the list is passed over.
  std::vector<photos::Asset> chosen;
  for (const ui::IndexPath& path : paths)
    if (path.item >= 0 && static_cast<std::size_t>(path.item) < grid_assets_.size())
      chosen.push_back(grid_assets_[static_cast<std::size_t>(path.item)]);
  // A strong reference, unlike the search's weak one: the screen has to last until the import has
  // ended and been reported.
  const auto self = std::static_pointer_cast<LibraryScreen>(ViewController::shared_from_this());
  AddPages(std::move(chosen), [self](std::size_t added, const ScanError& error) {
    // Cleared before the report, so the delegate finds the screen no longer saving.
    self->saving_ = false;
    // Pages that were made count for more than the error that ended the import: with 2 of 5 added,
    // review opens at the first of them.
    self->Report(added == 0 ? error : std::nullopt);
  });
}

void LibraryScreen::doCancel() { Report(ScanError(ErrorForUserCancelled())); }

// ---- The single-selection picker

void LibraryScreen::photoPickerDidFinishPicking(ZFKSPhotoPickerViewController&,
                                                const std::vector<photos::Asset>& assets) {
  // Holds the screen through the import, as doDone does. This way in leaves saving_ alone, since
  // it involves no grid selection.
  const auto self = std::static_pointer_cast<LibraryScreen>(ViewController::shared_from_this());
  ZFKScanAnalytics::shared().trackCaptureLibrary();
  AddPages(assets, [self](std::size_t added, const ScanError& error) {
    self->Report(added == 0 ? error : std::nullopt);
  });
}

// The delegate closes the picker on the cancel it hears.
void LibraryScreen::photoPickerDidCancel(ZFKSPhotoPickerViewController&) {
  // The delegate may release the screen while closing the picker; this keeps it alive until Report
  // returns.
  const auto keep = std::static_pointer_cast<LibraryScreen>(ViewController::shared_from_this());
  Report(ScanError(ErrorForUserCancelled()));
}

}  // namespace pods
