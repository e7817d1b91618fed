// Two small views of page images: the camera screen's fanned stack of the
// last pages with the page-count badge (and the flight of a new photo into
// it), and the reorder grid's page cell with its number and the tint shown
// while the page is dragged.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "platform/dispatch/observation.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/view.h"
#include "pods/scan/scan_document.h"
#include "pods/scan/ui/scan_appearance.h"

namespace pods {

class ZFKScanThumbnailStack : public platform::ui::View {
 public:
  static constexpr std::size_t MAX_STACK_SIZE = 3;
  static constexpr double BADGE_ANIMATION_SPEED = 0.25;
  static constexpr double FREEZE_FRAME_DURATION = 0.5;
  static constexpr double TRANSITION_ANIMATION_SPEED = 0.75;
  static constexpr double SPRING_DAMPING = 0.75;
  static constexpr double TRANSITIONAL_IMAGE_HIDE_SPEED = 0.2;
  static constexpr double STACK_X_OFFSET = 5;
  static constexpr double STACK_ROTATE_DEGREES = -5;

  // Empties itself (badge 0) when a scan document is deleted.
  static std::shared_ptr<ZFKScanThumbnailStack> Create(const platform::ui::Rect& frame);
  explicit ZFKScanThumbnailStack(const platform::ui::Rect& frame);
  std::string DebugName() const override { return "ZFKScanThumbnailStack"; }

  const std::shared_ptr<platform::ui::ImageView>& imagesHolder() const { return holder_; }
  const std::shared_ptr<ZFKScanBadgeView>& badge() const { return badge_; }
  std::int64_t imageCount = 0;

  // Adds the image on top without animation (into the top view once three
  // are held) and one to the badge.
  void addThumbnailForImage(const platform::ui::Image& image);
  // The holder's frame moved right by the offset of the next view, in
  // view's space.
  platform::ui::Rect targetRectForNewImageInView(const platform::ui::View* view) const;
  // The captured photo's view flies into the stack, then the page image
  // is stacked and the flying view goes.
  void addThumbnailFromUIImageView(const std::shared_ptr<platform::ui::ImageView>& image_view,
                                   const platform::ui::Image& final_image, std::function<void()> completion);
  void addThumbnailForImage(const platform::ui::Image& image, const std::shared_ptr<platform::ui::View>& container,
                            const platform::ui::Rect& start, std::function<void()> completion);
  // The last three pages' ui images (waiting for each), the badge at the
  // page count; no document: empty and 0.
  void syncToDocument(const std::shared_ptr<ZFKScanDocument>& document);

 private:
  void Land(const std::shared_ptr<platform::ui::ImageView>& flying, const platform::ui::Image& image,
            std::function<void()> completion);
  std::shared_ptr<platform::ui::ImageView> holder_;
  std::shared_ptr<ZFKScanBadgeView> badge_;
  platform::dispatch::Observation deleted_;
};

class ZFKScanOrganizeViewCell : public platform::ui::View {
 public:
  static constexpr const char* reuseIdentifier = "ZFKScanOrganizeViewCell";
  static constexpr double iPhonePageNumberSize = 16;
  static constexpr std::uint64_t kNotFound = std::numeric_limits<std::int64_t>::max();
  static platform::ui::Color BORDER_COLOR();
  static platform::ui::Color OVERLAY_COLOR();

  explicit ZFKScanOrganizeViewCell(const platform::ui::Rect& frame = {});
  std::string DebugName() const override { return "ZFKScanOrganizeViewCell"; }

  std::shared_ptr<platform::ui::Label> pageNumber;
  std::shared_ptr<platform::ui::View> thumbnailContainer;
  std::shared_ptr<platform::ui::ImageView> thumbnail;
  double thumbnailTop = 0, thumbnailLeft = 0, thumbnailRight = 0;
  std::shared_ptr<platform::ui::View> overlay;
  double overlayTop = 0, overlayLeft = 0, overlayRight = 0;

  const std::shared_ptr<ZFKScanDocument>& document() const { return document_; }
  std::uint64_t pageIndex() const { return page_index_; }
  const std::string& pageAssetName() const { return page_asset_name_; }
  bool isDragging() const { return dragging_; }
  bool selected() const { return selected_; }
  void setSelected(bool selected) { selected_ = selected; }

  void setDocument(std::shared_ptr<ZFKScanDocument> document, std::uint64_t page_index);
  void syncToCurrentPageIndex();
  void updatePageNumber();
  void setIsDragging(bool dragging);
  void prepareForReuse();
  bool cellInUse() const { return superview() != nullptr; }
  void clearImage();
  void LayoutSubviews() override;

 private:
  std::shared_ptr<ZFKScanDocument> document_;
  std::uint64_t page_index_ = kNotFound;
  std::string page_asset_name_;
  bool dragging_ = false;
  bool selected_ = false;
  void PlaceContainerAndNumber();
};

}  // namespace pods
