// The My Account screen's sign-in panel: its metrics, its layout (the
// sign-in line on one line or two, the text fitted from 17 to 14 points or
// wrapped), its views and its four actions.
#include <algorithm>

#include "app/account/kn_services_sign_in_screens.h"
#include "app/account/kn_services_web_pages.h"
#include "app/account/kn_social_button.h"
#include "app/account/pkn_services_account_view_controller.h"
#include "app/strings/kn_string.h"
#include "pods/building-blocks/categories.h"
#include "pods/building-blocks/ui/ui_categories.h"
#include "viewer/ui/kn_alert.h"

namespace app {

namespace {

using platform::ui::Rect;

// The toolkit's measure of a text in a font on one line.
double TextWidth(const std::string& text, double size, bool bold = false) {
  // A throwaway label does the measuring, so the result matches the labels that later draw the
  // text. The huge bounds keep the text from wrapping.
  platform::ui::Label label;
  label.set_font(bold ? platform::ui::Font::Bold(size) : platform::ui::Font::System(size));
  label.set_text(text);
  return label.SizeThatFits({1e6, 1e6}).width;
}

// The height of the text wrapped within width, at most lines lines.
double WrappedHeight(const std::string& text, double size, double width, int lines, int* used) {
  platform::ui::Label label;
  label.set_font(platform::ui::Font::System(size));
  label.set_text(text);
  // Caps the height measured below. A text that breaks into three lines with lines at 2 gets the
  // height of two, and used becomes 2.
  label.set_number_of_lines(lines);
  // The label reports only a height, so the lines are counted by breaking the text with the same
  // font. The count is at least 1, even for a text that breaks into none.
  const platform::ui::Font font = platform::ui::Font::System(size);
  *used = std::min<int>(lines, static_cast<int>(std::max<std::size_t>(1, font.BreakLines(text, width).size())));
  return label.SizeThatFits({width, 1e6}).height;
}

// Serves as the gap between the sign-in text and its button, beside or above it, and as the text's
// side margin.
constexpr double kStandardSpacing = 8;

}  // namespace

platform::ui::Color PKNServicesAccountViewController::signUpButtonBackgroundColor() {
  return pods::colorFromHexRGB(0x2175C8);
}
platform::ui::Color PKNServicesAccountViewController::socialTextColor() { return pods::colorFromHexRGB(0x333333); }
platform::ui::Color PKNServicesAccountViewController::facebookButtonBackgroundColor() {
  return pods::colorFromHexRGB(0x3C5A99);
}
platform::ui::Color PKNServicesAccountViewController::googleButtonBorderColor() {
  return pods::colorFromHexRGB(0x767676);
}

// The panel's height with the sign-in line on one line. signInPanelLayout adds up the same parts
// and comes to the same height unless it needs two lines, so a spacing added in one place must be
// added in the other.
double PKNServicesAccountViewController::signInFooterSizeCompact() {
  return socialSpacingLine1() + signUpButtonHeightCompact() + socialSpacingLine2Compact() + signInButtonHeight() +
         socialSpacingLine3Compact() + orSignInHeight() + socialSpacingLine4() + socialButtonHeightCompact() +
         socialSpacingLine5();
}

// The same sum with the regular sizes for the sign-up button, the two spacings around the sign-in
// line and the social buttons.
double PKNServicesAccountViewController::signInFooterSizeRegular() {
  return socialSpacingLine1() + signUpButtonHeightRegular() + socialSpacingLine2Regular() + signInButtonHeight() +
         socialSpacingLine3Regular() + orSignInHeight() + socialSpacingLine4() + socialButtonHeightRegular() +
         socialSpacingLine5();
}

// Works out numbers only and makes no views; buildSignInPanel turns the frames into views. The
// frames "signup", "label" and "signin" are present for every width, while the social ones appear
// only for enabled providers, and their absence is how the builder knows to leave them out.
PKNServicesSignInPanelLayout PKNServicesAccountViewController::signInPanelLayout(double width) const {
  PKNServicesSignInPanelLayout layout;
  const bool regular = regularLayout();
  layout.regular = regular;
  // A reference, so the values changed further down for a two-line sign-in line reach the returned
  // layout and its height.
  auto& m = layout.metrics;
  m = {{"signUpHeight", regular ? signUpButtonHeightRegular() : signUpButtonHeightCompact()},
       {"signUpWidth", regular ? signUpButtonWidthRegular() : signUpButtonWidthCompact()},
       {"signInHeight", signInButtonHeight()},
       {"signInSectionHeight", signInButtonHeight()},
       {"signInLabelHeight", socialLargeFontSize()},
       {"socialButtonHeight", regular ? socialButtonHeightRegular() : socialButtonHeightCompact()},
       {"socialButtonWidth", regular ? socialButtonWidthRegular() : socialButtonWidthCompact()},
       {"socialButtonSpacing", regular ? socialButtonSpacingRegular() : socialButtonSpacingCompact()},
       {"socialFontSize", regular ? socialButtonFontSizeRegular() : socialButtonFontSizeCompact()},
       {"largeFontSize", socialLargeFontSize()},
       {"smallFontSize", socialSmallFontSize()},
       {"orSignInHeight", orSignInHeight()},
       {"s1", socialSpacingLine1()},
       {"s2", regular ? socialSpacingLine2Regular() : socialSpacingLine2Compact()},
       {"s3", regular ? socialSpacingLine3Regular() : socialSpacingLine3Compact()},
       {"s4", socialSpacingLine4()},
       {"s5", socialSpacingLine5()}};

  // Sign-up line.
  const std::string sign_up = regular ? KNString::IDS_SIGN_UP_LONG_STR() : KNString::IDS_SIGN_UP_SHORT_STR();
  // Takes the usual width, or more if the text with its margins needs it, but never more than the
  // panel. With a usual width of 200, a text of 180 and margins of 20, the button is 220 wide; in
  // a panel of 210 it is 210.
  const double sign_up_width =
      std::min(width, std::max(m["signUpWidth"], TextWidth(sign_up, socialLargeFontSize()) + 2 * signUpButtonMargin()));
  layout.frames["signup"] = Rect{(width - sign_up_width) / 2, 0, sign_up_width, m["signUpHeight"]};

  // Sign-in line: side by side when they fit, else the text above the button.
  const std::string text = KNString::IDS_ALREADY_HAVE_ID_STR();
  // Measured in bold, because the builder draws this title in bold, with 4 points added on each
  // side.
  const double button_width = TextWidth(KNString::IDS_SIGN_IN_STR(), socialLargeFontSize(), true) + 2 * 4;
  double label_width = TextWidth(text, socialLargeFontSize());
  const double line_y = m["signUpHeight"] + m["s2"];
  // 24 is the gap of 8 between the two plus at least 8 at each edge. A text of 200 and a button of
  // 60 need 284. At width 300 the pair takes 268 and starts at 16, which puts the button at 224
  // and leaves 16 on the right.
  if (label_width + button_width + 24 <= width) {
    const double pair = label_width + kStandardSpacing + button_width;
    const double x = (width - pair) / 2;
    layout.frames["label"] = Rect{x, line_y, label_width, m["signInHeight"]};
    layout.frames["signin"] = Rect{x + label_width + kStandardSpacing, line_y, button_width, m["signInHeight"]};
  } else {
    layout.two_lines = true;
    // Alone on its line, the text needs its own width plus 8 on each side. If it fits, the
    // layout's initial font size and line count stay as they are.
    if (width < label_width + 16) {
      // Tries the larger of the two smaller sizes first. A text of 200 does not fit in 210, but if
      // it measures 190 at the medium size it needs 206, so that size is taken and the small one
      // is not tried.
      if (const double w15 = TextWidth(text, socialMediumFontSize()); width >= w15 + 16) {
        layout.label_font_size = socialMediumFontSize();
        m["signInLabelHeight"] = socialMediumFontSize();
      } else if (const double w14 = TextWidth(text, socialSmallFontSize()); width >= w14 + 16) {
        layout.label_font_size = socialSmallFontSize();
        m["signInLabelHeight"] = socialSmallFontSize();
      } else {
        // No single line fits even at the small size, so the text returns to the large size and
        // wraps onto at most two lines. The wrap width is kept at 1 or more for panels no wider
        // than the two margins, and label_lines receives the count for the builder.
        layout.label_font_size = socialLargeFontSize();
        m["signInLabelHeight"] = WrappedHeight(text, socialLargeFontSize(), std::max(1.0, width - 2 * kStandardSpacing),
                                               2, &layout.label_lines);
      }
    }
    // Replaces the one-line value, which was the button's height alone. With a text 17 high and a
    // button of 30 the section becomes 55, and everything below moves down by 25.
    m["signInSectionHeight"] = m["signInLabelHeight"] + kStandardSpacing + m["signInHeight"];
    layout.frames["label"] = Rect{kStandardSpacing, line_y, std::max(0.0, width - 2 * kStandardSpacing),
                                  m["signInLabelHeight"]};
    layout.frames["signin"] = Rect{(width - button_width) / 2, line_y + m["signInLabelHeight"] + kStandardSpacing,
                                   button_width, m["signInHeight"]};
  }

  // The social row, below the sign-in line.
  const double social_text_y = line_y + m["signInSectionHeight"] + m["s3"];
  const double buttons_y = social_text_y + m["orSignInHeight"] + m["s4"];
  // With no provider enabled none of these frames is set; the height at the end is the same either
  // way.
  if (isFacebookEnabled || isGoogleEnabled) {
    layout.frames["orSignInWith"] = Rect{0, social_text_y, width, m["orSignInHeight"]};
    // Both buttons share one width, set by the longer name plus 8 on each side. From a base of
    // 100, a name of 90 makes each 106. With a spacing of 20 the row is 232, so at width 320
    // Facebook starts at 44 and Google at 170, leaving 44 on the right.
    double each = m["socialButtonWidth"];
    if (isFacebookEnabled) each = std::max(each, TextWidth(KNString::IDS_FACEBOOK_STR(), m["socialFontSize"]) + 16);
    if (isGoogleEnabled) each = std::max(each, TextWidth(KNString::IDS_GOOGLE_STR(), m["socialFontSize"]) + 16);
    const bool both = isFacebookEnabled && isGoogleEnabled;
    const double row = both ? 2 * each + m["socialButtonSpacing"] : each;
    // Centred on what is really shown: a single button is centred alone, without room for the
    // other or for the spacing.
    double x = (width - row) / 2;
    if (isFacebookEnabled) {
      layout.frames["facebook"] = Rect{x, buttons_y, each, m["socialButtonHeight"]};
      // Moves on to Google's place. Without Facebook this is skipped, and Google starts at the
      // centred x.
      x += each + m["socialButtonSpacing"];
    }
    if (isGoogleEnabled) layout.frames["google"] = Rect{x, buttons_y, each, m["socialButtonHeight"]};
  }
  // The height from the metrics as built: a two-line sign-in line makes
  // the panel taller instead of clipping the social row.
  layout.height = m["s1"] + m["signUpHeight"] + m["s2"] + m["signInSectionHeight"] + m["s3"] + m["orSignInHeight"] +
                  m["s4"] + m["socialButtonHeight"] + m["s5"];
  return layout;
}

// Makes a new panel for the given width on each call and returns it without adding it to a view.
// The text, fonts and line counts used here must be those signInPanelLayout measured, or titles
// will not fit their frames. The screen must already be held by a shared pointer.
std::shared_ptr<platform::ui::View> PKNServicesAccountViewController::buildSignInPanel(double width) {
  const PKNServicesSignInPanelLayout layout = signInPanelLayout(width);
  auto panel = std::make_shared<platform::ui::View>(Rect{0, 0, width, layout.height});
  panel->set_accessibility_identifier("servicesSignInPanel");
  // The buttons keep their actions, so a strong reference here would let the panel keep its own
  // screen alive.
  std::weak_ptr<PKNServicesAccountViewController> weak =
      std::static_pointer_cast<PKNServicesAccountViewController>(shared_from_this());
  // Turns a method of the screen into a button handler. The reference is locked at the press, so a
  // press after the screen is gone does nothing.
  const auto action = [weak](void (PKNServicesAccountViewController::*method)()) {
    return [weak, method](platform::ui::Control&) {
      if (auto screen = weak.lock()) ((*screen).*method)();
    };
  };

  auto sign_up = std::make_shared<platform::ui::Button>(layout.frames.at("signup"));
  // Chosen by the layout's own flag, so the title is the one whose width was measured.
  sign_up->SetTitle(layout.regular ? KNString::IDS_SIGN_UP_LONG_STR() : KNString::IDS_SIGN_UP_SHORT_STR());
  sign_up->SetTitleColor(platform::ui::Color::White());
  sign_up->set_background_color(signUpButtonBackgroundColor());
  sign_up->set_corner_radius(5);
  sign_up->set_font(platform::ui::Font::System(socialLargeFontSize()));
  sign_up->set_accessibility_identifier("signUpButton");
  sign_up->AddAction(platform::ui::ControlEvent::kTouchUpInside, action(&PKNServicesAccountViewController::signUp));
  panel->AddSubview(sign_up);

  auto label = std::make_shared<platform::ui::Label>(layout.frames.at("label"));
  label->set_text(KNString::IDS_ALREADY_HAVE_ID_STR());
  label->set_alignment(platform::ui::TextAlignment::kCenter);
  // Both the size and the line count come from the layout, which may have shrunk or wrapped the
  // text to fit.
  label->set_font(platform::ui::Font::System(layout.label_font_size));
  label->set_text_color(socialTextColor());
  label->set_number_of_lines(layout.label_lines);
  panel->AddSubview(label);

  auto sign_in = std::make_shared<platform::ui::Button>(layout.frames.at("signin"));
  sign_in->SetTitle(KNString::IDS_SIGN_IN_STR());
  sign_in->SetTitleColor(socialTextColor());
  sign_in->set_font(platform::ui::Font::Bold(socialLargeFontSize()));
  sign_in->set_accessibility_identifier("signInButton");
  sign_in->AddAction(platform::ui::ControlEvent::kTouchUpInside, action(&PKNServicesAccountViewController::signIn));
  panel->AddSubview(sign_in);

  // Asked before use, because at() throws for a frame that the layout left out. The two buttons
  // below are guarded in the same way.
  if (layout.frames.count("orSignInWith")) {
    auto with = std::make_shared<platform::ui::Label>(layout.frames.at("orSignInWith"));
    with->set_text(KNString::IDS_SIGN_IN_WITH_STR());
    with->set_alignment(platform::ui::TextAlignment::kCenter);
    with->set_font(platform::ui::Font::System(socialSmallFontSize()));
    with->set_text_color(socialTextColor());
    panel->AddSubview(with);
  }
  // The size at which the names were measured. Another size here would undo the fit of the shared
  // button width.
  const double font = layout.metrics.at("socialFontSize");
  if (layout.frames.count("facebook")) {
    auto button = std::make_shared<KNSocialButton>(layout.frames.at("facebook"));
    button->SetTitle(KNString::IDS_FACEBOOK_STR());
    button->SetTitleColor(platform::ui::Color::White());
    button->set_background_color(facebookButtonBackgroundColor());
    button->set_corner_radius(4);
    button->set_font(platform::ui::Font::System(font));
    button->set_accessibility_identifier("facebookButton");
    button->AddAction(platform::ui::ControlEvent::kTouchUpInside,
                      action(&PKNServicesAccountViewController::facebookLogin));
    panel->AddSubview(button);
  }
  if (layout.frames.count("google")) {
    auto button = std::make_shared<KNSocialButton>(layout.frames.at("google"));
    button->SetTitle(KNString::IDS_GOOGLE_STR());
    button->SetTitleColor(googleButtonBorderColor());
    button->set_background_color(platform::ui::Color::White());
    button->set_border_color(googleButtonBorderColor());
    button->set_border_width(1);
    button->set_corner_radius(4);
    button->set_font(platform::ui::Font::System(font));
    button->set_accessibility_identifier("googleButton");
    button->AddAction(platform::ui::ControlEvent::kTouchUpInside,
                      action(&PKNServicesAccountViewController::googleLogin));
    panel->AddSubview(button);
  }
  return panel;
}

void PKNServicesAccountViewController::signIn() {
  // Raised before the request, so the screen is already covered when the sign-in begins.
  showProgressController();
  std::weak_ptr<ViewController> weak = weak_from_this();
  KNServicesWebPages::authManager().presentSignIn(false, [weak, this](const std::optional<platform::Error>& error) {
    // A sign-in that did not start or failed says why (not set up, the
    // service's refusal); a cancel says nothing.
    if (error) KNServicesSignInScreens::presentSignInFailure(*error);
    // Runs after success, failure and cancel alike, so the screen goes by the credentials as they
    // now are and not by the error. A failure is presented even if this screen has gone; only this
    // step needs it.
    if (weak.lock()) validateUserCredentials();
  });
}

void PKNServicesAccountViewController::signUp() {
  showProgressController();
  std::weak_ptr<ViewController> weak = weak_from_this();
  // Differs from signIn only in the flag, true for a new account. The outcome is handled in the
  // same way.
  KNServicesWebPages::authManager().presentSignIn(true, [weak, this](const std::optional<platform::Error>& error) {
    if (error) KNServicesSignInScreens::presentSignInFailure(*error);
    if (weak.lock()) validateUserCredentials();
  });
}

// Shared by both social buttons. An error that pods marks as not set up goes to the sign-in
// failure message. A cancel, or an error that the sign-in screens recognise as not set up, shows
// nothing. Any other error raises an alert with the service's name and the error code, so code 7
// from Google fills in "Google" and "7".
void PKNServicesAccountViewController::SocialLogin(const std::string& provider, const std::string& service_name) {
  showProgressController();
  std::weak_ptr<ViewController> weak = weak_from_this();
  // The callback may run after this method returns, so it takes its own copy of the service name.
  KNServicesWebPages::authManager().signInWithProvider(
      provider, [weak, this, service_name](const std::optional<platform::Error>& error) {
        // The user's cancel (of either kind) says nothing; a sign-in not
        // set up has said so already.
        if (error && pods::IsNotSetUpError(*error))
          KNServicesSignInScreens::presentSignInFailure(*error);
        else if (error && !pods::IsUserCancelled(*error) && !KNServicesSignInScreens::isNotSetUp(*error))
          folivo::presentAlertWithTitle(
              KNString::IDS_SIGN_IN_ERROR_TITLE_STR(),
              replacingTokens(KNString::IDS_COULD_NOT_SIGN_IN_STR(),
                              {{"$SERVICE$", service_name}, {"$CODE$", std::to_string(error->code())}}));
        // Reached by every outcome, including the silent ones, as in signIn.
        if (weak.lock()) validateUserCredentials();
      });
}

// The identifier selects the provider at the auth manager; the display name is used only in the
// alert's text.
void PKNServicesAccountViewController::facebookLogin() {
  SocialLogin(folivo::SVServicesAuthManagerConstants::facebookProviderID, KNString::IDS_FACEBOOK_STR());
}

void PKNServicesAccountViewController::googleLogin() {
  SocialLogin(folivo::SVServicesAuthManagerConstants::googleProviderID, KNString::IDS_GOOGLE_STR());
}

}  // namespace app
