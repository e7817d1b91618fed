// The kept verdicts of the recent-documents grid: written as JSON and read
// back, entries taken before the window dropped, at most the newest
// kMostEntries kept, a broken, foreign or missing file read as empty, and a
// write that cannot be made reported without harm to the old file.
#include "pods/scan/ui/scan_evaluated_photos.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/testing.h"

namespace pods {
namespace {

namespace fs = std::filesystem;

TEST(EvaluatedPhotos, RoundTripPruneAndCap) {
  folivo::testing::TemporaryDirectory dir;
  const std::string path = (dir.path() / "evaluated_files").string();
  ZFKSEvaluatedPhotos photos;
  photos.set("a.jpg", {true, 1000});
  photos.set("b.jpg", {false, 2000});
  photos.set("old.jpg", {true, 10});
  ASSERT_TRUE(photos.Save(path, 500));
  const ZFKSEvaluatedPhotos read = ZFKSEvaluatedPhotos::Load(path);
  ASSERT_EQ(read.size(), 2u);
  ASSERT_TRUE(read.find("a.jpg"));
  EXPECT_TRUE(read.find("a.jpg")->document);
  EXPECT_EQ(read.find("b.jpg")->taken, 2000);
  EXPECT_FALSE(read.find("b.jpg")->document);
  EXPECT_FALSE(read.find("old.jpg"));

  ZFKSEvaluatedPhotos many;
  for (std::size_t i = 0; i < ZFKSEvaluatedPhotos::kMostEntries + 10; ++i)
    many.set("p" + std::to_string(i), {false, static_cast<std::int64_t>(100 + i)});
  ASSERT_TRUE(many.Save(path, 0));
  const ZFKSEvaluatedPhotos capped = ZFKSEvaluatedPhotos::Load(path);
  EXPECT_EQ(capped.size(), ZFKSEvaluatedPhotos::kMostEntries);
  EXPECT_FALSE(capped.find("p0"));  // the oldest go first
  EXPECT_TRUE(capped.find("p" + std::to_string(ZFKSEvaluatedPhotos::kMostEntries + 9)));
}

TEST(EvaluatedPhotos, WhatCannotBeReadIsEmpty) {
  folivo::testing::TemporaryDirectory dir;
  const std::string path = (dir.path() / "evaluated_files").string();
  for (const char* text : {"", "{ broken", "[1, 2]", "{\"a.jpg\": 3, \"b.jpg\": {\"document\": true}}", "null"}) {
    std::ofstream(path, std::ios::trunc) << text;
    EXPECT_EQ(ZFKSEvaluatedPhotos::Load(path).size(), 0u) << text;
  }
  EXPECT_EQ(ZFKSEvaluatedPhotos::Load((dir.path() / "none").string()).size(), 0u);
  EXPECT_EQ(ZFKSEvaluatedPhotos::Load("").size(), 0u);
  // A folder that is not there: no file, and no error beyond the answer.
  ZFKSEvaluatedPhotos photos;
  photos.set("a.jpg", {true, 1000});
  EXPECT_FALSE(photos.Save((dir.path() / "missing" / "evaluated_files").string(), 0));
  EXPECT_FALSE(fs::exists(dir.path() / "missing"));
}

TEST(EvaluatedPhotos, KeptInTheCachesFolder) {
  const std::string path = ZFKSEvaluatedPhotos::DefaultPath();
  const char* caches = std::getenv("XDG_CACHE_HOME");
  if (caches && *caches) {
    EXPECT_EQ(path.rfind(caches, 0), 0u) << path;
  }
  EXPECT_EQ(fs::path(path).filename(), "evaluated_files");
}

}  // namespace
}  // namespace pods
