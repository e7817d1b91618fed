// Field objects over small forms opened for real: the value-on-parent
// flag, property reads and writes on the engine thread, derived facts,
// geometry, appearances (the password rule among them), repaint, the
// after-undo refresh, and the thread rules.
#include "viewer/forms/kn_field.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "docapi/empdf/pdf_field.h"
#include "tests/support/pdf_writer.h"
#include "viewer/forms/kn_hierarchy_field.h"
#include "viewer/forms/testing/form_fixture.h"

namespace folivo::testing {
namespace {

// One 200 x 200 page whose /Annots are the given widget objects (5, 6,
// ...); /Fields lists the objects named (default: every widget). More
// objects follow the widgets.
std::string OnePageForm(const std::vector<std::string>& widgets, std::string fields = "",
                        const std::vector<std::string>& more = {}, const std::string& form_extra = "") {
  // The four fixed objects take the numbers 1 to 4, so the widgets start at 5 and whatever is in
  // more follows the last widget. With three widgets the first extra object is number 8, and the
  // references written in the tests depend on this.
  std::string annots;
  for (std::size_t i = 0; i < widgets.size(); ++i) annots += std::to_string(5 + i) + " 0 R ";
  // Kids need the list spelled out, because the form must then name their parent and not the
  // widgets themselves.
  if (fields.empty()) fields = annots;
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>",
      "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
      "<< /Fields [" + fields + "] /DA (/Helv 0 Tf 0 g) " + form_extra + " >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [" + annots + "] >>",
  };
  // The widgets must go in before the extra objects, or the numbers in /Annots would point at the
  // wrong ones.
  objects.insert(objects.end(), widgets.begin(), widgets.end());
  objects.insert(objects.end(), more.begin(), more.end());
  return WritePdf(objects);
}

// /P names object 4, the single page OnePageForm builds, so these widgets fit only into that form.
std::string Widget(const std::string& entries) {
  return "<< /Type /Annot /Subtype /Widget /P 4 0 R " + entries + " >>";
}

using FieldObject = FormFixture;

// Five widgets fill the numbers 5 to 9, which makes the three parents 10, 11 and 12. The kids have
// no /FT of their own, and what their parent offers differs: a name, nothing, or a string in place
// of a name.
TEST_F(FieldObject, TheValueLivesOnTheParentOnlyForKidsThatInheritANameType) {
  // 5 own type; 6 a kid of p (FT /Tx); 7 a kid of q (no FT anywhere); 8 a
  // kid of r, whose FT is a string; 9 a lone widget without T.
  open(OnePageForm({Widget("/FT /Tx /T (own) /Rect [0 0 10 10]"),
                    Widget("/Parent 10 0 R /Rect [0 20 10 30]"),
                    Widget("/Parent 11 0 R /Rect [0 40 10 50]"),
                    Widget("/Parent 12 0 R /Rect [0 60 10 70]"),
                    Widget("/FT /Tx /Rect [0 80 10 90]")},
                   "5 0 R 10 0 R 11 0 R 12 0 R 9 0 R",
                   {"<< /FT /Tx /T (p) /Kids [6 0 R] >>", "<< /T (q) /Kids [7 0 R] >>",
                    "<< /FT (Tx) /T (r) /Kids [8 0 R] >>"}));
  struct Row {
    const char* what;
    bool onParent;
    const char* partialName;  // null for none
  };
  // The rows stand in the order of the widgets on the page, since the loop pairs row i with engine
  // field i.
  const std::vector<Row> rows = {{"own type", false, "own"},
                                 {"kid of a Tx parent", true, "p"},
                                 {"no type anywhere", false, nullptr},
                                 {"inherited type is no name", false, nullptr},
                                 {"lone widget without T", false, nullptr}};
  // Checked before the loop, as a missing engine field would shift the pairs or run past the end.
  ASSERT_EQ(engineFields().size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].what);
    std::shared_ptr<KNField> field = fieldAt(i);
    ASSERT_TRUE(field);
    EXPECT_EQ(field->isValueOnParent(), rows[i].onParent);
    const nq::String name = field->getPartialFieldName();
    // A null row demands a null string and not just an empty one, which is how a field without a
    // name is told from one named "".
    if (rows[i].partialName)
      EXPECT_EQ(name.view(), rows[i].partialName);
    else
      EXPECT_TRUE(name.isNull());
  }
  // Two objects of one widget are the same field.
  EXPECT_TRUE(fieldAt(0)->isSameField(*fieldAt(0)));
  EXPECT_TRUE(fieldAt(0)->isDifferentField(*fieldAt(1)));
}

