// The photo library over a folder of fixtures that exiftool tagged: assets
// newest first by their capture time (the file's time without one), albums
// for folders that hold photos, hidden entries, other files and links out
// of the folder left alone, identifiers that would leave the folder
// refused, images decoded and brought down, access as the folder allows.
#include "platform/photos/photo_library.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/photos/photo_test_support.h"
#include "tests/support/testing.h"

namespace platform::photos {
namespace {

namespace fs = std::filesystem;
using testing::PhotoKind;
using testing::WritePhoto;

constexpr std::int64_t kNow = 1798000000;  // a fixed moment; the library reads no clock
constexpr std::int64_t kDay = 86400;

// The file clock may count from another epoch than the system clock, so the moment is turned into
// a distance from now and added to the file clock's own now.
void SetFileTime(const fs::path& path, std::int64_t seconds) {
  const auto since = std::chrono::seconds(seconds) - std::chrono::duration_cast<std::chrono::seconds>(
                                                         std::chrono::system_clock::now().time_since_epoch());
  fs::last_write_time(path, fs::file_time_type::clock::now() + since);
}

// Sets up a Pictures folder with four photos to be found, next to a folder Outside in the same
// temporary directory, so that links and ".." have a real photo to reach.
class Library : public ::testing::Test {
 protected:
  void SetUp() override {
    FOLIVO_PROGRAM_OR_SKIP("exiftool");
    root_ = dir_.path() / "Pictures";
    // The JPEGs are all written at about the same moment, so their file times could not give the
    // expected order; only DateTimeOriginal can. The mixed case of the extensions is part of the
    // test.
    ASSERT_TRUE(WritePhoto(root_, "three-days.jpg", PhotoKind::kCameraJpeg, kNow - 3 * kDay));
    ASSERT_TRUE(WritePhoto(root_, "Trip/eight-days.JPG", PhotoKind::kCameraJpeg, kNow - 8 * kDay));
    ASSERT_TRUE(WritePhoto(root_, "Trip/one-day.jpeg", PhotoKind::kPlainJpeg, kNow - 1 * kDay));
    ASSERT_TRUE(WritePhoto(root_, "Screens/shot.png", PhotoKind::kScreenshotPng, std::nullopt));
    // This photo has no capture time, and its file time puts it between two JPEGs dated by EXIF,
    // so the order proves that both sources are compared on one scale. It has to follow
    // WritePhoto, which sets the time anew.
    SetFileTime(root_ / "Screens/shot.png", kNow - 2 * kDay);
    // Left alone: a hidden folder, other files, an empty folder, a link
    // to photos outside.
    ASSERT_TRUE(WritePhoto(root_, ".thumbnails/t.png", PhotoKind::kScreenshotPng, std::nullopt));
    ASSERT_TRUE(WritePhoto(dir_.path(), "Outside/o.png", PhotoKind::kScreenshotPng, std::nullopt));
    std::ofstream(root_ / "notes.txt") << "not a photo";
    fs::create_directories(root_ / "Empty");
    fs::create_directory_symlink(dir_.path() / "Outside", root_ / "Linked");
    fs::create_symlink(dir_.path() / "Outside/o.png", root_ / "link.png");
  }

  folivo::testing::TemporaryDirectory dir_;
  fs::path root_;
};

TEST_F(Library, AssetsNewestFirstByCaptureTimeElseFileTime) {
  const PhotoLibrary library(root_.string());
  ASSERT_EQ(library.authorizationStatus(), AuthorizationStatus::kAuthorized);
  const std::vector<Asset> assets = library.fetchAssets();
  std::vector<std::string> ids;
  for (const Asset& asset : assets) ids.push_back(asset.localIdentifier);
  EXPECT_EQ(ids, (std::vector<std::string>{"Trip/one-day.jpeg", "Screens/shot.png", "three-days.jpg",
                                           "Trip/eight-days.JPG"}));
  ASSERT_EQ(assets.size(), 4u);
  EXPECT_EQ(assets[0].creationDate, kNow - 1 * kDay);
  EXPECT_EQ(assets[1].creationDate, kNow - 2 * kDay);
  EXPECT_EQ(assets[3].creationDate, kNow - 8 * kDay);
  EXPECT_EQ(assets[0].album, "Trip");
  // The third asset lies in the library's own folder, whose album identifier is empty.
  EXPECT_EQ(assets[2].album, "");

  const auto trip = library.fetchAssets(std::string("Trip"));
  ASSERT_EQ(trip.size(), 2u);
  EXPECT_EQ(trip[0].localIdentifier, "Trip/one-day.jpeg");
}

TEST_F(Library, AlbumsAreFoldersWithPhotosTheLibrarysOwnFirst) {
  const std::vector<Album> albums = PhotoLibrary(root_.string()).fetchAlbums();
  std::vector<std::pair<std::string, std::size_t>> seen;
  for (const Album& album : albums) seen.emplace_back(album.title, album.count);
  // The own folder has an empty identifier but takes its title from the folder's name. "Empty",
  // "Linked" and the hidden folder do not appear, having no assets.
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::size_t>>{{"Pictures", 1}, {"Screens", 1}, {"Trip", 2}}));
}

