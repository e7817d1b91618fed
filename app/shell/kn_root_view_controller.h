// The window's root screen for the whole run: the app's outer frame. It
// shows exactly one tool's primary screen (the file browser, the document
// viewer, a no-document page, the fill-and-sign hand-off) under that
// screen's top bar, holds a top and a bottom auxiliary bar slot, and slides
// the tool switcher in from the left edge over a dimming curtain while the
// content shrinks a little behind it. A chosen tool goes first to the
// screen shown, then to the document viewer, else the root switches the
// primary screen, shows a no-document page or an alert, starts the scan
// flow or hands off to the sibling app.
//
// The frame is laid out in code: the named layout values below play the
// part of the layout constraints (a constant and whether it is in force),
// and the root view's layout pass places every area from them. A desktop
// has no status bar: its visibility and the kind of its animation are
// recorded, and its height is 0.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/kn_no_doc_error_view_controller.h"
#include "app/shell/kn_tool_switcher_view_controller.h"
#include "app/shell/kn_top_auxiliary_bar_view_controller.h"
#include "app/tools/kn_tools_aware_protocol.h"
#include "platform/error.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/view_controller.h"
#include "pods/building-blocks/managed_observers.h"

namespace app {

// The app's content behind the curtain: its accessibility elements are its
// subviews, in order.
class KNAppContainerView : public platform::ui::View {
 public:
  using View::View;
  std::string DebugName() const override { return "KNAppContainerView"; }
  long accessibilityElementCount() const { return static_cast<long>(subviews().size()); }
  platform::ui::View* accessibilityElementAtIndex(long index) const;
  // -1 when the view is not one of them.
  long indexOfAccessibilityElement(const platform::ui::View* view) const;
};

class KNRootViewControllerConstants {
 public:
  static double primaryViewControllerTransitionDuration() { return 0.35; }
  static float germanToolSwitcherWidth() { return 305; }
  static float russianToolSwitcherWidth() { return 325; }
  static float defaultToolSwitcherWidth() { return 280; }
  static float topBarHeightCompact() { return 50; }
  static float topBarHeightRegular() { return 60; }
  static float switcherVelocityThreshold() { return 3; }
  static float switcherInitialVelocityDenominator() { return 50; }
  static double switcherAnimationDuration() { return 0.5; }
  static float switcherBackgroundShrinkage() { return 0.05f; }
  static float switcherCurtainAlpha() { return 0.5f; }
  static float errorHeadingFontSize() { return 17; }
  static float errorBodyFontSize() { return 14; }
  static float edgeViewWidth() { return 10; }
};

// A layout value in the place of a constraint.
struct KNLayoutConstraint {
  double constant = 0;
  bool active = true;
};

// The platform's status-bar animation kinds.
enum class KNStatusBarAnimation : long { kNone = 0, kFade = 1, kSlide = 2 };

class KNRootViewController : public platform::ui::ViewController,
                             public KNToolSwitcherViewControllerDelegate,
                             public platform::ui::GestureRecognizer::Delegate {
 public:
  using Completion = std::function<void()>;
  // Makes the screens of My Account and Help (their storyboard and
  // identifier); by default a plain titled page.
  using ServiceScreenMaker =
      std::function<std::shared_ptr<platform::ui::ViewController>(const std::string& storyboard,
                                                                  const std::string& identifier)>;

  // Makes the Help screen (its identifier), once the service screens have
  // one; null, or a maker answering null: the plain page.
  using HelpScreenFactory = std::function<std::shared_ptr<platform::ui::ViewController>(const std::string& identifier)>;
  static void installHelpScreen(HelpScreenFactory factory);

  KNRootViewController();
  ~KNRootViewController() override;
  void LoadView() override;
  void ViewDidLoad() override;

  static std::string notificationToolsMenuDidShow() { return "KNRootViewController.notificationToolsMenuDidShow"; }
  static std::string notificationToolsMenuDidHide() { return "KNRootViewController.notificationToolsMenuDidHide"; }

  // ---- Primary screen
  void activatePrimaryViewController(const std::shared_ptr<platform::ui::ViewController>& controller,
                                     KNPrimaryViewControllerTransition transition, Completion completion = nullptr);
  // The general form; the three blocks run before, inside and after the
  // animation.
  void activatePrimaryViewController(const std::shared_ptr<platform::ui::ViewController>& controller,
                                     double duration, bool cross_dissolve, Completion preanimation,
                                     Completion animations, Completion postanimation, Completion completion);
  void activateTool(const KNTool& tool) { toolChosen(tool); }
  platform::ui::ViewController* activePrimaryViewController() const { return active_primary_.get(); }
  const KNTool* activeTool() override;

  // ---- Tool switcher
  void showToolsMenu();
  void hideToolsMenu() { setToolsMenuVisible(false, false, 0, nullptr); }
  void setToolsMenuVisible(bool visible) { setToolsMenuVisible(visible, true, 0, nullptr); }
  void setToolsMenuVisible(bool visible, bool animated, double initial_velocity, Completion completion);
  bool toolsMenuVisible() const;
  void updateToolsMenu();
  bool toolSwitcherSuppressed();
  void updateTransitionStateForFraction(double fraction);
  void toolChosen(const KNTool& tool) override;
  void myAccountChosen() override;
  void helpChosen() override;
  // The gestures: the recognisers' actions, and the pan's steps by value.
  void edgePan(platform::ui::GestureRecognizer& recognizer);
  void edgePanStep(platform::ui::GestureState state, double translation_x, double velocity_x);
  void curtainTap(platform::ui::GestureRecognizer& recognizer);
  bool ShouldBegin(platform::ui::GestureRecognizer& recognizer) override;

  // ---- Top bar, auxiliary bars and status bar
  double showTopBarAndCalculateOffset();
  double hideTopBarAndCalculateOffset();
  void updateTopBarWithVisibility(bool visible);
  void updateTopBarFromView(const std::shared_ptr<platform::ui::View>& old_view,
                            const std::shared_ptr<platform::ui::View>& new_view, double duration);
  // Whether a bar for the open document was found and shown: the way back
  // to the scan app that handed the document over, titled as it asked.
  bool showTopAuxiliaryBarWithAction(std::function<void()> action);
  void showTopAuxiliaryBarEmbeddingView(const std::shared_ptr<platform::ui::View>& view, double height);
  void showBottomAuxiliaryBarEmbeddingView(const std::shared_ptr<platform::ui::View>& view, double height);
  void hideTopAuxiliaryBar();
  void hideBottomAuxiliaryBar();
  void setStatusBarInvisible(bool invisible);
  void setPrefersStatusBarHidden(bool hidden, KNStatusBarAnimation animation);
  double expectedStatusBarHeight();
  bool prefersStatusBarHidden() const { return prefers_status_bar_hidden_; }
  KNStatusBarAnimation preferredStatusBarUpdateAnimation() const { return preferred_status_bar_animation_; }

  // ---- Scanning and errors
  void handleScanToPDFWorkflow();
  void initiateScanToolWorkflow();
  void showErrorAlertForTool(const KNTool& tool, const platform::Error& error);
  void showErrorPageForTool(const KNTool& tool, const platform::Error& error);
  // The no-document page's text: the tool's name and the home tool's
  // (linked) in the instruction, under the heading.
  static KNNoDocErrorMessage noDocErrorMessage(const std::string& instruction_template, const std::string& tool_name,
                                               const std::string& heading);
  // The page, whose links lead to the file browser.
  std::shared_ptr<KNNoDocErrorViewController> noDocErrorPage(const KNTool& tool, KNNoDocErrorMessage message);

  // ---- Layout hooks
  void viewWillLayoutSubviews();
  void viewDidLayoutSubviews();
  void willTransitionToTraitCollection(const platform::ui::TraitCollection& traits);
  void TraitCollectionDidChange(const platform::ui::TraitCollection& previous) override;

  void setServiceScreenMaker(ServiceScreenMaker maker) { service_screen_maker_ = std::move(maker); }

  // ---- The frame's areas and layout values (tests and the bars' hosts)
  KNAppContainerView& appContainerView() { return *app_container_; }
  platform::ui::View& contentsView() { return *contents_; }
  platform::ui::View& topBarViewContainer() { return *top_bar_container_; }
  platform::ui::View& topAuxiliaryBarOuterView() { return *top_aux_outer_; }
  platform::ui::View& topAuxiliaryBarInnerView() { return *top_aux_inner_; }
  platform::ui::View& bottomAuxiliaryBarOuterView() { return *bottom_aux_outer_; }
  platform::ui::View& bottomAuxiliaryBarInnerView() { return *bottom_aux_inner_; }
  platform::ui::View& toolsMenuView() { return *tools_menu_; }
  platform::ui::View& curtainView() { return *curtain_; }
  platform::ui::View& edgeView() { return *edge_; }
  KNToolSwitcherViewController& toolSwitcherViewController() { return *tool_switcher_; }
  KNTopAuxiliaryBarViewController* topBarViewController() const { return top_bar_view_controller_.get(); }
  platform::ui::PanGestureRecognizer& edgePanRecognizer() { return *edge_pan_; }
  platform::ui::TapGestureRecognizer& curtainTapRecognizer() { return *curtain_tap_; }

  KNLayoutConstraint topBarViewHeight{60};
  KNLayoutConstraint topBarTopBorderHeight{1}, topBarBottomBorderHeight{1};
  KNLayoutConstraint topBarViewTopOffset{0, true};
  KNLayoutConstraint topBarViewBottomOffset{0, false};
  KNLayoutConstraint topBarViewTopOffsetFixedForStatusBarVisiblity{0, false};
  KNLayoutConstraint topAuxiliaryBarOuterHeight{0}, topAuxiliaryBarInnerHeight{0};
  KNLayoutConstraint bottomAuxiliaryBarOuterHeight{0}, bottomAuxiliaryBarInnerHeight{0};
  KNLayoutConstraint toolsMenuViewWidth{KNRootViewControllerConstants::defaultToolSwitcherWidth()};
  KNLayoutConstraint toolsMenuViewConstraint{0};

  // Every status-bar change asked for, in order: "hide N" or "show N"
  // with the animation kind.
  const std::vector<std::string>& statusBarLog() const { return status_bar_log_; }

 private:
  class RootView;
  class ToolsPanel;
  void LayoutFrame();
  // The root view laid out inside the bars' spring animation.
  void AnimateRootLayout(std::function<void(bool)> completion);
  // The bar into the slot's inner view at the height; the slot open.
  void EmbedAuxiliaryBar(platform::ui::View& inner, KNLayoutConstraint& outer_height,
                         KNLayoutConstraint& inner_height, const std::shared_ptr<platform::ui::View>& bar,
                         double height);
  platform::ui::SizeClass VerticalSizeClass() const;
  bool WiderThanTall() const;
  // The root view's editing ends when its first responder lets go.
  bool EndEditing();
  void ToolsMenuAnimationStep(bool visible);
  void ToolsMenuCompletionStep(bool visible, const Completion& completion);
  std::shared_ptr<KNToolSwitcherViewControllerDelegate> SelfAsSwitcherDelegate();
  KNToolPrimaryControllerProtocol* ActivePrimary() const;
  void AskOrSwitch(const KNTool& tool);
  void RefusedTool(const KNTool& tool, const platform::Error& error);
  void SwitchForTool(const KNTool& tool);
  // Create PDF's page while the file browser shows a list: the list's
  // files the creation takes as the page's choices (each made into a PDF
  // from that list, shown again), or in words why none is.
  void OfferShownFilesForCreation(KNNoDocErrorMessage& message);
  void PresentServiceScreen(const std::string& storyboard, const std::string& pad, const std::string& phone,
                            bool may_be_dismissed);

  std::shared_ptr<KNAppContainerView> app_container_;
  std::shared_ptr<platform::ui::View> contents_, top_bar_container_, top_border_, bottom_border_;
  std::shared_ptr<platform::ui::View> top_aux_outer_, top_aux_inner_, bottom_aux_outer_, bottom_aux_inner_;
  std::shared_ptr<platform::ui::View> tools_menu_, curtain_, edge_;
  std::shared_ptr<KNToolSwitcherViewController> tool_switcher_;
  std::shared_ptr<platform::ui::ViewController> active_primary_;
  // The end of the activation whose animation runs, until it has run.
  Completion end_of_transition_;
  // The bar put in the top bar area last.
  std::weak_ptr<platform::ui::View> top_bar_shown_;
  std::shared_ptr<KNTopAuxiliaryBarViewController> top_bar_view_controller_;
  std::shared_ptr<platform::ui::PanGestureRecognizer> edge_pan_;
  std::shared_ptr<platform::ui::TapGestureRecognizer> curtain_tap_;
  bool prefers_status_bar_hidden_ = false;
  KNStatusBarAnimation preferred_status_bar_animation_ = KNStatusBarAnimation::kNone;
  std::vector<std::string> status_bar_log_;
  ServiceScreenMaker service_screen_maker_;
  pods::BBObserverManager observers_{this};
};

}  // namespace app
