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
#include "platform/image/image.h"
#include "platform/settings/user_defaults.h"

namespace app {
namespace {

using testing::ListFileInfo;
using testing::ListScene;

std::vector<PKNFileInfoPtr> Documents() {
  std::vector<PKNFileInfoPtr> out;
  const char* folders[] = {"Contracts", "Receipts"};
  for (const char* f : folders) out.push_back(ListFileInfo::Folder(f));
  const char* files[] = {"Annual report 2025.pdf", "Bank statement.pdf", "Boarding pass.pdf", "Car insurance.pdf",
                         "École inscription.pdf", "Electricity bill.pdf", "Invoice 1042.pdf", "Lease agreement.pdf",
                         "Manual.pdf", "Meeting notes.txt", "Payslip March.pdf", "Tax return.pdf", "Warranty.pdf"};
  double day = 1767225600;  // 2026-01-01 UTC
  std::uint64_t size = 48000;
  for (const char* f : files) {
    auto file = ListFileInfo::File(f);
    file->date = {day};
    file->bytes = size;
    file->can_delete = file->can_rename = file->can_mail = file->can_print = file->can_duplicate = true;
    day += 86400 * 3;
    size = size * 7 / 5;
    out.push_back(file);
  }
  return out;
}

std::string Folder() { return std::string(FOLIVO_SOURCE_DIR) + "/app/browser/testdata/"; }

// The share of pixels whose channels part by more than 48 of 255.
double Differing(const platform::Image& a, const platform::Image& b) {
  if (a.width() != b.width() || a.height() != b.height()) return 1;
  std::size_t differing = 0;
  const auto& pa = a.rgba();
  const auto& pb = b.rgba();
  for (std::size_t i = 0; i < pa.size(); i += 4) {
    int worst = 0;
    for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(int(pa[i + c]) - int(pb[i + c])));
    differing += worst > 48;
  }
  return static_cast<double>(differing) / (pa.size() / 4);
}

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
  EXPECT_LT(Differing(taken, expected), 0.01) << name;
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
  s.script->entries = Documents();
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
