// Choice fields over small forms opened for real: options of pairs and
// plain strings, selections loaded from I and V, single and multiple
// commits with their V, I and list appearance, typed text of an editable
// combo box, values from scripts, the drop-down button's width, resets.
#include "viewer/forms/kn_choice_field.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/pdf_writer.h"
#include "viewer/forms/kn_choice_view.h"
#include "viewer/forms/testing/form_fixture.h"

namespace folivo::testing {
namespace {

// A page of 300 x 300: the combo box "c" at [20 200 120 220] (options
// Export1/Display1 and Two) and the list box "l" at [20 50 120 150]
// (options a, b, c); extra entries for each.
constexpr const char* kListDrawn =
    "/Tx BMC q 1 1 98 98 re W n BT /Helv 12 Tf 0 g 1 0 0 1 2 86 Tm 0 0 Td (a) Tj 1 0 0 1 2 72 Tm 0 0 Td (b) Tj "
    "1 0 0 1 2 58 Tm 0 0 Td (c) Tj ET Q EMC";

std::string ChoiceForm(const std::string& comboExtra, const std::string& listExtra) {
  return WritePdf({
      "<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>",
      "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
      "<< /Fields [5 0 R 6 0 R] /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 7 0 R >> >> >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [5 0 R 6 0 R] >>",
      "<< /Type /Annot /Subtype /Widget /FT /Ch /T (c) /Rect [20 200 120 220] /P 4 0 R "
      "/Opt [[(Export1) (Display1)] (Two)] " + comboExtra + " >>",
      "<< /Type /Annot /Subtype /Widget /FT /Ch /T (l) /Rect [20 50 120 150] /P 4 0 R "
      "/Opt [(a) (b) (c)] /AP << /N 8 0 R >> " + listExtra + " >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
      // The list as drawn before: the layout redraws over it.
      "<< /Length " + std::to_string(std::string(kListDrawn).size()) + " /BBox [0 0 100 100] >>\nstream\n" +
          kListDrawn + "\nendstream",
  });
}

constexpr const char* kCombo = "/Ff 131072";
constexpr const char* kEditableCombo = "/Ff 393216";
constexpr const char* kMultiList = "/Ff 2097152";

class ChoiceFields : public FormFixture {
 protected:
  void SetUp() override {
    FormFixture::SetUp();
    behaviour.realKinds = true;
  }
  std::shared_ptr<KNChoiceField> choice(std::size_t index) {
    return std::dynamic_pointer_cast<KNChoiceField>(fieldAt(index, "Ch"));
  }
  // V and I of a field as "V | I": strings in parentheses, arrays in brackets.
  std::string stored(const std::shared_ptr<KNField>& field) {
    std::string out;
    onEngine([&] {
      const auto text = [&](const std::string& key) -> std::string {
        nqdoc::Field& f = *field->getField();
        switch (f.getPropertyType(nq::String(key.c_str()), false)) {
          case nqdoc::kPropertyString: return "(" + std::string(f.getStringProperty(nq::String(key.c_str()), false).view()) + ")";
          case nqdoc::kPropertyInteger: return std::to_string(f.getIntegerProperty(nq::String(key.c_str()), 0, false));
          case nqdoc::kPropertyArray: {
            std::string items;
            const std::size_t n = f.getArrayLength(nq::String(key.c_str()), false);
            for (std::size_t i = 0; i < n; ++i) {
              const std::string item = key + " /" + std::to_string(i);
              items += (i ? " " : "");
              items += f.getPropertyType(nq::String(item.c_str()), false) == nqdoc::kPropertyString
                           ? "(" + std::string(f.getStringProperty(nq::String(item.c_str()), false).view()) + ")"
                           : std::to_string(f.getIntegerProperty(nq::String(item.c_str()), 0, false));
            }
            return "[" + items + "]";
          }
          case nqdoc::kPropertyNone: return "-";
          default: return "?";
        }
      };
      out = text("V") + " | " + text("I");
    });
    return out;
  }
  std::size_t calcs() { return static_cast<std::size_t>(std::count(scripts->log.begin(), scripts->log.end(), "calc c") + std::count(scripts->log.begin(), scripts->log.end(), "calc l")); }
  std::string appearance(const std::shared_ptr<KNField>& field) {
    settle();
    std::vector<char> content;
    onEngine([&] { field->getField()->getAppearance(content, false); });
    return std::string(content.begin(), content.end());
  }
};

TEST_F(ChoiceFields, PairsAndPlainStringsAndWhatVSelects) {
  const struct {
    std::string v;
    std::vector<std::size_t> selection;
  } cases[] = {
      {"/V (Export1)", {0}}, {"/V (Two)", {1}}, {"/V (Display1)", {}},
      // I wins over V; its indices outside the options are dropped.
      {"/V (Two) /I [0]", {0}}, {"/I [5 -1 1 -7]", {1}}, {"/V [(Two) (nothing) (Export1)]", {1, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.v);
    open(ChoiceForm(std::string(kCombo) + " " + c.v, ""));
    const auto combo = choice(0);
    ASSERT_TRUE(combo);
    EXPECT_TRUE(combo->isComboBox());
    EXPECT_EQ(combo->displayTexts(), (std::vector<std::string>{"Display1", "Two"}));
    ASSERT_EQ(combo->exportValues().size(), 2u);
    EXPECT_EQ(combo->exportValues()[0].view(), "Export1");
    EXPECT_TRUE(combo->exportValues()[1].isNull());
    EXPECT_EQ(combo->selection(), c.selection);
    close();
  }
}

TEST_F(ChoiceFields, MultipleSelectionsKeepTheirOrder) {
  open(ChoiceForm(kCombo, kMultiList));
  const auto list = choice(1);
  ASSERT_TRUE(list);
  EXPECT_TRUE(list->isMultiSelect());
  scripts->log.clear();
  list->commitSelections({2, 0});
  EXPECT_EQ(stored(list), "[(c) (a)] | [2 0]");
  EXPECT_EQ(list->getValue().view(), "c,a");
  EXPECT_EQ(calcs(), 1u);
  // The list drawn again from "2,0": the items c and a highlighted.
  const std::string drawn = appearance(list);
  EXPECT_NE(drawn.find("1 57 98 14 re\nf"), std::string::npos) << drawn;
  EXPECT_NE(drawn.find("1 85 98 14 re\nf"), std::string::npos) << drawn;
  EXPECT_EQ(drawn.find("1 71 98 14 re"), std::string::npos) << drawn;
  // The same again: nothing; after a reset it is written again.
  list->commitSelections({2, 0});
  EXPECT_EQ(calcs(), 1u);
  list->resetValue();
  EXPECT_EQ(stored(list), "- | -");
  list->commitSelections({2, 0});
  list->commitSelections({2, 0});
  EXPECT_EQ(calcs(), 4u);
  // An empty selection deletes both.
  list->commitSelections({});
  EXPECT_EQ(stored(list), "- | -");
  EXPECT_EQ(list->getValues().size(), 0u);
}

TEST_F(ChoiceFields, ValuesFromScriptsMatchExportValuesFirst) {
  const struct {
    const char* value;
    std::string combo, list;
  } cases[] = {
      {"Export1", "(Export1) | [0]", "- | -"},
      {"Display1", "(Export1) | [0]", "- | -"},
      {"Two", "(Two) | [1]", "- | -"},
      {"b", "(b) | -", "(b) | [1]"},
      {"zzz", "(zzz) | -", "- | -"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    open(ChoiceForm(kEditableCombo, "/V (a) /I [0]"));
    const auto combo = choice(0);
    const auto list = choice(1);
    combo->commit(nq::String(c.value));
    list->commit(nq::String(c.value));
    EXPECT_EQ(stored(combo), c.combo);
    EXPECT_EQ(stored(list), c.list);
    close();
  }
}

TEST_F(ChoiceFields, AnEditableComboTakesTypedText) {
  open(ChoiceForm(std::string(kEditableCombo) + " /V (Two) /I [1]", ""));
  // Tapped: the combo view shows the options, the text and the selection.
  tap(canvasPoint(0, 60, 210));
  auto combo = std::dynamic_pointer_cast<KNChoiceField>(handler->getCurrentField());
  ASSERT_TRUE(combo);
  auto* view = dynamic_cast<KNHeadlessChoiceView*>(combo->getPlatformView().get());
  ASSERT_TRUE(view);
  EXPECT_TRUE(view->isCombo());
  EXPECT_TRUE(view->isEditable());
  EXPECT_EQ(view->spellCheckingType(), 2);
  EXPECT_EQ(view->options(), (std::vector<std::string>{"Display1", "Two"}));
  EXPECT_EQ(view->text(), "Two");
  EXPECT_EQ(view->selectedIndexes(), (std::vector<std::size_t>{1}));
  ASSERT_TRUE(view->typeText("Typed"));
  tap(canvasPoint(0, 290, 290));
  EXPECT_EQ(stored(combo), "(Typed) | -");
  EXPECT_TRUE(combo->selection().empty());
  EXPECT_NE(appearance(combo).find("(Typed) Tj"), std::string::npos) << appearance(combo);
  // Chosen again from the list: the option's export value and index.
  tap(canvasPoint(0, 60, 210));
  combo = std::dynamic_pointer_cast<KNChoiceField>(handler->getCurrentField());
  view = dynamic_cast<KNHeadlessChoiceView*>(combo->getPlatformView().get());
  ASSERT_TRUE(view);
  EXPECT_FALSE(view->select({0, 1}));
  ASSERT_TRUE(view->select({0}));
  tap(canvasPoint(0, 290, 290));
  EXPECT_EQ(stored(combo), "(Export1) | [0]");
  EXPECT_NE(appearance(combo).find("(Display1) Tj"), std::string::npos) << appearance(combo);
}

TEST_F(ChoiceFields, SelectionsAreReadAgainBeforeTheyCompare) {
  open(ChoiceForm(kCombo, "/V (a)"));
  const auto first = choice(1);
  const auto second = choice(1);
  ASSERT_EQ(first->selection(), (std::vector<std::size_t>{0}));
  second->commitSelections({1});
  // The first object's selection was a: its commit of a is written.
  first->commitSelections({0});
  EXPECT_EQ(stored(first), "(a) | [0]");
}

TEST_F(ChoiceFields, ValuesRectanglesAndResets) {
  open(ChoiceForm(std::string(kEditableCombo) + " /V [(a) (b)] /DV (typed)", "/DV (b) /V (c)"));
  const auto combo = choice(0);
  const auto list = choice(1);
  EXPECT_EQ(combo->getValue().view(), "a,b");
  ASSERT_EQ(combo->getValues().size(), 2u);
  EXPECT_EQ(combo->getValues()[1].view(), "b");
  // The drop-down button's 15 units come off the combo's right edge.
  const KNRealRect base = list->KNField::getEditableFieldRect();
  const KNRealRect comboRect = combo->getEditableFieldRect();
  EXPECT_DOUBLE_EQ(comboRect.xMax - comboRect.xMin, (base.xMax - base.xMin) - 15);
  EXPECT_DOUBLE_EQ(comboRect.xMin, base.xMin);
  EXPECT_DOUBLE_EQ(list->getEditableFieldRect().xMax, base.xMax);
  EXPECT_DOUBLE_EQ(combo->getDropDownButtonWidth(false), 15);
  // Resets: a DV no option names is the combo's text; the list's DV selects b.
  combo->resetValue();
  list->resetValue();
  EXPECT_EQ(stored(combo), "(typed) | -");
  EXPECT_EQ(stored(list), "(b) | [1]");
  EXPECT_EQ(list->selection(), (std::vector<std::size_t>{1}));
}

}  // namespace
}  // namespace folivo::testing
