// The signature crop screen: the photo fitted into its area with a
// selection proposed around the signature the extraction finds; the user
// draws a new selection, moves it, resizes it by its corners and turns the
// photo by quarter turns; Done hands the delegate the ink inside the
// selection on a transparent background, and the screen dismisses itself.
#pragma once

#include <memory>
#include <optional>

#include "platform/ui/button.h"
#include "platform/ui/view_controller.h"
#include "pods/building-blocks/zfk_analytics.h"
#include "pods/signature/ui/signature_select_view.h"

namespace pods {

class SSPSignatureImageView : public sigui::View, public SSPSignatureSelectViewDelegate {
 public:
  SSPSignatureImageView();
  std::string DebugName() const override { return "SSPSignatureImageView"; }

  // Told whether a selection exists.
  std::function<void(bool)> hasSelectedAreaChanged;

  void setImage(platform::Image image);
  const platform::Image& image() const { return image_; }
  double getImageAspectRatio() const;
  UiRect getImageFrame() const;
  UiRect convertRectFromImage(const UiRect& rect) const;
  UiRect convertRectToImage(const UiRect& rect) const;
  SSPSignatureSelectView* selectView() const { return select_.get(); }
  void setSelectFrame(const UiRect& frame);
  void clearSelection();
  void selectDefaultSignatureArea();
  // The ink inside the selection (fitted to 2500 × 500), transparent
  // elsewhere; nothing without a selection.
  std::optional<platform::Image> getSignature() const;
  // A quarter turn clockwise, the selection over the same part of the photo.
  void rotate();

  UiRect selectViewGetDragArea(SSPSignatureSelectView&) override { return getImageFrame(); }
  void LayoutSubviews() override;
  void TouchesBegan(const sigui::TouchEvent& event) override;
  void TouchesMoved(const sigui::TouchEvent& event) override;
  void TouchesEnded(const sigui::TouchEvent& event) override;
  void TouchesCancelled(const sigui::TouchEvent& event) override;

 private:
  platform::Image image_;
  std::shared_ptr<sigui::ImageView> image_view_;
  std::shared_ptr<SSPSignatureSelectView> select_;
  bool moved_ = false;
};

class SSPCropSignatureViewController : public sigui::ViewController {
 public:
  platform::Image capturedImage;
  std::function<void(const platform::Image&)> didCreateSignature;
  std::weak_ptr<ZFKAnalytics> analytics;

  void LoadView() override;
  void ViewDidLoad() override;
  void ViewWillAppear(bool animated) override;
  void doneButtonTapped();
  void cancelButtonTapped();
  void rotateButtonTapped();
  SSPSignatureImageView* imageAreaView() const { return area_.get(); }
  sigui::Button* doneButton() const { return done_.get(); }

 private:
  void Track(const std::string& action);
  std::shared_ptr<SSPSignatureImageView> area_;
  std::shared_ptr<sigui::Button> done_, cancel_, rotate_;
};

}  // namespace pods