TEST_F(FieldObject, PropertiesAreReadOnTheEngineThreadWithTheirNeutralValues) {
  // There is one widget, number 5, so the extra object "7" is number 6 and /MaxLen reaches it
  // through a reference. /Ff 6 sets the bits 2 and 4 at once for the two flag checks below.
  open(OnePageForm({Widget("/FT /Tx /T (a) /Rect [0 0 10 10] /MaxLen 6 0 R /TM (map) /Ff 6")}, "", {"7"}));
  std::shared_ptr<KNField> field = fieldAt(0);
  EXPECT_EQ(field->getIntegerProperty("Missing", 42, true), 42);
  EXPECT_TRUE(field->getStringProperty("Missing", true).isNull());
  EXPECT_EQ(field->getPropertyType("MaxLen", false), nqdoc::kPropertyInteger);  // through the reference
  // The value is that of the referenced object and not the 6 of the reference itself.
  EXPECT_EQ(field->getIntegerProperty("MaxLen", 0, false), 7);
  EXPECT_EQ(field->getNameProperty("FT", false).view(), "Tx");
  EXPECT_EQ(field->getArrayLength("Rect", false), 4u);
  EXPECT_EQ(field->getMappingName().view(), "map");
  EXPECT_EQ(field->getFieldType(), nqdoc::kFieldText);
  EXPECT_EQ(field->getPageID(), page(0));
  EXPECT_EQ(field->getPageIndex(), 0);
  EXPECT_TRUE(field->isRequired());     // Ff 2
  EXPECT_FALSE(field->isExportable());  // Ff 4
  // The Rect's own field object of the kid reached through a property:
  // none here (a number array is no field).
  EXPECT_FALSE(field->getFieldProperty("Rect", false));
}

TEST_F(FieldObject, EditableNeedsFillingRightsNoReadOnlyFlagAndAVisibleWidget) {
  struct Row {
    const char* entries;
    bool editable;
  };
  // The pairs show which bits count. /F 4 leaves a widget editable, while /F 6 adds the hidden bit
  // 2 and does not. /Ff 1 is read-only, whereas /Ff 2 has no bearing on editing.
  const std::vector<Row> rows = {
      {"", true},           {"/Ff 1", false},       {"/F 2", false}, {"/F 32", false},
      {"/F 4", true},       {"/F (PMD)", true},      // a flag word of the wrong kind counts as 0
      {"/F 6", false},      {"/Ff 2", true},
  };
  std::vector<std::string> widgets;
  for (std::size_t i = 0; i < rows.size(); ++i)
    widgets.push_back(Widget("/FT /Tx /T (f" + std::to_string(i) + ") /Rect [0 0 10 10] " + rows[i].entries));
  open(OnePageForm(widgets));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].entries);
    EXPECT_EQ(fieldAt(i)->isEditable(), rows[i].editable);
  }
  // The application refusing changes to the document refuses filling.
  app->modifiable = false;
  // The same plain field passed as editable in the loop above, so only the application's refusal
  // can have changed the answer, and it takes effect on a field in a document already open.
  EXPECT_FALSE(fieldAt(0)->isEditable());
}

