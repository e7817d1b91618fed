// The list-box editor over a real list box on the recording back end: the
// keyboard area's list, picks redrawing the widget while the value waits
// for the commit (stored at once when the field commits on change), the
// selection written in ascending order whatever the taps' order, an empty
// selection, Return and Tab on the last field.
#include "viewer/forms/kn_ui_list_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "viewer/forms/kn_choice_field.h"
#include "viewer/forms/kn_ui_choice_input.h"
#include "viewer/forms/kn_ui_choice_input_view.h"
#include "viewer/forms/kn_ui_focus_indicator.h"
#include "viewer/forms/testing/editor_fixture.h"

namespace folivo::testing {
namespace {

// A 300 x 300 page: the list box "l" of four options at [20 150 220 230]
// with extra entries, and the text field "t" below it, after it in the
// form's order unless the list comes last.
std::string ListBox(const std::string& extra, bool last = false) {
  const std::string order = last ? "[6 0 R 5 0 R]" : "[5 0 R 6 0 R]";
  return WritePdf({
      "<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>",
      "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
      "<< /Fields " + order + " /DA (/Helv 12 Tf 0 g) /DR << /Font << /Helv 7 0 R >> >> >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots " + order + " >>",
      "<< /Type /Annot /Subtype /Widget /FT /Ch /T (l) /Rect [20 150 220 230] /P 4 0 R "
      "/Opt [(zero) (one) (two) (three)] " + extra + " >>",
      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (t) /Rect [20 100 220 120] /P 4 0 R >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
  });
}

constexpr int kMultiSelect = 0x200000;
constexpr int kCommitOnSelChange = 0x4000000;

class ListEditor : public EditorFixture {
 protected:
  KNUIListView* activate() {
    tap(canvasPoint(0, 120, 190));
    auto field = handler->getCurrentField();
    return field ? dynamic_cast<KNUIListView*>(field->getPlatformView().get()) : nullptr;
  }
  KNUIChoiceInputView* list(KNUIListView* editor) {
    for (const auto& sub : editor->input_view() ? editor->input_view()->subviews() : decltype(editor->subviews()){})
      if (auto* l = dynamic_cast<KNUIChoiceInputView*>(sub.get())) return l;
    return nullptr;
  }
  void pick(KNUIListView* editor, int row) {
    KNUIChoiceInputView* l = list(editor);
    ASSERT_NE(l, nullptr);
    l->DidSelectItem(*l, {0, row});
    settle();
  }
  std::vector<std::string> values() {
    auto field = std::dynamic_pointer_cast<KNChoiceField>(handler->getFieldByName(nq::String("l")));
    std::vector<std::string> out;
    if (field)
      for (const nq::String& v : field->getValues()) out.emplace_back(v.view());
    return out;
  }
};

TEST_F(ListEditor, PicksRedrawTheWidgetAndTheCommitWritesThemAscending) {
  openForm(ListBox("/Ff " + std::to_string(kMultiSelect)));
  KNUIListView* editor = activate();
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(editor->IsFirstResponder());
  EXPECT_EQ(editor->accessibility_label(), "l");
  EXPECT_TRUE(editor->caretRect().IsEmpty());
  ASSERT_NE(editor->focusIndicator(), nullptr);
  // The keyboard area shows the list of the options.
  EXPECT_EQ(screen.window()->docked_input_view(), editor->input_view().get());
  ASSERT_NE(list(editor), nullptr);
  EXPECT_EQ(list(editor)->NumberOfItems(*list(editor), 0), 4);
  int repaints = 0;
  KNField::setRepaintProbe([&](const morvane::pdf::document::PageID&, const nq::DocRect&) { ++repaints; });
  pick(editor, 3);
  const int afterOne = repaints;
  pick(editor, 1);
  KNField::setRepaintProbe(nullptr);
  EXPECT_EQ(editor->selectedIndexes(), (std::vector<std::size_t>{1, 3}));
  // Redrawn at each pick; nothing stored yet.
  EXPECT_GE(afterOne, 1);
  EXPECT_GT(repaints, afterOne);
  EXPECT_TRUE(values().empty());
  key("Escape");
  EXPECT_EQ(handler->getCurrentField(), nullptr);
  EXPECT_EQ(values(), (std::vector<std::string>{"one", "three"}));
}

TEST_F(ListEditor, ACommitOnChangeStoresEachPickWhileTheListStaysOpen) {
  openForm(ListBox("/Ff " + std::to_string(kMultiSelect | kCommitOnSelChange)));
  KNUIListView* editor = activate();
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(editor->commitOnSelChange());
  pick(editor, 2);
  EXPECT_EQ(values(), (std::vector<std::string>{"two"}));
  pick(editor, 0);
  EXPECT_EQ(values(), (std::vector<std::string>{"zero", "two"}));
  EXPECT_NE(handler->getCurrentField(), nullptr);
  // Both off again: an empty selection is committed as none.
  pick(editor, 0);
  pick(editor, 2);
  key("Escape");
  EXPECT_TRUE(values().empty());
}

TEST_F(ListEditor, OnTheLastFieldTabDoesNothingAndReturnEnds) {
  openForm(ListBox("/V (one)", true));
  KNUIListView* editor = activate();
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(editor->isLastWidget());
  key("Tab");
  EXPECT_EQ(handler->getCurrentField().get(), editor->field());
  pick(editor, 3);
  key("Return");
  EXPECT_EQ(handler->getCurrentField(), nullptr);
  EXPECT_EQ(values(), (std::vector<std::string>{"three"}));
}

TEST_F(ListEditor, TabAndReturnMoveOnAndShiftTabComesBack) {
  openForm(ListBox("/V (one)"));
  KNUIListView* editor = activate();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->selectedIndexes(), (std::vector<std::size_t>{1}));
  key("Tab");
  ASSERT_NE(handler->getCurrentField(), nullptr);
  EXPECT_EQ(handler->getCurrentField()->getFullyQualifiedName(), "t");
  key("Shift+Tab");
  editor = dynamic_cast<KNUIListView*>(handler->getCurrentField()->getPlatformView().get());
  ASSERT_NE(editor, nullptr);
  pick(editor, 2);
  key("Return");  // not the last: on to t
  EXPECT_EQ(values(), (std::vector<std::string>{"two"}));
  EXPECT_EQ(handler->getCurrentField()->getFullyQualifiedName(), "t");
}

}  // namespace
}  // namespace folivo::testing
