/*
 * Builds a one-row bar of buttons around a title and keeps it in step with a delegate. LoadView
 * creates the buttons hidden and wires each one to a method that forwards the press to the
 * delegate. updateState asks the delegate which actions it takes, then sets hidden flags, titles,
 * images and colours; it runs when the view appears, when traits change, or when the owner calls
 * it. It ends by requesting a layout, in which TopBarView reads the controls back from its owner
 * and gives room only to the buttons that are not hidden.
 */
#include "app/docscreen/kn_standard_top_bar_view_controller.h"

#include <algorithm>

#include "app/files/kn_shell_services.h"
#include "app/strings/kn_string.h"
#include "app/tools/kn_tool.h"
#include "app/tools/pkn_app_delegate_constants.h"
#include "platform/files/files.h"
#include "platform/ui/image.h"
#include "pods/building-blocks/ui/image_utilities.h"

namespace app {

namespace {

// The bar lays its controls out in a row whenever its size changes.
class TopBarView final : public platform::ui::View {
 public:
  explicit TopBarView(KNStandardTopBarViewController* owner) : owner_(owner) {}
  std::string DebugName() const override { return "KNStandardTopBar"; }
  void LayoutSubviews() override;
  KNStandardTopBarViewController* owner_;
};

constexpr double kIconWidth = 44;
constexpr double kGap = 8;

// The fitted width plus 8 points on each side, but at least 44: a word fitting in 50 gets 66, one
// fitting in 20 would get 36 and so gets 44.
double WidthOf(const platform::ui::View& view) {
  const platform::ui::Size fits = view.SizeThatFits({});
  return std::max(kIconWidth, fits.width + 2 * kGap);
}

// Two edges close in on each other: left grows past each leading button, right shrinks past each
// trailing one. In a 320 wide bar with the back icon (44) and a Done button 56 wide, left ends at
// 44 and right at 264, so the title starts at 52 and is 204 wide.
void TopBarView::LayoutSubviews() {
  const platform::ui::Rect b = bounds();
  double left = 0, right = b.width();
  // The leading buttons, then the trailing ones from the right; the title
  // takes what is left and gives way first.
  for (platform::ui::View* v : {static_cast<platform::ui::View*>(owner_->toolSwitcherButton()),
                                static_cast<platform::ui::View*>(owner_->backIconButton()),
                                static_cast<platform::ui::View*>(owner_->backLabelButton())}) {
    // A hidden button moves neither edge, so its neighbours close the gap.
    if (!v || v->hidden()) continue;
    const double w = v == owner_->toolSwitcherButton() || v == owner_->backIconButton() ? kIconWidth : WidthOf(*v);
    v->set_frame({left, 0, w, b.height()});
    left += w;
  }
  // The first in this list ends up outermost: share at the right edge, then undo, then done
  // nearest the title.
  for (platform::ui::View* v : {static_cast<platform::ui::View*>(owner_->shareButton()),
                                static_cast<platform::ui::View*>(owner_->undoButton()),
                                static_cast<platform::ui::View*>(owner_->doneButton())}) {
    if (!v || v->hidden()) continue;
    const double w = WidthOf(*v);
    // The edge moves before the frame is set, because the frame needs the button's left side.
    right -= w;
    v->set_frame({right, 0, w, b.height()});
  }
  // Buttons keep their widths however narrow the bar is; once they leave less than 16 points
  // between them, the clamp gives the title zero width instead of a negative one.
  if (platform::ui::Label* label = owner_->topBarLabel())
    label->set_frame({left + kGap, 0, std::max(0.0, right - left - 2 * kGap), b.height()});
}

// The button starts hidden, so nothing can be pressed before updateState has asked the delegate.
std::shared_ptr<platform::ui::Button> MakeButton(const std::string& identifier) {
  auto button = std::make_shared<platform::ui::Button>();
  button->set_accessibility_identifier(identifier);
  button->set_hidden(true);
  return button;
}

// The bundle's image of the app, when it is there.
platform::ui::Image AppImage(const std::string& name) {
  return pods::imageNamed(name, KNTool::imagesFolder());
}

bool UserLanguageIsEnglish() {
  const std::vector<std::string> languages = platform::files::PreferredLanguages();
  // No language asked for: the default table's, which is English.
  if (languages.empty()) return true;
  // Only the first preference counts: a list of "de" then "en" is not English. "en_GB" matches by
  // its prefix, and the C and POSIX locales count as English too.
  const std::string& first = languages.front();
  return first == "en" || first.rfind("en_", 0) == 0 || first == "C" || first == "POSIX";
}

}  // namespace

KNStandardTopBarViewController::KNStandardTopBarViewController(
    std::weak_ptr<KNStandardTopBarViewControllerDelegate> delegate)
    : delegate_(std::move(delegate)) {}

void KNStandardTopBarViewController::LoadView() {
  auto root = std::make_shared<TopBarView>(this);
  root->set_frame({0, 0, 320, kHeight});
  tool_switcher_ = MakeButton("ToolSwitcher");
  // Both back buttons carry one identifier, since updateState shows at most one of them; a lookup
  // by identifier has to take the visible one.
  back_icon_ = MakeButton("BackButton");
  back_label_ = MakeButton("BackButton");
  done_ = MakeButton("DoneButton");
  undo_ = MakeButton("UndoButton");
  share_ = MakeButton("ViewingNonPDFShareButton");
  label_ = std::make_shared<platform::ui::Label>();
  using Self = KNStandardTopBarViewController;
  // shared_from_this needs a shared_ptr to own the controller already, so the bar must be created
  // through one before its view is loaded. The cast is there because the pointer comes back typed
  // as a base class.
  const auto self = std::static_pointer_cast<Self>(shared_from_this());
  // Turns a member function into a button action: the press calls it on the bar with the pressed
  // button as sender.
  const auto wire = [&](const std::shared_ptr<platform::ui::Button>& button, void (Self::*action)(platform::ui::View*)) {
    button->AddAction(platform::ui::ControlEvent::kPrimaryAction, self,
                      std::function<void(Self&, platform::ui::Control&)>(
                          [action](Self& bar, platform::ui::Control& sender) { (bar.*action)(&sender); }));
  };
  wire(tool_switcher_, &Self::topBarTools);
  wire(back_icon_, &Self::topBarBack);
  wire(back_label_, &Self::topBarBack);
  wire(done_, &Self::topBarDone);
  wire(undo_, &Self::topBarUndo);
  wire(share_, &Self::topBarShare);
  // The order here does not set the positions on screen; TopBarView's layout does that from its
  // own two lists.
  for (const auto& v : {tool_switcher_, back_icon_, back_label_, done_, undo_, share_})
    root->AddSubview(v);
  root->AddSubview(label_);
  set_view(root);
}

void KNStandardTopBarViewController::ViewDidAppear(bool animated) {
  ViewController::ViewDidAppear(animated);
  updateState();
}

void KNStandardTopBarViewController::TraitCollectionDidChange(const platform::ui::TraitCollection& previous) {
  ViewController::TraitCollectionDidChange(previous);
  // A change of width class swaps the back buttons and may swap undo's word for its icon, so the
  // whole state is worked out again.
  updateState();
}

namespace {
// A delegate that has gone away counts as taking no action.
bool Responds(const std::weak_ptr<KNStandardTopBarViewControllerDelegate>& weak, KNTopBarAction action) {
  const auto delegate = weak.lock();
  return delegate && delegate->respondsToTopBarAction(action);
}
}  // namespace

// Only where the shell has a tool switcher to open.
bool KNStandardTopBarViewController::showToolSwitcherButton() const {
  return Responds(delegate_, KNTopBarAction::kTools) && KNShellServices::shared().hasToolsMenu();
}
bool KNStandardTopBarViewController::showBackButton() const { return Responds(delegate_, KNTopBarAction::kBack); }
bool KNStandardTopBarViewController::showUndoButton() const { return Responds(delegate_, KNTopBarAction::kUndo); }
bool KNStandardTopBarViewController::showDoneButton() const { return Responds(delegate_, KNTopBarAction::kDone); }
bool KNStandardTopBarViewController::showShareButton() const { return Responds(delegate_, KNTopBarAction::kShare); }
bool KNStandardTopBarViewController::overridesTopBarLabel() const {
  const auto delegate = delegate_.lock();
  return delegate && delegate->topBarLabelOverride().has_value();
}

// This and the four methods below lock the delegate for the length of the call, so it cannot be
// destroyed midway; once it is gone a press does nothing.
void KNStandardTopBarViewController::topBarTools(platform::ui::View* sender) {
  if (const auto d = delegate_.lock()) d->topBarTools(sender);
}
void KNStandardTopBarViewController::topBarBack(platform::ui::View* sender) {
  if (const auto d = delegate_.lock()) d->topBarBack(sender);
}
void KNStandardTopBarViewController::topBarUndo(platform::ui::View* sender) {
  if (const auto d = delegate_.lock()) d->topBarUndo(sender);
}
void KNStandardTopBarViewController::topBarDone(platform::ui::View* sender) {
  if (const auto d = delegate_.lock()) d->topBarDone(sender);
}
void KNStandardTopBarViewController::topBarShare(platform::ui::View* sender) {
  if (const auto d = delegate_.lock()) d->topBarShare(sender);
}

void KNStandardTopBarViewController::updateState() {
  // Loads the view if need be, so that the controls used below exist even when the owner calls
  // this before the bar is shown.
  view();
  const auto delegate = delegate_.lock();
  // Without a delegate the controls stay as they last were; they are not hidden.
  if (!delegate) return;
  const bool compact = trait_collection().horizontal == platform::ui::SizeClass::kCompact;
  const bool english = UserLanguageIsEnglish();
  const KNTool& tool = delegate->tool();

  done_->set_hidden(!showDoneButton());
  done_->SetTitle(KNString::IDS_DONE_STR());

  tool_switcher_->set_hidden(!showToolSwitcherButton());
  tool_switcher_->SetImage(tool.toolSwitcherImage());
  tool_switcher_->set_background_color(tool.color());
  tool_switcher_->set_accessibility_label(KNString::IDS_SWITCHER_BUTTON_ACCESSIBILITY_LABEL());

  const bool back = showBackButton();
  // Compact width shows the arrow and any other width the word; when the delegate does not take
  // back, both stay hidden.
  back_icon_->set_hidden(!(compact && back));
  back_icon_->set_accessibility_label(KNString::IDS_BACK_ACCESSIBILITY_LABEL());
  back_icon_->set_tint_color(PKNAppDelegateConstants::buttonIconColor());
  // The arrow, drawn as text: the app ships no image of it.
  back_icon_->SetTitle("\u2039");
  back_label_->set_hidden(!(!compact && back));
  back_label_->SetTitle(KNString::IDS_BACK_STR());

  // An override that is present but empty still wins, and leaves the title blank.
  if (const auto override_text = delegate->topBarLabelOverride())
    label_->set_text(*override_text);
  else
    label_->set_text(tool.name().value_or(""));
  // The identifier follows the tool even under an overridden title. A tool without one leaves the
  // label's identifier untouched.
  if (const auto identifier = tool.accessibilityIdentifier())
    label_->set_accessibility_identifier("TopBarLabel_" + *identifier);

  undo_->set_hidden(!showUndoButton());
  undo_->set_accessibility_label(KNString::IDS_UNDO_STR());
  // English shows the word at every width, and other languages only when the width is not compact:
  // German shows the icon in a compact bar and its own word in a wider one.
  if (english || !compact) {
    undo_->SetTitle(KNString::IDS_UNDO_STR());
    undo_->SetTitleColor(PKNAppDelegateConstants::buttonTextColor());
    // Clears the icon an earlier compact pass may have set, so that word and icon do not show
    // together.
    undo_->SetImage(platform::ui::Image());
  } else {
    undo_->SetTitle("");
    undo_->SetImage(AppImage("Tool_Undo"));
    // Without the image the word stays: the button is never blank.
    if (undo_->current_image().empty()) undo_->SetTitle(KNString::IDS_UNDO_STR());
    undo_->set_tint_color(PKNAppDelegateConstants::buttonIconColor());
  }

  share_->set_hidden(!showShareButton());
  share_->set_accessibility_label(KNString::IDS_SHARE_ACCESSIBILITY_LABEL());
  // The word, as Undo's: the app ships no image for it, and a button with
  // neither would answer where nothing is drawn.
  share_->SetTitle(KNString::IDS_SHARE_ACCESSIBILITY_LABEL());
  share_->SetTitleColor(PKNAppDelegateConstants::buttonTextColor());
  // Titles and hidden flags decide the button widths, so the row has to be laid out again after
  // any of them changes.
  view()->SetNeedsLayout();
}

}  // namespace app