TEST_F(FieldObject, FieldRectangleIsOrderedAndTurnedWithTheRotation) {
  struct Row {
    const char* entries;
    KNRealRect rect;
  };
  // The rotations cover the whole path through normalisedRotation: -90 becomes 270 and 450 becomes
  // 90, both of which swap the axes, while 45 rounds down to 0 and 180 leaves the sides as they
  // are. The last row has no /Rect, and its four numbers read as 0.
  const std::vector<Row> rows = {
      {"/Rect [100 250 50 200]", {50, 200, 100, 250}},
      {"/Rect [0 0 100 20] /MK << /R 90 >>", {0, 0, 20, 100}},
      {"/Rect [0 0 100 20] /MK << /R -90 >>", {0, 0, 20, 100}},
      {"/Rect [0 0 100 20] /MK << /R 450 >>", {0, 0, 20, 100}},
      {"/Rect [0 0 100 20] /MK << /R 45 >>", {0, 0, 100, 20}},
      {"/Rect [0 0 100 20] /MK << /R 180 >>", {0, 0, 100, 20}},
      {"/Rect [0 0 100 20] /MK << /R 270 >>", {0, 0, 20, 100}},
      {"", {0, 0, 0, 0}},
  };
  std::vector<std::string> widgets;
  for (std::size_t i = 0; i < rows.size(); ++i)
    widgets.push_back(Widget("/FT /Tx /T (f" + std::to_string(i) + ") " + rows[i].entries));
  open(OnePageForm(widgets));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].entries);
    const KNRealRect r = fieldAt(i)->getFieldRect();
    EXPECT_DOUBLE_EQ(r.xMin, rows[i].rect.xMin);
    EXPECT_DOUBLE_EQ(r.yMin, rows[i].rect.yMin);
    EXPECT_DOUBLE_EQ(r.xMax, rows[i].rect.xMax);
    EXPECT_DOUBLE_EQ(r.yMax, rows[i].rect.yMax);
  }
  // -450 has a remainder of -90, and adding 360 gives 270. 359 is not rounded to the nearest
  // quarter: 359 / 90 is 3, hence 270.
  EXPECT_EQ(KNField::normalisedRotation(-450), 270);
  EXPECT_EQ(KNField::normalisedRotation(359), 270);
}

TEST_F(FieldObject, BorderWidthIsTheNumberTheAppearanceLayoutReads) {
  struct Row {
    const char* entries;
    double forced, unforced;
  };
  // The forced and unforced widths differ only in the two rows without a usable /BC, one lacking
  // it and one with an empty array. The third row has both sources and shows /BS winning over
  // /Border. A width of -2 is clamped to 0, and the name /Thick is no number, so the default 1
  // applies.
  const std::vector<Row> rows = {
      {"/MK << /BC [0] >> /BS << /W 3 >>", 3, 3},
      // A real width stays what it says (the layout draws 2.5 too).
      {"/MK << /BC [0] >> /BS << /W 2.5 >>", 2.5, 2.5},
      {"/MK << /BC [0] >> /BS << /W 2.5 >> /Border [0 0 4]", 2.5, 2.5},
      {"/MK << /BC [0] >> /Border [0 0 4]", 4, 4},
      {"/MK << /BC [0] >> /Border [0 0 1.5]", 1.5, 1.5},
      {"/MK << /BC [0] >>", 1, 1},
      {"/BS << /W 3 >>", 3, 0},               // no border colour: no border
      {"/MK << /BC [] >> /BS << /W 3 >>", 3, 0},
      {"/MK << /BC [0] >> /BS << /W -2 >>", 0, 0},
      {"/MK << /BC [0] >> /BS << /W /Thick >>", 1, 1},
  };
  std::vector<std::string> widgets;
  for (std::size_t i = 0; i < rows.size(); ++i)
    widgets.push_back(Widget("/FT /Tx /T (f" + std::to_string(i) + ") /Rect [0 0 100 20] " + rows[i].entries));
  open(OnePageForm(widgets));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].entries);
    std::shared_ptr<KNField> field = fieldAt(i);
    EXPECT_DOUBLE_EQ(field->getBorderWidth(true), rows[i].forced);
    EXPECT_DOUBLE_EQ(field->getBorderWidth(false), rows[i].unforced);
  }
}

