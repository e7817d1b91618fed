// The reader's screen over every file of the shared corpus, against the
// peers: the lock button shows exactly when qpdf --show-encryption finds an
// operation refused; the facts the open reports agree with pdfinfo's; the
// position stored at the close is the file's attribute, as getfattr reads
// it. Files that need a password, or that the peers disagree on, are
// counted and left out of the comparison they cannot take part in.
#include <gtest/gtest.h>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/docscreen/kn_document_mode_viewing.h"
#include "app/docscreen/pkn_doc_loader_controller_reader.h"
#include "app/docscreen/pkn_document_view_controller_reader.h"
#include "app/docscreen/testing/reader_scene.h"
#include "tests/support/testing.h"
#include "viewer/core/kn_doc_loader_manager.h"
#include "viewer/core/kn_document.h"

namespace app {
namespace {

using testing::CountedFileInfo;
using testing::ReaderScene;
namespace fs = std::filesystem;

// pdfinfo's "Key: value" lines.
std::map<std::string, std::string> PdfinfoFields(const std::string& text) {
  std::map<std::string, std::string> fields;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::size_t at = colon + 1;
    while (at < line.size() && line[at] == ' ') ++at;
    fields.emplace(line.substr(0, colon), line.substr(at));
  }
  return fields;
}

// An ISO date's digits as seconds since 1970, its zone left out (the
// document's own digits, as the document API reads them).
std::optional<std::int64_t> IsoDigits(const std::string& iso) {
  struct tm parts {};
  if (iso.size() < 19 || !strptime(iso.substr(0, 19).c_str(), "%Y-%m-%dT%H:%M:%S", &parts)) return std::nullopt;
  return static_cast<std::int64_t>(timegm(&parts));
}

// The files whose page count the three peers agree on.
std::map<std::string, int> AgreedPageCounts(const fs::path& corpus) {
  std::map<std::string, int> counts;
  std::ifstream in(corpus / "peer-pages.tsv");
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string file, a, b, c;
    if (!(fields >> file >> a >> b >> c) || a == "-" || a != b || b != c) continue;
    counts[file] = std::stoi(a);
  }
  return counts;
}

// pdfinfo prints each text on its line, so a text's spaces at its ends
// and its line ends are not its own to compare.
std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

bool HasLock(PKNDocumentViewControllerReader& screen) {
  KNDocumentModeViewing* mode = screen.viewingMode();
  if (!mode) return false;
  for (const auto& item : mode->toolBarItems())
    if (mode->identifierOf(*item) == KNDocumentModeViewing::kSecurityLockButton) return true;
  return false;
}

