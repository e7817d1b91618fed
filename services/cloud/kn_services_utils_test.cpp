// The conversion locales' display names against Python's Babel (its own
// locale data), and the account buttons' rounded background.
#include "services/cloud/kn_services_utils.h"

#include <gtest/gtest.h>

#include <sstream>

#include "services/cloud/sv_drv_rest_client.h"
#include "services/cloud/sv_services_constants.h"
#include "tests/support/testing.h"

namespace folivo {
namespace {

TEST(ServicesLocaleNames, TheConversionLocalesAsBabelNamesThem) {
  if (std::system("/usr/bin/python3 -c 'import babel' >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "python3-babel is not installed";
  const std::vector<std::string>& codes = SVDRVRestClientConstants::builtInExportLocales();
  ASSERT_EQ(codes.size(), 13u);
  std::string list;
  for (const std::string& code : codes) list += code + " ";
  const auto babel = folivo::testing::RunCommand(
      "/usr/bin/python3 -c 'import sys\nfrom babel import Locale\nfor c in sys.argv[1:]:\n"
      "    l, r = c.split(\"-\")\n    print(Locale.parse(l + \"_\" + r.upper()).display_name)' " + list);
  std::istringstream names(babel.out);
  for (const std::string& code : codes) {
    std::string expected;
    ASSERT_TRUE(std::getline(names, expected)) << babel.out;
    EXPECT_EQ(KNServicesUtils::displayNameForLocale(code), expected) << code;
  }
  // Language and region of the same letters read as the usual locale.
  EXPECT_EQ(KNServicesUtils::displayNameForLocale("es-es"), "español (España)");
  EXPECT_EQ(KNServicesUtils::displayNameForLocale("pt-br"), "português (Brasil)");
}

TEST(ServicesLocaleNames, TheAccountButtonsBackground) {
  const platform::ui::Color blue{0.1, 0.4, 0.8, 1};
  const auto view = KNServicesUtils::roundedButtonViewWithBackgroundColor(blue);
  EXPECT_EQ(view->background_color(), blue);
  EXPECT_EQ(view->corner_radius(), SVServicesUtilsConstants::serviceAccountSignInOutButtonCornerRadius);
}

}  // namespace
}  // namespace folivo
