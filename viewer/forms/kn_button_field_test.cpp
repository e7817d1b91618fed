// Button fields over small forms opened for real: on-state names, check
// boxes tapped, radio groups with their flags, export values, push
// buttons, commits from outside on a state read again from the file, and
// resets to the default.
#include "viewer/forms/kn_button_field.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "tests/support/pdf_writer.h"
#include "viewer/forms/kn_choice_view.h"
#include "viewer/forms/testing/form_fixture.h"

namespace folivo::testing {
namespace {

struct ButtonFormSpec {
  std::string checkBoxExtra;
  std::string radioFlags = "32768";
  std::string radioExtra;
  std::vector<std::string> kidStates = {"A", "B", "C"};
  std::string kidExtra;
};

// A page of 300 x 300: the check box "cb" (Off, Yes) at [20 250 40 270],
// the radio group "r" of three kids at y 200, 150, 100, and the push
// button "push" with V /Keep at [20 20 80 40].
std::string ButtonForm(const ButtonFormSpec& spec) {
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>",
      "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
      "<< /Fields [5 0 R 6 0 R 11 0 R] >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [5 0 R 7 0 R 8 0 R 9 0 R 11 0 R] >>",
      "<< /Type /Annot /Subtype /Widget /FT /Btn /T (cb) /Rect [20 250 40 270] /P 4 0 R "
      "/AP << /N << /Off 10 0 R /Yes 10 0 R >> >> /AS /Off " + spec.checkBoxExtra + " >>",
      "<< /FT /Btn /T (r) /Ff " + spec.radioFlags + " /Kids [7 0 R 8 0 R 9 0 R] " + spec.radioExtra + " >>",
  };
  for (int i = 0; i < 3; ++i) {
    const std::string y = std::to_string(200 - 50 * i);
    objects.push_back("<< /Type /Annot /Subtype /Widget /Parent 6 0 R /Rect [20 " + y + " 40 " +
                      std::to_string(220 - 50 * i) + "] /P 4 0 R /AP << /N << /Off 10 0 R /" +
                      spec.kidStates[i] + " 10 0 R >> >> /AS /Off " + spec.kidExtra + " >>");
  }
  objects.push_back("<< /Length 0 >>\nstream\n\nendstream");
  objects.push_back("<< /Type /Annot /Subtype /Widget /FT /Btn /Ff 65536 /T (push) /Rect [20 20 80 40] "
                    "/P 4 0 R /V /Keep >>");
  return WritePdf(objects);
}

class ButtonFields : public FormFixture {
 protected:
  void SetUp() override {
    FormFixture::SetUp();
    behaviour.realKinds = true;
  }
  // The widgets: 0 the check box, 1 to 3 the radio kids, 4 the push button.
  std::shared_ptr<KNButtonField> button(std::size_t index) {
    return std::dynamic_pointer_cast<KNButtonField>(fieldAt(index, "Btn"));
  }
  std::string name(const std::shared_ptr<KNField>& field, const char* key) {
    std::string out = "(none)";
    onEngine([&] {
      const nq::String v = field->getField()->getNameProperty(key, false);
      if (!v.isNull()) out = std::string(v.view());
    });
    return out;
  }
  // The kids' AS and the parent's V, as "A B Off | V".
  std::string radioStates(const std::shared_ptr<KNField>& kid) {
    std::string out;
    for (int i = 0; i < 3; ++i) out += name(kid, ("Parent /Kids /" + std::to_string(i) + " /AS").c_str()) + " ";
    return out + "| " + name(kid, "Parent /V");
  }
};

TEST(ButtonOnStates, TheFirstYesElseTheLastNotOff) {
  const struct {
    std::vector<std::string> keys;
    std::string onState;
  } cases[] = {
      {{"Off", "Choice1", "Choice2"}, "Choice2"},
      {{"Off", "Yes", "Other"}, "Yes"},
      {{"Other", "Yes2", "Off"}, "Yes2"},
      // Only "Off" itself is off.
      {{"Off", "Offline"}, "Offline"},
      {{"Offline", "Off"}, "Offline"},
      {{"Off"}, ""},
      {{}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(KNButtonField::chooseOnState(c.keys), c.onState) << c.onState;
}

TEST_F(ButtonFields, ACheckBoxTappedTwice) {
  open(ButtonForm({}));
  // Made before the tap: the engine's walk starts after the current widget.
  const auto box = button(0);
  ASSERT_TRUE(box);
  scripts->log.clear();
  tap(canvasPoint(0, 30, 260));
  EXPECT_TRUE(box->isCheckBox());
  EXPECT_EQ(box->onStateName().view(), "Yes");
  EXPECT_EQ(name(box, "AS"), "Yes");
  EXPECT_EQ(name(box, "V"), "Yes");
  // The calculation ran before the mouse-up action, which sees the new state.
  const auto calc = std::find(scripts->log.begin(), scripts->log.end(), "calc cb");
  ASSERT_NE(calc, scripts->log.end());
  EXPECT_NE(std::find(calc, scripts->log.end(), "action A 6 cb"), scripts->log.end()) << scripts->log.size();
  tap(canvasPoint(0, 30, 260));
  EXPECT_EQ(name(box, "AS"), "Off");
  EXPECT_EQ(name(box, "V"), "(none)");
  EXPECT_EQ(box->getValue().view(), "Off");
}

TEST_F(ButtonFields, RadioGroupsByTheirFlags) {
  const struct {
    const char* flags;
    std::vector<std::string> states;
    std::size_t tapped;
    std::string once, twice;
  } cases[] = {
      {"32768", {"A", "B", "C"}, 2, "Off B Off | B", "Off Off Off | (none)"},
      // No toggle to off: the second tap keeps B.
      {"49152", {"A", "B", "C"}, 2, "Off B Off | B", "Off B Off | B"},
      // In unison: the kids with the same on-state follow each other.
      {"33587200", {"A", "B", "B"}, 2, "Off B B | B", "Off Off Off | (none)"},
      {"32768", {"A", "B", "B"}, 2, "Off B Off | B", "Off Off Off | (none)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.flags) + " " + c.once);
    ButtonFormSpec spec;
    spec.radioFlags = c.flags;
    spec.kidStates = c.states;
    open(ButtonForm(spec));
    const auto kid = button(c.tapped);
    ASSERT_TRUE(kid);
    EXPECT_TRUE(kid->isRadioButton());
    kid->update();
    EXPECT_EQ(radioStates(kid), c.once);
    kid->update();
    EXPECT_EQ(radioStates(kid), c.twice);
    close();
  }
}

TEST_F(ButtonFields, KidsRepeatingTheFieldsTypeAreItsWidgets) {
  // As some writers make radio groups: each unnamed kid has /FT /Btn too.
  ButtonFormSpec spec;
  spec.kidExtra = "/FT /Btn /Ff 32768";
  open(ButtonForm(spec));
  const auto kid = button(2);
  ASSERT_TRUE(kid);
  EXPECT_TRUE(kid->isValueOnParent());
  button(1)->update();
  kid->update();
  EXPECT_EQ(radioStates(kid), "Off B Off | B");
  EXPECT_EQ(name(kid, "V"), "(none)");
}

TEST_F(ButtonFields, KidsValuesOfTheirOwnFollowTheField) {
  // As a tax form has it: each kid carries V /Off beside the parent's V.
  ButtonFormSpec spec;
  spec.kidExtra = "/V /Off";
  open(ButtonForm(spec));
  const auto kid = button(2);
  ASSERT_TRUE(kid);
  kid->update();
  EXPECT_EQ(radioStates(kid), "Off B Off | B");
  std::string values;
  for (int i = 0; i < 3; ++i) values += name(kid, ("Parent /Kids /" + std::to_string(i) + " /V").c_str()) + " ";
  EXPECT_EQ(values, "B B B ");
  kid->commit(nq::String("Off"));
  values.clear();
  for (int i = 0; i < 3; ++i) values += name(kid, ("Parent /Kids /" + std::to_string(i) + " /V").c_str()) + " ";
  EXPECT_EQ(values, "Off Off Off ");
}

// As a corpus file has it: the node "g" lists two radio buttons that are
// fields of their own (each its T "g", FT, Ff, V, and no Parent), the
// first on (B), the second showing A with V Off; the check boxes "c" are
// two fields of one name too.
std::string NamesakeForm() {
  return WritePdf({
      "<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>",
      "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
      "<< /Fields [5 0 R 9 0 R 10 0 R] >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [6 0 R 7 0 R 9 0 R 10 0 R] >>",
      "<< /FT /Btn /T (g) /Ff 49152 /V /B /Kids [6 0 R 7 0 R] >>",
      "<< /Type /Annot /Subtype /Widget /FT /Btn /T (g) /Ff 49152 /V /B /AS /B /Rect [20 200 40 220] /P 4 0 R "
      "/AP << /N << /B 8 0 R /Off 8 0 R >> >> >>",
      "<< /Type /Annot /Subtype /Widget /FT /Btn /T (g) /Ff 49152 /V /Off /AS /A /Rect [60 200 80 220] /P 4 0 R "
      "/AP << /N << /A 8 0 R /Off 8 0 R >> >> >>",
      "<< /Length 0 >>\nstream\n\nendstream",
      "<< /Type /Annot /Subtype /Widget /FT /Btn /T (c) /Rect [20 100 40 120] /P 4 0 R /AS /Off "
      "/AP << /N << /Yes 8 0 R /Off 8 0 R >> >> >>",
      "<< /Type /Annot /Subtype /Widget /FT /Btn /T (c) /Rect [60 100 80 120] /P 4 0 R /AS /Off "
      "/AP << /N << /Yes 8 0 R /Off 8 0 R >> >> >>",
  });
}

TEST_F(ButtonFields, FieldsOfOneNameAreOneField) {
  open(NamesakeForm());
  const auto b = button(0), a = button(1);
  ASSERT_TRUE(a && b);
  EXPECT_FALSE(b->isValueOnParent());
  // "AS V" of both buttons, then the node's V.
  const auto states = [&] {
    std::string node = "(none)";
    onEngine([&] {
      bool isWidget = false;
      const auto g = handler->getFieldManager()->getFieldByName(nq::String("g"), &isWidget);
      const nq::String v = g ? g->getNameProperty("V", false) : nq::String();
      if (!v.isNull()) node = std::string(v.view());
    });
    return name(b, "AS") + " " + name(b, "V") + ", " + name(a, "AS") + " " + name(a, "V") + " | " + node;
  };
  EXPECT_EQ(b->fieldOnStates(), (std::vector<std::string>{"B", "A"}));
  // Already on: the other button the file left on goes off.
  b->commitState(nq::String("B"));
  EXPECT_EQ(states(), "B B, Off B | B");
  // The other's state, through this one.
  b->commitState(nq::String("A"));
  EXPECT_EQ(states(), "Off A, A A | A");
  // A tap on the first (no toggle to off): it goes on, the other off.
  b->update();
  EXPECT_EQ(states(), "B B, Off B | B");
  // Reset without a default: all off, no value anywhere.
  a->resetValue();
  EXPECT_EQ(states(), "Off (none), Off (none) | (none)");
  // The same through the whole form's reset, which looks namesakes up by
  // name once instead of walking the form for each button.
  b->update();
  ASSERT_EQ(states(), "B B, Off B | B");
  handler->resetFields(std::nullopt, false);
  EXPECT_EQ(states(), "Off (none), Off (none) | (none)");
  // Check boxes of one name go on and off together.
  const auto c1 = button(2), c2 = button(3);
  ASSERT_TRUE(c1 && c2);
  c1->update();
  EXPECT_EQ(name(c1, "AS") + name(c1, "V") + name(c2, "AS") + name(c2, "V"), "YesYesYesYes");
  c2->commit(nq::String("Off"));
  EXPECT_EQ(name(c1, "AS") + name(c1, "V") + name(c2, "AS") + name(c2, "V"), "Off(none)Off(none)");
}

TEST_F(ButtonFields, ExportValuesNameTheKidsByIndex) {
  ButtonFormSpec spec;
  spec.kidStates = {"0", "1", "C"};
  spec.radioExtra = "/Opt [(Alpha) (Beta)] /V /1";
  open(ButtonForm(spec));
  const auto kid = button(1);
  ASSERT_TRUE(kid);
  EXPECT_EQ(kid->getValue().view(), "Beta");
  EXPECT_EQ(kid->getStateForValue(nq::String("Beta")).view(), "1");
  EXPECT_TRUE(kid->getStateForValue(nq::String("Gamma")).isNull());
  kid->commit(nq::String("Alpha"));
  EXPECT_EQ(radioStates(kid), "0 Off Off | 0");
  EXPECT_EQ(kid->getValue().view(), "Alpha");
  // Through the third kid's object: its state is read again.
  button(3)->commit(nq::String("Beta"));
  EXPECT_EQ(radioStates(kid), "Off 1 Off | 1");
  EXPECT_EQ(kid->fieldOnStates(), (std::vector<std::string>{"0", "1", "C"}));
}

TEST_F(ButtonFields, CommitsDecideOnTheStateInTheFile) {
  open(ButtonForm({}));
  const auto first = button(0);
  const auto second = button(0);
  ASSERT_TRUE(first && second);
  // Another object of the same widget switches it on: the first one's
  // commit of the on-state changes nothing.
  second->commit(nq::String("Yes"));
  EXPECT_EQ(name(first, "AS"), "Yes");
  first->commit(nq::String("Yes"));
  EXPECT_EQ(name(first, "AS"), "Yes");
  EXPECT_EQ(name(first, "V"), "Yes");
  first->commit(nq::String("Off"));
  EXPECT_EQ(name(first, "AS"), "Off");
  EXPECT_EQ(name(second, "V"), "(none)");
  // Radio kids made before another kid went on.
  const auto a = button(1);
  const auto b = button(2);
  b->update();
  a->commit(nq::String("B"));
  EXPECT_EQ(radioStates(a), "Off B Off | B");
  a->commit(nq::String("A"));
  EXPECT_EQ(radioStates(a), "A Off Off | A");
  a->commit(nq::String("Off"));
  EXPECT_EQ(radioStates(a), "Off Off Off | (none)");
}

TEST_F(ButtonFields, ACommittedKidAlreadyOnTurnsTheOthersOff) {
  // As some files come: every kid shows its own on-state, V names B.
  ButtonFormSpec spec;
  spec.radioExtra = "/V /B";
  open(ButtonForm(spec));
  const auto a = button(1);
  ASSERT_TRUE(a);
  const char* states[] = {"A", "B", "C"};
  onEngine([&] {
    for (int i = 0; i < 3; ++i)
      a->getField()->setNameProperty(("Parent /Kids /" + std::to_string(i) + " /AS").c_str(), nq::String(states[i]));
  });
  a->commit(nq::String("A"));
  EXPECT_EQ(radioStates(a), "A Off Off | A");
  // Committed again, nothing is left to change.
  const std::size_t steps = handler->getTransactionIndex();
  a->commit(nq::String("A"));
  EXPECT_EQ(radioStates(a), "A Off Off | A");
  EXPECT_EQ(handler->getTransactionIndex(), steps);
}

// As qpdf's test files have radio groups: the first kid is a field of its
// own name ("n", state A, its value its parent's), the second widget (B,
// left on) lies below a node without a name and has lost its Parent, the
// third (C) is a widget that lists a text field among its kids, as the node
// does too (qpdf's form-errors); a fourth has one appearance stream for
// /N, whose keys are no states.
std::string GroupBelowNodesForm() {
  return WritePdf({
      "<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>",
      "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
      "<< /Fields [5 0 R] >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [6 0 R 8 0 R 9 0 R 11 0 R] >>",
      "<< /FT /Btn /T (r) /Ff 49152 /V /A /Kids [6 0 R 7 0 R 9 0 R 11 0 R] >>",
      "<< /Type /Annot /Subtype /Widget /FT /Btn /T (n) /Parent 5 0 R /Rect [20 200 40 220] /P 4 0 R "
      "/AP << /N << /A 10 0 R /Off 10 0 R >> >> /AS /A >>",
      "<< /FT /Btn /Parent 5 0 R /Kids [8 0 R 12 0 R] >>",
      "<< /Type /Annot /Subtype /Widget /Rect [20 150 40 170] /P 4 0 R "
      "/AP << /N << /B 10 0 R /Off 10 0 R >> >> /AS /B >>",
      "<< /Type /Annot /Subtype /Widget /FT /Btn /Parent 5 0 R /Rect [20 100 40 120] /P 4 0 R "
      "/AP << /N << /Off 10 0 R /C 10 0 R >> >> /AS /Off /Kids [12 0 R] >>",
      "<< /Length 0 /Resources << >> >>\nstream\n\nendstream",
      "<< /Type /Annot /Subtype /Widget /FT /Btn /Parent 5 0 R /Rect [20 50 40 70] /P 4 0 R /AP << /N 10 0 R >> >>",
      "<< /T (t) /FT /Tx >>",
  });
}

TEST_F(ButtonFields, TheGroupsWidgetsLieBelowNodesWithoutNames) {
  open(GroupBelowNodesForm());
  const auto own = button(0), c = button(2);
  ASSERT_TRUE(own && c);
  ASSERT_TRUE(c->isValueOnParent());
  // "n B C | V", and whether the node between got an AS of its own.
  const auto states = [&] {
    return name(c, "Parent /Kids /0 /AS") + " " + name(c, "Parent /Kids /1 /Kids /0 /AS") + " " +
           name(c, "Parent /Kids /2 /AS") + " | " + name(c, "Parent /V") + " " + name(c, "Parent /Kids /1 /AS");
  };
  // The listing reads what the field object reads.
  EXPECT_EQ(c->fieldOnStates(), (std::vector<std::string>{"A", "B", "C"}));
  std::vector<std::string> listed;
  onEngine([&] { listed = KNButtonField::onStatesOf(*c->getField()); });
  EXPECT_EQ(listed, c->fieldOnStates());
  EXPECT_EQ(own->fieldOnStates(), (std::vector<std::string>{"A"}));
  // Every widget of the group is drawn again, B below the node too.
  std::mutex mutex;
  std::set<int> repainted;
  KNField::setRepaintProbe([&](const nqdoc::PageID&, const nq::DocRect& r) {
    std::lock_guard lock(mutex);
    repainted.insert(static_cast<int>(r.yMin));
  });
  c->commitState(nq::String("C"));
  settle();
  KNField::setRepaintProbe(nullptr);
  EXPECT_EQ(states(), "Off Off C | C (none)");
  EXPECT_TRUE(repainted.count(150)) << repainted.size();
  c->commitState(nq::String("B"));
  EXPECT_EQ(states(), "Off B Off | B (none)");
  c->commitState(nq::String("Off"));
  EXPECT_EQ(states(), "Off Off Off | (none) (none)");
  // The text field below the node and below C is no widget of the group.
  EXPECT_EQ(name(c, "Parent /Kids /1 /Kids /1 /AS") + " " + name(c, "Kids /0 /AS"), "(none) (none)");
}

// As qpdf's rotated-shared-annotations-2 has it (a page copied with its
// radio group): two fields "r" in the form, each with kids A and B, both
// showing B.
std::string CopiedGroupForm() {
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>",
      "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
      "<< /Fields [5 0 R 8 0 R] >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [6 0 R 7 0 R 9 0 R 10 0 R] >>",
      "<< /FT /Btn /T (r) /Ff 49152 /V /B /Kids [6 0 R 7 0 R] >>",
  };
  const auto kid = [](int parent, int y, const char* state) {
    return "<< /Type /Annot /Subtype /Widget /Parent " + std::to_string(parent) + " 0 R /Rect [20 " + std::to_string(y) +
           " 40 " + std::to_string(y + 20) + "] /P 4 0 R /AP << /N << /Off 11 0 R /" + state + " 11 0 R >> >> /AS /" +
           (state == std::string("B") ? "B" : "Off") + " >>";
  };
  objects.push_back(kid(5, 200, "A"));
  objects.push_back(kid(5, 150, "B"));
  objects.push_back("<< /FT /Btn /T (r) /Ff 49152 /V /B /Kids [9 0 R 10 0 R] >>");
  objects.push_back(kid(8, 100, "A"));
  objects.push_back(kid(8, 50, "B"));
  objects.push_back("<< /Length 0 >>\nstream\n\nendstream");
  return WritePdf(objects);
}

TEST_F(ButtonFields, GroupsOfOneNameAreOneField) {
  open(CopiedGroupForm());
  const auto first = button(0), copy = button(3);
  ASSERT_TRUE(first && copy);
  // "AS AS | V, AS AS | V" of both groups, then whether a kid got a V.
  const auto states = [&] {
    return name(first, "Parent /Kids /0 /AS") + " " +
           name(first, "Parent /Kids /1 /AS") + " | " + name(first, "Parent /V") + ", " +
           name(copy, "Parent /Kids /0 /AS") + " " + name(copy, "Parent /Kids /1 /AS") + " | " +
           name(copy, "Parent /V") + " " + name(copy, "V");
  };
  EXPECT_EQ(first->fieldOnStates(), (std::vector<std::string>{"A", "B"}));
  first->commitState(nq::String("A"));
  EXPECT_EQ(states(), "A Off | A, A Off | A (none)");
  copy->update();
  EXPECT_EQ(states(), "Off B | B, Off B | B (none)");
  // Committed again, nothing is left to change.
  const std::size_t steps = handler->getTransactionIndex();
  copy->commitState(nq::String("B"));
  EXPECT_EQ(handler->getTransactionIndex(), steps);
  first->resetValue();
  EXPECT_EQ(states(), "Off Off | (none), Off Off | (none) (none)");
}

TEST_F(ButtonFields, PushButtonsChangeNothing) {
  open(ButtonForm({}));
  const auto push = button(4);
  ASSERT_TRUE(push);
  EXPECT_TRUE(push->isPushButton());
  push->update();
  push->commit(nq::String("Other"));
  push->commitValue();
  EXPECT_EQ(name(push, "V"), "Keep");
  EXPECT_EQ(name(push, "AS"), "(none)");
  EXPECT_EQ(push->getValue().view(), "Keep");
  // A tap blinks the push button's view and runs its actions.
  scripts->log.clear();
  tap(canvasPoint(0, 50, 30));
  auto* view = dynamic_cast<KNHeadlessButtonView*>(handler->getCurrentField()
                                                       ? handler->getCurrentField()->getPlatformView().get()
                                                       : nullptr);
  ASSERT_TRUE(view);
  EXPECT_TRUE(view->isPushButton());
  EXPECT_EQ(view->blinks(), 1);
  EXPECT_NE(std::find(scripts->log.begin(), scripts->log.end(), "action A 6 push"), scripts->log.end());
}

TEST_F(ButtonFields, ResetsGoToTheDefault) {
  const struct {
    std::string boxExtra, radioExtra;
    std::string box, radio;
  } cases[] = {
      {"/DV /Yes /V /Yes /AS /Yes", "/DV /B /V /A", "Yes Yes", "Off B Off | B"},
      {"/DV /Yes", "/DV /B", "Yes Yes", "Off B Off | B"},
      {"/V /Yes /AS /Yes", "/V /C", "Off (none)", "Off Off Off | (none)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.boxExtra + " " + c.radioExtra);
    ButtonFormSpec spec;
    spec.checkBoxExtra = c.boxExtra;
    spec.radioExtra = c.radioExtra;
    open(ButtonForm(spec));
    const auto box = button(0);
    const auto kid = button(1);
    if (c.radioExtra.find("/V /A") != std::string::npos) kid->update();
    if (c.radioExtra.find("/V /C") != std::string::npos) button(3)->update();
    box->resetValue();
    kid->resetValue();
    EXPECT_EQ(name(box, "AS") + " " + name(box, "V"), c.box);
    EXPECT_EQ(radioStates(kid), c.radio);
    EXPECT_TRUE(box->getResetMark());
    close();
  }
}

}  // namespace
}  // namespace folivo::testing
