// The services' web pages on the recording back end: the one navigation
// policy as a table, and each page's mends.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/account/pkn_base_web_view_controller.h"
#include "app/account/pkn_lanthor_web_view_controller.h"
#include "app/account/pkn_services_base_web_view_controller.h"
#include "app/account/pkn_services_network_error_web_view_controller.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/scripted_web_page_host.h"
#include "platform/ui/ui_test_support.h"
#include "pods/ims/ui/zfk_services_web_policy.h"

namespace pods {
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the decision type's own
// namespace. With it a failed comparison shows the three fields by value; the quotes keep an empty
// string visible, and 'act' is app_host.
inline void PrintTo(const ZFKServicesWebDecision& d, std::ostream* os) {
  *os << "{allow " << d.allow << ", outside '" << d.open_outside << "', act '" << d.app_host << "'}";
}
}  // namespace pods

namespace app {
namespace {

using pods::ZFKServicesWebDecision;
using pods::ZFKServicesWebPolicy;
using pods::ZFKServicesWebScreen;
using platform::ui::WebNavigationType;

constexpr char kServices[] = "https://id.example.org";
constexpr char kOffline[] = "file:///usr/share/folivo/www/vdz_errorpage.html";

TEST(ServicesWebPolicyTest, OneTableForEveryServicesPage) {
  const ZFKServicesWebPolicy policy({kServices, "http://clear.example.org", "https://www.example.org"}, kOffline);
  using S = ZFKServicesWebScreen;
  using T = WebNavigationType;
  const std::string on_services = std::string(kServices) + "/page";
  // Uses https like the services pages, so when a row from here differs from the same row on
  // on_services, the host is the cause and not the scheme.
  const std::string other_page = "https://other.example/page";
  // One call and its expected answer: the first four fields go into Decide, the last three are
  // compared with what it returns. Rows are filled by position, and the last two are both strings,
  // so swapping them would still compile.
  struct Row {
    S screen;
    T type;
    const char* url;
    // The page the navigation starts from, not the one it goes to.
    std::string page;
    // Does not exclude an act: the google link expects true together with "google", while ltsignup
    // expects false with "ltsignup".
    bool allow;
    // The full address to open outside, or empty. Each row that sets it expects allow to be false,
    // so the page is not loaded in both places.
    std::string open_outside;
    std::string app_host;
  };
  const Row rows[] = {
      // The sign-in page: only other, link and form navigations.
      {S::kSignInPage, T::kOther, "https://id.example.org/next", on_services, true, "", ""},
      {S::kSignInPage, T::kFormSubmitted, "https://id.example.org/form", on_services, true, "", ""},
      {S::kSignInPage, T::kBackForward, "https://id.example.org/next", on_services, false, "", ""},
      {S::kSignInPage, T::kReload, "https://id.example.org/next", on_services, false, "", ""},
      {S::kSignInPage, T::kFormResubmitted, "https://id.example.org/next", on_services, false, "", ""},
      // Schemes: no clear text, no mail, files only the offline page.
      {S::kSignInPage, T::kLinkActivated, "http://id.example.org/x", on_services, false, "", ""},
      {S::kSignInPage, T::kLinkActivated, "mailto:a@example.org", on_services, false, "", ""},
      {S::kSignInPage, T::kLinkActivated, "file:///etc/passwd", on_services, false, "", ""},
      {S::kSignInPage, T::kOther, kOffline, "about:blank", true, "", ""},
      {S::kSignInPage, T::kOther, "about:blank", on_services, true, "", ""},
      // New windows: after the scheme check, only from services pages.
      {S::kSignInPage, T::kLinkActivated, "https://help.example/a/newwindow", on_services, false,
       "https://help.example/a/newwindow", ""},
      {S::kSignInPage, T::kLinkActivated, "https://help.example/a/newwindow", other_page, false, "", ""},
      {S::kSignInPage, T::kLinkActivated, "http://help.example/newwindow", on_services, false, "", ""},
      {S::kSignInPage, T::kLinkActivated, "file:///tmp/newwindow", on_services, false, "", ""},
      {S::kSignInPage, T::kBackForward, "https://help.example/newwindow", on_services, false, "", ""},
      // The app's scheme acts only for a services page or the offline page.
      {S::kSignInPage, T::kLinkActivated, "zuvareruzivo://ltsignup", on_services, false, "", "ltsignup"},
      {S::kSignInPage, T::kLinkActivated, "zuvareruzivo://ltgetstarted", on_services, false, "", "ltgetstarted"},
      {S::kSignInPage, T::kLinkActivated, "zuvareruzivo://drvgetstarted", on_services, false, "", "drvgetstarted"},
      {S::kSignInPage, T::kLinkActivated, "zuvareruzivo://retry", kOffline, false, "", "retry"},
      {S::kSignInPage, T::kLinkActivated, "zuvareruzivo://facebook", on_services, true, "", "facebook"},
      {S::kSignInPage, T::kLinkActivated, "zuvareruzivo://google", on_services, true, "", "google"},
      {S::kSignInPage, T::kLinkActivated, "zuvareruzivo://other", on_services, true, "", ""},
      {S::kSignInPage, T::kLinkActivated, "zuvareruzivo://ltsignup", other_page, false, "", ""},
      {S::kSignInPage, T::kLinkActivated, "zuvareruzivo://retry", "file:///tmp/other.html", false, "", ""},
      {S::kSignInPage, T::kLinkActivated, "zuvareruzivo://retry", "http://clear.example.org/", false, "", ""},
      {S::kSignInPage, T::kLinkActivated, "zuvareruzivo://retry", "https://id.example.org.evil/", false, "", ""},
      // Another host's page opens outside; a script or redirect does not go there.
      {S::kSignInPage, T::kLinkActivated, "https://other.example/x", on_services, false, "https://other.example/x",
       ""},
      {S::kSignInPage, T::kOther, "https://other.example/x", on_services, false, "", ""},
      {S::kSignInPage, T::kLinkActivated, "https://www.example.org/help", on_services, true, "", ""},
      // The offline page as a screen: retry from itself only.
      {S::kOfflinePage, T::kLinkActivated, "zuvareruzivo://retry", kOffline, false, "", "retry"},
      {S::kOfflinePage, T::kLinkActivated, "zuvareruzivo://retry", "about:blank", false, "", ""},
      {S::kOfflinePage, T::kLinkActivated, "zuvareruzivo://ltsignup", kOffline, true, "", ""},
      {S::kOfflinePage, T::kReload, kOffline, kOffline, false, "", ""},
      {S::kOfflinePage, T::kOther, kOffline, "about:blank", true, "", ""},
      // The simple page: https only; every navigation type; retry from the offline page.
      {S::kSimplePage, T::kOther, "https://www.example.org/help", "about:blank", true, "", ""},
      {S::kSimplePage, T::kReload, "https://www.example.org/help", "https://www.example.org/help", true, "", ""},
      {S::kSimplePage, T::kLinkActivated, "zuvareruzivo://retry", kOffline, false, "", "retry"},
      {S::kSimplePage, T::kLinkActivated, "zuvareruzivo://retry", "https://www.example.org/help", false, "", "retry"},
      {S::kSimplePage, T::kLinkActivated, "zuvareruzivo://retry", other_page, false, "", ""},
      {S::kSimplePage, T::kOther, "zuvareruzivo://retry", kOffline, false, "", ""},
      {S::kSimplePage, T::kLinkActivated, "zuvareruzivo://ltsignup", kOffline, false, "", ""},
      {S::kSimplePage, T::kLinkActivated, "http://www.example.org/help", "about:blank", false, "", ""},
      {S::kSimplePage, T::kLinkActivated, "https://other.example/x", "https://www.example.org/help", false,
       "https://other.example/x", ""},
      // The identity page: https pages of any host load (the identity
      // service's own providers); its redirect is caught before this.
      {S::kIdentitySignIn, T::kOther, "https://other.example/login", on_services, true, "", ""},
      {S::kIdentitySignIn, T::kReload, "https://id.example.org/x", on_services, true, "", ""},
      {S::kIdentitySignIn, T::kLinkActivated, "zuvareruzivo://retry", on_services, false, "", ""},
      {S::kIdentitySignIn, T::kLinkActivated, kOffline, on_services, false, "", ""},
      {S::kIdentitySignIn, T::kLinkActivated, "https://help.example/newwindow", on_services, false,
       "https://help.example/newwindow", ""},
      {S::kIdentitySignIn, T::kLinkActivated, "https://help.example/newwindow", other_page, false, "", ""},
  };
  for (const Row& row : rows) {
    // The braces set only address and type, so main_frame keeps its default here; the case after
    // the loop is the one that changes it.
    const ZFKServicesWebDecision decision = policy.Decide(row.screen, {row.url, row.type}, row.page);
    // The parentheses around the expected value are needed: the preprocessor would otherwise split
    // the macro's arguments at the commas inside the braces. EXPECT lets the remaining rows run
    // after a mismatch, and the message names the failing row, with screen and type as their enum
    // numbers.
    EXPECT_EQ(decision, (ZFKServicesWebDecision{row.allow, row.open_outside, row.app_host}))
        << static_cast<int>(row.screen) << " " << static_cast<int>(row.type) << " " << row.url << " on " << row.page;
  }
  // A frame inside a services page does not drive the app.
  platform::ui::WebNavigationAction inner{"zuvareruzivo://ltsignup", T::kLinkActivated};
  // Address, type and page match the table's ltsignup row, which expects the act "ltsignup"; this
  // flag is the only difference.
  inner.main_frame = false;
  EXPECT_EQ(policy.Decide(S::kSignInPage, inner, on_services), ZFKServicesWebDecision{});
}

}  // namespace
}  // namespace app
