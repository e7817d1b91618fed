// Thumbnails of Dropbox files against the Dropbox test server: the list's
// rows show the server's thumbnails of images (and the type icon of the
// rest, which asks nothing), kept on disk per revision; answers larger
// than asked are not kept; and at most a screenful of requests waits, the
// newest first. FOLIVO_SNAPSHOT_DIR, when set, receives a picture of the
// list's rows.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <set>
#include <thread>

#include "app/browser/file_entry_cell_view.h"
#include "app/dropbox/kn_dropbox_thumbnail_requests.h"
#include "app/dropbox/pkn_dropbox_file_info.h"
#include "app/dropbox/pkn_dropbox_file_list_view_controller.h"
#include "app/dropbox/pkn_dropbox_folder.h"
#include "app/dropbox/testing/dropbox_fixture.h"
#include "app/dropbox/testing/dropbox_list_fixture.h"
#include "app/files/pkn_file_info_utils.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/screen_size.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/ui_test_support.h"
#include "platform/ui/window.h"

namespace app {
namespace dropbox_thumbnails_test {
namespace {

namespace fs = std::filesystem;
namespace ui = platform::ui;

// The thumbnail the server sends: 0x8080ff pixels.
bool IsServerThumbnail(const ui::Image& image) {
  if (image.empty() || image.pixels().rgba().size() < 4) return false;
  const auto& rgba = image.pixels().rgba();
  return rgba[0] == 0x80 && rgba[1] == 0x80 && rgba[2] == 0xff;
}

bool IsTypeIcon(const ui::Image& image, const std::string& name) {
  const auto type = PKNFileInfoUtils::fileBrowserImageForFileWithName(name);
  return type && image.shared_pixels() == type->shared_pixels();
}

class DropboxThumbnails : public testing::DropboxLinkedFixture {
 protected:
  std::vector<std::shared_ptr<PKNDropboxFileInfo>> ListedIn(const std::string& folder) {
    std::vector<std::shared_ptr<PKNDropboxFileInfo>> out;
    const auto listed = utils_->client().listFolder("dbid:AAA", folder);
    EXPECT_TRUE(listed.ok());
    if (!listed.ok()) return out;
    for (const auto& metadata : listed.value()) out.push_back(PKNDropboxFileInfo::make("dbid:AAA", metadata));
    return out;
  }
  // Until no thumbnail waits or runs (bounded).
  void Drain() {
    for (int i = 0; i < 1000 && utils_->thumbnailRequests().waiting() > 0; ++i) worker_.Sync([] {});
    worker_.Sync([] {});
    worker_.Sync([] {});
    main_.Sync([] {});
  }
  // The argument paths of the thumbnail calls, in order.
  std::vector<std::string> ThumbnailPaths() {
    std::vector<std::string> paths;
    for (const auto& request : server_.Requests())
      if (request.path == "/2/files/get_thumbnail_v2" && request.headers.count("dropbox-api-arg")) {
        const nlohmann::json argument = folivo::DropboxParseJson(request.headers.at("dropbox-api-arg"));
        paths.push_back(argument.contains("resource") ? argument["resource"].value("path", "") : "");
      }
    return paths;
  }
};

TEST_F(DropboxThumbnails, OnlyImagesAskAndAnswersLargerThanAskedAreNotKept) {
  struct Case {
    const char* what;
    std::string name;
    std::uint64_t size;  // as listed
    nlohmann::json server;  // the thumbnail control
    bool asks, kept;
  };
  const std::vector<Case> cases = {
      {"an image", "/Rows/photo.JPG", 5, nlohmann::json::object(), true, true},
      {"a PDF", "/Rows/plan.pdf", 5, nlohmann::json::object(), false, false},
      {"no extension", "/Rows/notes", 5, nlohmann::json::object(), false, false},
      {"an image over 20 MiB", "/Rows/huge.png", (20u << 20) + 1, nlohmann::json::object(), false, false},
      {"a header claiming 30000 x 30000", "/Rows/claim.png", 5, {{"claim", {30000, 30000}}}, true, false},
      {"a header one pixel wider than asked", "/Rows/wide.png", 5, {{"claim", {129, 1}}}, true, false},
      {"an answer over 4 MiB", "/Rows/padded.gif", 5, {{"pad", 5 << 20}}, true, false},
  };
  const double scale = platform::mainScreenScale();
  platform::setMainScreenScale(2);  // 128 x 128 asked
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string rev = Put(c.name, "image bytes");
    Control("/_test/thumbnail", c.server);
    folivo::DropboxMetadata metadata = utils_->client().getMetadata("dbid:AAA", c.name).value();
    metadata.size = c.size;
    auto info = PKNDropboxFileInfo::make("dbid:AAA", metadata);
    const std::size_t before = Count("/2/files/get_thumbnail_v2");
    bool changed = false;
    platform::dispatch::Observation icon;
    main_.Sync([&] {
      icon = info->Observe(PKNFileInfo::kIconKey, [&changed](std::string_view, platform::dispatch::Change) { changed = true; });
      ASSERT_TRUE(info->icon());
      EXPECT_TRUE(IsTypeIcon(*info->icon(), c.name));  // meanwhile
    });
    Drain();
    EXPECT_EQ(Count("/2/files/get_thumbnail_v2") - before, c.asks ? 1u : 0u);
    main_.Sync([&] {
      EXPECT_EQ(changed, c.kept);
      EXPECT_EQ(IsServerThumbnail(*info->icon()), c.kept);
      icon = platform::dispatch::Observation();
    });
    const auto thumbnail = info->cachedIconPath();
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(fs::exists(*thumbnail), c.kept);
    if (c.kept) {
      EXPECT_EQ(PKNDropboxFileInfo::revisionAtPath(*thumbnail), rev);
    }
  }
  Control("/_test/thumbnail", nlohmann::json::object());
  platform::setMainScreenScale(scale);
}

TEST_F(DropboxThumbnails, AtMostSixteenWaitTheNewestFirstAndThoseThatGaveWayAskAgain) {
  for (int i = 0; i < 40; ++i) Put("/Many/i" + std::to_string(100 + i) + ".png", "image");
  const auto infos = ListedIn("/many");
  ASSERT_EQ(infos.size(), 40u);
  // The worker is busy (a listing, say) while the rows ask.
  std::promise<void> gate;
  worker_.Async([opened = gate.get_future().share()] { opened.wait(); });
  const std::size_t before = ThumbnailPaths().size();
  main_.Sync([&] {
    for (const auto& info : infos) info->icon();
  });
  EXPECT_EQ(utils_->thumbnailRequests().waiting(), KNDropboxThumbnailRequests::kMaxWaiting);
  gate.set_value();
  Drain();
  const std::vector<std::string> all = ThumbnailPaths();
  const std::vector<std::string> asked(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
  std::vector<std::string> newest;
  for (std::size_t i = infos.size(); i-- > infos.size() - KNDropboxThumbnailRequests::kMaxWaiting;)
    newest.push_back(infos[i]->remotePath());
  EXPECT_EQ(asked, newest);
  // Those that gave way ask again when their row shows again; the others
  // read their thumbnail from disk.
  EXPECT_TRUE(infos.front()->tryToLoadDropboxThumbnail());
  EXPECT_FALSE(infos.back()->tryToLoadDropboxThumbnail());
  main_.Sync([&] { infos.front()->icon(); });
  Drain();
  EXPECT_EQ(ThumbnailPaths().size(), before + KNDropboxThumbnailRequests::kMaxWaiting + 1);
  main_.Sync([&] { EXPECT_TRUE(IsServerThumbnail(*infos.front()->icon())); });
  // A thumbnail on disk asks nothing; nor does a row gone before its turn.
  std::promise<void> second_gate;
  worker_.Async([opened = second_gate.get_future().share()] { opened.wait(); });
  auto relisted = PKNDropboxFileInfo::make("dbid:AAA", utils_->client().getMetadata("dbid:AAA", infos[0]->remotePath()).value());
  auto gone = PKNDropboxFileInfo::make("dbid:AAA", utils_->client().getMetadata("dbid:AAA", infos[1]->remotePath()).value());
  main_.Sync([&] {
    EXPECT_TRUE(IsServerThumbnail(*relisted->icon()));
    gone->icon();
  });
  EXPECT_EQ(utils_->thumbnailRequests().waiting(), 1u);
  gone.reset();
  second_gate.set_value();
  Drain();
  EXPECT_EQ(ThumbnailPaths().size(), before + KNDropboxThumbnailRequests::kMaxWaiting + 1);
}

// The Dropbox list on the recording back end, its answers on the main loop.
class DropboxListRows : public testing::DropboxListFixture {
 protected:
  // Each row's name and picture, once done says so (bounded).
  std::map<std::string, ui::Image> RowsWhen(const std::function<bool(const std::map<std::string, ui::Image>&)>& done) {
    std::map<std::string, ui::Image> rows;
    SettleUntil([&] {
      rows.clear();
      for (ui::ListCell* cell : list_->tableView().VisibleCells())
        if (auto* row = dynamic_cast<FileEntryCellView*>(cell)) rows[row->fileName().text()] = row->pdfIcon().contents();
      return done(rows);
    });
    return rows;
  }

  // The file informations the rows show now.
  std::set<const PKNFileInfo*> RowInfos() {
    std::set<const PKNFileInfo*> infos;
    for (ui::ListCell* cell : list_->tableView().VisibleCells())
      if (auto* row = dynamic_cast<FileEntryCellView*>(cell)) infos.insert(row->fileInfo().get());
    return infos;
  }

  std::shared_ptr<PKNDropboxFileListViewController> list_;
};

TEST_F(DropboxListRows, ImagesShowTheServersThumbnailOtherFilesTheirTypeIcon) {
  defaults_.SetBool("fileBrowserSourceSwitcherShown", true);
  Put("/Pics/beach.jpg", "jpeg bytes");
  Put("/Pics/map.png", "png bytes");
  Put("/Pics/guide.pdf", "%PDF-1.4");
  list_ = PKNDropboxFileListViewController::make(PKNDropboxFolder::folderWithAccountId("dbid:AAA", "/pics", "Pics"));
  auto navigation = std::make_shared<ui::NavigationController>(list_);
  screen_.window()->set_root_view_controller(navigation);
  const auto thumbnails_shown = [](const std::map<std::string, ui::Image>& rows) {
    return rows.size() == 3 && IsServerThumbnail(rows.at("beach.jpg")) && IsServerThumbnail(rows.at("map.png"));
  };
  auto rows = RowsWhen(thumbnails_shown);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_TRUE(IsServerThumbnail(rows["beach.jpg"]));
  EXPECT_TRUE(IsServerThumbnail(rows["map.png"]));
  EXPECT_TRUE(IsTypeIcon(rows["guide.pdf"], "guide.pdf"));
  EXPECT_EQ(Count("/2/files/get_thumbnail_v2"), 2u);
  // FOLIVO_SNAPSHOT_DIR, when set, receives the picture of the list.
  if (const char* out = std::getenv("FOLIVO_SNAPSHOT_DIR")) {
    const std::vector<std::uint8_t> png = screen_.SnapshotPng();
    fs::create_directories(out);
    std::ofstream(std::string(out) + "/dropbox_list_thumbnails.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  }

  // Listed again (the app back in front): new rows, the thumbnails from disk.
  const std::set<const PKNFileInfo*> before = RowInfos();
  list_->reloadFileList();
  rows = RowsWhen([&](const std::map<std::string, ui::Image>& shown) {
    std::set<const PKNFileInfo*> now = RowInfos();
    bool renewed = now.size() == 3;
    for (const PKNFileInfo* info : now) renewed = renewed && before.count(info) == 0;
    return renewed && thumbnails_shown(shown);
  });
  EXPECT_EQ(rows.size(), 3u);
  EXPECT_TRUE(IsServerThumbnail(rows["beach.jpg"]));
  EXPECT_TRUE(IsServerThumbnail(rows["map.png"]));
  EXPECT_EQ(Count("/2/files/list_folder"), 2u);
  EXPECT_EQ(Count("/2/files/get_thumbnail_v2"), 2u);
}

}  // namespace
}  // namespace dropbox_thumbnails_test
}  // namespace app
