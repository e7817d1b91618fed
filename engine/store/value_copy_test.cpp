#include "engine/store/value_copy.h"

#include <gtest/gtest.h>

#include "engine/store/store.h"
#include "engine/store/test_values.h"
#include "engine/store/testing/pdf_syntax.h"

namespace morvane::pdf::store {
namespace {

TEST(ValueCopy, NestedContainersAreNewAndReferencesStayReferences) {
  testing::SyntaxStore s(
      {{2, "<< /R << /Font << /F1 7 0 R >> /ProcSet [/PDF /Text] /N 1.5 /B true /S (x) >> >>"},
       {3, "<< /Type /Page >>"}});
  const Dictionary page = s.Dict(3);
  SetDictionaryCopy(page, "Resources", s.Dict(2).GetDictionary("R"));
  EXPECT_EQ(testing::Describe(page.GetUnresolved("Resources")),
            testing::Describe(s.Dict(2).GetUnresolved("R")));
  // Changing the copy leaves the source alone.
  page.GetDictionary("Resources").GetDictionary("Font").SetInteger("F2", 1);
  page.GetDictionary("Resources").GetArray("ProcSet").SetName(0, "X", false);
  EXPECT_EQ(testing::Describe(s.Dict(2).GetDictionary("R").GetUnresolved("Font")), "<</F1 7 0 R>>");
  EXPECT_EQ(testing::Describe(s.Dict(2).GetDictionary("R").GetUnresolved("ProcSet")),
            "[/PDF /Text]");
}

TEST(ValueCopy, ArraysOfEveryScalarKind) {
  testing::SyntaxStore s(
      {{2, "<< /A [0 0 612.5 792 true (s) /N 4 0 R [1] << /K 2 >>] >>"}, {3, "<< >>"}});
  SetArrayCopy(s.Dict(3), "MediaBox", s.Dict(2).GetArray("A"));
  EXPECT_EQ(testing::Describe(s.Dict(3).GetUnresolved("MediaBox")),
            testing::Describe(s.Dict(2).GetUnresolved("A")));
}

}  // namespace
}  // namespace morvane::pdf::store
