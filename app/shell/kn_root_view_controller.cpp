/*
 * Runs the app's frame: a root view hosts the active tool's screen, its top bar, auxiliary bars at
 * either end and a tool switcher that slides in from the left. The bar and switcher methods change
 * constants and active flags in shared constraint fields, and LayoutFrame turns those into frames,
 * so a change shows with the next layout pass. A chosen tool is offered to the shown screen, then
 * to the document viewer, and last goes to SwitchForTool. Screen changes run through
 * activatePrimaryViewController, which brackets them with the screens' activation and appearance
 * calls.
 */
#include "app/shell/kn_root_view_controller.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/account/pkn_services_account_view_controller.h"
#include "app/browser/kn_file_browser_view_controller.h"
#include "app/browser/pkn_file_list_view_controller.h"
#include "app/files/kn_file_system_registry.h"
#include "app/files/kn_document_viewer.h"
#include "app/integration/kn_app_integration_utils.h"
#include "app/shell/kn_no_doc_error_view_controller.h"
#include "app/strings/kn_string.h"
#include "app/tools/kn_home_tool_screen.h"
#include "app/tools/kn_tool.h"
#include "app/tools/kn_scan_promotion.h"
#include "app/tools/kn_tool_flows.h"
#include "app/tools/kn_viewer_tool_screen.h"
#include "app/tools/pkn_app_delegate_constants.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/dispatch/notification_center.h"
#include "platform/files/files.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/application.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/window.h"
#include "pods/building-blocks/categories.h"
#include "pods/building-blocks/invariant.h"
#include "pods/building-blocks/ui/ui_categories.h"
#include "pods/building-blocks/ui/view_controller_utilities.h"
#include "viewer/ui/kn_ui_utils.h"
#include "viewer/ui/pkn_base_ui.h"
#include "viewer/ui/pv_analytics.h"

namespace app {

namespace bbui = platform::ui;
using T = KNPrimaryViewControllerTransition;

namespace {

void Track(const std::string& event) { folivo::PVAnalytics::shared().trackEvent(event); }

// A missing entry comes back as an empty string, which showErrorAlertForTool takes as the sign to
// use the tool's own instruction.
std::string ErrorText(const platform::Error& error, const char* key) {
  const auto* text = error.UserInfoEntry<std::string>(key);
  return text ? *text : std::string();
}

std::string ReplaceAll(std::string text, const std::string& token, const std::string& value) {
  return replacingTokens(text, {{token, value}});
}

// The tool list the switcher is handed, made once a run.
const std::vector<const KNTool*>& SwitcherTools() {
  // Entries are pointers to the shared tool objects, and tools are told apart by address
  // throughout. updateToolsMenu works on a copy, so this list itself keeps its viewer entry.
  static const std::vector<const KNTool*> tools = {
      &KNTool::viewer(),  &KNTool::divider(), &KNTool::home(),  &KNTool::divider(),   &KNTool::comment(),
      &KNTool::organizePages(), &KNTool::edit(), &KNTool::olvex(), &KNTool::divider(), &KNTool::dravo(),
      &KNTool::pennet(), &KNTool::scanToPDF(), &KNTool::divider()};
  return tools;
}

// A plain page in place of a service screen that has not landed.
class ServiceScreenStandIn final : public bbui::ViewController {
 public:
  ServiceScreenStandIn(std::string title, std::string identifier) : identifier_(std::move(identifier)) {
    set_title(std::move(title));
    modal_presentation_style = bbui::PresentationStyle::kFormSheet;
  }
  void LoadView() override {
    auto view = std::make_shared<bbui::View>();
    view->set_background_color(bbui::Color::White());
    view->set_accessibility_identifier(identifier_);
    auto label = std::make_shared<bbui::Label>();
    label->set_text(title());
    label->set_alignment(bbui::TextAlignment::kCenter);
    label->set_is_accessibility_element(true);
    label->set_accessibility_label(title());
    label->set_frame({{0, 20}, {400, 30}});
    view->AddSubview(label);
    auto close = std::make_shared<bbui::Button>();
    close->SetTitle(KNString::IDS_OK_STR());
    close->SetTitleColor(PKNAppDelegateConstants::buttonTextColor());
    close->set_accessibility_label(KNString::IDS_OK_STR());
    close->set_frame({{150, 70}, {100, 40}});
    close->AddAction(bbui::ControlEvent::kTouchUpInside, [this](bbui::Control&) { Dismiss(true); });
    view->AddSubview(close);
    set_view(view);
    set_preferred_content_size({400, 140});
  }