TEST(ReaderCorpus, LockFactsAndStoredPositionAgreeWithThePeersOnEveryFile) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  FOLIVO_PROGRAM_OR_SKIP("pdfinfo");
  FOLIVO_PROGRAM_OR_SKIP("getfattr");
  const std::map<std::string, int> agreed = AgreedPageCounts(corpus);
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(corpus))
    if (entry.is_regular_file() && entry.path().extension() == ".pdf") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  ASSERT_GT(files.size(), 1000u);
  int shown = 0, locked = 0, locked_by_signatures = 0, needs_password = 0, not_opened = 0, facts_compared = 0, positions = 0;
  ReaderScene s;
  for (const fs::path& source : files) {
    const std::string name = fs::relative(source, corpus).string();
    SCOPED_TRACE(name);
    // A copy: the close writes the position into the file's attributes.
    const std::string path = (s.dir / "walk.pdf").string();
    fs::remove(path);
    fs::copy_file(source, path);
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add);
    const auto quoted = testing::Quoted(path);
    const folivo::testing::CommandResult encryption =
        folivo::testing::RunCommandWithCpuLimit("qpdf --show-encryption " + quoted + " 2>/dev/null", 20);
    const folivo::testing::CommandResult info =
        folivo::testing::RunCommandWithCpuLimit("pdfinfo -isodates " + quoted + " 2>/dev/null", 20);
    // Never prompt: a file that needs a password fails at once.
    s.open(std::make_shared<CountedFileInfo>(path), folivo::KNDocLoaderManager::kOpenOptionNoPasswordPrompt);
    auto* screen = dynamic_cast<PKNDocumentViewControllerReader*>(s.shown());
    if (!screen) {
      if (encryption.out.find("User password") != std::string::npos || info.out.find("Incorrect password") != std::string::npos)
        ++needs_password;
      else
        ++not_opened;
      if (auto* alert = s.alert()) alert->Dismiss(false);
      s.viewer().closeDocument();
      s.settle();
      continue;
    }
    ++shown;
    // The lock: exactly when qpdf reads a refusal.
    if (encryption.exit_code == 0) {
      const bool refused = encryption.out.find(": not allowed") != std::string::npos;
      if (refused) {
        EXPECT_TRUE(HasLock(*screen)) << encryption.out;
        ++locked;
      } else if (HasLock(*screen)) {
        // Signatures refuse changes too (a certification's or a field's
        // lock, usage rights): the lock shows for those, which qpdf does not
        // report; any other lock is a fault.
        const folivo::testing::CommandResult signatures = folivo::testing::RunCommandWithCpuLimit(
            "qpdf --qdf --object-streams=disable " + quoted + " - 2>/dev/null | grep -a -c '/SigFlags\\|/Perms'", 20);
        EXPECT_NE(Trimmed(signatures.out), "0") << "a lock without a refusal or a signature";
        ++locked_by_signatures;
      }
    }
    // The open's facts, where pdfinfo read the file and the peers agree.
    folivo::KNDocument* document = screen->docViewManager() ? screen->docViewManager()->getDocument() : nullptr;
    auto* manager = dynamic_cast<folivo::PKNDocLoaderManager*>(s.manager());
    ASSERT_TRUE(document && manager);
    const auto pages = agreed.find(name);
    if (info.exit_code == 0 && pages != agreed.end()) {
      ++facts_compared;
      const std::map<std::string, std::string> fields = PdfinfoFields(info.out);
      const KNZFKAnalytics::OpenDocumentFacts facts =
          PKNDocLoaderControllerReader::openFacts(*document, *manager, false);
      EXPECT_EQ(facts.totalPages, std::to_string(pages->second));
      const auto field = [&fields](const char* key) {
        const auto found = fields.find(key);
        return found == fields.end() ? std::string() : found->second;
      };
      EXPECT_EQ(Trimmed(facts.creator.value_or("")), Trimmed(field("Creator")));
      EXPECT_EQ(Trimmed(facts.producer.value_or("")), Trimmed(field("Producer")));
      // One file's date, "2017124", ends with a one-digit day: pdfinfo reads
      // the 4th, the document API (which wants two digits) the 1st.
      const std::optional<std::int64_t> created = IsoDigits(field("CreationDate"));
      if ((created || facts.creationDate) && name != "pdfjs/test/pdfs/issue9252.pdf") {
        EXPECT_EQ(facts.creationDate, created) << field("CreationDate");
      }
      const bool encrypted = field("Encrypted").rfind("yes", 0) == 0;
      EXPECT_EQ(facts.securityType, encrypted ? "Standard : Password Not Required" : "None");
      EXPECT_EQ(facts.size, KNZFKAnalytics::getFileSizeRangeStrForAnalytics(fs::file_size(path)));
    }
    // The close stores the position (the first page, at the top) in the
    // file's attribute.
    s.viewer().closeDocument();
    s.settle();
    // The attribute holds the record as the settings' data text.
    const folivo::testing::CommandResult stored = folivo::testing::RunCommand(
        "getfattr --only-values -n user.lastViewedPosition " + quoted +
        " 2>/dev/null | base64 -d | base64 -d | od -An -v -tx1");
    std::istringstream bytes(stored.out);
    std::vector<int> values;
    for (std::string byte; bytes >> byte;) values.push_back(std::stoi(byte, nullptr, 16));
    if (values.size() == 32) {
      ++positions;
      std::int32_t page = 0, mode = 0;
      for (int i = 3; i >= 0; --i) page = page * 256 + values[i];
      for (int i = 31; i >= 28; --i) mode = mode * 256 + values[i];
      EXPECT_EQ(page, 0);
      EXPECT_TRUE(mode >= 1 && mode <= 6) << mode;
    } else {
      ADD_FAILURE() << "no position stored: " << stored.out;
    }
  }
  std::printf("corpus: %zu files, %d shown (%d with the lock for qpdf's refusals, %d for signatures), %d need a "
              "password, %d not opened; facts compared with pdfinfo on %d, positions read back on %d\n",
              files.size(), shown, locked, locked_by_signatures, needs_password, not_opened, facts_compared, positions);
  EXPECT_GT(shown, 900);
  EXPECT_GT(locked, 0);
}

}  // namespace
}  // namespace app
