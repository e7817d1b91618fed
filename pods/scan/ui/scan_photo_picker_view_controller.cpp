/*
 * Lists a photo library's albums and photos, keeps an ordered selection over them and hands it to
 * a weakly held delegate once. A tap goes from DidSelectItem to Toggle, which changes selected_
 * and either redraws the visible cells or, with single selection, finishes at once. Cells are
 * drawn from shown_, selected_ and thumbnails_; a missing thumbnail is decoded on a background
 * queue and comes back on the main queue, so the picker's state stays on the main thread. The
 * picker must be owned by a shared_ptr before its view loads, as Make sees to.
 */
#include "pods/scan/ui/scan_photo_picker_view_controller.h"

#include <algorithm>
#include <filesystem>

#include "platform/dispatch/dispatch_queue.h"
#include "platform/ui/label.h"
#include "pods/building-blocks/ui/ui_categories.h"
#include "pods/scan/scan_strings.h"
#include "pods/scan/ui/scan_appearance.h"

namespace pods {

namespace ui = platform::ui;
namespace photos = platform::photos;
using Picker = ZFKSPhotoPickerViewController;

namespace {

// A photo's tile: its thumbnail, and when chosen a blue frame and its
// number in the selection. Read as the photo's name.
class PickerPhotoCell : public ui::ListCell {
 public:
  PickerPhotoCell() {
    image_ = std::make_shared<ui::ImageView>();
    image_->set_content_mode(ui::ContentMode::kScaleAspectFill);
    image_->set_clips_to_bounds(true);
    badge_ = std::make_shared<ui::Label>();
    badge_->set_alignment(ui::TextAlignment::kCenter);
    badge_->set_text_color(ui::Color::White());
    badge_->set_background_color(colorFromHexRGB(0x2D6CC0));
    badge_->set_corner_radius(11);
    badge_->set_hidden(true);
    AddSubview(image_);
    AddSubview(badge_);
    set_is_accessibility_element(true);
    set_accessibility_traits(ui::View::kAccessibilityTraitImage | ui::View::kAccessibilityTraitButton);
  }
  std::string DebugName() const override { return "PickerPhotoCell"; }
  void Fill(const photos::Asset& asset, const ui::Image& thumbnail, std::optional<std::size_t> order,
            bool numbered) {
    // Cells are reused, so a thumbnail that arrives late is matched to its cell by this
    // identifier.
    identifier_ = asset.localIdentifier;
    image_->set_image(thumbnail);
    // The file name without folder or extension: "Trip/p00.jpg" is read as "p00".
    set_accessibility_label(std::filesystem::path(asset.localIdentifier).stem().string());
    set_border_width(order ? 2 : 0);
    set_border_color(colorFromHexRGB(0x2D6CC0));
    // With numbering off the badge hides, while the frame and the hint still mark the choice. The
    // order counts from 0 and the text from 1, so order 0 shows "1".
    badge_->set_hidden(!order || !numbered);
    badge_->set_text(order ? std::to_string(*order + 1) : "");
    set_accessibility_hint(order ? std::to_string(*order + 1) : "");
  }
  const std::string& identifier() const { return identifier_; }
  void set_thumbnail(const ui::Image& image) { image_->set_image(image); }
  const ui::Image& thumbnail() const { return image_->image(); }
  // The selection is the picker's: the list's own highlight is not used.
  void set_selected(bool) override {}
  void LayoutSubviews() override {
    const ui::Rect b = bounds();
    image_->set_frame(b);
    badge_->set_frame(ui::Rect(b.width() - 26, 4, 22, 22));
  }

 private:
  std::shared_ptr<ui::ImageView> image_;
  std::shared_ptr<ui::Label> badge_;
  std::string identifier_;
};

}  // namespace

// The picker's view: its layout pass is the picker's.
class ZFKSPhotoPickerViewController::RootView : public ui::View {
 public:
  explicit RootView(Picker* owner) : owner_(owner) {}
  std::string DebugName() const override { return "ZFKSPhotoPickerView"; }
  void LayoutSubviews() override { owner_->viewWillLayoutSubviews(); }

