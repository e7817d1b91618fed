#include "pods/analytics-client/remote_file_cache.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "pods/analytics-client/analytics_helpers.h"
#include "pods/analytics-client/qnl_mobile.h"
#include "pods/analytics-client/testing/analytics_fixture.h"

namespace pods {
namespace {

namespace fs = std::filesystem;

struct Outcome {
  bool downloaded = false;
  std::optional<std::string> data;
};

Outcome Download(const std::string& url, const std::optional<std::string>& subfolder = std::nullopt) {
  Outcome outcome;
  QNLDownloadRemoteFileSync(url, subfolder, [&](bool downloaded, const std::optional<std::string>& data) {
    outcome = {downloaded, data};
  });
  return outcome;
}

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ignored;
  for (auto it = fs::directory_iterator(folder, ignored); it != fs::directory_iterator(); ++it)
    names.push_back(it->path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(RemoteFileCache, DigestsAndDates) {
  // md5sum's answer for the same bytes.
  EXPECT_EQ(QNLMD5HexString("https://example.com/messages.json"),
            testing::CommandOutput("printf %s https://example.com/messages.json | md5sum | cut -c1-32"));
  EXPECT_EQ(QNLHTTPDate(0), "Thu, 01 Jan 1970 00:00:00 GMT");
  EXPECT_EQ(QNLHTTPDate(1700000000), "Tue, 14 Nov 2023 22:13:20 GMT");
  EXPECT_EQ(QNLParseHTTPDate("Tue, 14 Nov 2023 22:13:20 GMT"), 1700000000);
  for (const char* bad : {"", "Tue 14 Nov 2023 22:13:20 GMT", "Tue, 14 Now 2023 22:13:20 GMT",
                          "Tue, 14 Nov 2023 25:13:20 GMT", "Tue, 14 Nov 2023 22:13:20 GMT trailing"})
    EXPECT_EQ(QNLParseHTTPDate(bad), std::nullopt) << bad;
}

class RemoteFiles : public testing::AnalyticsTest {
 protected:
  void SetUp() override {
    AnalyticsTest::SetUp();
    if (!StartCollector()) GTEST_SKIP() << server_->skip_reason();
    QNLMobile::setPrivacyStatus(QNLMobilePrivacyStatusOptIn);
    QNLMobile::waitUntilIdle(10);
  }
  std::string Url(const std::string& path) const { return server_->origin() + path; }
  std::size_t Fetches(const std::string& path) const {
    std::size_t count = 0;
    for (const auto& request : server_->Requests()) count += request.path == path;
    return count;
  }
};

TEST_F(RemoteFiles, AConditionalGetKeepsTheFileOnNotModified) {
  const std::string url = Url("/messages.json");
  server_->Control({{"body", R"({"messages": []})"},
                    {"headers", {{"Last-Modified", "Tue, 14 Nov 2023 22:13:20 GMT"}, {"ETag", "\"v1\""}}}});
  const Outcome first = Download(url);
  EXPECT_TRUE(first.downloaded);
  EXPECT_EQ(first.data, R"({"messages": []})");
  const std::string name = QNLMD5HexString(url) + ".1700000000_" + *QNLHexStringFromCString("\"v1\"");
  EXPECT_EQ(Names(QNLDownloadCacheDirectory()), std::vector<std::string>{name});
  // The next asks with both conditions; 304 keeps the file and answers it.
  server_->Control({{"status", 304}});
  const Outcome second = Download(url);
  EXPECT_FALSE(second.downloaded);
  EXPECT_EQ(second.data, R"({"messages": []})");
  EXPECT_EQ(Names(QNLDownloadCacheDirectory()), std::vector<std::string>{name});
  const auto requests = server_->Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].headers.count("if-modified-since"), 0u);
  EXPECT_EQ(requests[1].headers.at("if-modified-since"), "Tue, 14 Nov 2023 22:13:20 GMT");
  EXPECT_EQ(requests[1].headers.at("if-none-match"), "\"v1\"");
  EXPECT_EQ(QNLCachedFileData(url, std::nullopt), R"({"messages": []})");
  // A server without the conditions: the old copy goes, nothing is kept.
  server_->Control({{"body", "new"}});
  EXPECT_EQ(Download(url).data, "new");
  EXPECT_TRUE(Names(QNLDownloadCacheDirectory()).empty());
}

TEST_F(RemoteFiles, RefusalsAndCaps) {
  struct Row {
    const char* what;
    std::string url;
    std::optional<std::string> subfolder;
    std::size_t body_size;
    bool fetched;
    bool downloaded;
  };
  const std::vector<Row> rows = {
      {"a document at its cap", Url("/doc"), std::nullopt, kQNLRemoteDocumentLimit, true, true},
      {"a document past its cap", Url("/big-doc"), std::nullopt, kQNLRemoteDocumentLimit + 1, true, false},
      {"an asset past the document cap", Url("/asset"), std::string(kQNLMessageAssetsFolder),
       kQNLRemoteDocumentLimit + 1, true, true},
      {"a resource of the app", "messages.json", std::nullopt, 10, false, false},
      {"clear text to another host", "http://192.0.2.1/messages.json", std::nullopt, 10, false, false},
      {"no URL", "", std::nullopt, 10, false, false},
  };
  for (const Row& row : rows) {
    server_->Control({{"body_size", row.body_size}});
    const std::size_t before = server_->Requests().size();
    const Outcome outcome = Download(row.url, row.subfolder);
    EXPECT_EQ(server_->Requests().size() - before, row.fetched ? 1u : 0u) << row.what;
    EXPECT_EQ(outcome.downloaded, row.downloaded) << row.what;
  }
  // Without consent nothing is asked; the cached copy answers.
  QNLMobile::setPrivacyStatus(QNLMobilePrivacyStatusOptOut);
  QNLMobile::waitUntilIdle(10);
  const std::size_t before = server_->Requests().size();
  EXPECT_FALSE(Download(Url("/doc")).downloaded);
  EXPECT_EQ(server_->Requests().size(), before);
}

TEST_F(RemoteFiles, BadNamesBlockedFoldersAndCleanUp) {
  const std::string folder = QNLDownloadCacheDirectory();
  fs::create_directories(folder);
  const std::string url = Url("/poi.json");
  // A cached name without "_": fetched with time 0 and no tag.
  std::ofstream(folder + "/" + QNLMD5HexString(url) + ".12345") << "old";
  server_->Control({{"status", 500}});
  const Outcome outcome = Download(url);
  EXPECT_EQ(outcome.data, "old");
  ASSERT_FALSE(server_->Requests().empty());
  EXPECT_EQ(server_->Requests().back().headers.at("if-modified-since"), "Thu, 01 Jan 1970 00:00:00 GMT");
  EXPECT_EQ(server_->Requests().back().headers.count("if-none-match"), 0u);
  // A plain file where the assets folder goes: the body, uncached.
  std::ofstream(folder + "/" + kQNLMessageAssetsFolder) << "in the way";
  server_->Control({{"body", "image"}, {"headers", {{"Last-Modified", "Thu, 01 Jan 1970 00:00:10 GMT"}, {"ETag", "a"}}}});
  EXPECT_EQ(Download(Url("/image.png"), std::string(kQNLMessageAssetsFolder)).data, "image");
  EXPECT_TRUE(fs::is_regular_file(folder + "/" + kQNLMessageAssetsFolder));
  fs::remove(folder + "/" + kQNLMessageAssetsFolder);
  // Clean-up keeps what is listed and folders.
  Download(Url("/a"));
  Download(Url("/b"));
  fs::create_directories(folder + "/" + kQNLMessageAssetsFolder);
  QNLDeleteCachedFilesExcept({Url("/a")}, std::nullopt);
  const std::vector<std::string> left = Names(folder);
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0].substr(0, 32), QNLMD5HexString(Url("/a")));
  EXPECT_EQ(left[1], kQNLMessageAssetsFolder);
  QNLDeleteCachedFilesExcept({}, std::nullopt);
  EXPECT_EQ(Names(folder), std::vector<std::string>{kQNLMessageAssetsFolder});
}

}  // namespace
}  // namespace pods
