// Encrypted files of the shared corpus: every one that qpdf opens with the
// empty password, or with the password the browser viewer's test manifest
// gives, opens here too, with the same permissions; and where qpdf reads
// the file without a warning, every object and stream reads as qpdf reads
// it.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/foundation/data_io/file_data_store.h"
#include "engine/store/security/security_handler.h"
#include "engine/store/security/standard_security_handler.h"
#include "engine/store/store.h"
#include "engine/store/testing/qpdf_comparison.h"
#include "tests/support/corpus_manifest.h"
#include "tests/support/testing.h"

namespace morvane::pdf::security {
namespace {

namespace fs = std::filesystem;
using folivo::testing::RunCommand;
using folivo::testing::ShellQuote;

// The files whose bytes mention an Encrypt dictionary, with the password
// the manifest gives (empty when it gives none).
std::map<fs::path, std::string> EncryptedFiles(const fs::path& corpus) {
  const std::map<std::string, std::string> passwords = folivo::testing::ManifestPasswords(corpus);
  std::map<fs::path, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(corpus)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".pdf") continue;
    if (folivo::testing::ReadFile(entry.path()).find("/Encrypt") == std::string::npos) continue;
    const std::string relative = fs::relative(entry.path(), corpus / "pdfjs/test").string();
    auto found = passwords.find(relative);
    files[entry.path()] = found == passwords.end() ? "" : found->second;
  }
  return files;
}

struct QpdfView {
  bool user = false;
  bool owner = false;
  int revision = 0;
  int p = 0;
  std::map<std::string, bool> allowed;  // "print low resolution" -> allowed
};

QpdfView AskQpdf(const fs::path& file, const std::string& password) {
  const auto result = RunCommand("qpdf --show-encryption --password=" + ShellQuote(password) + " " +
                                 ShellQuote(file.string()) + " 2>/dev/null");
  QpdfView view;
  std::istringstream lines(result.out);
  for (std::string line; std::getline(lines, line);) {
    if (line == "Supplied password is user password") view.user = true;
    if (line == "Supplied password is owner password") view.owner = true;
    if (line.rfind("R = ", 0) == 0) view.revision = std::stoi(line.substr(4));
    if (line.rfind("P = ", 0) == 0) view.p = std::stoi(line.substr(4));
    const std::size_t colon = line.find(": ");
    if (colon != std::string::npos &&
        (line.substr(colon + 2) == "allowed" || line.substr(colon + 2) == "not allowed"))
      view.allowed[line.substr(0, colon)] = line.substr(colon + 2) == "allowed";
  }
  return view;
}

// The permission bit each of qpdf's lines stands for.
const std::pair<const char*, std::uint32_t> kPermissionBits[] = {
    {"print low resolution", 1u << 2},
    {"modify other", 1u << 3},
    {"extract for any purpose", 1u << 4},
    {"modify annotations", 1u << 5},
    {"modify forms", 1u << 8},
    {"extract for accessibility", 1u << 9},
    {"modify document assembly", 1u << 10},
    {"print high resolution", 1u << 11},
};

TEST(EncryptedCorpus, OpensWhatQpdfOpensWithTheSamePermissions) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  int opened = 0, compared = 0;
  store::testing::Comparison comparison;
  for (const auto& [file, password] : EncryptedFiles(corpus)) {
    const QpdfView qpdf = AskQpdf(file, password);
    if (!qpdf.user && !qpdf.owner) continue;
    SCOPED_TRACE(file.string() + " password '" + password + "'");
    ++opened;
    try {
      store::Store store(mvk::make_shared_file_data_store(file.c_str()));
      ASSERT_TRUE(store.AuthenticateSecurityHandler("Standard", password));
      const std::uint32_t ours =
          static_cast<std::uint32_t>(store.security_handler()->GetPermissions());
      // An empty password is tried as the user's first, any other as the
      // owner's first; qpdf's lines follow P whoever opened.
      const bool as_owner = password.empty() ? !qpdf.user : qpdf.owner;
      if (as_owner) {
        EXPECT_EQ(ours, static_cast<std::uint32_t>(kAllPermissions));
      } else {
        EXPECT_EQ(ours, static_cast<std::uint32_t>(UserPermissions(qpdf.p, qpdf.revision)));
        for (const auto& [line, bit] : kPermissionBits)
          EXPECT_EQ((ours & bit) != 0, qpdf.allowed.at(line)) << line;
      }
      const int objects = store::testing::CompareObjectsWithQpdf(store, file, password, comparison);
      if (objects > 0) compared += objects;
    } catch (const std::exception& e) {
      ADD_FAILURE() << typeid(e).name();
    }
  }
  std::cout << "opened " << opened << " encrypted files qpdf opens; compared " << compared
            << " objects with qpdf\n";
  EXPECT_GT(opened, 20);
}

// Every file of the corpus that the manifest gives a password for opens
// with it, whether or not qpdf reads the file.
TEST(EncryptedCorpus, OpensWithTheManifestPasswords) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  int opened = 0;
  for (const auto& [file, password] : EncryptedFiles(corpus)) {
    if (password.empty()) continue;
    SCOPED_TRACE(file.string() + " password '" + password + "'");
    store::Store store(mvk::make_shared_file_data_store(file.c_str()));
    EXPECT_FALSE(store.AuthenticateSecurityHandler("Standard", password + "x"));
    EXPECT_TRUE(store.AuthenticateSecurityHandler("Standard", password));
    store.GetRoot();
    ++opened;
  }
  EXPECT_GT(opened, 0);
}

}  // namespace
}  // namespace morvane::pdf::security