 private:
  Picker* owner_;
};

std::shared_ptr<Picker> Picker::Make(photos::PhotoLibrary library, bool multiple, std::weak_ptr<Delegate> delegate) {
  std::shared_ptr<Picker> picker(new Picker(std::move(library)));
  picker->multiple_ = multiple;
  picker->delegate_ = std::move(delegate);
  return picker;
}

void Picker::LoadView() {
  auto root = std::make_shared<RootView>(this);
  root->set_background_color(ui::Color::White());
  grid_ = std::make_shared<ui::CollectionView>();
  grid_->item_size = {kTileSide, kTileSide};
  grid_->minimum_interitem_spacing = kSpacing;
  grid_->minimum_line_spacing = kSpacing;
  grid_->section_inset = ui::EdgeInsets{kSpacing, kSpacing, kSpacing, kSpacing};
  grid_->set_accessibility_label(ZFKScanStrings::STR_PHOTOS_TITLE());
  nav_bar_ = std::make_shared<ui::BarView>();
  cancel_button_ = std::make_shared<ui::BarButtonItem>(ZFKScanStrings::STR_CANCEL_BUTTON_TITLE());
  done_button_ = std::make_shared<ui::BarButtonItem>(ZFKScanStrings::STR_REVIEW_DONE_TITLE());
  // Single selection shows no Done button, but the item exists all the same, since ViewDidLoad
  // sets its target and doneButton() returns it.
  nav_bar_->SetItems(ZFKScanStrings::STR_PHOTOS_TITLE(), {cancel_button_},
                     multiple_ ? std::vector<std::shared_ptr<ui::BarButtonItem>>{done_button_}
                               : std::vector<std::shared_ptr<ui::BarButtonItem>>{});
  root->AddSubview(grid_);
  root->AddSubview(nav_bar_);
  set_view(root);
}

void Picker::ViewDidLoad() {
  ViewController::ViewDidLoad();
  const auto self = std::static_pointer_cast<Picker>(ViewController::shared_from_this());
  cancel_button_->SetTarget<Picker>(self, [](Picker& picker, ui::BarButtonItem&) { picker.doCancel(); });
  done_button_->SetTarget<Picker>(self, [](Picker& picker, ui::BarButtonItem&) { picker.doDone(); });
  // Albums with nothing to show are not listed (the library lists none).
  albums_ = library_.fetchAlbums();
  std::vector<std::string> titles = {ZFKScanStrings::STR_ALL_PHOTOS()};
  for (const photos::Album& album : albums_) titles.push_back(album.title);
  album_bar_ = std::make_shared<ui::SegmentedControl>(titles);
  album_bar_->set_accessibility_label(ZFKScanStrings::STR_ALBUMS_ACCESSIBILITY());
  album_bar_->set_selected_segment_index(0);
  album_bar_->AddAction<Picker>(ui::ControlEvent::kValueChanged, self, [](Picker& picker, ui::Control&) {
    // Segment 0 is all photos, so segment 2 becomes index 1, the second album.
    picker.showAlbum(picker.album_bar_->selected_segment_index() - 1);
  });
  view()->AddSubview(album_bar_);
  grid_->RegisterCell(kCellIdentifier, [] { return std::make_shared<PickerPhotoCell>(); });
  grid_->set_list_delegate(self);
  grid_->set_data_source(self);
  showAlbum(-1);
}

void Picker::viewWillLayoutSubviews() {
  const ui::Rect b = view()->bounds();
  nav_bar_->set_frame(ui::Rect(0, 0, b.width(), ui::BarView::kHeight));
  double y = ui::BarView::kHeight;
  // Null until ViewDidLoad makes it; a layout pass before that gives the grid all the room below
  // the navigation bar.
  if (album_bar_) {
    const ui::Size fits = album_bar_->SizeThatFits({b.width(), ui::SegmentedControl::kHeight});
    // Centred when narrower than the view: 300 in 480 starts at 90. When wider it starts at 0 and
    // is cut to the view's width.
    album_bar_->set_frame(ui::Rect(std::max(0.0, (b.width() - fits.width) / 2), y + 6, std::min(fits.width, b.width()),
                                   ui::SegmentedControl::kHeight));
    y += ui::SegmentedControl::kHeight + 12;
  }
  grid_->set_frame(ui::Rect(0, y, b.width(), std::max(0.0, b.height() - y)));
}

// Replaces shown_ and leaves selected_ alone, so a selection can span albums and keeps its numbers
// when the user switches. An index outside albums_ means all photos and selects segment 0.
void Picker::showAlbum(int index) {
  view();
  const bool all = index < 0 || static_cast<std::size_t>(index) >= albums_.size();
  shown_ = library_.fetchAssets(all ? std::nullopt : std::optional<std::string>(albums_[index].localIdentifier));
  if (album_bar_) album_bar_->set_selected_segment_index(all ? 0 : index + 1);
  grid_->ReloadData();
}

int Picker::NumberOfItems(ui::CellListView&, int) { return static_cast<int>(shown_.size()); }

std::shared_ptr<ui::ListCell> Picker::CellForItem(ui::CellListView& list, const ui::IndexPath& path) {
  auto cell = std::static_pointer_cast<PickerPhotoCell>(list.DequeueReusableCell(kCellIdentifier, path));
  const photos::Asset& asset = shown_.at(static_cast<std::size_t>(path.item));
  const auto chosen = std::find(selected_.begin(), selected_.end(), asset);
  const auto thumbnail = thumbnails_.find(asset.localIdentifier);
  cell->Fill(asset, thumbnail == thumbnails_.end() ? ui::Image() : thumbnail->second,
             chosen == selected_.end() ? std::nullopt
                                       : std::optional<std::size_t>(static_cast<std::size_t>(chosen - selected_.begin())),
             showsSelectionOrder);
  // The lookup also finds the empty mark of a request under way, so a cell drawn twice asks once.
  if (thumbnail == thumbnails_.end()) RequestThumbnail(asset.localIdentifier);
  return cell;
}

// The lambda captures library and identifier by copy, so the caller's own may go while the
// decoding waits. shown is called also when there is no image, then with an empty one, which lets
// the caller count finished requests.
void ZFKSRequestThumbnail(const photos::PhotoLibrary& library, const std::string& identifier, std::uint32_t side,
                          std::function<void(ui::Image)> shown) {
  platform::dispatch::DispatchQueue::Global().Async(
      [library, identifier, side, shown = std::move(shown)] {
        std::optional<platform::Image> image = library.requestImage(identifier, side);
        platform::dispatch::MainQueue().Async(
            [image = std::move(image), shown]() mutable {
              shown(image ? ui::Image(std::move(*image), 2) : ui::Image());
            },
            "thumbnail shown");
      },
      "thumbnail made");
}

void Picker::RequestThumbnail(const std::string& identifier) {
  // The empty image marks the request as made. A photo that gives no image keeps it, so it stays
  // blank and is not decoded again by this picker.
  thumbnails_.emplace(identifier, ui::Image());
  ++pending_;
  // Weak, so a decode still running does not keep a closed picker alive.
  const std::weak_ptr<Picker> weak = std::static_pointer_cast<Picker>(ViewController::shared_from_this());
  ZFKSRequestThumbnail(library_, identifier, static_cast<std::uint32_t>(kTileSide * 2), [weak, identifier](ui::Image thumbnail) {
    auto picker = weak.lock();
    if (!picker) return;
    // Counted before the empty check, so failed photos leave pending_ too.
    --picker->pending_;
    if (thumbnail.empty()) return;
    picker->thumbnails_[identifier] = thumbnail;
    // Only cells on screen need the image now; others take it from thumbnails_ when they are
    // drawn.
    for (ui::ListCell* cell : picker->grid_->VisibleCells())
      if (auto* photo = dynamic_cast<PickerPhotoCell*>(cell); photo && photo->identifier() == identifier)
        photo->set_thumbnail(thumbnail);
  });
}

void Picker::DidSelectItem(ui::CellListView&, const ui::IndexPath& path) {
  if (path.item < 0 || static_cast<std::size_t>(path.item) >= shown_.size()) return;
  Toggle(static_cast<std::size_t>(path.item));
}

void Picker::Toggle(std::size_t item) {
  if (finished_) return;
  // A copy, so it holds even if the delegate's answer changes shown_.
  const photos::Asset asset = shown_[item];
  const auto chosen = std::find(selected_.begin(), selected_.end(), asset);
  if (chosen != selected_.end()) {
    // Later photos move up a number: with A, B, C chosen, taking A out makes B 1 and C 2.
    selected_.erase(chosen);
  } else {
    // Asked only on adding; a photo can be taken out without the delegate. With the delegate gone,
    // the photo is accepted.
    auto delegate = delegate_.lock();
    if (delegate && !delegate->photoPickerShouldSelectAsset(*this, asset)) return;
    selected_.push_back(asset);
    if (!multiple_) {
      doDone();
      return;
    }
  }
  RefreshVisibleCells();
}

// Refills cells in place rather than reloading the grid, keeping each cell's thumbnail. All
// visible cells are redone, since one removal can change several numbers.
void Picker::RefreshVisibleCells() {
  for (ui::ListCell* cell : grid_->VisibleCells()) {
    auto* photo = dynamic_cast<PickerPhotoCell*>(cell);
    const int item = cell->index_path().item;
    if (!photo || item < 0 || static_cast<std::size_t>(item) >= shown_.size()) continue;
    const photos::Asset& asset = shown_[static_cast<std::size_t>(item)];
    const auto chosen = std::find(selected_.begin(), selected_.end(), asset);
    photo->Fill(asset, photo->thumbnail(),
                chosen == selected_.end()
                    ? std::nullopt
                    : std::optional<std::size_t>(static_cast<std::size_t>(chosen - selected_.begin())),
                showsSelectionOrder);
  }
}

void Picker::doDone() {
  if (finished_) return;
  // Set before the delegate is called, so a second tap or a call back into the picker does
  // nothing. It is never cleared: a picker ends once, by Done or by Cancel, and another round
  // needs a new one.
  finished_ = true;
  // A copy: the delegate may close the picker while it reads the list.
  const std::vector<photos::Asset> chosen = selected_;
  if (auto delegate = delegate_.lock()) delegate->photoPickerDidFinishPicking(*this, chosen);
}

void Picker::doCancel() {
  if (finished_) return;
  finished_ = true;
  if (auto delegate = delegate_.lock()) delegate->photoPickerDidCancel(*this);
}

}  // namespace pods