TEST_F(Library, IdentifiersThatLeaveTheFolderNameNothing) {
  const PhotoLibrary library(root_.string());
  // The cases fail at different steps: ".." and hidden parts are refused by their text, even in
  // "Trip/../three-days.jpg", which would end inside; the links fail once resolved; "notes.txt"
  // and "Trip" exist but are no photo files.
  for (const std::string id : {"../Outside/o.png", "/etc/passwd", "Linked/o.png", "link.png", ".thumbnails/t.png",
                               "notes.txt", "", "Trip/../three-days.jpg", "missing.jpg", "Trip"})
    EXPECT_FALSE(library.requestImageData(id)) << id;
  EXPECT_TRUE(library.requestImageData("three-days.jpg"));
}

TEST_F(Library, ImagesDecodedAndBroughtDown) {
  const PhotoLibrary library(root_.string());
  const auto full = library.requestImage("three-days.jpg");
  ASSERT_TRUE(full);
  EXPECT_EQ(full->width(), 320u);
  EXPECT_EQ(full->height(), 240u);
  EXPECT_EQ(full->exif().count("FocalLength"), 1u);
  const auto small = library.requestImage("three-days.jpg", 100);
  ASSERT_TRUE(small);
  // 320x240 scaled by 100/320 is 100x75, so the proportions are kept.
  EXPECT_EQ(small->width(), 100u);
  EXPECT_EQ(small->height(), 75u);
  // A photo's name over bytes that are none.
  std::ofstream(root_ / "broken.jpg") << "\xFF\xD8\xFF garbage";
  // The raw bytes are handed out without a look at their content, so only decoding fails.
  EXPECT_FALSE(library.requestImage("broken.jpg"));
  EXPECT_TRUE(library.requestImageData("broken.jpg"));
}

TEST_F(Library, AccessFollowsTheFolder) {
  EXPECT_EQ(PhotoLibrary((dir_.path() / "none").string()).authorizationStatus(), AuthorizationStatus::kDenied);
  // A refused folder gives an empty list, not an error.
  EXPECT_TRUE(PhotoLibrary((dir_.path() / "none").string()).fetchAssets().empty());
  EXPECT_EQ(PhotoLibrary("").authorizationStatus(), AuthorizationStatus::kDenied);
  bool answered = false;
  // The handler runs before requestAuthorization returns, so answered can be checked right after
  // the call.
  PhotoLibrary(root_.string()).requestAuthorization([&](AuthorizationStatus status) {
    answered = status == AuthorizationStatus::kAuthorized;
  });
  EXPECT_TRUE(answered);
  // Root passes permission checks whatever the mode, so this part would fail for it.
  if (geteuid() != 0) {
    fs::permissions(root_, fs::perms::none);
    EXPECT_EQ(PhotoLibrary(root_.string()).authorizationStatus(), AuthorizationStatus::kDenied);
    // The mode is restored so that the folder can be entered again once the test is over.
    fs::permissions(root_, fs::perms::owner_all);
  }
}

TEST(ExifDateTime, OnlyTheExactFormReads) {
  const auto parsed = ParseExifDateTime("2026:12:25 10:30:00");
  ASSERT_TRUE(parsed);
  // Reading and writing both use local time, so the round trip holds in whatever time zone the
  // test runs.
  EXPECT_EQ(testing::ExifDateTime(*parsed), "2026:12:25 10:30:00");
  // The blank form has the right length and colons but no digits; hour 24 and day 0 have the right
  // form but are out of range; the last text is one character too long.
  for (const char* bad : {"", "2026-12-25 10:30:00", "2026:13:25 10:30:00", "2026:12:25 10:30", "    :  :     :  :  ",
                          "2026:12:25 24:00:00", "2026:12:00 10:30:00", "2026:12:25 10:30:00 "})
    EXPECT_FALSE(ParseExifDateTime(bad)) << bad;
}

}  // namespace
}  // namespace platform::photos
