// The hand-off to the sibling fill-and-sign app: its checks in order, the
// form mode for documents with fields, and the flattened copy that waits
// in a private cache folder only while the sibling app takes it.
#include "app/docscreen/kn_pennet_hand_off.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/strings/kn_string.h"
#include "tests/support/testing.h"
#include "viewer/comments/pv_comment_manager.h"
#include "docapi/nq/location.h"
#include "docapi/nq/renderer.h"
#include "viewer/core/kn_thread_manager.h"
#include "viewer/core/testing/opened_document.h"

namespace app {
namespace {

namespace fs = std::filesystem;

// Rows run through pennetAllowed one by one. The second row fails every check after the managers
// one at once and still expects only the XFA text, which pins the order.
TEST(KNPennetHandOffTest, TheFirstFailingCheckGivesTheReason) {
  const struct {
    KNPennetDocumentState state;
    std::optional<std::string> reason;
  } rows[] = {
      {{true, false, false, false, true, false}, std::nullopt},
      {{true, true, true, true, false, true}, KNString::IDS_ERROR_UNSUPPORTED_XFA()},  // an XFA attachment
      {{true, false, true, true, false, false}, KNString::IDS_CANNOT_MODIFY_ATTACHMENT()},
      {{true, false, false, true, false, false}, KNString::IDS_ERROR_UNSUPPORTED_PASSWORD_PROTECTED()},
      {{true, false, false, false, false, false}, KNString::IDS_ERROR_UNSUPPORTED_POLICY_PROTECTED()},
      {{true, false, false, false, true, true}, KNString::IDS_ERROR_UNSUPPORTED_POLICY_PROTECTED()},
  };
  for (const auto& row : rows) {
    const auto refusal = KNPennetHandOff::pennetAllowed(row.state);
    ASSERT_EQ(refusal.has_value(), row.reason.has_value());
    if (!refusal) continue;
    EXPECT_EQ(refusal->code, 2);
    EXPECT_EQ(refusal->description, KNString::IDS_PENNET_NO_SUPPORTED_DOC());
    EXPECT_EQ(refusal->failureReason, *row.reason);
  }
  // A default state has no managers, so the refusal keeps its default code 0 and empty
  // description, unlike the code 2 of the rows above.
  const auto none = KNPennetHandOff::pennetAllowed({});
  ASSERT_TRUE(none);
  EXPECT_EQ(none->code, 0);
  EXPECT_TRUE(none->description.empty());
}

// Plays the document screen with switches: fields picks the form mode branch, and flattens set to
// false makes the copy fail before manager is touched. Otherwise manager must be set first.
class HandOffScreen final : public KNPennetHandOffScreen {
 public:
  bool hasAcroFormFields() override { return fields; }
  void enterPennetFormMode() override { heard.push_back("form mode"); }
  std::string filePath() override { return path; }
  std::string fileName() override { return fs::path(path).filename().string(); }
  bool createFlattenedCopy(const std::string& to) override {
    return flattens && manager->createFlattenedCopy(nq::String(to.data(), to.size()), -1);
  }
  folivo::KNDocViewManager* manager = nullptr;
  std::string path;
  bool fields = false, flattens = true;
  std::vector<std::string> heard;
};

// What the sibling app would be given, checked when it is given.
class Sibling final : public KNPennetSiblingApp {
 public:
  void attemptToOpenPennetAppForDocumentPath(const std::string& path, const std::string& name) override {
    given = path;
    given_name = name;
    struct stat info {};
    // Masking with 0777 drops the file type bits, so a directory's 040700 gives 0700; a failed
    // stat gives -1, which matches no mode. This is read here because the folder is gone once
    // switchToPennet returns.
    folder_mode = stat(fs::path(path).parent_path().c_str(), &info) == 0 ? (info.st_mode & 0777) : -1;
    checked = folivo::testing::RunCommand("qpdf --check " + folivo::testing::ShellQuote(path)).exit_code == 0;
    // Rewritten by qpdf, which keeps only what the pages still reach (an
    // update leaves the earlier objects in the file).
    const std::string reachable = path + ".reachable";
    // The rewritten file lands beside the one handed over, so the removal of the copies' folder
    // has to cope with a second file in it.
    folivo::testing::RunCommand("qpdf " + folivo::testing::ShellQuote(path) + " " + folivo::testing::ShellQuote(reachable));
    const auto json =
        folivo::testing::RunCommand("qpdf --json=2 --json-key=qpdf " + folivo::testing::ShellQuote(reachable));
    // No output counts as a highlight found, so a qpdf run that printed nothing cannot pass for a
    // flattened document.
    had_highlight = json.out.empty() || json.out.find("/Highlight") != std::string::npos;
  }
  bool pennetAppIsInstalled() override { return installed; }
  void showPromotion() override { ++promotions; }
  std::string given, given_name;
  int folder_mode = -1, promotions = 0;
  // checked and had_highlight start at the failing values, so a hand-off that does not happen
  // cannot satisfy the flattened copy test.
  bool checked = false, had_highlight = true, installed = true;
};

// Moves the cache below the fixture's folder while a test runs, so the folder of copies can be
// recognised by its path prefix, then puts the variable back.
class PennetHandOffTest : public folivo::testing::OpenedDocumentTest {
 protected:
  void SetUp() override {
    OpenedDocumentTest::SetUp();
    const char* old = getenv("XDG_CACHE_HOME");
    // The value is copied because setenv may overwrite what getenv returned. nullopt records that
    // the variable was not set, which TearDown answers with unsetenv rather than an empty value.
    saved_cache = old ? std::optional<std::string>(old) : std::nullopt;
    setenv("XDG_CACHE_HOME", (folder.path() / "cache").c_str(), 1);
  }
  void TearDown() override {
    OpenedDocumentTest::TearDown();
    saved_cache ? setenv("XDG_CACHE_HOME", saved_cache->c_str(), 1) : unsetenv("XDG_CACHE_HOME");
  }
  // The sample with a highlight over its title, not yet saved.
  void OpenWithHighlight() {
    screen.path = (folder.path() / "sample.pdf").string();
    fs::copy_file(folivo::testing::SourceDir() / "samples" / "sample.pdf", screen.path);
    // copy_file carries the source's permissions along, so a read-only sample would give a
    // read-only copy; the mode is replaced with owner read and write.
    fs::permissions(screen.path, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(openFile(screen.path, true));
    screen.manager = manager.get();
    folivo::PVCommentManager comments(manager.get());
    folivo::KNThreadManager::postFunctionToBackgroundThreadAndWait(document(), [&] {
      nqdoc::Renderer* renderer = document()->GetRenderer();
      nqdoc::Location *s = nullptr, *e = nullptr;
      ASSERT_TRUE(renderer->getWordBoundary({100, 729, document()->getPageID(0)}, 6, &s, &e, 0, 1).ok);
      nqdoc::RangeInfo* range = renderer->getRangeInfo(s, e);
      // Both ends are released once the range is built from them and before it is checked, so they
      // are given back on the failing path as well.
      s->release();
      e->release();
      ASSERT_TRUE(range);
      EXPECT_TRUE(comments.createTextMarkupOnEngineThread(folivo::kPVToolHighlight, *range));
      range->release();
    });
    drain();
  }
  std::optional<std::string> saved_cache;
  HandOffScreen screen;
  Sibling sibling;
};

TEST_F(PennetHandOffTest, TheFlattenedCopyWaitsInAPrivateCacheFolderOnlyWhileTheAppTakesIt) {
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  OpenWithHighlight();
  KNPennetHandOff::switchToPennet(screen, sibling);
  const std::string cache = (folder.path() / "cache" / "folivo").string();
  // rfind from position 0 can match only at the start, so a result of 0 means the path begins with
  // the cache folder.
  ASSERT_EQ(sibling.given.rfind(cache, 0), 0u) << sibling.given;
  EXPECT_EQ(fs::path(sibling.given).filename(), "sample.pdf");
  EXPECT_EQ(sibling.given_name, "sample.pdf");
  EXPECT_EQ(sibling.folder_mode, 0700);
  EXPECT_TRUE(sibling.checked);
  EXPECT_FALSE(sibling.had_highlight);  // flattened into the page
  EXPECT_FALSE(fs::exists(sibling.given));
  EXPECT_FALSE(fs::exists(fs::path(sibling.given).parent_path()));
  EXPECT_EQ(sibling.promotions, 0);
}

// Needs no qpdf: only the path given and the promotion count are looked at, and those are set
// whatever the commands return.
TEST_F(PennetHandOffTest, AFailedFlatteningHandsOverTheFileAndAMissingAppIsPromoted) {
  OpenWithHighlight();
  screen.flattens = false;
  sibling.installed = false;
  KNPennetHandOff::switchToPennet(screen, sibling);
  EXPECT_EQ(sibling.given, screen.path);
  EXPECT_EQ(sibling.promotions, 1);
}

TEST_F(PennetHandOffTest, ADocumentWithFieldsStaysInTheFormMode) {
  OpenWithHighlight();
  screen.fields = true;
  KNPennetHandOff::switchToPennet(screen, sibling);
  EXPECT_EQ(screen.heard, std::vector<std::string>{"form mode"});
  EXPECT_TRUE(sibling.given.empty());
}

}  // namespace
}  // namespace app
