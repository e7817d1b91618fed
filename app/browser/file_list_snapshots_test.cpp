// Pictures of a list of documents on the recording back end (what the
// engine draws): indexed, searching, in edit mode and with a row's actions
// open, each against its reference in testdata/ (a few pixels may part,
// as anti-aliasing does between builds). FOLIVO_SNAPSHOT_DIR, when set,
// receives the pictures taken, for a look or as new references.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "app/browser/kn_cell_date_formatters.h"
#include "app/browser/testing/list_screen_support.h"
#include "app/browser/testing/snapshot_documents.h"
#include "platform/image/image.h"
#include "platform/settings/user_defaults.h"

namespace app {
namespace {

using testing::ListScene;

std::string Folder() { return std::string(FOLIVO_SOURCE_DIR) + "/app/browser/testdata/"; }

void Compare(ListScene& s, const std::string& name) {
  s.Settle();
  const std::vector<std::uint8_t> png = s.back_end.SnapshotPng();
  if (const char* out = std::getenv("FOLIVO_SNAPSHOT_DIR")) {
    std::filesystem::create_directories(out);
    std::ofstream(std::string(out) + "/" + name + ".png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  }
  const std::string reference = Folder() + name + ".png";
  ASSERT_TRUE(std::filesystem::exists(reference)) << reference;
  std::ifstream in(reference, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const platform::Image expected = platform::Image::Decode(bytes.data(), bytes.size());
  const platform::Image taken = platform::Image::Decode(png.data(), png.size());
  EXPECT_LT(testing::DifferingShare(taken, expected), 0.01) << name;
}

class FileListSnapshots : public ::testing::Test {
 protected:
  void SetUp() override {
    KNCellDateFormatters::resetShared("en_US", "UTC");
  }
  void TearDown() override { KNCellDateFormatters::resetShared(); }
};

TEST_F(FileListSnapshots, IndexedSearchingEditingAndARowsActions) {
  ListScene s({}, {414, 736});
  s.script->entries = testing::SnapshotDocuments();
  s.settings.SetBool("fileBrowserSourceSwitcherShown", true);
  s.Show();
  ASSERT_TRUE(s.screen->showingIndex());
  Compare(s, "documents_indexed");

  auto& bar = *s.screen->searchController()->search_bar();
  s.table().SetContentOffset({0, 0}, false);
  bar.text_field().BecomeFirstResponder();
  bar.text_field().Replace(0, 0, "ec");
  Compare(s, "documents_searching");
  bar.ClickCancel();
  s.Settle();

  s.screen->enterEditMode();
  s.table().SetContentOffset({0, platform::ui::SearchBar::kHeight}, false);
  s.Settle();
  for (int row : {0, 1}) {
    const platform::ui::IndexPath path{s.collation.sectionForName("a"), row};
    if (row < s.table().NumberOfItems(path.section))
      s.back_end.Tap(s.table().ConvertPointTo(s.table().RectForItem(path).Center(), nullptr));
  }
  s.back_end.Tap(s.table().ConvertPointTo(s.table().RectForItem({s.collation.sectionForName("b"), 0}).Center(), nullptr));
  Compare(s, "documents_editing");
  s.screen->exitEditMode();
  s.Settle();

  ASSERT_TRUE(s.table().ShowRowActions({s.collation.sectionForName("b"), 0}));
  Compare(s, "documents_row_actions");
}

}  // namespace
}  // namespace app
