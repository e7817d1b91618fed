// The widget handler over small forms opened for real: taps and long
// presses, activation and the end of editing, navigation, undo steps,
// permissions and the document events.
#include "viewer/forms/kn_widget_handler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <tuple>
#include <vector>

#include "docapi/empdf/pdf_field_manager.h"
#include "tests/support/pdf_writer.h"
#include "viewer/ui/pv_string.h"
#include "viewer/forms/testing/form_fixture.h"

namespace folivo::testing {
namespace {

// Page 0 (200 x 200): text field "name" [20 150 120 170], a signature
// field [20 100 120 120], check box "agree" [20 50 40 70]; page 1: the
// text field "addr" with two kid widgets [20 20 120 40] and [20 60 120 80].
std::string BasicForm(const std::string& first_type = "/FT /Tx") {
  // Objects are numbered by their place in this list, starting at 1, so the catalog is 1, "name"
  // is 6 and the two kids of "addr" are 10 and 11. A string inserted in the middle shifts every
  // later number and breaks the references. first_type goes into object 6 alone, which lets a test
  // turn "name" into a button while the other widgets stay as they are.
  return WritePdf({
      "<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>",
      "<< /Type /Pages /Kids [4 0 R 5 0 R] /Count 2 >>",
      "<< /Fields [6 0 R 7 0 R 8 0 R 9 0 R] /DA (/Helv 0 Tf 0 g) >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [6 0 R 7 0 R 8 0 R] >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [10 0 R 11 0 R] >>",
      "<< /Type /Annot /Subtype /Widget " + first_type + " /T (name) /V (Ann) /Rect [20 150 120 170] /P 4 0 R >>",
      "<< /Type /Annot /Subtype /Widget /FT /Sig /T (sig) /Rect [20 100 120 120] /P 4 0 R >>",
      "<< /Type /Annot /Subtype /Widget /FT /Btn /T (agree) /Rect [20 50 40 70] /P 4 0 R /AS /Off >>",
      "<< /FT /Tx /T (addr) /V (Main St) /Kids [10 0 R 11 0 R] >>",
      "<< /Type /Annot /Subtype /Widget /Parent 9 0 R /Rect [20 20 120 40] /P 5 0 R >>",
      "<< /Type /Annot /Subtype /Widget /Parent 9 0 R /Rect [20 60 120 80] /P 5 0 R >>",
  });
}

using WidgetHandler = FormFixture;

// Checks one field's life from tap to tap. (70, 160) lies inside "name"; (190, 10) is 70 units to
// the right of the nearest widget edge, so it hits no field and only ends the editing.
TEST_F(WidgetHandler, ATapOnATextFieldActivatesItAndATapElsewhereEndsIt) {
  open(BasicForm());
  tap(canvasPoint(0, 70, 160));
  settle();
  ASSERT_TRUE(handler->getCurrentField());
  EXPECT_EQ(handler->getCurrentField()->getFullyQualifiedName(), "name");
  EXPECT_EQ(view->getActiveHandler(), handler);
  EXPECT_EQ(tool->events, (std::vector<std::string>{"attach 0"}));
  // The hit page, point and type are cleared, the hit field kept.
  EXPECT_TRUE(handler->getHitPage().empty());
  EXPECT_TRUE(handler->getHitFieldType().isNull());
  EXPECT_TRUE(handler->getHitField());

  tap(canvasPoint(0, 190, 10));
  settle();
  EXPECT_FALSE(handler->getCurrentField());
  EXPECT_EQ(view->getActiveHandler(), nullptr);
  EXPECT_EQ(tool->events, (std::vector<std::string>{"attach 0", "detach"}));
}


// The second tap has two jobs, ending "name" and starting "agree", and the logs below fix the
// order in which their effects show.
TEST_F(WidgetHandler, ATapOnAnotherFieldEndsTheFirstAndActivatesTheSecondInOneDispatch) {
  open(BasicForm());
  tap(canvasPoint(0, 70, 160));
  ASSERT_TRUE(handler->getCurrentField());
  const int made = handler->created;
  // The check box is a button: activated, pressed and released at once.
  tap(canvasPoint(0, 30, 60));
  ASSERT_TRUE(handler->getCurrentField());
  EXPECT_EQ(handler->getCurrentField()->getFullyQualifiedName(), "agree");
  // Just one more field object: the first field is not built again while it is being ended.
  EXPECT_EQ(handler->created, made + 1);
  // The second attach stands before the detach because the end of editing only posts the detach,
  // which runs after the new field has taken over.
  EXPECT_EQ(tool->events, (std::vector<std::string>{"attach 0", "attach 0", "detach"}));
  // "name" commits its view before the button gets its mouse up, so whatever the press runs
  // already finds the typed value committed.
  EXPECT_EQ(behaviour.log, (std::vector<std::string>{"commit view name", "mouse up"}));
  EXPECT_EQ(scripts->log, (std::vector<std::string>{"doc open", "action AA /D 5 agree", "action A 6 agree"}));
}

// While commits is false the field turns down the value, and no way of leaving it may succeed: a
// tap elsewhere, deactivateWidget or nextWidget.
TEST_F(WidgetHandler, AFieldThatRefusesItsValueStaysCurrent) {
  open(BasicForm());
  tap(canvasPoint(0, 70, 160));
  behaviour.commits = false;
  EXPECT_TRUE(tap(canvasPoint(0, 190, 10)));  // wanted: a field is current
  EXPECT_TRUE(handler->getCurrentField());
  EXPECT_EQ(view->getActiveHandler(), handler);
  EXPECT_FALSE(handler->canDeactivate());
  // Neither call is checked by a result; the name read afterwards shows that both stopped at the
  // refusing field.
  handler->deactivateWidget();
  handler->nextWidget();
  EXPECT_EQ(handler->getCurrentField()->getFullyQualifiedName(), "name");
  behaviour.commits = true;
  // The same tap that failed above now ends the field, so an earlier refusal leaves nothing behind
  // that blocks a later end.
  tap(canvasPoint(0, 190, 10));
  EXPECT_FALSE(handler->getCurrentField());
}

// Two ways of not being activated: the signature field is refused when the gesture is offered, the
// text field only once it turns out to have no editor view.
TEST_F(WidgetHandler, UnsupportedFieldsAreNeverActivated) {
  open(BasicForm());
  const KNPoint onSignature = canvasPoint(0, 70, 110);
  EXPECT_FALSE(handler->WantsTapGesture(false, 1, page(0), onSignature));
  EXPECT_TRUE(handler->getHitField());  // the signature, kept
  EXPECT_TRUE(handler->getHitPage().empty());
  EXPECT_TRUE(handler->getHitFieldType().isNull());
  // -1 marks the cleared hit point.
  EXPECT_EQ(handler->getHitPoint().x, -1);
  // Called although the tap was not wanted: with the hit type cleared, the handler has to decline
  // here too.
  EXPECT_EQ(handler->HandleTapGesture(false, 1, page(0), onSignature), GestureResponse::NotHandled);
  EXPECT_FALSE(handler->getCurrentField());
  // A supported field without an editor view is dropped at once.
  behaviour.makesView = false;
  // The tap's own result is left open: the condition is false if the tap was not taken, and also
  // if it was taken and no field stayed.
  EXPECT_FALSE(tap(canvasPoint(0, 70, 160)) && handler->getCurrentField());
  EXPECT_FALSE(handler->getCurrentField());
  EXPECT_EQ(view->getActiveHandler(), nullptr);
}

TEST_F(WidgetHandler, TheToleranceIsEighteenScreenPointsInPageUnits) {
  // A 2 x 2 widget centred on (101, 101).
  const std::string form = WritePdf({
      "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R] >>",
      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (dot) /Rect [100 100 102 102] /P 3 0 R >>",
  });
  // The tolerance is the least size of the whole hit box, not a margin added to the widget. At
  // zoom 2 the box is 18 / 2 = 9 units wide and reaches 4.5 from the centre: 4 hits and 5 misses.
  // A margin of 4.5 around the widget's own half width of 1 would reach 5.5, and 5 would hit.
  struct Row {
    double zoom;
    double offset;  // from the centre, in page units
    bool hit;
  };
  // Zoom 2: 9 units (4.5 each side); zoom 0.5: 36 (18 each side).
  for (const Row& row : std::vector<Row>{{2, 4, true}, {2, 5, false}, {0.5, 17, true}, {0.5, 19, false}}) {
    SCOPED_TRACE(std::to_string(row.zoom) + " " + std::to_string(row.offset));
    open(form, true, row.zoom);
    // The exact page point: the canvas point would be rounded.
    const nq::RealPoint canvas =
        nav().convertPagePointToCanvas({101 + row.offset, 101}, page(0), PDFViewMode::Invalid, -1);
    // Only x is moved and y stays on the centre, so the rows measure the reach to the right.
    EXPECT_EQ(handler->WantsTapGesture(false, 1, page(0), nq::toIntegralPoint(canvas)), row.hit);
    close();
  }
}

// The push-button flag in /Ff is what brings the blink: the check box tapped above, which lacks
// it, logs no blink before its mouse up.
TEST_F(WidgetHandler, PushButtonsBlinkBetweenTheirTwoActions) {
  open(BasicForm("/FT /Btn /Ff 65536"));
  tap(canvasPoint(0, 70, 160));
  EXPECT_EQ(behaviour.log, (std::vector<std::string>{"blink", "mouse up"}));
  EXPECT_EQ(scripts->log, (std::vector<std::string>{"doc open", "action AA /D 5 name", "action A 6 name"}));
}

TEST_F(WidgetHandler, LongPressPhasesOnButtonsAndTextFields) {
  struct Row {
    const char* what;
    const char* entries;  // of the first widget
    GesturePhase end;
    // Only x varies, y stays at 160. The first widget spans 20 to 120, so 70 is inside, 120 on the
    // right edge and 150 outside.
    double endX;  // where the finger lifts (page units)
    std::vector<std::string> fieldLog;
    std::vector<std::string> actions;
    bool current;  // at the end
  };
  // In the button rows the AA /D action comes with the press and so runs in all four, while the A
  // action and the mouse up need a lift inside; the edge at 120 counts as inside. A button stays
  // current even when the press is cancelled, but a cancelled text field was never activated,
  // which is why only the last row ends without a field.
  const std::vector<Row> rows = {
      {"push button lifted inside", "/FT /Btn /Ff 65536", GesturePhase::Ended, 70,
       {"begin highlight", "clear highlight", "mouse up"}, {"action AA /D 5 name", "action A 6 name"}, true},
      {"push button lifted on its edge", "/FT /Btn /Ff 65536", GesturePhase::Ended, 120,
       {"begin highlight", "clear highlight", "mouse up"}, {"action AA /D 5 name", "action A 6 name"}, true},
      {"push button lifted outside", "/FT /Btn /Ff 65536", GesturePhase::Ended, 150,
       {"begin highlight", "clear highlight"}, {"action AA /D 5 name"}, true},
      {"push button cancelled", "/FT /Btn /Ff 65536", GesturePhase::Cancelled, 70,
       {"begin highlight", "clear highlight"}, {"action AA /D 5 name"}, true},
      {"text field", "/FT /Tx", GesturePhase::Ended, 70, {}, {}, true},
      {"text field cancelled", "/FT /Tx", GesturePhase::Cancelled, 70, {}, {}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    open(BasicForm(row.entries));
    // Opening has already written "doc open" to the script log; both logs are emptied so that a
    // row lists only what the long press caused.
    behaviour.log.clear();
    scripts->log.clear();
    EXPECT_TRUE(longPress(GesturePhase::Began, canvasPoint(0, 70, 160)));
    // The handler becomes the active one at the start of the press, for text fields too, although
    // they have no current field yet.
    EXPECT_EQ(view->getActiveHandler(), handler);
    // A text field waits for the finger to lift.
    EXPECT_EQ(handler->getCurrentField() != nullptr, std::string(row.entries) != "/FT /Tx");
    // A finger that stays inside adds nothing to either log.
    longPress(GesturePhase::Changed, canvasPoint(0, 70, 160));
    longPress(row.end, canvasPoint(0, row.endX, 160));
    EXPECT_EQ(behaviour.log, row.fieldLog);
    EXPECT_EQ(scripts->log, row.actions);
    EXPECT_EQ(handler->getCurrentField() != nullptr, row.current);
    // The hit page is cleared however the press ends, so the next gesture does not start from a
    // stale hit.
    EXPECT_TRUE(handler->getHitPage().empty());
    close();
  }
}

// Five steps over four usable widgets: two on page 0, two on page 1, then round to the first. Each
// row gives the page the view shows after each step. In the two-page rows the view reports the
// first page of the spread, so a walk to page 1 reads 0 without a cover and 1 with one.
TEST_F(WidgetHandler, NavigationFollowsTheEngineOrderPassingUnsupportedWidgets) {
  struct Row {
    PDFViewMode mode;
    std::vector<int> pages;  // current after each step
  };
  // Continuous mode leaves the current page alone; in two-page mode pages
  // 0 and 1 share the first spread, with a cover page 1 begins the second.
  for (const Row& row : std::vector<Row>{{PDFViewMode::Continuous, {0, 0, 0, 0, 0}},
                                         {PDFViewMode::SinglePage, {0, 0, 1, 1, 0}},
                                         {PDFViewMode::TwoPages, {0, 0, 0, 0, 0}},
                                         {PDFViewMode::TwoPagesWithCover, {0, 0, 1, 1, 0}}}) {
    SCOPED_TRACE(static_cast<int>(row.mode));
    open(BasicForm());
    view->setViewMode(row.mode);
    settle();
    std::vector<std::string> visited;
    std::vector<int> pages;
    for (int i = 0; i < 5; ++i) {
      handler->nextWidget();
      // Pending work is run before the page index is read.
      settle();
      ASSERT_TRUE(handler->getCurrentField());
      visited.push_back(handler->getCurrentField()->getFullyQualifiedName());
      pages.push_back(view->getCurrentPageIndex());
      if (i == 3) {
        // After the fourth step "addr"'s second widget is current. hasNextWidget is false there
        // although the fifth nextWidget still wraps to "name": it tells whether the end is
        // reached, not whether a step would work.
        EXPECT_FALSE(handler->hasNextWidget());  // the last widget
      }
    }
    // The signature is passed over; the walk wraps to the first widget.
    EXPECT_EQ(visited, (std::vector<std::string>{"name", "agree", "addr", "addr", "name"}));
    EXPECT_EQ(pages, row.pages);
    // Going back from the first widget wraps as well, to the last one on page 1.
    handler->previousWidget();
    EXPECT_EQ(handler->getCurrentField()->getFullyQualifiedName(), "addr");
    EXPECT_EQ(handler->getCurrentField()->getPageIndex(), 1);
    close();
  }
}

// With no field that can be activated, a wrapping walk has no natural end; it must stop after one
// round, in both directions.
TEST_F(WidgetHandler, AFormOfSignatureFieldsEndsTheWalkAtOnce) {
  open(WritePdf({
      "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 5 0 R 6 0 R] >> >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R 5 0 R 6 0 R] >>",
      "<< /Type /Annot /Subtype /Widget /FT /Sig /T (s1) /Rect [0 0 10 10] /P 3 0 R >>",
      "<< /Type /Annot /Subtype /Widget /FT /Sig /T (s2) /Rect [0 20 10 30] /P 3 0 R >>",
      "<< /Type /Annot /Subtype /Widget /FT /Sig /T (s3) /Rect [0 40 10 50] /P 3 0 R >>",
  }));
  handler->nextWidget();
  handler->previousWidget();
  EXPECT_FALSE(handler->getCurrentField());
  // Signature fields are passed by their type, before a field object is made for them.
  EXPECT_EQ(handler->created, 0);
  // Text fields without editor views are passed the same way.
  close();
  open(BasicForm());
  behaviour.makesView = false;
  handler->nextWidget();
  EXPECT_FALSE(handler->getCurrentField());
  // Five widgets less the signature. A second round would raise the count.
  EXPECT_EQ(handler->created, 4);  // name, agree and addr twice, each once
}

TEST_F(WidgetHandler, FocusingTheCurrentFieldAgainChangesNothing) {
  open(BasicForm());
  tap(canvasPoint(0, 70, 160));
  // Kept so that the object itself can be compared afterwards, not just the field's name.
  std::shared_ptr<KNField> current = handler->getCurrentField();
  const int made = handler->created;
  handler->setCurrentWidget(current->getField(), "Tx", page(0));
  EXPECT_EQ(handler->getCurrentField(), current);
  EXPECT_EQ(handler->created, made);
  // Another field by script: the old one ends, the page follows in mode 2.
  view->setViewMode(PDFViewMode::SinglePage);
  // The engine lists signatures too: name, sig, agree, addr, addr. Index 3 is therefore the first
  // widget of "addr".
  std::vector<std::shared_ptr<nqdoc::Field>> widgets = engineFields();
  handler->setCurrentWidget(widgets[3], "Tx", page(1));
  settle();
  EXPECT_EQ(handler->getCurrentField()->getFullyQualifiedName(), "addr");
  EXPECT_EQ(view->getCurrentPageIndex(), 1);
  EXPECT_EQ(view->getActiveHandler(), handler);
}

TEST_F(WidgetHandler, OneUndoStepPerEditingPassNamedAfterTheField) {
  open(BasicForm());
  tap(canvasPoint(0, 70, 160));
  std::shared_ptr<KNField> field = handler->getCurrentField();
  field->setStringProperty("V", "Bob");
  const std::uint64_t step = handler->getTransactionIndex();
  // 0 means that no step is open.
  EXPECT_NE(step, 0u);
  field->setStringProperty("V", "Bobby");
  field->setIntegerProperty("MaxLen", 9);
  // Later changes join the open step, even one to another property.
  EXPECT_EQ(handler->getTransactionIndex(), step);
  tap(canvasPoint(0, 190, 10));
  // Leaving the field closes the step, so the next edit starts a new one.
  EXPECT_EQ(handler->getTransactionIndex(), 0u);
  EXPECT_EQ(tool->events, (std::vector<std::string>{"attach 0", "undo on Undo Change of name", "detach"}));
  std::string undo, redo;
  std::uint64_t index = 0;
  onEngine([&] {
    index = document()->transactions().GetCurrentIndex();
    std::tie(undo, redo) = document()->transactions().GetLabels();
  });
  // The engine's newest transaction is the one opened by the first change: the three edits left a
  // single undo entry.
  EXPECT_EQ(index, step);
  EXPECT_EQ(undo, "Undo Change of name");

  // Undo: the value comes back, the field is repainted once (one functor
  // for the field object) and the scripts' cache forgets it.
  ASSERT_TRUE(KNJSFieldServices::getInstance(document())->findCachedField("name"));
  std::atomic<int> repaints{0};
  KNField::setRepaintProbe([&](const nqdoc::PageID&, const nq::DocRect&) { ++repaints; });
  onEngine([&] { document()->transactions().Undo(1); });
  settle();
  // The probe refers to the local counter, so it must be removed before the test returns; a later
  // repaint would otherwise write to a variable that is gone.
  KNField::setRepaintProbe(nullptr);
  EXPECT_EQ(repaints.load(), 1);
  EXPECT_FALSE(KNJSFieldServices::getInstance(document())->findCachedField("name"));
  // One undo takes back "Bobby" and "Bob" together, down to the value the form was written with.
  EXPECT_EQ(fieldAt(0)->getValue().view(), "Ann");
}

TEST_F(WidgetHandler, AChangeMadeWhileAFieldsEventRunsIsThatFieldsStep) {
  open(BasicForm());
  // While an event field is set, changes to other fields count as its doing: "addr" is edited
  // below, yet the step bears the label of "name".
  scripts->eventField = fieldAt(0);  // "name"'s calculation changes addr
  std::shared_ptr<KNField> addr = fieldAt(3);
  addr->setStringProperty("V", "Elm St");
  EXPECT_EQ(tool->events, (std::vector<std::string>{"undo on Undo Change of name"}));
  // Without this the second change would join the open step and no label with "addr" would appear.
  handler->endTransaction();
  scripts->eventField = nullptr;
  addr->setStringProperty("V", "Oak St");
  EXPECT_EQ(tool->events.back(), "undo on Undo Change of addr");
  // A field without a name opens no step.
  handler->endTransaction();
}

TEST_F(WidgetHandler, UndoLabelsReplaceTheFirstPlaceholderOnly) {
  struct Row {
    const char* label;
    const char* expected;
  };
  for (const Row& row : std::vector<Row>{{"Undo $FIELDNAME$", "Undo name"},
                                         {"Undo", "Undo"},
                                         {"$FIELDNAME$ and $FIELDNAME$", "name and $FIELDNAME$"},
                                         {"", ""}}) {
    // A label without the placeholder comes back as it was; the name is not appended. The function
    // is static and needs no open form.
    EXPECT_EQ(KNWidgetHandler::fieldLabel(row.label, "name"), row.expected);
  }
}

TEST_F(WidgetHandler, ReadOnlyFilesGetNoColoursAndNoChangesUntilTheirFileMayBeWritten) {
  open(BasicForm(), /*writable=*/false);
  auto* manager = static_cast<empdf::PDFFieldManager*>(handler->getFieldManager());
  auto colour = [&] {
    std::int32_t c = 0;
    onEngine([&] { c = manager->getFieldHighlightColor(); });
    return c;
  };
  EXPECT_FALSE(handler->isEnabled());
  EXPECT_EQ(colour(), KNWidgetHandler::kNoColor);
  EXPECT_FALSE(handler->canFillForms());

  // Every write is refused, and reported once.
  std::shared_ptr<KNField> field = fieldAt(0);
  field->setStringProperty("V", "Bob");
  EXPECT_FALSE(field->deleteProperty("V"));
  field->commitAppearanceForValue("Bob", KNField::kThisWidgetOnly);
  handler->resetFields(std::nullopt, false);
  settle();
  EXPECT_EQ(field->getValue().view(), "Ann");
  EXPECT_EQ(handler->getTransactionIndex(), 0u);
  // One for each write above: the set, the delete, the appearance and the reset. Four refusals,
  // but a single alert.
  EXPECT_EQ(handler->getRefusedChanges(), 4);
  ASSERT_TRUE(shownAlert());
  EXPECT_EQ(shownAlert()->message(), viewerString("IDS_FORM_FILLING_NOT_ALLOWED"));
  EXPECT_TRUE(pressAlertButton(viewerString("IDS_OK_STR")));
  field->setStringProperty("V", "Bob");
  EXPECT_FALSE(shownAlert());  // once

  // The file becomes writable: colours, every field repainted, enabled.
  file->setWritable(true);
  // Counting starts only now, so repaints from before the swap are left out.
  std::atomic<int> repaints{0};
  KNField::setRepaintProbe([&](const nqdoc::PageID&, const nq::DocRect&) { ++repaints; });
  view->docDidSwapFilePath();
  settle();
  KNField::setRepaintProbe(nullptr);
  EXPECT_TRUE(handler->isEnabled());
  EXPECT_EQ(colour(), KNWidgetHandler::kFieldColor);
  // The signature gets no repaint, so four of the five widgets are counted.
  EXPECT_EQ(repaints.load(), 4);  // name, agree, addr's two widgets
  field->setStringProperty("V", "Bob");
  EXPECT_EQ(field->getValue().view(), "Bob");
}

TEST_F(WidgetHandler, WritableFilesGetColoursAtOpenAndAForbiddingDocumentNone) {
  open(BasicForm());
  EXPECT_TRUE(handler->isEnabled());
  std::int32_t required = 0;
  auto* manager = static_cast<empdf::PDFFieldManager*>(handler->getFieldManager());
  onEngine([&] { required = manager->getRequiredFieldHighlightColor(); });
  EXPECT_EQ(required, KNWidgetHandler::kRequiredFieldColor);
  close();
  // The application refuses changes to this document.
  open(BasicForm());
  app->modifiable = false;
  // The first opening, as shown above, enables the handler; telling it again makes it ask the
  // application anew and turn itself off.
  view->didOpen();
  settle();
  EXPECT_FALSE(handler->isEnabled());
}

TEST_F(WidgetHandler, WorkPostedForLaterLeavesAClosedOrGoneHandlerAlone) {
  open(BasicForm());
  tap(canvasPoint(0, 70, 160));
  std::shared_ptr<KNField> field = handler->getCurrentField();
  field->setStringProperty("V", "Bob");
  // The end of editing posts the editor's detach; the close comes first.
  handler->deactivate();
  // Closing before settle leaves the detach in the queue; it then runs on a closed handler and
  // must do nothing, so no "detach" shows in the events.
  view->docWillClose();
  settle();
  EXPECT_EQ(tool->events, (std::vector<std::string>{"attach 0", "undo on Undo Change of name"}));
  // The undo refresh of a closed handler does nothing.
  std::atomic<int> repaints{0};
  KNField::setRepaintProbe([&](const nqdoc::PageID&, const nq::DocRect&) { ++repaints; });
  onEngine([&] { document()->transactions().Undo(1); });
  settle();
  EXPECT_EQ(repaints.load(), 0);
  // The undo test above sees this entry dropped; here it stays, as the closed handler skips the
  // whole refresh, not just the repaint.
  EXPECT_TRUE(KNJSFieldServices::getInstance(document())->findCachedField("name"));
  KNField::setRepaintProbe(nullptr);

  // The handler gone (the view deleted) before its posted work runs.
  close();
  open(BasicForm());
  tap(canvasPoint(0, 70, 160));
  fieldAt(0)->setStringProperty("V", "Bob");
  handler->deactivate();  // posts the detach
  KNJSFieldServices::deleteInstance(document());
  view->docWillClose();
  // The handler goes with the view while its detach is still queued. The settle after it and the
  // undo below have no expectations: they pass if nothing reaches the deleted handler.
  view.reset();
  settle();
  onEngine([&] { document()->transactions().Undo(1); });
  settle();
}

TEST_F(WidgetHandler, BrokenRulesStopTheProgram) {
  // The engine thread is running, and a plain fork would copy only the calling thread. This style
  // starts the test program afresh for each death statement.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  open(BasicForm());
  // Must come before the tap: asking for the kind of the current field breaks a rule only while
  // there is none.
  EXPECT_DEATH(handler->isButton(), "going to be dead soon");
  tap(canvasPoint(0, 70, 160));
  // Now a field is current, and the handler may not be destroyed until it has been ended. Each
  // statement dies in a child process, so the handler here is unchanged for the next one.
  EXPECT_DEATH(handler->willBeDestroyed(), "going to be dead soon");
  EXPECT_DEATH(handler->resetCurrentWidget(nullptr), "going to be dead soon");
  EXPECT_DEATH(handler->setCurrentWidget(nullptr, "Tx", page(0)), "going to be dead soon");
}

}  // namespace
}  // namespace folivo::testing
