// The real-world files of the shared corpus opened as the viewer opens
// them: every file whose store opens with pages (the way `folivo info`
// opens it, with the password of the browser viewer's test manifest) loads
// with the same page count; every other file fails with one report, or
// waits for a password it was not given; none crashes or hangs. A fixed
// sample runs by default, every file with FOLIVO_FULL_CORPUS set.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "docapi/empdf/password_bytes.h"
#include "docapi/empdf/pdf_document.h"
#include "docapi/empdf/testing/recording_client.h"
#include "engine/document/page_map.h"
#include "engine/foundation/data_io/file_data_store.h"
#include "tests/support/corpus_manifest.h"
#include "tests/support/testing.h"

namespace empdf {
namespace {

namespace fs = std::filesystem;
using folivo::testing::ManifestPasswords;
using testing::DocumentPointer;
using testing::RecordingClient;

constexpr std::size_t kSampleStep = 3;
constexpr std::uintmax_t kSizeLimit = 16u << 20;

// What opening the file's store directly gives: the page count when it
// opens with pages (the empty password or the one given), 0 when it opens
// without, empty when it does not open or the password is refused.
std::optional<std::int32_t> StorePages(const fs::path& file, const std::string& password) {
  try {
    morvane::pdf::store::Store store(mvk::make_shared_file_data_store(file.c_str()));
    bool authorised = store.AuthenticateSecurityHandler("Standard", password);
    if (!authorised) {
      if (const auto converted = passwordToPDFDocEncoding(password))
        authorised = store.AuthenticateSecurityHandler("Standard", *converted);
    }
    if (!authorised) return std::nullopt;
    try {
      return morvane::pdf::document::PageMap(store).GetPageCount();
    } catch (const std::bad_alloc&) {
      throw;
    } catch (...) {
      return 0;
    }
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
    return std::nullopt;
  }
}

TEST(DocumentCorpus, FilesLoadWithThePagesTheirStoreHolds) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  const std::map<std::string, std::string> passwords = ManifestPasswords(corpus);
  int loaded = 0, failed = 0, waiting = 0, encrypted = 0;
  for (const fs::path& file : folivo::testing::SampleOfCorpus(corpus, kSampleStep, kSizeLimit)) {
    const std::string relative = fs::relative(file, corpus / "pdfjs/test").string();
    const auto found = passwords.find(relative);
    const std::string password = found == passwords.end() ? "" : found->second;
    const std::optional<std::int32_t> expected = StorePages(file, password);

    RecordingClient client;
    // The manifest's password, then the user gives up.
    client.passwords = {password, std::nullopt};
    DocumentPointer document = testing::OpenDocument(client, testing::FileURL(file.string()));
    auto& pdf = static_cast<PDFDocument&>(*document);
    const std::vector<std::string> errors = RecordingClient::errorTexts(*document);
    const std::string name = file.filename().string();
    if (client.passwordRequests > 0) ++encrypted;

    if (expected && *expected > 0) {
      ++loaded;
      EXPECT_EQ(client.loadingStates, std::vector<std::int32_t>{nqdoc::kLoadingStateLoaded})
          << name;
      EXPECT_EQ(pdf.getIntPageCount(), *expected) << name;
    } else if (pdf.openFailed() && client.loadingStates.empty()) {
      // The password was refused and the user gave up: nothing to report.
      ++waiting;
      EXPECT_FALSE(expected) << name;
    } else {
      ++failed;
      EXPECT_EQ(client.loadingStates, std::vector<std::int32_t>{nqdoc::kLoadingStateFailed})
          << name;
      EXPECT_EQ(errors.size() + client.documentErrors.size(), 1u) << name;
      EXPECT_FALSE(pdf.loaded()) << name;
    }
  }
  std::cout << "loaded " << loaded << ", failed " << failed << ", password refused " << waiting
            << " (" << encrypted << " asked for a password)\n";
  EXPECT_GT(loaded, 0);
}

TEST(DocumentCorpus, ManifestPasswordsOpenThroughThePasswordRequest) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  int asked = 0;
  for (const auto& [relative, password] : ManifestPasswords(corpus)) {
    const fs::path file = corpus / "pdfjs/test" / relative;
    if (!fs::exists(file)) continue;
    const std::optional<std::int32_t> expected = StorePages(file, password);
    RecordingClient client;
    client.passwords = {password, std::nullopt};
    DocumentPointer document = testing::OpenDocument(client, testing::FileURL(file.string()));
    auto& pdf = static_cast<PDFDocument&>(*document);
    EXPECT_EQ(pdf.loaded(), expected && *expected > 0) << relative;
    if (pdf.loaded() && client.passwordRequests == 1) ++asked;
    if (pdf.loaded()) {
      EXPECT_EQ(pdf.getIntPageCount(), *expected) << relative;
    }
  }
  std::cout << asked << " files opened with the password the client gave when asked\n";
  EXPECT_GT(asked, 0);
}

}  // namespace
}  // namespace empdf
