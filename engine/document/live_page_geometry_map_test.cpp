#include "engine/document/live_page_geometry_map.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/document/testing/test_document.h"
#include "engine/foundation/base/exceptions.h"

namespace mvk::pdf {
namespace {

using testing::OpenDocument;

constexpr page_geometry kA4{{0, 0, 595, 842}, 0};
constexpr page_geometry kLetter{{0, 0, 612, 792}, 0};
constexpr page_geometry kLandscape{{0, 0, 842, 595}, 0};

// A document whose pages have the given MediaBoxes (empty: none).
std::unique_ptr<document> Pages(const std::vector<std::string>& boxes) {
  std::map<std::int32_t, std::string> objects;
  std::string kids;
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    const int number = 10 + static_cast<int>(i);
    kids += std::to_string(number) + " 0 R ";
    objects[number] = "<< /Type /Page /Parent 2 0 R " +
                      (boxes[i].empty() ? "" : "/MediaBox [" + boxes[i] + "]") + " >>";
  }
  objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  objects[2] =
      "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(boxes.size()) + " >>";
  return OpenDocument(objects);
}

struct Heard {
  std::vector<std::pair<int, page_geometry>> calls;
  live_page_geometry_map::broadcaster::listener listen(live_page_geometry_map& map) {
    return map.connect([this](int p, const page_geometry& g) { calls.emplace_back(p, g); });
  }
};

bool Confirmed(live_page_geometry_map& map, std::int32_t p) {
  return map.snapshot().confirmed.at(p) != 0;
}

TEST(LivePageGeometryMap, TheFirstPageSetsTheGuessForAll) {
  const std::string a4 = "0 0 595 842";
  auto doc = Pages({a4, a4, a4, a4, a4, a4});
  live_page_geometry_map& map = doc->get_live_page_geometry_map();
  EXPECT_EQ(&map, &doc->get_live_page_geometry_map());
  Heard heard;
  auto listener = heard.listen(map);
  EXPECT_EQ(map.get(0), kA4);
  EXPECT_EQ(map.snapshot().geometry.at(5), kA4);
  EXPECT_EQ(map.get(5), kA4);
  EXPECT_EQ(doc->get_page_geometry(5), kA4);
  ASSERT_EQ(heard.calls.size(), 1u);
  EXPECT_EQ(heard.calls[0], std::make_pair(0, kA4));
  // The page that looked as guessed is confirmed all the same.
  EXPECT_TRUE(Confirmed(map, 5));
  EXPECT_FALSE(Confirmed(map, 4));
}

TEST(LivePageGeometryMap, APageAsGuessedIsConfirmedWithoutBroadcast) {
  auto doc = Pages({"", ""});
  live_page_geometry_map& map = doc->get_live_page_geometry_map();
  Heard heard;
  auto listener = heard.listen(map);
  EXPECT_EQ(map.get(1), kLetter);
  EXPECT_TRUE(Confirmed(map, 1));
  EXPECT_TRUE(heard.calls.empty());
}

TEST(LivePageGeometryMap, AConfirmedPageGuidesTheUnconfirmedPagesAfterIt) {
  const std::string a4 = "0 0 595 842", landscape = "0 0 842 595";
  auto doc = Pages({a4, a4, a4, landscape, a4, a4});
  live_page_geometry_map& map = doc->get_live_page_geometry_map();
  map.get(0);
  EXPECT_EQ(map.get(3), kLandscape);
  auto snapshot = map.snapshot();
  EXPECT_EQ(snapshot.geometry.at(1), kA4);
  EXPECT_EQ(snapshot.geometry.at(2), kA4);
  EXPECT_EQ(snapshot.geometry.at(4), kLandscape);
  EXPECT_EQ(snapshot.geometry.at(1000), kLandscape);
  // Computing page 4 corrects the guess from it on.
  EXPECT_EQ(map.get(4), kA4);
  EXPECT_EQ(map.snapshot().geometry.at(5), kA4);
}

TEST(LivePageGeometryMap, ABadPageLeavesTheMapUnchanged) {
  auto doc = Pages({"0 0 10", "0 0 595 842"});
  live_page_geometry_map& map = doc->get_live_page_geometry_map();
  Heard heard;
  auto listener = heard.listen(map);
  EXPECT_THROW(map.get(0), corrupt_data);
  EXPECT_THROW(map.get(2), corrupt_data);
  EXPECT_THROW(map.get(-1), corrupt_data);
  EXPECT_THROW(map.get(2147483647), corrupt_data);
  EXPECT_FALSE(Confirmed(map, 0));
  EXPECT_TRUE(heard.calls.empty());
  EXPECT_EQ(map.snapshot().geometry.at(0), live_page_geometry_map::kInitialGuess);
}

TEST(LivePageGeometryMap, ListenersStopWhenDestroyedAndOutliveTheDocument) {
  const std::string a4 = "0 0 595 842";
  live_page_geometry_map::broadcaster::listener kept;
  {
    auto doc = Pages({a4, "0 0 100 100"});
    live_page_geometry_map& map = doc->get_live_page_geometry_map();
    Heard heard;
    {
      auto gone = heard.listen(map);
      map.get(0);
    }
    map.get(1);
    EXPECT_EQ(heard.calls.size(), 1u);
    kept = map.connect([](int, const page_geometry&) {});
  }
  EXPECT_TRUE(kept.connected());
}

// Page edits re-key the map: a rotated page is computed afresh, and after a
// move each page keeps what the map knew of it.
TEST(LivePageGeometryMap, PageEditsInvalidateAndReKey) {
  const std::string a4 = "0 0 595 842", landscape = "0 0 842 595";
  auto doc = Pages({a4, landscape, a4});
  live_page_geometry_map& map = doc->get_live_page_geometry_map();
  map.get(0);
  map.get(1);
  map.invalidate(1);
  EXPECT_FALSE(Confirmed(map, 1));
  EXPECT_EQ(map.get(1), kLandscape);
  EXPECT_TRUE(Confirmed(map, 1));

  // Page 1 moves to the front.
  const std::int32_t order[] = {1, 0, 2};
  map.rekey(order);
  auto snapshot = map.snapshot();
  EXPECT_EQ(snapshot.geometry.at(0), kLandscape);
  EXPECT_TRUE(snapshot.confirmed.at(0));
  EXPECT_EQ(snapshot.geometry.at(1), kA4);
  EXPECT_TRUE(snapshot.confirmed.at(1));
  EXPECT_FALSE(snapshot.confirmed.at(2));
  EXPECT_FALSE(snapshot.confirmed.at(3));

  map.reset();
  snapshot = map.snapshot();
  EXPECT_FALSE(snapshot.confirmed.at(0));
  EXPECT_EQ(snapshot.geometry.at(0), live_page_geometry_map::kInitialGuess);
}

TEST(LivePageGeometryMap, ThreadsAskAtOnce) {
  std::vector<std::string> boxes;
  for (int i = 0; i < 40; ++i) boxes.push_back(i % 3 ? "0 0 595 842" : "0 0 842 595");
  auto doc = Pages(boxes);
  live_page_geometry_map& map = doc->get_live_page_geometry_map();
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 40; ++i) {
        const int p = (i * 7 + t) % 40;
        if (!(map.get(p) == (p % 3 ? kA4 : kLandscape))) ++wrong;
      }
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  for (int p = 0; p < 40; ++p) EXPECT_TRUE(Confirmed(map, p));
}

TEST(LivePageGeometryMap, RotationAndCropBoxAreTheVisibleGeometry) {
  auto doc = OpenDocument({
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [10 0 R] /Count 1 /Rotate 270 /MediaBox [0 0 500 500] >>"},
      {10, "<< /Type /Page /Parent 2 0 R /CropBox [10 10 110 60] >>"},
  });
  EXPECT_EQ(doc->get_page_geometry(0), (page_geometry{{10, 10, 100, 50}, 3}));
}

}  // namespace
}  // namespace mvk::pdf
