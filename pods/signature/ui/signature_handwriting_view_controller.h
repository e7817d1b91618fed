// The handwriting panel: a canvas to draw a signature or initials on with
// the mouse, a pen or a finger (or a signature taken from a photo, placed
// on the signing line, moved, pinched and recoloured), two clear buttons,
// the ink colour, an optional signer-name field and the save switch. Done
// hands the delegate the cropped image with the signing line at 64 % of
// its height, with the vector and PDF stream data of a drawing; Cancel
// tells it nothing was made. The screen never dismisses itself.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/camera/camera.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/text_field.h"
#include "platform/ui/view_controller.h"
#include "pods/building-blocks/zfk_analytics.h"
#include "pods/signature/signature_helpers.h"
#include "pods/signature/ui/scribble_view.h"
#include "pods/signature/ui/signature_panel.h"
#include "pods/signature/ui/signature_select_view.h"

namespace pods {

class SSPSignatureHandwritingViewController;

class SSPHandwritingViewControllerDelegate {
 public:
  virtual ~SSPHandwritingViewControllerDelegate() = default;
  virtual void signatureControllerDidCompleteWithResult(SSPSignatureHandwritingViewController& controller,
                                                        const SSPSignatureResultData& result) = 0;
  virtual void signatureControllerWasCancelled(SSPSignatureHandwritingViewController& controller) = 0;
};

class SSPSignatureHandwritingViewController : public sigui::ViewController {
 public:
  SSPSignatureHandwritingViewController();

  std::weak_ptr<SSPHandwritingViewControllerDelegate> delegate;
  std::weak_ptr<ZFKAnalytics> analytics;
  bool initialsView = false;
  bool userSignedIn = false;
  bool allowBlankSignature = false;
  bool enableSignatureFromImage = true;
  bool enableSignerIdentifierField = false;
  bool skipCropForScribbles = false;
  std::optional<sigui::Color> inkColor;
  // Asked for a photo to take the signature from (the window's file
  // chooser or camera); answers with an upright image, or nothing.
  std::function<void(std::function<void(std::optional<platform::Image>)>)> pickPhoto;
  // Says that the photo chosen for pickPhoto, named as the user knows it,
  // could not be read.
  void photoCannotBeRead(const std::string& name);
  // Opens the camera the photo route may take a picture with; no function,
  // or nothing from it, when there is no camera.
  std::function<std::shared_ptr<platform::camera::Camera>()> openCamera;

  void setShowSaveSignatureSwitch(bool show);
  bool showSaveSignatureSwitch() const;
  void setSaveSignature(bool save);
  bool saveSignature() const;
  void setSignerIdentifier(std::string name);
  std::string signerIdentifier() const;

  void LoadView() override;
  void ViewDidLoad() override;
  void ViewWillAppear(bool animated) override;
  void ViewWillDisappear(bool animated) override;
  void ViewDidDisappear(bool animated) override;
  void TraitCollectionDidChange(const sigui::TraitCollection& previous) override;

  // Shown in place inside another controller's view: over a dimming layer
  // as large as the screen, centred on it with rounded corners, as a child
  // controller; no presentation.
  void presentAsPopoverOnViewController(sigui::ViewController& parent);
  bool isShowingAsPopover() const { return showing_in_place_; }
  sigui::View* popoverDisabledOverlay() const { return in_place_overlay_.get(); }
  // Takes the screen away however it is shown: from its place at once (the
  // completion then too), else the presentation's dismissal.
  void dismissViewControllerAnimated(bool animated, std::function<void()> completion = nullptr);

  void doneButtonWasTapped();
  void cancelButtonWasTapped();
  void clearButtonWasTapped();
  void clearSignature();
  void changeInkColor(const sigui::Color& color);
  // The signer field's editing began or ended.
  void signerIdentifierDidBeginEditing();
  void signerIdentifierDidEndEditing();
  void photoButtonTapped();
  void cameraButtonTapped();
  void updateSaveSignatureLabel();
  void Layout();

  // The photo route: a signature image placed on the signing line.
  void setSignatureImage(const platform::Image& image);
  void showCameraImageView(bool show);
  std::optional<platform::Image> signatureImageOfColor(const sigui::Color& color) const;
  platform::Image cameraImagePaddedForBaseline() const;
  void moveSignatureImage(sigui::Point delta);
  // A pinch about the anchor by the factor from where it began.
  void beginScaleSignatureImage(sigui::Point anchor);
  void scaleSignatureImage(double factor);
  void endScaleSignatureImage();

  // The photo's frame for an image of size (w, h) in the container R with
  // the marker's right edge m (0 when hidden) and the signing line's top b,
  // the container's bottom at `bottom`.
  static sigui::Rect PlacedPhotoFrame(sigui::Size image, const sigui::Rect& container, double marker_right,
                                      double baseline_top, double container_bottom);
  // The frame kept inside the parent's bounds; never larger moves.
  static sigui::Rect adaptFrame(sigui::Rect frame, const sigui::Rect& parent);
  // The smallest photo height a pinch leaves (its height divides later).
  static constexpr double kMinimumPhotoHeight = 10;