// None of the three has a /BC, so the insets show that the editable rectangle uses the forced
// border width.
TEST_F(FieldObject, EditableRectangleIsInsetByTheBorderAndCrossingInsetsSwap) {
  open(OnePageForm({Widget("/FT /Tx /T (a) /Rect [0 0 100 20]"),
                    Widget("/FT /Tx /T (b) /Rect [0 0 100 20] /BS << /W 30 >>"),
                    Widget("/FT /Tx /T (c) /Rect [10 10 110 30] /MK << /R 90 >>")}));
  struct Row {
    std::size_t index;
    KNRealRect rect;
  };
  // Field b has width 30, so its insets are 60 from the sides and 30 from top and bottom, more
  // than the field holds, and the edges change places. Field c is 100 x 20 and turned by 90, so it
  // counts as 20 x 100 and gives 2, 1, 18, 99. Its offset of 10 on the page does not appear in the
  // result.
  for (const Row& row : std::vector<Row>{{0, {2, 1, 98, 19}}, {1, {40, -10, 60, 30}}, {2, {2, 1, 18, 99}}}) {
    SCOPED_TRACE(row.index);
    const KNRealRect r = fieldAt(row.index)->getEditableFieldRect();
    EXPECT_DOUBLE_EQ(r.xMin, row.rect.xMin);
    EXPECT_DOUBLE_EQ(r.yMin, row.rect.yMin);
    EXPECT_DOUBLE_EQ(r.xMax, row.rect.xMax);
    EXPECT_DOUBLE_EQ(r.yMax, row.rect.yMax);
  }
}

class FieldObjectAtScale2 : public FormFixture {
 protected:
  // Twice the 72 points of an inch, so one point is two pixels before zoom.
  double appDPI() override { return 144; }
};

TEST_F(FieldObjectAtScale2, PaddingsAndBoundsFollowTheDeviceScaleAndZoom) {
  // Zoom 1.5 on the doubled scale makes 3 pixels a point. The field has a border colour but no
  // width, so its border is the default 1 point.
  open(OnePageForm({Widget("/FT /Tx /T (a) /Rect [20 150 120 170] /MK << /BC [0] >>")}), true, 1.5);
  std::shared_ptr<KNField> field = fieldAt(0);
  // One point of border is 3 pixels, and the margin of two border widths is 6.
  EXPECT_EQ(field->getBorderPadding(), 3);
  EXPECT_DOUBLE_EQ(field->getMarginPadding(), 6.0);
  nqdoc::PageID where;
  // These bounds are in page space, so neither the scale nor the zoom may show in them.
  const nq::DocRect bounds = field->getFieldBounds(&where);
  EXPECT_EQ(where, page(0));
  EXPECT_DOUBLE_EQ(bounds.xMin, 20);
  EXPECT_DOUBLE_EQ(bounds.yMax, 170);
  // Canvas pixels: 3 a point; y grows downwards from the page's top.
  const KNRect scroll = field->getFieldScrollBounds();
  // This comes from the same conversion that the field uses, so it proves only which rectangle and
  // page went in. The two checks of the size below pin the scale itself: 100 x 20 points become
  // 300 x 60 pixels.
  const nq::RealRect expected = nav().convertPageRectToCanvas({20, 150, 120, 170}, page(0), PDFViewMode::Invalid, -1);
  EXPECT_EQ(scroll, nq::toIntegralRect(expected));
  EXPECT_EQ(scroll.xMax - scroll.xMin, 300);
  EXPECT_EQ(scroll.yMax - scroll.yMin, 60);
  EXPECT_EQ(field->getFieldScreenBounds(), view->convertCanvasRectToScreen(scroll));
}

