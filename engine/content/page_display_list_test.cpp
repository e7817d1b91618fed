// Page display lists and their cache: one list per page version, the
// page's opening save level, every kind of Contents, early and failing
// ends of an enumeration.
#include "engine/content/page_display_list.h"

#include <gtest/gtest.h>

#include "engine/content/testing/gstate_probe.h"
#include "engine/content/testing/recording_consumer.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/store/container_impl.h"

namespace morvane::pdf::document {
namespace {

using content::testing::TestDocument;
using store::testing::StreamObject;

std::map<std::int32_t, std::string> PagesWithCatalog(std::map<std::int32_t, std::string> objects) {
  objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  objects[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
  return objects;
}

std::string PlayPageList(TestDocument& document, std::int32_t page) {
  mvk::transient_heap_scope scope;
  content::testing::RecordingConsumer consumer;
  std::string outcome;
  try {
    auto list = MakePageDisplayList(document.Dict(page), &document.caches());
    list->Play(consumer);
  } catch (const mvk::corrupt_data&) {
    outcome = "throws";
  }
  return consumer.Text() + outcome;
}

TEST(PageDisplayList, EveryKindOfContents) {
  TestDocument document(PagesWithCatalog({
      {3, "<< /Type /Page /Parent 2 0 R >>"},
      {4, "<< /Type /Page /Parent 2 0 R /Contents [] >>"},
      {5, "<< /Type /Page /Parent 2 0 R /Contents [10 0 R] >>"},
      {6, "<< /Type /Page /Parent 2 0 R /Contents [10 0 R 11 0 R] >>"},
      {7, "<< /Type /Page /Parent 2 0 R /Contents 7 >>"},
      {8, "<< /Type /Page /Parent 2 0 R /Contents 11 0 R >>"},
      {9, "<< /Type /Page /Parent 2 0 R /Contents 12 0 R >>"},
      {10, StreamObject("", "2 w 0 0")},
      {11, StreamObject("", "m 1 w")},
      // A Q more than q is passed over: the page's own level stays open
      // and the content goes on in the state it had.
      {12, StreamObject("", "q Q Q 3 w Q 4 w")},
  }));
  EXPECT_EQ(PlayPageList(document, 3), "q; Q; ");
  EXPECT_EQ(PlayPageList(document, 4), "q; Q; ");
  EXPECT_EQ(PlayPageList(document, 5), "q; w 2; Q; ");
  // Joined streams: the operands at the end of one reach the operator at
  // the start of the next.
  EXPECT_EQ(PlayPageList(document, 6), "q; w 2; w 1; Q; ");
  // A stored failure is thrown once the list's entries are played.
  EXPECT_EQ(PlayPageList(document, 7), "q; throws");
  EXPECT_EQ(PlayPageList(document, 8), "q; w 1; throws");
  EXPECT_EQ(PlayPageList(document, 9), "q; q; Q; w 3; w 4; Q; ");
}

TEST(PageDisplayListCache, OneListPerPageVersion) {
  TestDocument document(PagesWithCatalog({
      {3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>"},
      {4, StreamObject("", "1 w")},
  }));
  PageDisplayListCache& cache = GetPageDisplayListCache(document.caches());
  EXPECT_EQ(&cache, &GetPageDisplayListCache(document.caches()));
  const store::Dictionary page = document.Dict(3);
  const std::shared_ptr<PageDisplayList> first = GetRepresentation(cache, page);
  EXPECT_EQ(first, GetRepresentation(cache, page));
  EXPECT_EQ(cache.size(), 1u);
  // A new version of the page object has an identity record of its own.
  document.store().SetCurrentVersion(1);
  page.SetInteger("Rotate", 90);
  page.payload().SetIdentity(1, {77, -1});
  const std::shared_ptr<PageDisplayList> edited = GetRepresentation(cache, page);
  EXPECT_NE(first, edited);
  EXPECT_EQ(edited, GetRepresentation(cache, page));
}

// Throws Stop at its first text.
class StopAtText : public render::GStateConsumer {
 public:
  using GStateConsumer::GStateConsumer;
  void ShowText(const std::uint8_t*, std::uint64_t, content::TextExtentCache&) override {
    throw textextract::StopEnumerateContentException();
  }
  void SetLineWidth(double width) override { widths.push_back(width); }
  std::vector<double> widths;
};

TEST(EnumerateDisplayList, StopsQuietlyOrPassesFailuresOn) {
  std::string text = "1 w BT (a) Tj ET";
  for (int i = 0; i < 2000; ++i) text += " 2 w";
  TestDocument document(PagesWithCatalog({
      {3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>"},
      {4, StreamObject("", text)},
      {5, "<< /Type /Page /Parent 2 0 R /Contents 6 0 R >>"},
      {6, StreamObject("", "1 w 2 w [ 3 w")},
  }));
  mvk::transient_heap_scope scope;
  render::GStateConsumerContextImpl<render::GState> context(nullptr);
  {
    auto list = MakePageDisplayList(document.Dict(3), &document.caches());
    StopAtText consumer(&document.caches(), context, &list->content_record());
    EXPECT_NO_THROW(textextract::EnumerateDisplayList(consumer, *list));
    EXPECT_EQ(consumer.widths, std::vector<double>{1});
    // What follows the text was never parsed.
    EXPECT_TRUE(list->content().parsing());
  }
  auto list = MakePageDisplayList(document.Dict(5), &document.caches());
  StopAtText consumer(&document.caches(), context, &list->content_record());
  EXPECT_THROW(textextract::EnumerateDisplayList(consumer, *list), mvk::corrupt_data);
  EXPECT_EQ(consumer.widths, (std::vector<double>{1, 2}));
}

}  // namespace
}  // namespace morvane::pdf::document
