#include "engine/document/form_field.h"

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

#include "engine/document/field_annotation.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/store/testing/pdf_syntax.h"

namespace mvk::pdf {
namespace {

using morvane::pdf::store::testing::SyntaxStore;

// The kind a widget is classified as, or "corrupt_data".
std::string Classify(SyntaxStore& s, int number) {
  try {
    const std::type_info& type = field_annotation(s.Dict(number)).field_type();
    if (type == typeid(push_button_field)) return "push button";
    if (type == typeid(radio_button_field)) return "radio button";
    if (type == typeid(check_box_field)) return "check box";
    if (type == typeid(combo_box_field)) return "combo box";
    if (type == typeid(list_box_field)) return "list box";
    if (type == typeid(text_field)) return "text";
    return "?";
  } catch (const corrupt_data&) {
    return "corrupt_data";
  }
}

TEST(FormField, WidgetsAreClassifiedByInheritedTypeAndFlags) {
  SyntaxStore s({
      {1, "<< /Subtype /Widget /FT /Btn /Ff 98304 >>"},  // radio and push bits: push wins
      {2, "<< /Subtype /Widget /FT /Btn /Ff 32768 >>"},
      {3, "<< /Type /Annot /Subtype /Widget /FT /Btn >>"},  // no Ff: check box
      {4, "<< /Subtype /Widget /FT /Ch /Ff 131072 >>"},
      {5, "<< /Subtype /Widget /FT /Ch >>"},  // no Ff: list box
      {6, "<< /Subtype /Widget /Parent 20 0 R >>"},
      {7, "<< /Subtype /Link /Parent 20 0 R >>"},
      {8, "<< /Subtype /Widget /FT /Btn /Ff 2.0 /Parent 21 0 R >>"},  // a real Ff is passed over
      {9, "<< /Subtype /Widget /FT /Tx /Ff 65536 >>"},  // a push flag outside Btn: no effect
      {10, "<< /Subtype /Widget >>"},                   // no FT anywhere
      {11, "<< /Subtype /Widget /FT (Btn) /Parent 22 0 R >>"},  // a string FT is passed over
      {20, "<< /FT /Tx >>"},
      {21, "<< /Ff 65536 >>"},
      {22, "<< /FT /Ch /Kids [11 0 R] >>"},
  });
  EXPECT_EQ(Classify(s, 1), "push button");
  EXPECT_EQ(Classify(s, 2), "radio button");
  EXPECT_EQ(Classify(s, 3), "check box");
  EXPECT_EQ(Classify(s, 4), "combo box");
  EXPECT_EQ(Classify(s, 5), "list box");
  EXPECT_EQ(Classify(s, 6), "text");
  EXPECT_EQ(Classify(s, 7), "corrupt_data");
  EXPECT_EQ(Classify(s, 8), "push button");
  EXPECT_EQ(Classify(s, 9), "text");
  EXPECT_EQ(Classify(s, 10), "corrupt_data");
  EXPECT_EQ(Classify(s, 11), "list box");
  EXPECT_EQ(get_field_flags(s.Dict(8)), 65536);
  EXPECT_EQ(get_field_type(s.Dict(6)), "Tx");
  EXPECT_EQ(get_inheritable_name(s.Dict(6), "FT", false), std::nullopt);
}

TEST(FormField, TheWidgetTestNeedsANamedSubtype) {
  SyntaxStore s({
      {1, "<< /Type /Annot >>"},
      {2, "<< /Type (Annot) /Subtype /Widget >>"},
      {3, "<< /Type /XObject /Subtype /Widget >>"},
      {4, "<< /Subtype (Widget) >>"},
  });
  EXPECT_THROW(is_widget_annotation(s.Dict(1)), corrupt_data);
  EXPECT_THROW(is_widget_annotation(s.Dict(2)), corrupt_data);
  EXPECT_FALSE(is_widget_annotation(s.Dict(3)));
  EXPECT_THROW(is_widget_annotation(s.Dict(4)), corrupt_data);
}

TEST(FormField, ConstructorsRefuseOtherKinds) {
  SyntaxStore s({{1, "<< /Subtype /Widget /FT /Ch >>"}});
  EXPECT_THROW(text_field(s.Dict(1)), corrupt_data);
  EXPECT_THROW(combo_box_field(s.Dict(1)), corrupt_data);
  EXPECT_NO_THROW(list_box_field(s.Dict(1)));
}

TEST(FormField, AParentThatIsNoDictionaryIsCorrupt) {
  SyntaxStore s({{1, "<< /Subtype /Widget /Parent 5 >>"}});
  EXPECT_THROW(get_parent_field(s.Dict(1)), corrupt_data);
  EXPECT_EQ(Classify(s, 1), "corrupt_data");
}

TEST(FormField, ACyclicParentChainEnds) {
  SyntaxStore s({
      {1, "<< /Subtype /Widget /Parent 2 0 R >>"},
      {2, "<< /Parent 1 0 R >>"},
  });
  EXPECT_THROW(get_field_type(s.Dict(1)), corrupt_data);
  EXPECT_EQ(Classify(s, 1), "corrupt_data");
  // Found before the loop matters: the walk stops at the first value.
  SyntaxStore found({
      {1, "<< /Subtype /Widget /Parent 2 0 R >>"},
      {2, "<< /FT /Tx /Parent 1 0 R >>"},
  });
  EXPECT_EQ(Classify(found, 1), "text");
}

}  // namespace
}  // namespace mvk::pdf