TEST_F(FieldObject, KidsOfAFieldAreReachedThroughTheirParent) {
  // The field t with three kid widgets, one of which is a button by its
  // own type (made of the button kind), and a kid that is a link (no kind).
  open(OnePageForm({Widget("/Parent 9 0 R /Rect [0 0 10 10]"), Widget("/Parent 9 0 R /Rect [0 20 10 30]"),
                    Widget("/Parent 9 0 R /Rect [0 40 10 50]"), "<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] /Parent 9 0 R /FT /Sig >>"},
                   "9 0 R", {"<< /FT /Tx /T (t) /V (v) /Kids [5 0 R 6 0 R 8 0 R 7 0 R] >>"}));
  // This is object 6. It has no /FT and takes /Tx from its parent, object 9, which is why its
  // value lives there.
  std::shared_ptr<KNField> kid = fieldAt(1);
  ASSERT_TRUE(kid->isValueOnParent());
  // The path goes up to the parent and down to its first kid, object 5, the same widget as engine
  // field 0. It comes back as a fresh object with neither a tap position nor a view.
  std::shared_ptr<KNField> first = kid->getFieldProperty("Parent /Kids /0", false);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->getHitPoint(), kNoFieldPoint);
  EXPECT_FALSE(first->getPlatformView());
  EXPECT_TRUE(first->isSameField(*fieldAt(0)));
  EXPECT_EQ(first->getValue().view(), "v");

  // Mode 0 on a kid: every kid of the parent the factory makes, this one
  // included; the signature kid is passed over. Mode 1: this one alone.
  behaviour.log.clear();
  // The signature kid, object 8, is third of the four in /Kids, so the walk has to carry on past a
  // null result to reach object 7. The three entries all read "t" because each kid gets its name
  // from the parent.
  kid->commitAppearanceForValue("new", KNField::kAllSiblings);
  EXPECT_EQ(behaviour.log, (std::vector<std::string>{"appearance t new", "appearance t new", "appearance t new"}));
  behaviour.log.clear();
  kid->commitAppearanceForValue("new", KNField::kThisWidgetOnly);
  EXPECT_EQ(behaviour.log, (std::vector<std::string>{"appearance t new"}));
  settle();
}

// Asks for all siblings on a widget that is its own field, where there is no parent whose kids
// could be walked.
TEST_F(FieldObject, AWidgetWithItsOwnTypeRegeneratesOnlyItselfAndCountsTheVectorAppearance) {
  open(OnePageForm({Widget("/FT /Tx /T (a) /V (Hello) /Rect [20 20 120 40] /DA (/Helv 12 Tf 0 g)"),
                    Widget("/FT /Btn /T (b) /Rect [20 60 40 80] /AS /Off")}));
  // The counters belong to a single instance shared by the whole process, so the test compares
  // against their values at the start and not against 0.
  const std::int32_t vector_before = KNAnalytics::getInstance().counter(9);
  const std::int32_t image_before = KNAnalytics::getInstance().counter(10);
  std::shared_ptr<KNField> text = fieldAt(0);
  behaviour.log.clear();
  text->commitAppearanceForValue("Hello", KNField::kAllSiblings);
  // The generated appearance is read only after pending work has settled, since the commit may
  // leave some of it queued.
  settle();
  EXPECT_EQ(behaviour.log, (std::vector<std::string>{"appearance a Hello"}));
  EXPECT_EQ(KNAnalytics::getInstance().counter(9), vector_before + 1);
  std::vector<char> content;
  ASSERT_TRUE(text->getAppearance(content, false));
  // The text must stand in the content stream as a shown string, which proves that the appearance
  // was laid out from text and not drawn as an image.
  EXPECT_NE(std::string(content.begin(), content.end()).find("(Hello) Tj"), std::string::npos);
  // A check box has no layout: nothing is counted.
  fieldAt(1, "Btn")->commitAppearanceForValue("Yes", KNField::kAllSiblings);
  settle();
  EXPECT_EQ(KNAnalytics::getInstance().counter(9), vector_before + 1);
  EXPECT_EQ(KNAnalytics::getInstance().counter(10), image_before);
}

