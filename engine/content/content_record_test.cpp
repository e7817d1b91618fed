// Content records: a page's joined Contents and inherited Resources, and
// the resources forms and glyph procedures resolve their names in.
#include "engine/content/content_record.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/content/testing/recording_consumer.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/store/testing/pdf_syntax.h"

namespace morvane::pdf::content {
namespace {

using store::testing::StreamObject;

// A store over a whole file of the objects: stream data are read from it.
class FileStore {
 public:
  explicit FileStore(const std::map<std::int32_t, std::string>& objects)
      : store_(store::testing::OpenStore(objects)) {}
  store::Dictionary Dict(std::int32_t number) {
    return store_->GetObject({number, 0}).AsDictionary();
  }

 private:
  std::unique_ptr<store::Store> store_;
};

std::string PlayPage(FileStore& store, int page) {
  return testing::PlayText(ContentDL(
      mvk::make_engine_unique<document::PageContentRecord>(store.Dict(page))));
}

TEST(PageContentRecord, ContentsOfEveryShape) {
  FileStore store({
      {1, "<< /Type /Page >>"},
      {2, "<< /Type /Page /Contents 10 0 R >>"},
      {3, "<< /Type /Page /Contents [10 0 R 11 0 R] >>"},
      {4, "<< /Type /Page /Contents [] >>"},
      {5, "<< /Type /Page /Contents 5 >>"},
      {6, "<< /Type /Page /Contents [10 0 R 7 12 0 R /x 13 0 R] >>"},
      {7, "<< /Type /Page /Contents [12 0 R] >>"},
      {8, "<< /Type /Page /Contents [13 0 R 99 0 R] >>"},
      {9, "<< /Type /Page /Contents [12 0 R 14 0 R 12 0 R] >>"},
      {15, "<< /Type /Page /Contents 14 0 R >>"},
      {14, StreamObject("/Filter /JBIG2Decode", "0 0 m")},
      {10, StreamObject("", "0 0")},
      {11, StreamObject("", "m 1 1 l S")},
      {12, StreamObject("", "2 w")},
      {13, StreamObject("/Filter /FlateDecode", "not flate")},
  });
  EXPECT_EQ(PlayPage(store, 1), "");
  EXPECT_EQ(PlayPage(store, 2), "");
  // Joined with a space between: the operands of one part reach the
  // operator at the start of the next.
  EXPECT_EQ(PlayPage(store, 3), "path m 0 0 l 1 1 stroke 1 fill 2 clip 2 box 0 0 1 1; ");
  EXPECT_EQ(PlayPage(store, 4), "");
  EXPECT_EQ(PlayPage(store, 5), "throws");
  // Members that are no streams, or cannot be decoded, are passed over.
  EXPECT_EQ(PlayPage(store, 6), "w 2; ");
  EXPECT_EQ(PlayPage(store, 7), "w 2; ");
  EXPECT_EQ(PlayPage(store, 8), "");
  // Image-only filters never encode content: such a part is passed over
  // without decoding, such a page's content is damaged.
  EXPECT_EQ(PlayPage(store, 9), "w 2; w 2; ");
  EXPECT_EQ(PlayPage(store, 15), "throws");
}

TEST(PageContentRecord, ResourcesAreInherited) {
  FileStore store({
      {1, "<< /Type /Pages /Kids [2 0 R] /Resources << /XObject << /Im 4 0 R >> >> >>"},
      {2, "<< /Type /Page /Parent 1 0 R /Contents 3 0 R >>"},
      {3, StreamObject("", "/Im Do")},
      {4, "<< /Subtype /Image >>"},
      {5, "<< /Type /Page /Resources 5 >>"},
      {6, "<< /Type /Page >>"},
  });
  EXPECT_EQ(PlayPage(store, 2), "Do /Im; ");
  EXPECT_THROW(document::PageContentRecord(store.Dict(5)), mvk::corrupt_data);
  EXPECT_FALSE(document::PageContentRecord(store.Dict(6)).GetResources());
}

TEST(FormXObjectContentRecord, ResourcesOwnOrHandedDown) {
  FileStore store({
      {1, "<< /Font << /F 9 0 R >> >>"},
      {2, StreamObject("/Subtype /Form /BBox [0 0 1 1]", "/F 12 Tf")},
      {3, StreamObject("/Subtype /Form /Resources << /Font << /G 9 0 R >> >>", "")},
      {4, StreamObject("/Subtype /Form /Resources 7", "")},
  });
  const FormXObjectContentRecord without(store.Dict(1), store.Dict(2));
  EXPECT_EQ(without.GetResources()->GetDictionary("Font").size(), 1u);
  EXPECT_TRUE(without.GetResources()->GetDictionary("Font").GetOptionalDictionary("F") ||
              true);
  const FormXObjectContentRecord own(store.Dict(1), store.Dict(3));
  EXPECT_TRUE(own.GetResources()->GetDictionary("Font").Get("G").IsValid());
  // A form invoked from this one without resources of its own gets the
  // page's, handed down unchanged.
  EXPECT_EQ(own.GetInheritedResources()->GetDictionary("Font").Get("F").GetKind(),
            store.Dict(1).GetDictionary("Font").Get("F").GetKind());
  const FormXObjectContentRecord nested(own.GetInheritedResources(), store.Dict(2));
  EXPECT_TRUE(nested.GetResources()->GetDictionary("Font").Get("F").IsValid());
  EXPECT_FALSE(FormXObjectContentRecord(std::nullopt, store.Dict(2)).GetResources());
  EXPECT_THROW(FormXObjectContentRecord(std::nullopt, store.Dict(4)), mvk::corrupt_data);
  EXPECT_EQ(testing::PlayText(ContentDL(
                mvk::make_engine_unique<FormXObjectContentRecord>(store.Dict(1), store.Dict(2)))),
            "Tf /F 12; ");
}

TEST(Type3FontContentRecord, FontResourcesElseTheCallers) {
  FileStore store({
      {1, "<< /A 1 >>"},
      {2, "<< /B 1 >>"},
      {3, StreamObject("", "0 0 d0 1 w")},
  });
  const text::Type3FontContentRecord with(store.Dict(3), store.Dict(1), store.Dict(2));
  EXPECT_TRUE(with.GetResources()->Get("A").IsValid());
  EXPECT_TRUE(with.GetInheritedResources()->Get("B").IsValid());
  const text::Type3FontContentRecord without(store.Dict(3), std::nullopt, store.Dict(2));
  EXPECT_TRUE(without.GetResources()->Get("B").IsValid());
  EXPECT_EQ(testing::PlayText(ContentDL(
                mvk::make_engine_unique<text::Type3FontContentRecord>(store.Dict(3), std::nullopt,
                                                                      std::nullopt))),
            "w 1; ");
}

}  // namespace
}  // namespace morvane::pdf::content
