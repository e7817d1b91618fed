// For tests of the cloud store against the test file service: the PDF the
// service serves, its asset as the store is seeded with it, a signed-in
// fixture whose store serves it, a file as the store's listing gives it,
// how often the service sent an asset's bytes, and the main loop run until
// a condition holds (bounded).
#pragma once

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <algorithm>
#include <utility>
#include <vector>

#include "app/cloudfiles/pkn_lanthor_file_info.h"
#include "app/cloudfiles/testing/signed_in_cloud.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/files/files.h"
#include "platform/settings/value.h"
#include "platform/ui/ui_test_support.h"
#include "services/cloud/sv_services.h"
#include "tests/support/test_server.h"
#include "tests/support/testing.h"

namespace app::testing {

// What a shell command wrote on its standard output.
inline std::string ShellOutput(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "";
  std::string out;
  std::array<char, 4096> buffer{};
  for (std::size_t n; (n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0;)
    out.append(buffer.data(), n);
  pclose(pipe);
  return out;
}

// The file's SHA-256 as sha256sum writes it.
inline std::string Sha256Of(const std::string& path) {
  return ShellOutput("sha256sum < '" + path + "'");
}

// The PDF the service serves: a small one of the corpus, else the bundled
// guide; empty when neither is there.
inline std::string ServedPdf() {
  if (const auto corpus = folivo::testing::CorpusDir()) {
    const auto files = folivo::testing::CorpusPdfFiles(*corpus / "qpdf", 200000);
    if (!files.empty()) return files.front().string();
  }
  return platform::files::ResourceBundle::Main()
      .PathForResource("GettingStarted", "pdf")
      .value_or("");
}

// A PDF in the store's root whose bytes are those of the file at source.
inline platform::settings::Value ServedPdfAsset(const std::string& id, const std::string& name,
                                                const std::string& source) {
  using platform::settings::Dictionary;
  return platform::settings::Value(
      Dictionary{{"id", id},
                 {"name", name},
                 {"parent_id", "root-id"},
                 {"content_type", "application/pdf"},
                 {"modified", "2026-01-02T03:04:05"},
                 {"size", static_cast<long>(std::filesystem::file_size(source))},
                 {"data_file", source}});
}

// Signed in, the store's root holding the served PDF as "plan.pdf" (id
// "p1"), each PDF named beside it with the same bytes, and the other
// assets given; the facade's answers on the main loop, for screens.
class ServingCloud : public SignedInCloud {
 protected:
  // Called first by the test's own set-up, which returns at once when the
  // test was skipped or failed here.
  void SetUpServing(const std::vector<std::pair<std::string, std::string>>& pdfs,
                    const platform::settings::Array& others) {
    SignedInCloud::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    source_ = ServedPdf();
    ASSERT_FALSE(source_.empty()) << "no PDF to serve";
    platform::settings::Array assets{ServedPdfAsset("p1", "plan.pdf", source_)};
    for (const auto& [id, name] : pdfs) assets.push_back(ServedPdfAsset(id, name, source_));
    assets.insert(assets.end(), others.begin(), others.end());
    Seed(assets);
  }
  platform::dispatch::Executor* completionQueue() override {
    return &platform::dispatch::MainQueue();
  }

  // The served PDF.
  std::string source_;
};

// What the listing says of a file besides its id and name.
struct ListedFileRecord {
  std::string modified = "2026-01-02T03:04:05";
  long size = 1000;
  bool folder = false;
};

// A file in the store's root as its listing gives it, its local copy where
// the cache keeps it.
inline std::shared_ptr<PKNLanthorFileInfo> ListedFile(const std::string& id,
                                                      const std::string& name,
                                                      const ListedFileRecord& listed = {}) {
  using platform::settings::Dictionary;
  auto record = std::make_shared<folivo::SVLanthorFileMetadata>(
      folivo::SVLanthorFileMetadata::initWithAttributes(Dictionary{{"id", id},
                                                                   {"name", name},
                                                                   {"parent_id", "root-id"},
                                                                   {"modified", listed.modified},
                                                                   {"size", listed.size}},
                                                        0));
  record->isFolder = listed.folder;
  return std::make_shared<PKNLanthorFileInfo>(
      record, std::nullopt,
      folivo::SVServices::lanthorCachedPathForAssetID(id, name, false).value_or(""));
}

// How many times the service was asked for the asset's bytes.
inline std::size_t DownloadsOf(const folivo::testing::TestServer& files, const std::string& id) {
  std::size_t count = 0;
  for (const auto& request : files.Requests())
    count += request.raw_path == "/download/assets/" + id;
  return count;
}

// Runs the main loop until the condition holds, for at most about thirty
// seconds; whether it holds.
inline bool RunUntil(platform::ui::testing::ManualMainLoop& main,
                     const std::function<bool()>& condition) {
  for (int i = 0; i < 3000; ++i) {
    main.loop.RunUntilIdle();
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return condition();
}

// Every path under a folder, sorted: what a test compares before and after
// to see that nothing of the tree changed.
inline std::vector<std::string> TreeUnder(const std::filesystem::path& folder) {
  std::vector<std::string> seen;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) seen.push_back(entry.path().string());
  std::sort(seen.begin(), seen.end());
  return seen;
}

}  // namespace app::testing