  // The tablet sheet's place in its container by the size classes: in
  // regular width and height 10 points in from each side, centred up and
  // down, rounded by 10; in a compact height the whole container, square;
  // in compact width and regular height the whole width, centred, rounded
  // by 10; unspecified classes leave the frame and the corners as they are.
  struct Placement {
    std::optional<sigui::Rect> frame;
    std::optional<double> corner_radius;
  };
  static Placement PlacementInContainer(const sigui::TraitCollection& traits, sigui::Size container);
  // The sheet's own height for a width: both bars and a canvas area 2.5
  // times as wide as high, within its margins.
  static double SheetHeightForWidth(double width);
  // The "tabletIdiom" setting as the screen was made: a sheet over a
  // curtain, presented over the whole window.
  bool tabletIdiom() const { return tablet_; }
  // Every orientation with the sheet; on its side only as the phone panel.
  unsigned supportedInterfaceOrientations() const;
  // The phone panel lies on its side: landscape right when the window is
  // turned that way, which a desktop window never is, so landscape left.
  // The sheet takes the window's own shape.
  sigui::Orientation preferredInterfaceOrientationForPresentation() const;
  // The container a screen the panel presents is adapted into: for the
  // full-screen and form-sheet styles a new landscape-only container holding
  // it; none for other styles (the screen keeps its own presentation).
  static std::shared_ptr<sigui::ViewController> viewControllerForAdaptivePresentationStyle(
      sigui::PresentationStyle style, std::shared_ptr<sigui::ViewController> presented);
  // What holds the panel: the sheet on a tablet, else the screen's view.
  sigui::View* sheetView() const { return sheet_ ? sheet_.get() : root_; }
  SSPSignatureHandwritingPresentationController* presentationController() const { return presentation_.get(); }

  ZFScribbleView* signatureView() const { return canvas_.get(); }
  sigui::ImageView* cameraImageView() const { return photo_.get(); }
  sigui::Button* doneButton() const { return done_.get(); }
  sigui::Button* cancelButton() const { return cancel_.get(); }
  sigui::Button* clearButtonBottomBar() const { return clear_bottom_.get(); }
  sigui::Button* clearButtonMainView() const { return clear_main_.get(); }
  sigui::Button* changeInkButton() const { return ink_button_.get(); }
  sigui::Button* photoButton() const { return photo_button_.get(); }
  sigui::Button* cameraButton() const { return camera_button_.get(); }
  sigui::Label* topBarTitle() const { return title_.get(); }
  sigui::Label* saveSignatureLabel() const { return save_label_.get(); }
  sigui::Switch* saveSignatureSwitch() const { return save_switch_.get(); }
  sigui::TextField* signerIdentifierField() const { return signer_field_.get(); }
  sigui::View* signHereMarker() const { return marker_.get(); }
  sigui::View* baseline() const { return baseline_.get(); }
  sigui::View* signatureContainerView() const { return container_.get(); }
  SSPColorPickerController* colorPicker() const { return picker_.get(); }

 private:
  void Track(const std::string& pane, const std::string& action);
  void Deliver(const SSPSignatureResultData& result);
  // The crop screen over a photo picked or taken.
  void CropPhoto(platform::Image photo);

  bool tablet_ = false;
  sigui::View* root_ = nullptr;
  std::shared_ptr<sigui::View> sheet_;
  std::shared_ptr<SSPSignatureHandwritingPresentationController> presentation_;
  bool dismissing_ = false;
  bool showing_in_place_ = false;
  std::shared_ptr<sigui::View> in_place_overlay_;
  bool show_save_preload_ = true;
  bool save_preload_ = true;
  std::string signer_preload_;
  bool has_scribble_ = false;
  std::optional<platform::Image> original_signature_;
  sigui::Rect pinch_frame_;
  sigui::Point pinch_anchor_;
  double pinch_max_ = 1;

  std::shared_ptr<sigui::View> top_bar_, bottom_bar_, main_view_, container_, marker_, baseline_;
  std::shared_ptr<sigui::Label> title_, save_label_;
  std::shared_ptr<sigui::Button> done_, cancel_, clear_bottom_, clear_main_, ink_button_, photo_button_, camera_button_;
  std::shared_ptr<sigui::Switch> save_switch_;
  std::shared_ptr<sigui::TextField> signer_field_;
  std::shared_ptr<ZFScribbleView> canvas_;
  std::shared_ptr<sigui::ImageView> photo_;
  std::shared_ptr<SSPColorPickerController> picker_;
  // While the signer field is edited: a touch anywhere ends the editing.
  std::shared_ptr<sigui::TextField::Delegate> signer_editing_;
  std::shared_ptr<SSPEditSignerIdentifierGestureRecognizer> tap_outside_signer_;
  std::shared_ptr<SSPPseudoPopoverController> picker_popover_;
};

}  // namespace pods
