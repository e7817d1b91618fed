#include "app/tools/kn_localized_urls.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace app {
namespace {

class KNLocalizedURLsTest : public ::testing::Test {
 protected:
  KNLocalizedURLsTest() {
    folder_ = std::filesystem::temp_directory_path() /
              ("kn_localized_urls_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_ / "WhatsNew");
    std::ofstream(folder_ / "WhatsNew" / "index.html") << "<p>new</p>";
    urls_.serverOption = [this] { return option_; };
    urls_.preferredLocalization = [this] { return language_; };
    urls_.setting = [this](const char* name) -> std::optional<std::string> {
      const auto found = settings_.find(name);
      if (found == settings_.end()) return std::nullopt;
      return found->second;
    };
    urls_.resourcesFolder = [this] { return folder_.string(); };
  }
  ~KNLocalizedURLsTest() override { std::filesystem::remove_all(folder_); }

  void Configure() {
    settings_ = {{KNLocalizedURLSContants::webHostSetting, "https://www.example.org"},
                 {KNLocalizedURLSContants::handbookNameSetting, "reader_handbook"},
                 {KNLocalizedURLSContants::productShortNameSetting, "reader"},
                 {KNLocalizedURLSContants::roamlinkNameSetting, "roamlink_15_0_0"}};
  }

  std::filesystem::path folder_;
  long option_ = 0;
  std::string language_ = "en";
  std::map<std::string, std::string> settings_;
  KNLocalizedURLs urls_;
};

using Getter = std::optional<std::string> (KNLocalizedURLs::*)() const;

TEST_F(KNLocalizedURLsTest, ServerOptionsPickTheEnvironmentWithFallback) {
  Configure();
  const std::string files = "file://" + folder_.string();
  struct Case {
    long option;
    Getter getter;
    std::optional<std::string> expected;
  };
  const std::string prod_get_started = "https://www.example.org/go/zf_getstarted_v2_en";
  const Case cases[] = {
      {0, &KNLocalizedURLs::URL_MARKETING_ZEFIRA_GET_STARTED, prod_get_started},
      {0, &KNLocalizedURLs::URL_HANDBOOK, "https://www.example.org/go/reader_handbook_en"},
      {0, &KNLocalizedURLs::URL_PRIVACY_POLICY, "https://www.example.org/go/privacy_policy_reader_en"},
      {0, &KNLocalizedURLs::URL_ROAMLINK_LEARN_MORE, "https://www.example.org/go/roamlink_15_0_0_en"},
      {0, &KNLocalizedURLs::URL_MARKETING_PENNET, files + "/Pennet/index_en.html"},
      {0, &KNLocalizedURLs::URL_WHATS_NEW, files + "/WhatsNew/index.html"},
      {1, &KNLocalizedURLs::URL_MARKETING_ZEFIRA_GET_STARTED, prod_get_started + "_stage"},
      {1, &KNLocalizedURLs::URL_HANDBOOK, "https://www.example.org/go/reader_handbook_en"},
      {1, &KNLocalizedURLs::URL_MARKETING_PENNET, files + "/Pennet/index_en.html"},
      // No page has a test variant: option 2 reads as option 1.
      {2, &KNLocalizedURLs::URL_MARKETING_ZEFIRA_GET_STARTED, prod_get_started + "_stage"},
      {2, &KNLocalizedURLs::URL_PRIVACY_POLICY, "https://www.example.org/go/privacy_policy_reader_en"},
      {3, &KNLocalizedURLs::URL_MARKETING_ZEFIRA_GET_STARTED, std::nullopt},
      {3, &KNLocalizedURLs::URL_WHATS_NEW, std::nullopt},
      {-1, &KNLocalizedURLs::URL_HANDBOOK, std::nullopt},
  };
  for (const Case& c : cases) {
    option_ = c.option;
    EXPECT_EQ((urls_.*c.getter)(), c.expected) << "option " << c.option;
  }
}

TEST_F(KNLocalizedURLsTest, TheLanguageFillsTheTokenEverywhereButWhatsNew) {
  Configure();
  language_ = "fr";
  EXPECT_EQ(urls_.URL_MARKETING_ZEFIRA_GET_STARTED(), "https://www.example.org/go/zf_getstarted_v2_fr");
  EXPECT_EQ(urls_.URL_MARKETING_PENNET(), "file://" + folder_.string() + "/Pennet/index_fr.html");
  EXPECT_EQ(urls_.URL_WHATS_NEW(), "file://" + folder_.string() + "/WhatsNew/index.html");
  language_ = "zh-Hans";
  EXPECT_EQ(urls_.URL_MARKETING_ZEFIRA_GET_STARTED(), "https://www.example.org/go/zf_getstarted_v2_zh-Hans");
  // A language that is not a plain name makes no address.
  language_ = "../x";
  EXPECT_EQ(urls_.URL_MARKETING_ZEFIRA_GET_STARTED(), std::nullopt);
}

TEST_F(KNLocalizedURLsTest, WebPagesNeedTheirSettings) {
  // Nothing set (the default): no web page, the bundled ones still.
  EXPECT_EQ(urls_.URL_MARKETING_ZEFIRA_GET_STARTED(), std::nullopt);
  EXPECT_EQ(urls_.URL_HANDBOOK(), std::nullopt);
  EXPECT_EQ(urls_.URL_PRIVACY_POLICY(), std::nullopt);
  EXPECT_TRUE(urls_.URL_WHATS_NEW().has_value());
  // A host without its short names serves only the get-started page.
  settings_ = {{KNLocalizedURLSContants::webHostSetting, "https://www.example.org/"}};
  EXPECT_EQ(urls_.URL_MARKETING_ZEFIRA_GET_STARTED(), "https://www.example.org/go/zf_getstarted_v2_en");
  EXPECT_EQ(urls_.URL_HANDBOOK(), std::nullopt);
  settings_[KNLocalizedURLSContants::productShortNameSetting] = "";
  EXPECT_EQ(urls_.URL_PRIVACY_POLICY(), std::nullopt);
  // Only a bare https host counts.
  for (const char* host : {"http://www.example.org", "https://www.example.org/path", "https://u@www.example.org",
                           "www.example.org", "https://"}) {
    settings_[KNLocalizedURLSContants::webHostSetting] = host;
    EXPECT_EQ(urls_.URL_MARKETING_ZEFIRA_GET_STARTED(), std::nullopt) << host;
  }
  // A short name that would not parse makes no address.
  Configure();
  settings_[KNLocalizedURLSContants::handbookNameSetting] = "two words";
  EXPECT_EQ(urls_.URL_HANDBOOK(), std::nullopt);
}

TEST_F(KNLocalizedURLsTest, SelectTakesTheFirstPreferredEnvironmentPresent) {
  const KNLocalizedURLs::Templates templates{{"PROD", "https://p/$$LOCALE$$/$$LOCALE$$"}, {"TEST", "https://t/"}};
  option_ = 2;
  EXPECT_EQ(urls_.selectUrlFrom(templates), "https://t/");
  option_ = 1;
  EXPECT_EQ(urls_.selectUrlFrom(templates), "https://p/en/en");
  EXPECT_EQ(urls_.selectUrlFrom({}), std::nullopt);
  EXPECT_EQ(urls_.preferredServerEnvironments(), (std::vector<std::string>{"STAGE", "PROD"}));
  option_ = 7;
  EXPECT_TRUE(urls_.preferredServerEnvironments().empty());
}

TEST_F(KNLocalizedURLsTest, WhatsNewIsAbsentWithoutItsPage) {
  std::filesystem::remove(folder_ / "WhatsNew" / "index.html");
  EXPECT_EQ(urls_.URL_WHATS_NEW(), std::nullopt);
}

}  // namespace
}  // namespace app