// 8192 is the password bit of /Ff. The first widget carries the bit and the value itself, and the
// second is object 6, whose parent, object 7, holds both, so the rule has to follow inheritance.
TEST_F(FieldObject, APasswordNeverReachesTheAppearance) {
  open(OnePageForm({Widget("/FT /Tx /T (pw) /Ff 8192 /V (Secret) /Rect [20 20 120 40] /DA (/Helv 12 Tf 0 g)"),
                    Widget("/Parent 7 0 R /Rect [20 60 120 80] /DA (/Helv 12 Tf 0 g)")},
                   "5 0 R 7 0 R", {"<< /FT /Tx /T (kid) /Ff 8192 /V (Secret) /Kids [6 0 R] >>"}));
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    std::shared_ptr<KNField> field = fieldAt(i);
    field->commitAppearanceForValue("Secret", KNField::kAllSiblings);
    settle();
    std::vector<char> content;
    // An appearance must exist, or the searches below would pass simply because there was nothing
    // to search.
    ASSERT_TRUE(field->getAppearance(content, false));
    const std::string stream(content.begin(), content.end());
    EXPECT_EQ(stream.find("Secret"), std::string::npos) << stream;
    // No text is shown at all, so not even the length of the password can be read from the stream.
    EXPECT_EQ(stream.find("Tj"), std::string::npos) << stream;
  }
}

TEST_F(FieldObject, RepaintsReachTheRendererUnlessTheDocumentOpenScriptsRun) {
  open(OnePageForm({Widget("/FT /Tx /T (a) /Rect [20 20 120 40]")}));
  // The probe may be called from another thread than the test's, so the list is guarded.
  std::mutex mutex;
  std::vector<std::string> repaints;
  KNField::setRepaintProbe([&](const nqdoc::PageID& where, const nq::DocRect& r) {
    std::lock_guard lock(mutex);
    repaints.push_back(std::to_string(where.m_id) + ": " + std::to_string(static_cast<int>(r.xMin)) + " " +
                       std::to_string(static_cast<int>(r.yMin)) + " " + std::to_string(static_cast<int>(r.xMax)) +
                       " " + std::to_string(static_cast<int>(r.yMax)));
  });
  std::shared_ptr<KNField> field = fieldAt(0);
  // Both forms of the repaint are tried while the document's opening scripts are marked as
  // running. Neither may leave an entry.
  scripts->docOpenRunning = true;
  field->repaintWidgets(true);
  field->repaintWidgets(false);
  // Settling before the mark is cleared keeps a late repaint from the first two calls from being
  // taken for the permitted one.
  settle();
  scripts->docOpenRunning = false;
  field->repaintWidgets(true);
  settle();
  // The probe is held by the class and not by the field, and it refers to locals of this test, so
  // it has to be removed before they go out of scope.
  KNField::setRepaintProbe(nullptr);
  // Exactly one entry, from the call after the scripts ended: page id 0 and then the field's
  // /Rect.
  EXPECT_EQ(repaints, (std::vector<std::string>{"0: 20 20 120 40"}));
}

TEST_F(FieldObject, ActionsGoToTheScriptsWithTheirKeysAndEvents) {
  open(OnePageForm({Widget("/FT /Tx /T (a) /Rect [20 20 120 40]")}));
  std::shared_ptr<KNField> field = fieldAt(0);
  // Opening the form has already run the document's script, so the log is checked and emptied
  // before the field's own actions are counted.
  EXPECT_EQ(scripts->log, (std::vector<std::string>{"doc open"}));
  scripts->log.clear();
  field->runMouseDownAction();
  field->mouseUp();
  field->runFocusAction();
  field->runBlurAction();
  field->runCalculation();
  // The log also fixes the order and the event numbers, 5 to 8 for mouse down, mouse up, focus and
  // blur. Mouse up uses the plain /A entry, while the others are looked up under /AA.
  EXPECT_EQ(scripts->log, (std::vector<std::string>{"action AA /D 5 a", "action A 6 a", "action AA /Fo 7 a",
                                                   "action AA /Bl 8 a", "calc a"}));
  // Without installed scripts nothing runs and a format gives the value.
  KNFormScripts::install(nullptr);
  // The fixture's pointer to its scripts is dropped along with the installation, so nothing later
  // in the test can use it.
  scripts = nullptr;
  field->runMouseDownAction();
  // "1.5" comes back unchanged, so code that formats a value need not ask first whether scripts
  // are installed.
  EXPECT_EQ(KNFormScripts::get().performFormat(document(), field, "1.5").view(), "1.5");
  EXPECT_FALSE(KNFormScripts::get().currentEventField(document()));
}