 private:
  std::string identifier_;
};

KNRootViewController::HelpScreenFactory& HelpScreenMaker() {
  // Made on first use and never destroyed, so neither the order in which static objects start nor
  // that in which they end matters to it.
  static auto* maker = new KNRootViewController::HelpScreenFactory;
  return *maker;
}

}  // namespace

// The factory is looked up at each request for help, so one installed after the root was made
// still takes effect.
void KNRootViewController::installHelpScreen(HelpScreenFactory factory) { HelpScreenMaker() = std::move(factory); }

// ---- The container's accessibility elements

bbui::View* KNAppContainerView::accessibilityElementAtIndex(long index) const {
  // The cast turns a negative index into a huge one, so a single comparison refuses both ends: -1
  // is as much out of range as an index equal to the count.
  if (static_cast<unsigned long>(index) >= subviews().size()) return nullptr;
  return subviews()[static_cast<std::size_t>(index)].get();
}

// Finds direct subviews only; a view nested deeper, or null, gives -1.
long KNAppContainerView::indexOfAccessibilityElement(const bbui::View* view) const {
  for (std::size_t i = 0; i < subviews().size(); ++i)
    if (subviews()[i].get() == view) return static_cast<long>(i);
  return -1;
}

// The root view: its layout pass places the frame's areas.
class KNRootViewController::RootView final : public bbui::View {
 public:
  // The owner is a plain pointer that the controller's destructor sets to null, since the view may
  // be held by others for longer than the controller lives.
  explicit RootView(KNRootViewController* owner) : owner_(owner) {}
  std::string DebugName() const override { return "KNRootView"; }
  void LayoutSubviews() override {
    if (!owner_) return;
    // The order matters: the first call sets the bar's height, which LayoutFrame reads. The last
    // one changes constraint fields after the frames are set, so what it changes shows with a
    // later pass.
    owner_->viewWillLayoutSubviews();
    owner_->LayoutFrame();
    owner_->viewDidLayoutSubviews();
  }
  KNRootViewController* owner_;
};

// The tool switcher's panel: it keeps the keyboard's focus while it shows,
// as a sheet does, and Escape closes it as a click beside it does.
class KNRootViewController::ToolsPanel final : public bbui::View {
 public:
  explicit ToolsPanel(KNRootViewController* owner) : owner_(owner) { set_holds_focus(true); }
  std::string DebugName() const override { return "KNToolsPanel"; }
  bool KeyPressed(const std::string& key) override {
    // Any other key, and Escape while the panel is hidden, is reported as not handled.
    if (key != "Escape" || !owner_ || !owner_->toolsMenuVisible()) return false;
    owner_->setToolsMenuVisible(false);
    return true;
  }
  KNRootViewController* owner_;
};

KNRootViewController::KNRootViewController() {
  service_screen_maker_ = [](const std::string& storyboard,
                             const std::string& identifier) -> std::shared_ptr<bbui::ViewController> {
    if (storyboard == "PKNServicesAccount") {
      auto account = PKNServicesAccountViewController::makeNavigationController(identifier);
      account->set_title(KNString::IDS_MY_ACCOUNT_TITLE());
      return account;
    }
    const bool help = storyboard == "PKNHelp";
    if (help)
      if (const auto& maker = HelpScreenMaker())
        if (auto screen = maker(identifier)) return screen;
    return std::make_shared<ServiceScreenStandIn>(help ? KNString::IDS_HELP_COMMAND_LABEL()
                                                       : KNString::IDS_MY_ACCOUNT_TITLE(),
                                                  identifier);
  };
}

KNRootViewController::~KNRootViewController() {
  // The root view and the tools panel both point back here and may live on, so both pointers are
  // cleared. The check keeps the destructor from asking for a view that was never loaded.
  if (is_view_loaded()) static_cast<RootView*>(view())->owner_ = nullptr;
  if (auto* panel = dynamic_cast<ToolsPanel*>(tools_menu_.get())) panel->owner_ = nullptr;
}

void KNRootViewController::LoadView() {
  auto root = std::make_shared<RootView>(this);
  root->set_background_color(bbui::Color::Rgb(0.2, 0.2, 0.2));
  app_container_ = std::make_shared<KNAppContainerView>();
  app_container_->set_background_color(bbui::Color::White());
  contents_ = std::make_shared<bbui::View>();
  contents_->set_clips_to_bounds(true);
  top_bar_container_ = std::make_shared<bbui::View>();
  top_bar_container_->set_background_color(PKNAppDelegateConstants::toolbarBackgroundColor());
  top_border_ = std::make_shared<bbui::View>();
  bottom_border_ = std::make_shared<bbui::View>();
  for (auto* border : {&top_border_, &bottom_border_})
    (*border)->set_background_color(bbui::Color::Rgb(200 / 255.0, 199 / 255.0, 204 / 255.0));
  // Each auxiliary bar is a pair of views. The outer one clips and its height is the slot that
  // opens and closes, while the inner one keeps the bar's full height, so the bar is uncovered and
  // not squeezed as the slot moves.
  bottom_aux_outer_ = std::make_shared<bbui::View>();
  bottom_aux_inner_ = std::make_shared<bbui::View>();
  bottom_aux_outer_->set_clips_to_bounds(true);
  bottom_aux_outer_->AddSubview(bottom_aux_inner_);
  // Added from back to front: the top bar and the borders come after the contents, so a screen
  // sliding in passes beneath them.
  app_container_->AddSubview(contents_);
  app_container_->AddSubview(top_bar_container_);
  app_container_->AddSubview(top_border_);
  app_container_->AddSubview(bottom_border_);
  app_container_->AddSubview(bottom_aux_outer_);
  top_aux_outer_ = std::make_shared<bbui::View>();
  top_aux_inner_ = std::make_shared<bbui::View>();
  top_aux_outer_->set_clips_to_bounds(true);
  top_aux_outer_->AddSubview(top_aux_inner_);
  edge_ = std::make_shared<bbui::View>();
  curtain_ = std::make_shared<bbui::View>();
  curtain_->set_background_color(bbui::Color::Black());
  // Clear and deaf to touches at first, so the screen below stays usable; ToolsMenuAnimationStep
  // switches the touches on once the switcher opens.
  curtain_->set_alpha(0);
  curtain_->set_user_interaction_enabled(false);
  tools_menu_ = std::make_shared<ToolsPanel>(this);
  tools_menu_->set_background_color(bbui::Color::White());
  // The order sets what covers what: the curtain lies over the container and the edge strip, and
  // the tools panel comes last so that it lies over the curtain.
  for (const auto& view : {std::static_pointer_cast<bbui::View>(app_container_), top_aux_outer_, edge_, curtain_,
                           tools_menu_})
    root->AddSubview(view);
  set_view(root);
}

void KNRootViewController::ViewDidLoad() {
  // A wider panel for the languages whose tool names run longer.
  const std::vector<std::string> languages = platform::files::PreferredLanguages();
  // The first two letters are enough: "de-AT" counts as "de". An empty list gives an empty string
  // and leaves the width as it was.
  const std::string first = languages.empty() ? "" : languages.front().substr(0, 2);
  if (first == "de") toolsMenuViewWidth.constant = KNRootViewControllerConstants::germanToolSwitcherWidth();
  if (first == "ru") toolsMenuViewWidth.constant = KNRootViewControllerConstants::russianToolSwitcherWidth();
  const double scale = bbui::Screen::Main().scale() > 0 ? bbui::Screen::Main().scale() : 1;
  // A line one device pixel high: 0.5 at a scale of 2. A scale that is not positive counts as 1,
  // which avoids a division by zero.
  topBarTopBorderHeight.constant = topBarBottomBorderHeight.constant = 1 / scale;

  tool_switcher_ = std::make_shared<KNToolSwitcherViewController>();
  tool_switcher_->setDelegate(SelfAsSwitcherDelegate());
  pods::addChildViewAndController(*this, tool_switcher_, *tools_menu_);
  tool_switcher_->view()->PinEdges();
  tools_menu_->set_hidden(true);

  auto self = std::static_pointer_cast<KNRootViewController>(shared_from_this());
  // This pointer shares the controller's ownership count but points at its delegate base, so the
  // recognizers need no object of their own to call.
  auto as_delegate = std::shared_ptr<bbui::GestureRecognizer::Delegate>(self, this);
  edge_pan_ = std::make_shared<bbui::PanGestureRecognizer>();
  edge_pan_->AddTarget<KNRootViewController>(self, [](KNRootViewController& root, bbui::GestureRecognizer& r) {
    root.edgePan(r);
  });
  edge_pan_->set_delegate(as_delegate);
  edge_->AddGestureRecognizer(edge_pan_);
  curtain_tap_ = std::make_shared<bbui::TapGestureRecognizer>();
  curtain_tap_->AddTarget<KNRootViewController>(self, [](KNRootViewController& root, bbui::GestureRecognizer& r) {
    root.curtainTap(r);
  });
  curtain_tap_->set_delegate(as_delegate);
  curtain_->AddGestureRecognizer(curtain_tap_);
  curtain_->set_is_accessibility_element(true);
  curtain_->set_accessibility_label(KNString::IDS_CLOSE_STR());

  std::weak_ptr<KNRootViewController> weak = self;
  observers_.addManagedObserverForName(PKNAppDelegateConstants::notificationDismissTransientUI(), nullptr,
                                       &platform::dispatch::MainQueue(),
                                       [weak](const platform::dispatch::Notification&) {
                                         // Closes without animation, so the panel is already gone
                                         // when the notification's handler returns. The weak
                                         // pointer keeps the subscription from holding the root
                                         // alive.
                                         if (auto root = weak.lock()) root->setToolsMenuVisible(false, false, 0, nullptr);
                                       });
}

std::shared_ptr<KNToolSwitcherViewControllerDelegate> KNRootViewController::SelfAsSwitcherDelegate() {
  return std::shared_ptr<KNToolSwitcherViewControllerDelegate>(shared_from_this(), this);
}

// ---- Layout

bbui::SizeClass KNRootViewController::VerticalSizeClass() const { return trait_collection().vertical; }

bool KNRootViewController::WiderThanTall() const {
  // The const_cast is needed because view() is not a const method.
  const bbui::Rect frame = const_cast<KNRootViewController*>(this)->view()->frame();
  return frame.width() > frame.height();
}

void KNRootViewController::viewWillLayoutSubviews() {
  // The lower bar is for a compact height on a page that is also wider than tall; either condition
  // alone keeps the regular height. The choice is made anew in each layout pass, so a resize is
  // enough to change it.
  topBarViewHeight.constant = VerticalSizeClass() == bbui::SizeClass::kCompact && WiderThanTall()
                                  ? KNRootViewControllerConstants::topBarHeightCompact()
                                  : KNRootViewControllerConstants::topBarHeightRegular();
}

void KNRootViewController::LayoutFrame() {
  const bbui::Rect b = view()->bounds();
  const double w = b.width(), h = b.height();
  const double top_aux = topAuxiliaryBarOuterHeight.constant;
  top_aux_outer_->set_frame({{0, 0}, {w, top_aux}});
  top_aux_inner_->set_frame({{0, 0}, {w, topAuxiliaryBarInnerHeight.constant}});
  // The container keeps its transform (the switcher's shrink): its bounds
  // and centre place it.
  const double container_h = std::max(0.0, h - top_aux);
  app_container_->set_bounds({{0, 0}, {w, container_h}});
  // With a height of 768 and a top slot of 40 the container is 728 high and its centre lies at 40
  // + 364 = 404. Setting the frame instead would mix in the switcher's scale.
  app_container_->set_center({w / 2, top_aux + container_h / 2});
  const double bar_h = topBarViewHeight.constant;
  const double top_line = topBarTopBorderHeight.constant, bottom_line = topBarBottomBorderHeight.constant;
  double bar_y = expectedStatusBarHeight() + top_line;
  // The first active constraint wins: the normal top offset, then the position frozen while the
  // status bar changes, then the bottom offset that puts the bar away. With a bottom offset of 0,
  // a bar of 44 and a line of 0.5, the bar goes to -44.5, just above the container.
  if (topBarViewTopOffset.active) bar_y = topBarViewTopOffset.constant + expectedStatusBarHeight() + top_line;
  else if (topBarViewTopOffsetFixedForStatusBarVisiblity.active)
    bar_y = topBarViewTopOffsetFixedForStatusBarVisiblity.constant;
  else if (topBarViewBottomOffset.active) bar_y = topBarViewBottomOffset.constant - bar_h - bottom_line;
  top_bar_container_->set_frame({{0, bar_y}, {w, bar_h}});
  top_border_->set_frame({{0, bar_y - top_line}, {w, top_line}});
  bottom_border_->set_frame({{0, bar_y + bar_h}, {w, bottom_line}});
  const double bottom_aux = bottomAuxiliaryBarOuterHeight.constant;
  const double contents_top = std::max(0.0, bar_y + bar_h + bottom_line);
  // The contents fill what is left between the bars. In a container 768 high, with a bar from 0.5
  // to 44.5, a line of 0.5 and a bottom slot of 50, they start at 45 and are 673 high. A bar put
  // away gives a top of 0, so the screen takes over its space.
  contents_->set_frame({{0, contents_top}, {w, std::max(0.0, container_h - bottom_aux - contents_top)}});
  bottom_aux_outer_->set_frame({{0, container_h - bottom_aux}, {w, bottom_aux}});
  bottom_aux_inner_->set_frame({{0, 0}, {w, bottomAuxiliaryBarInnerHeight.constant}});
  curtain_->set_frame(b);
  edge_->set_frame({{0, top_aux}, {KNRootViewControllerConstants::edgeViewWidth(), container_h}});
  const double panel_w = toolsMenuViewWidth.constant;
  // A constant of 0 puts the panel wholly off to the left; minus its width brings it fully in. At
  // 300 wide, x is -300 when closed, and -300 + 300 = 0 when the constant is -300.
  tools_menu_->set_frame({{-panel_w - toolsMenuViewConstraint.constant, 0}, {panel_w, h}});
  // A screen in the middle of a transition keeps its animated frame; setting it here would cut a
  // slide short.
  if (active_primary_ && active_primary_->view()->superview() == contents_.get() && !active_primary_->view()->IsAnimating())
    active_primary_->view()->set_frame(contents_->bounds());
}

void KNRootViewController::viewDidLayoutSubviews() {
  // A hidden bar must not leave its space behind: the constraints are switched to the position
  // above the container and the top slot is closed. The frames of this pass are already set, so
  // the change shows with a later pass.
  if (top_bar_container_->hidden()) {
    topBarViewTopOffset.active = false;
    topBarViewBottomOffset.active = true;
    if (!prefers_status_bar_hidden_) setPrefersStatusBarHidden(true, KNStatusBarAnimation::kNone);
    topAuxiliaryBarOuterHeight.constant = 0;
  }
  // While the switcher shows at a regular height, the bar is held by the fixed constraint and not
  // by the normal top offset. setStatusBarInvisible(false) looks for that active constraint when
  // it puts the bar back.
  if (VerticalSizeClass() == bbui::SizeClass::kRegular && !tools_menu_->hidden()) {
    topBarViewTopOffsetFixedForStatusBarVisiblity.constant = expectedStatusBarHeight();
    topBarViewTopOffset.active = false;
    topBarViewTopOffsetFixedForStatusBarVisiblity.active = true;
  }
}

void KNRootViewController::willTransitionToTraitCollection(const bbui::TraitCollection& traits) {
  bool hidden = true;
  // At a compact height the status bar is hidden whatever else shows. Otherwise it shows unless
  // the switcher or an open top auxiliary bar is in its way.
  if (traits.vertical != bbui::SizeClass::kCompact)
    hidden = toolsMenuVisible() || topAuxiliaryBarOuterHeight.constant > 0;
  setPrefersStatusBarHidden(hidden, KNStatusBarAnimation::kNone);
}

void KNRootViewController::TraitCollectionDidChange(const bbui::TraitCollection& previous) {
  if (previous != trait_collection()) willTransitionToTraitCollection(trait_collection());
  // Asked for even when the traits are equal, but not before the view is loaded, since view() must
  // not be called for a mere change of traits.
  if (is_view_loaded()) view()->SetNeedsLayout();
}

// ---- Primary screens

KNToolPrimaryControllerProtocol* KNRootViewController::ActivePrimary() const {
  // Null when no screen has been activated yet, so callers check before they ask it anything.
  return dynamic_cast<KNToolPrimaryControllerProtocol*>(active_primary_.get());
}

const KNTool* KNRootViewController::activeTool() {
  auto* primary = ActivePrimary();
  return primary ? &primary->tool() : nullptr;
}

void KNRootViewController::activatePrimaryViewController(const std::shared_ptr<bbui::ViewController>& controller,
                                                         KNPrimaryViewControllerTransition transition,
                                                         Completion completion) {
  const double duration = KNPrimaryViewControllerTransitionDuration(transition);
  std::weak_ptr<bbui::ViewController> weak_new = controller;
  std::weak_ptr<bbui::ViewController> weak_old = active_primary_;
  auto contents = contents_;
  // The size is read when a step runs and not when the transition is set up, so a window resized
  // in between gives frames of the right size.
  const auto size = [contents] { return contents->bounds().size; };
  const auto take_old_frame = [weak_new, weak_old] {
    auto n = weak_new.lock();
    auto o = weak_old.lock();
    if (n && o) n->view()->set_frame(o->view()->frame());
  };
  // Makes the three steps of a slide, where from is 1 for the right and -1 for the left. On
  // contents 1000 wide, 1 places the new screen at x = 1000, then moves it to 0 while the old one
  // goes to -1000. The last step puts the old screen back at 0, so it is in place if it is shown
  // again.
  const auto slide = [=](double from) {
    return std::make_tuple(
        Completion([weak_new, size, from] {
          if (auto n = weak_new.lock()) n->view()->set_frame({{from * size().width, 0}, size()});
        }),
        Completion([weak_new, weak_old, size, from] {
          if (auto o = weak_old.lock()) o->view()->set_frame({{-from * size().width, 0}, size()});
          if (auto n = weak_new.lock()) n->view()->set_frame({{0, 0}, size()});
        }),
        Completion([weak_old, size] {
          if (auto o = weak_old.lock()) o->view()->set_frame({{0, 0}, size()});
        }));
  };
  const Completion nothing = [] {};
  switch (transition) {
    case T::KNPrimaryViewControllerTransitionNone:
      activatePrimaryViewController(controller, 0, false, take_old_frame, nothing, nothing, std::move(completion));
      return;
    case T::KNPrimaryViewControllerTransitionCrossDissolve:
      activatePrimaryViewController(controller, duration, true, take_old_frame, nothing, nothing,
                                    std::move(completion));
      return;
    case T::KNPrimaryViewControllerTransitionSlideFromRight:
    case T::KNPrimaryViewControllerTransitionSlideFromLeft: {
      auto [pre, animations, post] = slide(transition == T::KNPrimaryViewControllerTransitionSlideFromRight ? 1 : -1);
      activatePrimaryViewController(controller, duration, false, pre, animations, post, std::move(completion));
      return;
    }
    default:
      activatePrimaryViewController(controller, 0, false, nothing, nothing, nothing, std::move(completion));
  }
}

// Replaces the active screen: check and ask the old one, tell both, add the new one, animate, then
// clean up. The completion also runs when the screen is already active or the old one refuses to
// leave, so its call does not prove that the switch took place.
void KNRootViewController::activatePrimaryViewController(const std::shared_ptr<bbui::ViewController>& controller,
                                                         double duration, bool cross_dissolve,
                                                         Completion preanimation, Completion animations,
                                                         Completion postanimation, Completion completion) {
  pods::CheckInvariant(controller != nullptr, "no primary screen to activate");
  auto* next = dynamic_cast<KNToolPrimaryControllerProtocol*>(controller.get());
  pods::CheckInvariant(next != nullptr, "a primary screen that answers no tool protocol");
  // Makes sure the view is loaded, because contents_ and the bar containers used below are made in
  // LoadView.
  view();
  // An activation still animating ends first, as if its animation had run
  // out: its end would otherwise take away the screen this one brings back
  // (a file opened while the browser slides in after a failed open).
  if (Completion running = std::exchange(end_of_transition_, nullptr)) running();
  // Read after the pending end has run, since that end's completion may itself have activated
  // another screen.
  const KNTool* previous_tool = activeTool();
  const auto old = active_primary_;
  const auto run = [](const Completion& block) {
    if (block) block();
  };
  if (controller == old) {
    run(completion);
    return;
  }
  auto* old_primary = ActivePrimary();
  // A refusal leaves everything as it was: active_primary_ has not changed yet, and neither screen
  // has been told anything.
  if (old_primary && !old_primary->canDeactivate()) {
    run(completion);
    return;
  }
  active_primary_ = controller;
  // A tool's screen chosen from the keys takes the focus as it comes in.
  controller->set_takes_focus_when_shown(true);
  // active_primary_ already names the new screen here, so activeTool() called from either callback
  // gives the new tool. The one before it is passed along as previous_tool.
  if (old_primary) old_primary->willDeactivate();
  next->willActivateWithPreviousTool(previous_tool);

  if (!old) {
    // The first activation is never animated.
    pods::addChildViewAndController(*this, controller, *contents_);
    updateTopBarFromView(nullptr, next->topBarView(), 0);
    next->didActivateWithPreviousTool(previous_tool);
    run(completion);
    return;
  }
  // The old screen passed the protocol check when it was activated itself, so old_primary is not
  // null at this point.
  updateTopBarFromView(old_primary->topBarView(), next->topBarView(), duration);
  AddChild(controller);
  controller->view()->set_frame(contents_->bounds());
  contents_->AddSubview(controller->shared_view());
  run(preanimation);
  // These calls open the appearance changes that the two EndAppearance calls in finish close;
  // ending a transition early must therefore still run finish.
  old->BeginAppearance(false, duration > 0);
  controller->BeginAppearance(true, duration > 0);
  std::weak_ptr<KNRootViewController> weak = std::static_pointer_cast<KNRootViewController>(shared_from_this());
  // Run once: by the animation's end, or by the next activation before it.
  auto ended = std::make_shared<bool>(false);
  // Holds both screens strongly, so neither can go away in mid-animation, but the root weakly. The
  // shared flag matters because there are two copies, one kept in end_of_transition_ and one with
  // the animation: when a new activation runs the first, the second finds the flag set and does
  // nothing.
  const Completion finish = [weak, old, controller, postanimation, completion, previous_tool, ended] {
    if (std::exchange(*ended, true)) return;
    // Cleared before the completion is called, as the completion may start another activation,
    // whose own end has to stay stored.
    if (auto root = weak.lock()) root->end_of_transition_ = nullptr;
    if (postanimation) postanimation();
    // A cross-dissolve leaves the old screen at alpha 0; without this it would be invisible when
    // shown again.
    old->view()->set_alpha(1);
    old->view()->RemoveFromSuperview();
    old->RemoveFromParent();
    old->EndAppearance(false, true);
    controller->EndAppearance(true, true);
    if (auto* o = dynamic_cast<KNToolPrimaryControllerProtocol*>(old.get())) o->didDeactivate();
    if (auto* n = dynamic_cast<KNToolPrimaryControllerProtocol*>(controller.get()))
      n->didActivateWithPreviousTool(previous_tool);
    if (completion) completion();
    if (auto root = weak.lock()) root->view()->SetNeedsLayout();
  };
  if (cross_dissolve) controller->view()->set_alpha(0);
  // Stored before the animation starts, so that an end which comes at once still finds it and
  // clears it.
  end_of_transition_ = finish;
  bbui::View::Animate(
      duration,
      [&] {
        if (cross_dissolve) {
          controller->view()->set_alpha(1);
          old->view()->set_alpha(0);
        }
        run(animations);
      },
      [finish](bool) { finish(); });
}

// ---- Tool switcher

bool KNRootViewController::toolsMenuVisible() const { return tools_menu_ && !tools_menu_->hidden(); }

// Two sources can hold the switcher back, the active screen and the app-wide switch, and either is
// enough. The check guards opening alone; closing is never held back by it.
bool KNRootViewController::toolSwitcherSuppressed() {
  auto* primary = ActivePrimary();
  return (primary && primary->shouldPreventShowingToolSwitcher()) || folivo::PKNPreventToolSwitcher::isPrevented();
}

void KNRootViewController::updateToolsMenu() {
  std::vector<const KNTool*> tools = SwitcherTools();
  // The viewer is offered only while a document is open, so the list is made up anew each time the
  // switcher is about to show.
  if (!KNDocumentViewer::shared().documentOpened()) std::erase(tools, &KNTool::viewer());
  tool_switcher_->updateWithTools(tools);
}

void KNRootViewController::showToolsMenu() {
  setToolsMenuVisible(true);
  Track("Tools:Opened:Home Icon");
}

// Moves the panel, the container's shrink and the curtain together, from 0 for closed to 1 for
// open. With a panel 300 wide, 0.5 sets the constant to -150, which puts the panel's left edge at
// -150, and gives half the shrink and half the curtain's alpha. Dragging past the full width
// counts as 1.
void KNRootViewController::updateTransitionStateForFraction(double fraction) {
  const double f = std::min(fraction, 1.0);
  toolsMenuViewConstraint.constant = -(f * tools_menu_->frame().width());
  const double scale = 1 - f * KNRootViewControllerConstants::switcherBackgroundShrinkage();
  app_container_->set_transform(bbui::AffineTransform::Scale(scale, scale));
  curtain_->set_alpha(f * KNRootViewControllerConstants::switcherCurtainAlpha());
  view()->SetNeedsLayout();
}

bool KNRootViewController::EndEditing() {
  bbui::Window* window = view()->window();
  bbui::View* responder = window ? window->first_responder() : nullptr;
  // Nothing needs to give up the focus when there is no responder or when it lies outside this
  // view. Otherwise the responder may refuse, and the false stops the switcher from moving.
  if (!responder || !responder->IsDescendantOf(view())) return true;
  return responder->ResignFirstResponder();
}

void KNRootViewController::ToolsMenuAnimationStep(bool visible) {
  updateTransitionStateForFraction(visible ? 1 : 0);
  curtain_->set_user_interaction_enabled(visible);
  // Laid out before setStatusBarInvisible, which reads the bar's frame in order to freeze it
  // there. When opening, the panel is unhidden in this step; when closing it stays in sight as it
  // slides out and is hidden in ToolsMenuCompletionStep.
  view()->LayoutIfNeeded();
  if (visible) {
    setStatusBarInvisible(true);
    tools_menu_->set_hidden(false);
  }
}

void KNRootViewController::ToolsMenuCompletionStep(bool visible, const Completion& completion) {
  tools_menu_->set_hidden(!visible);
  setStatusBarInvisible(visible);
  // Posted after the panel's hidden flag is set, so an observer that asks toolsMenuVisible() gets
  // the new state. The caller's completion comes last.
  platform::dispatch::NotificationCenter::Default().Post(
      visible ? notificationToolsMenuDidShow() : notificationToolsMenuDidHide(), nullptr);
  if (completion) completion();
}

// Does nothing, and drops the completion without calling it, if opening is suppressed or a text
// field will not give up the focus. Callers must not rely on the completion for work that has to
// happen in any case.
void KNRootViewController::setToolsMenuVisible(bool visible, bool animated, double initial_velocity,
                                               Completion completion) {
  view();
  if (visible && toolSwitcherSuppressed()) return;
  if (!EndEditing()) return;
  if (visible) {
    // The screen hears of the switcher, and the list is refreshed, before any part of the panel
    // comes into view.
    if (auto* primary = ActivePrimary()) primary->willShowToolSwitcher();
    updateToolsMenu();
  }
  if (!animated) {
    ToolsMenuAnimationStep(visible);
    ToolsMenuCompletionStep(visible, completion);
    return;
  }
  std::weak_ptr<KNRootViewController> weak = std::static_pointer_cast<KNRootViewController>(shared_from_this());
  bbui::AnimationOptions options;
  // A damping of 1 lets the spring settle without swinging past its end; the speed of the finger
  // is passed on so that the panel goes on at the pace of the drag.
  options.spring_damping = 1.0;
  options.spring_velocity = initial_velocity;
  bbui::View::Animate(
      KNRootViewControllerConstants::switcherAnimationDuration(), [&] { ToolsMenuAnimationStep(visible); },
      [weak, visible, completion](bool) {
        if (auto root = weak.lock()) root->ToolsMenuCompletionStep(visible, completion);
      },
      options);
}

void KNRootViewController::edgePan(bbui::GestureRecognizer& recognizer) {
  auto* pan = dynamic_cast<bbui::PanGestureRecognizer*>(&recognizer);
  if (!pan) return;
  edgePanStep(pan->state(), pan->TranslationIn(pan->view()).x, pan->VelocityIn(pan->view()).x);
}

// Drives the switcher from a drag at the left edge, with tx and vx as the distance and speed to
// the right. The start has to do what setToolsMenuVisible does before opening, because the drag
// moves the panel without it; that method takes over at release and finishes the movement.
void KNRootViewController::edgePanStep(bbui::GestureState state, double tx, double vx) {
  const double w = tools_menu_->frame().width();
  switch (state) {
    case bbui::GestureState::kBegan:
      if (auto* primary = ActivePrimary()) primary->willShowToolSwitcher();
      updateToolsMenu();
      tools_menu_->set_hidden(false);
      setStatusBarInvisible(true);
      [[fallthrough]];
    case bbui::GestureState::kChanged:
      // Left of the start the fraction goes below 0: no lower limit.
      updateTransitionStateForFraction(w > 0 ? tx / w : 0);
      view()->LayoutIfNeeded();
      return;
    case bbui::GestureState::kEnded:
    case bbui::GestureState::kCancelled: {
      const double threshold = KNRootViewControllerConstants::switcherVelocityThreshold();
      // A fast release decides by its direction, a slow one by the distance. With a panel 300
      // wide, a slow release at 160 opens it and one at 150 closes it, since the distance must be
      // past half. A fast flick to the left closes it even from 290.
      const bool open = vx > threshold || (std::fabs(vx) < threshold && tx > w * 0.5);
      setToolsMenuVisible(open, true,
                          std::fabs(vx / KNRootViewControllerConstants::switcherInitialVelocityDenominator()),
                          [open] {
                            if (open) Track("Tools:Opened:Bezel Swipe");
                          });
      return;
    }
    default:
      return;
  }
}

void KNRootViewController::curtainTap(bbui::GestureRecognizer&) {
  setToolsMenuVisible(false);
  Track("Tools:Dismissed");
}

bool KNRootViewController::ShouldBegin(bbui::GestureRecognizer& recognizer) {
  // Other recognizers, the curtain's tap among them, may begin freely. The edge drag is refused
  // while the switcher is suppressed or the focus cannot be ended, because its first step would
  // already show the panel.
  if (&recognizer != edge_pan_.get()) return true;
  if (toolSwitcherSuppressed()) return false;
  return EndEditing();
}

// ---- Choosing a tool

void KNRootViewController::toolChosen(const KNTool& tool) {
  hideToolsMenu();
  // The screen shown first, then the document viewer.
  if (auto* primary = ActivePrimary()) {
    std::optional<platform::Error> error;
    // There are three outcomes: the screen takes the tool, it refuses with an error that is then
    // reported, or it says no without an error and so leaves the choice to the next in line.
    if (primary->canChooseTool(tool, &error)) {
      primary->chooseTool(tool);
      return;
    }
    if (error) {
      RefusedTool(tool, *error);
      return;
    }
  }
  // The document viewer is asked even when it is not the screen shown, as it may have a document
  // on which the tool can work.
  if (auto* viewer = KNViewerToolScreen::primary(KNViewerToolScreen::shared().get())) {
    std::optional<platform::Error> error;
    if (viewer->canChooseTool(tool, &error)) {
      viewer->chooseTool(tool);
      return;
    }
    if (error) {
      RefusedTool(tool, *error);
      return;
    }
  }
  SwitchForTool(tool);
}

void KNRootViewController::RefusedTool(const KNTool& tool, const platform::Error& error) {
  auto& viewer = KNDocumentViewer::shared();
  if (viewer.documentOpened() && &tool == &KNTool::olvex()) {
    const auto info = viewer.currentDocFileInfo();
    // With no file info or no known source the event carries an empty string, so its entry is
    // there in every case.
    const std::string source = info ? info->analyticsFileSourceType().value_or("") : "";
    folivo::PVAnalytics::shared().trackEvent(
        "Olvex:Conversion:Attempt with Document",
        platform::settings::Dictionary{{"qnl.event.eventInfo.documentSourceType", platform::settings::Value(source)}});
  }
  // The screen has already told the user in this case, so no alert follows. The event above is
  // recorded all the same.
  if (error.domain() == KNAppErrorDomain && error.code() == KNAppErrorAlreadyHandled) return;
  showErrorAlertForTool(tool, error);
}

// The fallback when neither screen took or refused the tool. For the tools that need a PDF, an
// open document means that it is of the wrong kind, so an alert goes over it; with none open, a
// page takes the screen's place. Tools are matched by address, and an unknown one breaks an
// invariant.
void KNRootViewController::SwitchForTool(const KNTool& tool) {
  const bool opened = KNDocumentViewer::shared().documentOpened();
  if (&tool == &KNTool::home()) {
    if (auto browser = KNHomeToolScreen::shared()) activatePrimaryViewController(browser, T::KNPrimaryViewControllerTransitionNone);
  } else if (&tool == &KNTool::viewer()) {
    if (auto viewer = KNViewerToolScreen::shared()) activatePrimaryViewController(viewer, T::KNPrimaryViewControllerTransitionNone);
  } else if (&tool == &KNTool::comment() || &tool == &KNTool::edit() || &tool == &KNTool::organizePages() ||
             &tool == &KNTool::olvex()) {
    if (opened)
      showErrorAlertForTool(tool, KNToolUnavailableError(KNString::IDS_DOCUMENT_IS_NOT_A_PDF_HEADING(),
                                                         KNString::IDS_DOCUMENT_IS_NOT_A_PDF_BODY()));
    else
      showErrorPageForTool(tool, KNToolUnavailableError(KNString::IDS_NO_PDF_OPENED_HEADER(), ""));
  } else if (&tool == &KNTool::dravo()) {
    if (opened)
      showErrorAlertForTool(tool, KNToolUnavailableError(KNString::IDS_CREATE_FAILED_UNSUPPORTED_TYPE_TITLE(), ""));
    else {
      KNNoDocErrorMessage message = noDocErrorMessage(tool.errorInstruction(), tool.name().value_or(""),
                                                      KNString::IDS_DRAVO_NO_SUPPORTED_FILE_OPEN());
      // Adds buttons and words to the message, so it has to run before the message is moved into
      // the page.
      OfferShownFilesForCreation(message);
      activatePrimaryViewController(noDocErrorPage(tool, std::move(message)), T::KNPrimaryViewControllerTransitionNone);
    }
  } else if (&tool == &KNTool::scanToPDF()) {
    handleScanToPDFWorkflow();
  } else if (&tool == &KNTool::pennet()) {
    auto& flows = KNToolFlows::shared();
    Track(flows.pennetAppIsInstalled() ? "Pennet:Tapped:Already Installed" : "Pennet:Tapped:Not Installed");
    flows.attemptToOpenPennetApp();
    // Without the sibling app and with no PDF open there is nothing to
    // hand over: the page says so, as the other tools' pages do.
    if (!flows.pennetAppIsInstalled()) {
      if (!opened)
        showErrorPageForTool(tool, KNToolUnavailableError(KNString::IDS_NO_PDF_OPENED_HEADER(), ""));
      else if (auto screen = flows.pennetScreen())
        activatePrimaryViewController(screen, T::KNPrimaryViewControllerTransitionNone);
    }
  } else {
    pods::BrokenInvariant("a tool that is none of the app's tools was chosen");
  }
}

// Looks for the file list now on top in the file browser and offers its convertible files as
// buttons. If any link in that chain is missing, the message stays as it was. Otherwise a closing
// sentence is added, whether or not a file was found.
void KNRootViewController::OfferShownFilesForCreation(KNNoDocErrorMessage& message) {
  // As many as the page has room for; the others keep their rows' menus.
  constexpr std::size_t kMostChoices = 8;
  const std::shared_ptr<bbui::ViewController> home = KNHomeToolScreen::shared();
  // A cast of a null pointer gives null again, so each step can follow the last without a check
  // and the single test of list covers them all.
  const auto* browser = dynamic_cast<KNFileBrowserViewController*>(home.get());
  const auto* navigation =
      browser ? dynamic_cast<bbui::NavigationController*>(browser->activeSourceViewController().get()) : nullptr;
  const std::shared_ptr<PKNFileListViewController> list =
      navigation && !navigation->view_controllers().empty()
          ? std::dynamic_pointer_cast<PKNFileListViewController>(navigation->view_controllers().back())
          : nullptr;
  if (!list) return;
  std::optional<std::string> refused;
  const std::weak_ptr<KNRootViewController> weak_root =
      std::static_pointer_cast<KNRootViewController>(shared_from_this());
  const std::weak_ptr<PKNFileListViewController> weak_list = list;
  bbui::TableView& table = list->tableView();
  for (int section = 0; section < table.NumberOfSections(); ++section)
    for (int item = 0; item < table.NumberOfItems(section); ++item) {
      const PKNFileInfoPtr file = list->fileInfoForIndexPath({section, item});
      // Rows without a file and rows for folders offer nothing to convert.
      if (!file || file->isDirectory()) continue;
      if (list->canPerformService(KNFileServiceTypeDravo, *file)) {
        if (message.choices.size() < kMostChoices)
          message.choices.push_back({file->displayName(), [weak_root, weak_list, file] {
                                       // The action holds the file, but the root and the list only
                                       // weakly, so a page left standing keeps neither alive. It
                                       // brings the browser back first, because the page has taken
                                       // its place, and then starts the conversion there.
                                       const auto root = weak_root.lock();
                                       const auto shown = weak_list.lock();
                                       if (!root || !shown) return;
                                       if (auto again = KNHomeToolScreen::shared())
                                         root->activatePrimaryViewController(
                                             again, T::KNPrimaryViewControllerTransitionCrossDissolve);
                                       shown->convertFile(file);
                                     }});
      } else if (!refused && file->fileTypeSupportedForService(KNFileServiceTypeDravo)) {
        // A file of the right type the storage does not offer to convert.
        const auto storage = KNFileSystemRegistry::shared().fileSystemByUniqueId(file->fileSystemUniqueId());
        // The first such file settles the wording; the check on refused skips later ones. The text
        // is used only if no file at all could be offered.
        refused = replacingTokens(KNString::IDS_DRAVO_FAILED_UNSUPPORTED_FILE_SYSTEM(),
                                  {{"$FILESYSTEM$", storage ? storage->displayName() : std::string()}});
      }
    }
  const std::string folder = list->folderName();
  const std::string words =
      !message.choices.empty()
          ? replacingTokens(KNString::IDS_DRAVO_CHOOSE_FILE_IN_FOLDER(), {{"$FOLDER_NAME$", folder}})
          : refused.value_or(replacingTokens(KNString::IDS_DRAVO_NO_FILE_IN_FOLDER(), {{"$FOLDER_NAME$", folder}}));
  // After the instruction: a link in it stays where it was in the text.
  message.instruction += "\n\n" + words;
  // The same words go into both fields, since text repeats the heading and the instruction as a
  // whole. As they are added at the end, link_location still points at the same characters.
  message.text += "\n\n" + words;
}

// The error's reason is the body, or the tool's own instruction when there is none. Tokens are
// replaced after that choice, so either source may contain them.
void KNRootViewController::showErrorAlertForTool(const KNTool& tool, const platform::Error& error) {
  std::string message = ErrorText(error, KNLocalizedFailureReasonKey);
  if (message.empty()) message = tool.errorInstruction();
  message = replacingTokens(message, {{"$HOME$", KNTool::home().name().value_or("")},
                                      {"$TOOLNAME$", tool.name().value_or("")}});
  auto alert = bbui::AlertController::Make(ErrorText(error, KNLocalizedDescriptionKey), message);
  alert->AddAction({KNString::IDS_OK_STR(), bbui::AlertAction::Style::kDefault, nullptr});
  alert->set_may_be_dismissed(true);
  pods::frontmostPresentViewController(alert, true, __FILE__, __LINE__, true);
}

// Composes the page's text and works out where the home tool's name lies in it. With the heading
// "No PDF" (6 characters) and the instruction "Open a file in $HOME$", the token is at 15, so the
// link starts at 6 + 2 + 15 = 23 and is as long as the name. Each token is replaced, but the link
// covers the first.
KNNoDocErrorMessage KNRootViewController::noDocErrorMessage(const std::string& instruction_template,
                                                            const std::string& tool_name, const std::string& heading) {
  KNNoDocErrorMessage message;
  std::string instruction = ReplaceAll(instruction_template, "$TOOLNAME$", tool_name);
  // Searched after the tool's name is in place, as that replacement may move the token, and before
  // the token itself is replaced and can no longer be found.
  const std::size_t home_at = instruction.find("$HOME$");
  const std::string home = KNTool::home().name().value_or("");
  if (home_at != std::string::npos) instruction = ReplaceAll(instruction, "$HOME$", home);
  message.heading = heading;
  message.instruction = instruction;
  const std::string head = heading + "\n\n";
  message.text = head + instruction;
  if (home_at != std::string::npos) {
    message.link_location = home_at + head.size();
    message.link_length = home.size();
    message.link_url = "go://home";
  }
  return message;
}

std::shared_ptr<KNNoDocErrorViewController> KNRootViewController::noDocErrorPage(const KNTool& tool,
                                                                                 KNNoDocErrorMessage message) {
  // The root holds the page as its active screen, so a strong pointer in the page's block would
  // make the two keep each other alive.
  std::weak_ptr<KNRootViewController> weak = std::static_pointer_cast<KNRootViewController>(shared_from_this());
  // Any link of the page leads to the file browser; the page opens nothing.
  return KNNoDocErrorViewController::controllerWithTool(tool, std::move(message), [weak](const std::string&) {
    if (auto root = weak.lock())
      if (auto browser = KNHomeToolScreen::shared())
        root->activatePrimaryViewController(browser, T::KNPrimaryViewControllerTransitionCrossDissolve);
    return false;
  });
}

// The error's description becomes the heading, while the text below comes from the tool and not
// from the error's reason.
void KNRootViewController::showErrorPageForTool(const KNTool& tool, const platform::Error& error) {
  activatePrimaryViewController(
      noDocErrorPage(tool, noDocErrorMessage(tool.errorInstruction(), tool.name().value_or(""),
                                             ErrorText(error, KNLocalizedDescriptionKey))),
      T::KNPrimaryViewControllerTransitionNone);
}

// Tries three ways in order: the installed scan app if scanning is enabled, then the screen that
// offers its download, and last the app's own scan. The download screen gets a continuation, so
// its path can still lead on to the app's own scan.
void KNRootViewController::handleScanToPDFWorkflow() {
  auto& promotion = KNScanPromotion::shared();
  if (promotion.isScanAppInstalled() && promotion.scanIsEnabled()) {
    promotion.launchScanApp();
    if (promotion.takeScanBannerButtonTapped()) Track("Scan:Scan Promotion:Scan Banner Scan App Launched");
    return;
  }
  if (promotion.shouldShowScanAppDownloadScreen()) {
    hideToolsMenu();
    std::weak_ptr<KNRootViewController> weak = std::static_pointer_cast<KNRootViewController>(shared_from_this());
    promotion.presentScanAppDownloadFromViewController(*this, [weak] {
      if (auto root = weak.lock()) root->initiateScanToolWorkflow();
    });
    return;
  }
  initiateScanToolWorkflow();
}

void KNRootViewController::initiateScanToolWorkflow() {
  std::weak_ptr<KNRootViewController> weak = std::static_pointer_cast<KNRootViewController>(shared_from_this());
  KNToolFlows::shared().initiateScanWorkflow(
      *this, [weak](std::optional<platform::Error> error, PKNFileInfoPtr file, std::uint32_t options) {
        auto root = weak.lock();
        if (!root) return;
        // Success may come without a file, and then the switcher closes and nothing is opened. A
        // cancelled scan stays silent; any other error is shown in an alert. In both of those
        // cases the switcher is left as it is.
        if (!error) {
          root->hideToolsMenu();
          if (file) KNDocumentViewer::shared().loadAndOpenDocWithFileInfo(file, options);
        } else if (!pods::IsUserCancelled(*error)) {
          folivo::utils::presentErrorAlert(*error);
        }
      });
  if (KNScanPromotion::shared().takeScanBannerButtonTapped())
    Track("Scan:Scan Promotion:Scan Banner Scan Component Launched");
}

void KNRootViewController::PresentServiceScreen(const std::string& storyboard, const std::string& pad,
                                                const std::string& phone, bool may_be_dismissed) {
  hideToolsMenu();
  // The device kind picks one of the two identifiers. The maker may return null, and then nothing
  // is presented, though the switcher has been closed by that time.
  auto screen = service_screen_maker_(storyboard, KNTool::deviceIsPad() ? pad : phone);
  if (!screen) return;
  if (may_be_dismissed) screen->set_may_be_dismissed(true);
  pods::frontmostPresentViewController(screen, true, __FILE__, __LINE__, true);
}

void KNRootViewController::myAccountChosen() {
  PresentServiceScreen("PKNServicesAccount", "servicesAccountNavigationControlleriPad",
                       "servicesAccountNavigationControlleriPhone", false);
}

void KNRootViewController::helpChosen() {
  PresentServiceScreen("PKNHelp", "helpNavigationControlleriPad", "helpNavigationControlleriPhone", true);
}

// ---- Top bar, auxiliary bars, status bar

void KNRootViewController::setPrefersStatusBarHidden(bool hidden, KNStatusBarAnimation animation) {
  // Every change of the status bar in this class goes through here, which keeps the wish, the
  // animation, the log and the application's flag in step. The log gets one entry for each call,
  // even if the value has not changed.
  prefers_status_bar_hidden_ = hidden;
  preferred_status_bar_animation_ = animation;
  status_bar_log_.push_back((hidden ? "hide " : "show ") + std::to_string(static_cast<long>(animation)));
  bbui::Application::Shared().status_bar_hidden = hidden;
}

// Hides or shows the status bar without letting the top bar jump: the bar is first frozen at its
// present position, and later handed back to the normal top offset. Each branch returns early
// unless its own starting constraint is active, so a repeated call, or one made while the bar is
// put away, changes nothing.
void KNRootViewController::setStatusBarInvisible(bool invisible) {
  if (invisible) {
    if (!topBarViewTopOffset.active) return;
    topBarViewTopOffsetFixedForStatusBarVisiblity.constant = top_bar_container_->frame().y();
    topBarViewTopOffsetFixedForStatusBarVisiblity.active = true;
    topBarViewTopOffset.active = false;
    // An open top auxiliary bar has already hidden the status bar, so that state is left alone
    // both here and when the switcher closes.
    if (topAuxiliaryBarOuterHeight.constant == 0) setPrefersStatusBarHidden(true, KNStatusBarAnimation::kNone);
  } else {
    if (!topBarViewTopOffsetFixedForStatusBarVisiblity.active) return;
    topBarViewTopOffsetFixedForStatusBarVisiblity.active = false;
    topBarViewTopOffset.active = true;
    if (topAuxiliaryBarOuterHeight.constant == 0) setPrefersStatusBarHidden(false, KNStatusBarAnimation::kFade);
  }
  view()->SetNeedsLayout();
}

// No strip is kept free at the top, so this term drops out of the bar's position and the offsets
// below come from the bars alone.
double KNRootViewController::expectedStatusBarHeight() { return 0; }

void KNRootViewController::updateTopBarWithVisibility(bool visible) {
  // Unhidden in both directions, since a bar on its way out must still be seen moving. It is
  // hidden when the animation ends, after which viewDidLayoutSubviews keeps its space closed.
  top_bar_container_->set_hidden(false);
  std::weak_ptr<KNRootViewController> weak = std::static_pointer_cast<KNRootViewController>(shared_from_this());
  bbui::View::Animate(
      PKNAppDelegateConstants::animateBarsDuration(),
      [&] {
        if (visible) {
          topBarViewBottomOffset.active = false;
          topBarViewTopOffset.active = true;
          // The status bar stays hidden at a compact height and while a top auxiliary bar has its
          // controller, because that bar takes the place at the top.
          if (VerticalSizeClass() != bbui::SizeClass::kCompact && !top_bar_view_controller_)
            setPrefersStatusBarHidden(false, KNStatusBarAnimation::kSlide);
        } else {
          topBarViewTopOffset.active = false;
          topBarViewBottomOffset.active = true;
          setPrefersStatusBarHidden(true, KNStatusBarAnimation::kSlide);
        }
        // The flags alone move nothing. Forcing the layout inside the block is what turns the new
        // constraints into frames that are animated.
        view()->SetNeedsLayout();
        view()->LayoutIfNeeded();
      },
      [weak, visible](bool) {
        if (auto root = weak.lock()) root->top_bar_container_->set_hidden(!visible);
      });
}

// Shows the bar and returns how far down the contents now start. hideTopBarAndCalculateOffset
// closes the auxiliary slot but keeps its inner height, and from that the slot is opened again
// here. With an auxiliary bar of 40 and a top bar of 44 this gives 84, and hiding gives -84.
double KNRootViewController::showTopBarAndCalculateOffset() {
  double b = expectedStatusBarHeight();
  if (topAuxiliaryBarInnerHeight.constant > 0) {
    topAuxiliaryBarOuterHeight.constant = topAuxiliaryBarInnerHeight.constant;
    b = topAuxiliaryBarInnerHeight.constant;
  }
  updateTopBarWithVisibility(true);
  return b + topBarViewHeight.constant;
}

double KNRootViewController::hideTopBarAndCalculateOffset() {
  double b = expectedStatusBarHeight();
  if (topAuxiliaryBarInnerHeight.constant > 0) {
    b = topAuxiliaryBarInnerHeight.constant;
    topAuxiliaryBarOuterHeight.constant = 0;
  }
  updateTopBarWithVisibility(false);
  return -b - topBarViewHeight.constant;
}

void KNRootViewController::updateTopBarFromView(const std::shared_ptr<bbui::View>& old_view,
                                                const std::shared_ptr<bbui::View>& new_view, double duration) {
  // A screen without a bar just has the old one taken away; the container itself stays as it is.
  if (!new_view) {
    if (old_view) old_view->RemoveFromSuperview();
    return;
  }
  new_view->set_frame(top_bar_container_->bounds());
  top_bar_container_->AddSubview(new_view);
  new_view->PinEdges();
  // Records the latest bar, so that the end of an earlier fade can tell whether its bar has come
  // back into use.
  top_bar_shown_ = new_view;
  // With no old bar, or the same view on both sides, there is nothing to fade. Going on would set
  // the bar's alpha to 0 and then take it away at the end.
  if (!old_view || old_view == new_view) return;
  if (duration <= 0) {
    old_view->RemoveFromSuperview();
    return;
  }
  // A cross-dissolve: the new bar takes the old one's place.
  new_view->set_alpha(0);
  std::weak_ptr<bbui::View> weak_old = old_view;
  std::weak_ptr<KNRootViewController> weak = std::static_pointer_cast<KNRootViewController>(shared_from_this());
  bbui::View::Animate(
      duration,
      [&] {
        new_view->set_alpha(1);
        old_view->set_alpha(0);
      },
      [weak_old, weak](bool) {
        const auto old = weak_old.lock();
        const auto root = weak.lock();
        // A bar shown again meanwhile stays.
        if (!old || (root && root->top_bar_shown_.lock() == old)) return;
        old->RemoveFromSuperview();
        // The fade left this bar at alpha 0, and it has to be visible when its screen comes back.
        old->set_alpha(1);
      });
}

// True means that a bar is now showing; false, that there is no current file or that its source
// has no title to offer. In the second case nothing has been changed and the action is dropped.
bool KNRootViewController::showTopAuxiliaryBarWithAction(std::function<void()> action) {
  const PKNFileInfoPtr file = KNDocumentViewer::shared().currentDocFileInfo();
  if (!file) return false;
  // The storage back ends have no bar of their own on the desktop yet:
  // the scan app's way back is the one there is.
  const std::optional<std::string> title = KNAppIntegrationUtils::shared()->topAuxiliaryBarTitleForFileInfo(*file);
  if (!title) return false;
  // Kept as a member to hold the bar's controller while it shows; updateTopBarWithVisibility also
  // reads it as the sign to leave the status bar hidden.
  top_bar_view_controller_ = std::make_shared<KNTopAuxiliaryBarViewController>(*title);
  top_bar_view_controller_->setActionBlock(std::move(action));
  showTopAuxiliaryBarEmbeddingView(top_bar_view_controller_->shared_view(), top_bar_view_controller_->barHeight());
  return true;
}

// Callers change the constants first and then call this: the layout pass forced inside the block
// animates every frame that follows from them. The completion may be null.
void KNRootViewController::AnimateRootLayout(std::function<void(bool)> completion) {
  bbui::AnimationOptions options;
  options.spring_damping = 1.0;
  bbui::View::Animate(
      KNRootViewControllerConstants::switcherAnimationDuration(),
      [&] {
        view()->SetNeedsLayout();
        view()->LayoutIfNeeded();
      },
      std::move(completion), options);
}

// Fills a slot and sets both of its heights, for either end of the frame. What was in the slot is
// removed first, so showing a second bar replaces the first. A null bar leaves an empty slot of
// the given height.
void KNRootViewController::EmbedAuxiliaryBar(bbui::View& inner, KNLayoutConstraint& outer_height,
                                             KNLayoutConstraint& inner_height,
                                             const std::shared_ptr<bbui::View>& bar, double height) {
  inner_height.constant = height;
  outer_height.constant = inner_height.constant;
  pods::removeAllSubviews(inner);
  // The bar takes its height at once; the slot opens with the animation.
  inner.set_frame({inner.frame().origin, {view()->bounds().width(), height}});
  if (bar) {
    bar->set_frame(inner.bounds());
    inner.AddSubview(bar);
    bar->PinEdges();
  }
  // Done before the caller's animation, so the bar's own contents are already in place and do not
  // move about as the slot opens.
  inner.LayoutIfNeeded();
}

void KNRootViewController::showTopAuxiliaryBarEmbeddingView(const std::shared_ptr<bbui::View>& bar, double height) {
  EmbedAuxiliaryBar(*top_aux_inner_, topAuxiliaryBarOuterHeight, topAuxiliaryBarInnerHeight, bar, height);
  setPrefersStatusBarHidden(true, KNStatusBarAnimation::kSlide);
  AnimateRootLayout(nullptr);
}

void KNRootViewController::hideTopAuxiliaryBar() {
  // A slot that is already closed is left alone, which also keeps the status bar from being shown
  // by a repeated call.
  if (topAuxiliaryBarOuterHeight.constant == 0) return;
  topAuxiliaryBarOuterHeight.constant = 0;
  // The status bar comes back except on a page of compact height that is wider than tall. This
  // slot closes without an animation, so its bar can be removed at once.
  if (!(VerticalSizeClass() == bbui::SizeClass::kCompact && WiderThanTall()))
    setPrefersStatusBarHidden(false, KNStatusBarAnimation::kFade);
  pods::removeAllSubviews(*top_aux_inner_);
  topAuxiliaryBarInnerHeight.constant = 0;
  top_bar_view_controller_ = nullptr;
  view()->SetNeedsLayout();
}

void KNRootViewController::showBottomAuxiliaryBarEmbeddingView(const std::shared_ptr<bbui::View>& bar, double height) {
  EmbedAuxiliaryBar(*bottom_aux_inner_, bottomAuxiliaryBarOuterHeight, bottomAuxiliaryBarInnerHeight, bar, height);
  AnimateRootLayout(nullptr);
}

void KNRootViewController::hideBottomAuxiliaryBar() {
  if (bottomAuxiliaryBarOuterHeight.constant == 0) return;
  bottomAuxiliaryBarOuterHeight.constant = 0;
  std::weak_ptr<KNRootViewController> weak = std::static_pointer_cast<KNRootViewController>(shared_from_this());
  // The bar is removed, and the inner height reset, when the animation has ended. Doing it earlier
  // would leave an empty slot closing on the screen.
  AnimateRootLayout([weak](bool) {
    auto root = weak.lock();
    if (!root) return;
    pods::removeAllSubviews(*root->bottom_aux_inner_);
    root->bottomAuxiliaryBarInnerHeight.constant = 0;
  });
}

}  // namespace app