TEST_F(FieldObject, ThePlatformViewIsLetGoOnceAndEndingWithoutViewOnlyEndsTheStep) {
  open(OnePageForm({Widget("/FT /Tx /T (a) /Rect [20 20 120 40]")}));
  // The last argument asks for a platform view, in contrast to the objects that getFieldProperty
  // makes.
  std::shared_ptr<KNField> field = handler->createField("Tx", engineFields()[0], {5, 5}, true);
  auto view_made = std::dynamic_pointer_cast<RecordingFieldView>(field->getPlatformView());
  ASSERT_TRUE(view_made);
  // Called twice on purpose: the second call finds no view, and the view must have been told only
  // once.
  field->disconnectPlatformView();
  field->disconnectPlatformView();
  EXPECT_EQ(view_made->disconnects, 1);
  EXPECT_FALSE(field->getPlatformView());

  // Ending without a view commits nothing and still ends the step.
  behaviour.log.clear();
  field->setStringProperty("V", "x");  // opens the step
  EXPECT_NE(handler->getTransactionIndex(), 0u);
  // The view was let go above, so there is no text to commit. The step opened by the write must
  // still be closed, or the next edit would join it.
  field->endEditing();
  EXPECT_EQ(handler->getTransactionIndex(), 0u);
  EXPECT_TRUE(behaviour.log.empty());  // no view: nothing committed
}

TEST_F(FieldObject, ThreadRulesStopTheProgram) {
  // The threadsafe style runs the test program anew for each death check. The form has an engine
  // thread running, and a bare fork would carry over only the thread that called it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  open(OnePageForm({Widget("/FT /Tx /T (a) /Rect [20 20 120 40]")}, "5 0 R 6 0 R",
                   {"<< /T (node) /Kids [] >>"}));
  std::shared_ptr<KNField> field = fieldAt(0);
  // Runs the call on a new thread that is neither the UI, the script nor the engine thread, and
  // joins it so that the death happens inside the check.
  auto offThread = [](auto fn) {
    std::thread t(fn);
    t.join();
  };
  EXPECT_DEATH(offThread([&] { field->getPartialFieldName(); }), "going to be dead soon");
  EXPECT_DEATH(offThread([&] { field->getPlatformView(); }), "going to be dead soon");
  EXPECT_DEATH(offThread([&] { field->initialize(false); }), "going to be dead soon");
  // Geometry is covered as well as views and names, because getFieldRect makes its own check
  // before it reads any property.
  EXPECT_DEATH(offThread([&] { field->getFieldRect(); }), "going to be dead soon");
  EXPECT_DEATH(offThread([&] { field->getWidgetHandler(); }), "going to be dead soon");
  // The handler keeps the same thread rule as the fields it makes.
  EXPECT_DEATH(offThread([&] { handler->WantsTapGesture(false, 1, page(0), {1, 1}); }), "going to be dead soon");
  EXPECT_DEATH(offThread([&] { handler->nextWidget(); }), "going to be dead soon");
  // This one runs on the test's own thread, so it is the null field that stops the program and not
  // the thread.
  EXPECT_DEATH(KNField::deleteField(nullptr), "going to be dead soon");
  // On the engine thread itself a waited read would wait for its own queue.
  EXPECT_DEATH(onEngine([&] { field->getIntegerProperty("Ff", 0, true); }), "going to be dead soon");
}

}  // namespace
}  // namespace folivo::testing
