// The form scripts over small forms opened for real: the script host and
// its event record, the exported objects, the calculation order, field
// actions with their chains, document-level scripts and the scripts'
// submission.
#include "viewer/forms/kn_javascript.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/javascript/context.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/application.h"
#include "platform/settings/user_defaults.h"
#include "platform/ui/recording_back_end.h"
#include "viewer/core/kn_prefs.h"
#include "tests/support/pdf_writer.h"
#include "tests/support/testing.h"
#include "viewer/forms/kn_form_store.h"
#include "viewer/forms/kn_action.h"
#include "viewer/forms/kn_form_script_services.h"
#include "viewer/forms/kn_forms_event_handler.h"
#include "viewer/forms/testing/form_fixture.h"

namespace folivo::testing {
namespace {

// Runs form scripts end to end. Most tests write a small PDF with FormBuilder, open it, create the
// document's script objects, then either evaluate source directly in the context (eval) or execute
// it for an event record (run). Results are read from field values, logged exception lines, the
// alert on screen, and often a script array named trace that the scripts push to. References
// written by hand in the PDF text depend on the order in which objects are added. Comparisons with
// pdfinfo and mutool are skipped where the program is absent.
constexpr std::chrono::milliseconds kScriptBudget{200};

// Objects 1 to 4 are the catalog, the page tree, its one page (200 x 200)
// and the form; the fields' objects follow from 5.
class FormBuilder {
 public:
  // A terminal field with its widget on the page; answers its object.
  int widget(const std::string& name, const std::string& entries, const std::string& type = "Tx") {
    // The entries go in verbatim behind the common ones, so they must be complete key and value
    // pairs in PDF syntax.
    const int object = add("<< /Type /Annot /Subtype /Widget /FT /" + type + " /T (" + name +
                           ") /Rect [10 10 60 30] /P 3 0 R " + entries + " >>");
    // Field and widget are one object here, so it is listed both in the form's Fields and in the
    // page's Annots.
    fields_.push_back(object);
    annots_.push_back(object);
    return object;
  }
  // Any object; answers its number.
  int add(const std::string& object) {
    objects_.push_back(object);
    // The size is taken after the push: the first added object gives 1 + 4 = 5, the next 6.
    return static_cast<int>(objects_.size()) + 4;
  }
  // With annot, for field trees: the root goes into Fields and its widgets into Annots, while the
  // fields between are reached through Kids.
  void field(int object) { fields_.push_back(object); }
  void annot(int object) { annots_.push_back(object); }
  void calculationOrder(const std::vector<int>& objects) { co_ = objects; }
  void catalogEntries(const std::string& entries) { catalog_ = entries; }
  std::string build() const {
    // An object's number is its place in this list, so the four fixed ones must come first and in
    // this order. They are written last because their reference lists are complete only when the
    // form is.
    std::vector<std::string> all{
        "<< /Type /Catalog /Pages 2 0 R /AcroForm 4 0 R " + catalog_ + " >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [" + refs(annots_) + "] >>",
        "<< /Fields [" + refs(fields_) + "] /CO [" + refs(co_) + "] /DA (/Helv 0 Tf 0 g) >>",
    };
    all.insert(all.end(), objects_.begin(), objects_.end());
    return WritePdf(all);
  }

 private:
  static std::string refs(const std::vector<int>& objects) {
    std::string out;
    // {5, 6} gives "5 0 R 6 0 R ", ready to stand inside brackets.
    for (int o : objects) out += std::to_string(o) + " 0 R ";
    return out;
  }
  std::vector<std::string> objects_;
  // Object numbers, not indexes into objects_: object 5 is element 0 there.
  std::vector<int> fields_, annots_, co_;
  std::string catalog_;
};

// A PDF string of script text (backslashes and parentheses escaped).
std::string pdfString(const std::string& text) {
  std::string out = "(";
  for (char c : text) {
    // "f(1)" becomes "(f\(1\))". Escaping each parenthesis lets a script with unbalanced ones,
    // such as "function (", stay one PDF string.
    if (c == '(' || c == ')' || c == '\\') out += '\\';
    out += c;
  }
  return out + ")";
}

// The second text goes inside the action's dictionary, which is where a /Next chain belongs.
std::string jsAction(const std::string& script, const std::string& more = "") {
  return "<< /S /JavaScript /JS " + pdfString(script) + " " + more + " >>";
}

class MailingApp final : public TestApp {
 public:
  MailingApp() : TestApp(72) {}
  // Stands in for the mail program: the address is only recorded, so a test can show that nothing
  // was mailed.
  void emailFile(KNDocument*, const nq::String& mailto) override { mailed.emplace_back(mailto.view()); }
  std::vector<std::string> mailed;
};

// The common ground of the tests: a screen with a root controller for alerts, the short script
// budget, and a log of the lines the script host writes.
class FormScripts : public FormFixture {
 protected:
  void SetUp() override {
    RecordingAnalytics::shared().clear();
    // app and mailing point at one object: the fixture knows it as app, and the tests read the
    // recorded mails through mailing.
    mailing = new MailingApp;
    app = mailing;
    KNApp::Register(app);
    // A writable array, because mkdtemp puts the folder's name in place of the X's.
    char name[] = "/tmp/folivo-scripts-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    dir = name;
    // shownAlert looks at what root presents, so root has to be in the key window before a script
    // alerts.
    screen.window()->set_root_view_controller(root);
    platform::ui::Application::Shared().set_key_window(screen.window());
    // Keeps the endless-loop test short. The scripts of the other tests have to finish within the
    // same 200 ms.
    platform::javascript::SetTimeBudget(kScriptBudget);
    installFormScripts();
    // The sink holds this fixture's address, so TearDown has to take it away again.
    KNJavaScript::setLogSink([this](const std::string& line) { logged.push_back(line); });
  }
  void TearDown() override {
    // First, so that nothing logged while the document closes reaches a fixture that is going
    // away.
    KNJavaScript::setLogSink(nullptr);
    // The script objects point into the document and must go before the base class closes it. A
    // test may have closed its form already, hence the condition.
    if (loader) deleteFormScriptObjects(document());
    FormFixture::TearDown();
    KNFormScripts::install(nullptr);
  }
  // Opens the form and makes its script objects, then tells the view the
  // document opened (document-level scripts run then).
  void openForm(const FormBuilder& form) {
    // Keeps open from announcing the document, so that didOpen below is the announcement and finds
    // the script objects already made.
    tellOpen = false;
    open(form.build());
    createFormScriptObjects(document());
    view->didOpen();
    settle();
  }
  // Closes a form openForm opened: its script objects go first, or they
  // outlive the document they point into.
  void closeForm() {
    deleteFormScriptObjects(document());
    close();
  }
  KNJavaScript& host() { return *KNJavaScript::getInstance(document()); }
  // Goes straight to the context, not through execute: no event is pushed, so the event object
  // reads as it does outside any event. Results are compared as their script text, true as "true".
  std::string eval(const std::string& source) { return host().getContext()->evaluate(source).toString(); }
  std::shared_ptr<KNField> field(const std::string& name) {
    return KNJSFieldServices::getInstance(document())->getField(nq::String(name.data(), name.size()));
  }
  // "<null>" tells a value without data from an empty one. The field must exist, as it is not
  // checked.
  std::string value(const std::string& name) {
    const nq::String v = field(name)->getValue();
    return v.isNull() ? "<null>" : std::string(v.view());
  }
  // Runs a script for a field event of the type with the field as target.
  KNJSEvent run(const std::string& script, const std::string& target = "",
                KNJSEvent::KNJSEventType type = KNJSEvent::MouseUp) {
    // Answered by value once the script has run, so a test can look at what the script left in rc,
    // value and change.
    KNJSEvent event(KNJSEvent::FieldObject, type, document());
    if (!target.empty()) {
      // Both are set: the page index is taken from the event's field, setValueWillFail looks at
      // its target.
      event.setField(field(target));
      event.setTarget(field(target));
    }
    host().execute(nq::String(script.data(), script.size()), &event);
    return event;
  }
  // Lets an alert's animated dismissal end (its action runs then).
  void passOneSecond() {
    // The clock stands still unless moved by hand; moving it makes the animation's end due and the
    // loop then runs it.
    clock->Advance(1);
    loop.RunUntilIdle();
  }
  void dismissAlerts() {
    // Without animation. The time passed afterwards lets pending work of the dismissal finish
    // before the next step.
    root->Dismiss(false);
    passOneSecond();
  }
  platform::ui::AlertController* shownAlert() {
    // Null both when nothing is presented and when what is presented is no alert.
    return dynamic_cast<platform::ui::AlertController*>(root->presented_view_controller());
  }

  platform::ui::RecordingBackEnd screen{{1024, 768}};
  std::shared_ptr<platform::ui::ViewController> root = std::make_shared<platform::ui::ViewController>();
  MailingApp* mailing = nullptr;
  std::vector<std::string> logged;
};

// ---- The host and its event record

TEST_F(FormScripts, TheHostRunsScriptsForTheirEventAndLogsWhatTheyThrow) {
  // One field is enough: the scripts below only need an event with a target.
  FormBuilder form;
  form.widget("a", "/V (1)");
  openForm(form);
  ASSERT_TRUE(host().isAvailable());
  EXPECT_EQ(host().getCurrentEvent(), nullptr);
  // The library is loaded.
  EXPECT_EQ(eval("typeof AFNumber_Format + typeof util.printd + typeof event"), "functionfunctionobject");

  struct Case {
    const char* script;
    // The logger adds a full stop of its own, so a message that already ends in one shows two.
    std::vector<std::string> lines;
    // What the event's rc must be afterwards. It starts true, so false proves that the script ran
    // as far as its assignment.
    bool rc;
  };
  // The third script throws after setting rc and keeps false; the fourth does not compile, so its
  // assignment never happens. The last one ends in a line comment, which must not swallow what the
  // host puts behind the script.
  const Case cases[] = {
      {"throw new RangeError('too far')", {"JavaScript exception: RangeError: too far."}, true},
      {"throw 'plain text'", {"JavaScript exception: UnknownError: An unknown error occurred."}, true},
      {"event.rc = false; throw {name: 'Mine', message: 'own'}", {"JavaScript exception: Mine: own."}, false},
      // The whole text fails to compile: the handler logs it, nothing ran.
      {"event.rc = false; function (", {"JavaScript exception: SyntaxError: Function statements must have a name.."}, true},
      {"event.rc = false // a last line comment", {}, false},
  };
  for (const Case& c : cases) {
    // The sink only ever appends, so each case starts from an empty log.
    logged.clear();
    const KNJSEvent event = run(c.script, "a");
    EXPECT_EQ(logged, c.lines) << c.script;
    EXPECT_EQ(event.getRc(), c.rc) << c.script;
  }
  // Events are taken off again after scripts that threw, not only after those that ended normally.
  EXPECT_EQ(host().getCurrentEvent(), nullptr);
}

TEST_F(FormScripts, TheEventRecordKnowsWhoSetItsValue) {
  FormBuilder form;
  form.widget("a", "/V (1)");
  openForm(form);
  KNJSEvent before(KNJSEvent::FieldObject, KNJSEvent::Calculate, document());
  // Set from outside while the event is not current, which must not count as set by script.
  before.setValue("x");
  EXPECT_FALSE(before.isValueSetByScript());
  host().execute("event.value = 'y'", &before);
  // The same setter, now reached from a script with the event on top of the host's stack.
  EXPECT_TRUE(before.isValueSetByScript());
  EXPECT_EQ(before.getValue().view(), "y");
  // A document event has no field.
  KNJSEvent open(KNJSEvent::DocObject, KNJSEvent::DocOpen, document());
  // Ignored: only field events store a field, so a document event cannot pick up a field's page.
  open.setField(field("a"));
  EXPECT_EQ(open.getField(), nullptr);
  // The event object outside any script.
  EXPECT_EQ(eval("[event.rc, event.selStart, event.selEnd, event.value === null, event.change === null,"
                 " event.target === null, event.willCommit].join('|')"),
            "false|-1|-1|true|true|true|false");
  // Null and numbers assigned to the event's texts.
  KNJSEvent e = run("event.value = 12; event.change = null;", "a");
  EXPECT_EQ(e.getValue().view(), "12");
  // Null gives a text without data, not the text "null" and not an empty one.
  EXPECT_TRUE(e.getChange().isNull());
}

TEST_F(FormScripts, ScriptsOfKeysHoldingStringsOrStreamsOnly) {
  FormBuilder form;
  // The length of 9 covers the eight characters of "var s=1;" and one line end; the second line
  // end only separates the data from endstream.
  const int stream = form.add("<< /Length 9 >>\nstream\nvar s=1;\n\nendstream");
  // Four kinds of /JS under one field: a stream, a number, a name, and a string with a zero byte
  // written as an octal escape. Only the first and last are scripts.
  form.widget("a", "/AA << /K << /JS " + std::to_string(stream) + " 0 R >> /V << /JS 5 >> /F << /JS /Name >> "
                   "/C << /JS (x\\000y) >> >>");
  openForm(form);
  const std::shared_ptr<KNField> a = field("a");
  EXPECT_EQ(KNJavaScript::getScript("AA /K /JS", a).view(), "var s=1;\n");
  EXPECT_TRUE(KNJavaScript::getScript("AA /V /JS", a).isNull());
  EXPECT_TRUE(KNJavaScript::getScript("AA /F /JS", a).isNull());
  // The expected text is given with its length, 3, because a plain literal would end at the zero.
  EXPECT_EQ(KNJavaScript::getScript("AA /C /JS", a).view(), std::string_view("x\0y", 3));
}

TEST_F(FormScripts, AScriptPastItsBudgetOrMemoryLimitStopsTheDocumentsScripts) {
  // The memory limit is a setting (in megabytes), read as each host starts;
  // set in a store of this test's own.
  platform::settings::UserDefaults settings({});
  // Puts the local store in the place of the standard one until the test ends, so the limit set
  // below stays out of the real settings.
  const platform::settings::UserDefaults::ScopedStandard scoped(settings);
  // Before any form is opened, as a host reads the limit only when it starts.
  folivo::KNPrefs::shared().set_formScriptMemoryLimitMb(48);
  const struct {
    const char* script;
    const char* logged;
  } rows[] = {
      {"while (true) {}", "JavaScript exception: TimeLimit: "},
      {"var kept = []; for (;;) kept.push(new Array(1e6).fill(1));",
       "JavaScript exception: MemoryLimit: the script grew the process's memory past its limit of 48 MB."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.script);
    logged.clear();
    // A fresh document for each row: a stopped one stays stopped and could not run the second
    // script.
    FormBuilder form;
    form.widget("a", "/V (1)");
    openForm(form);
    run(row.script, "a");
    ASSERT_EQ(logged.size(), 1u);
    // Only the start of the line is compared, so the time limit's row leaves the rest of its
    // message open.
    EXPECT_EQ(logged[0].rfind(row.logged, 0), 0u) << logged[0];
    EXPECT_TRUE(host().isStopped());
    // No script of the document runs any more.
    const KNJSEvent after = run("event.rc = false", "a");
    // Still true: the script that would have set it to false did not run.
    EXPECT_TRUE(after.getRc());
    // Declining to run a script writes no second line.
    EXPECT_EQ(logged.size(), 1u);
    closeForm();
  }
  // The scoped settings end with this test but the engine's limit does not, so it is set to 256 MB
  // (256 << 20 bytes) for whatever runs next.
  platform::javascript::SetMemoryLimit(std::size_t{256} << 20);
}

TEST_F(FormScripts, ScriptsTurnedOffForTheProcessGiveAHostWithoutContext) {
  FormBuilder form;
  form.widget("a", "/V (1)");
  // Looked at when the host is made, inside openForm. Switching it back right after spares the
  // other tests, and the host made in between still has no context.
  KNJavaScript::setScriptsDisabled(true);
  openForm(form);
  KNJavaScript::setScriptsDisabled(false);
  EXPECT_FALSE(host().isAvailable());
  EXPECT_FALSE(host().isReady());
  const KNJSEvent event = run("event.rc = false", "a");
  // execute returned without running anything, so rc kept its starting value.
  EXPECT_TRUE(event.getRc());
}


// ---- Field handles and the document

TEST_F(FormScripts, FieldValuesReadAsNumbersOnlyInNumberFormats) {
  FormBuilder form;
  // The stored values use a decimal comma. n has a number format, k only a number keystroke
  // script, p a percent format and t no script at all.
  form.widget("n", "/V (1,5) /AA << /F " + jsAction("AFNumber_Format(2, 2, 0, 0, \"\", true);") + " >>");
  form.widget("k", "/V (abc) /AA << /K " + jsAction("AFNumber_Keystroke(2, 0, 0, 0, \"\", true);") + " >>");
  form.widget("p", "/V (0,25) /AA << /F " + jsAction("AFPercent_Format(2, 0);") + " >>");
  form.widget("t", "/V (text)");
  form.widget("box", "/AS /Off", "Btn");
  // 65536 makes a button field a push button, and 131072 makes a choice field a combo box. Without
  // these flags the same types are the check box and the list box.
  form.widget("push", "/Ff 65536", "Btn");
  form.widget("combo", "/Ff 131072", "Ch");
  form.widget("list", "", "Ch");
  openForm(form);
  // The comma in "1,5" is read as a decimal point.
  EXPECT_EQ(eval("var n = getField('n').value; typeof n + ' ' + n"), "number 1.5");
  // A number keystroke script alone makes the field numeric, and "abc" has no leading digits, so
  // it reads as 0.
  EXPECT_EQ(eval("var k = getField('k').value; typeof k + ' ' + k"), "number 0");
  // A percent format does not count as a number format: the text comes back with its comma.
  EXPECT_EQ(eval("var p = getField('p').value; typeof p + ' ' + p"), "string 0,25");
  EXPECT_EQ(eval("['n', 'box', 'push', 'combo', 'list'].map(function (x) { return getField(x).type; }).join()"),
            "text,checkbox,button,combobox,listbox");
  EXPECT_EQ(eval("getField('t').name + ' ' + getField('t').textColor"), "t null");
  // Only strings are assigned.
  eval("getField('t').value = 5; getField('t').value = null; getField('t').value = ['x'];");
  // None of the three values was a string, so not one was committed.
  EXPECT_EQ(value("t"), "text");
  eval("getField('t').value = '5';");
  // The string '5' is taken where the number 5 was not.
  EXPECT_EQ(value("t"), "5");
  // A refusing field keeps its value.
  behaviour.commits = false;
  eval("getField('t').value = '6';");
  EXPECT_EQ(value("t"), "5");
}

TEST_F(FormScripts, NodesListTheFieldsBelowThem) {
  FormBuilder form;
  // a: kids b, c and the node d, which holds e.
  const int a = form.add("<< /T (a) /Kids [6 0 R 7 0 R 8 0 R] >>");
  // Only the root is listed in Fields; b, c, d and e are found through Kids.
  form.field(a);
  // b and c become objects 6 and 7, d is 8 and e is 9. The Kids and Parent references are written
  // with these numbers, so an object added in between would break them.
  for (const char* leaf : {"b", "c"}) {
    form.annot(form.add(std::string("<< /Type /Annot /Subtype /Widget /FT /Tx /T (") + leaf +
                        ") /Parent 5 0 R /Rect [10 10 60 30] /P 3 0 R >>"));
  }
  // d has no widget and no type of its own, which makes it a plain node.
  form.add("<< /T (d) /Parent 5 0 R /Kids [9 0 R] >>");
  form.annot(form.add("<< /Type /Annot /Subtype /Widget /FT /Tx /T (e) /Parent 8 0 R /Rect [10 40 60 60] /P 3 0 R >>"));
  openForm(form);
  // The node d is not listed itself; the field under it stands in its place.
  EXPECT_EQ(eval("getField('a').getArray().map(function (f) { return f.name; }).join()"), "a.b,a.c,a.d.e");
  // A field without children answers with itself.
  EXPECT_EQ(eval("getField('a.b').getArray().map(function (f) { return f.name; }).join()"), "a.b");
  // 5 is no string and 'nothing' names no field; both give null.
  EXPECT_EQ(eval("String(getField(5)) + String(getField('nothing'))"), "nullnull");
  // Counting by index skips the nodes a and a.d, and the names it gives can be looked up again.
  EXPECT_EQ(eval("var names = []; for (var i = 0; i < numFields; ++i) names.push(getField(getNthFieldName(i)).name);"
                 " names.join()"),
            "a.b,a.c,a.d.e");
}

TEST_F(FormScripts, SetValueWillFailOnlyForTheTargetOfAValueEvent) {
  FormBuilder form;
  form.widget("x", "/V (1)");
  form.widget("y", "/V (2)");
  openForm(form);
  // The answers are left in event.change, because execute returns nothing and run hands the event
  // back.
  const std::string probe = "event.change = [getField('x').setValueWillFail(), getField('y').setValueWillFail()].join()";
  // x is the target each time and y never is. Calculate and focus events give false even for x, so
  // the kind of event counts as well as the target.
  for (const auto& [type, expected] : std::vector<std::pair<KNJSEvent::KNJSEventType, std::string>>{
           {KNJSEvent::Keystroke, "true,false"},
           {KNJSEvent::Validate, "true,false"},
           {KNJSEvent::Format, "true,false"},
           {KNJSEvent::Calculate, "false,false"},
           {KNJSEvent::Focus, "false,false"}}) {
    const KNJSEvent event = run(probe, "x", type);
    EXPECT_EQ(event.getChange().view(), expected) << type;
  }
  // With no event running there is no target to compare with.
  EXPECT_EQ(eval("getField('x').setValueWillFail()"), "false");
}

TEST_F(FormScripts, ResetFormTakesNamesOrResetsEverything) {
  FormBuilder form;
  form.widget("a", "/V (1)");
  form.widget("b", "/V (2)");
  openForm(form);
  struct Case {
    const char* call;
    std::vector<std::string> resets;
  };
  // The first three calls name nothing and so reset the whole form. In the last one the 3 is
  // skipped and b alone remains.
  const Case cases[] = {
      {"resetForm()", {"reset a", "reset b"}},
      {"resetForm(null)", {"reset a", "reset b"}},
      {"resetForm([])", {"reset a", "reset b"}},
      {"resetForm('b')", {"reset b"}},
      {"resetForm(['b', 3])", {"reset b"}},
  };
  for (const Case& c : cases) {
    behaviour.log.clear();
    eval(c.call);
    std::vector<std::string> resets;
    // The log holds other calls to the fields too, so only the reset lines are picked out.
    for (const std::string& line : behaviour.log)
      if (line.rfind("reset ", 0) == 0) resets.push_back(line);
    EXPECT_EQ(resets, c.resets) << c.call;
  }
}

TEST_F(FormScripts, TheApplicationAndTheViewersStrings) {
  FormBuilder form;
  form.widget("a", "/V (1)");
  openForm(form);
  EXPECT_EQ(eval("app.platform"), "Linux");
  // One of the 17 codes; which one depends on the languages of the machine the test runs on.
  EXPECT_EQ(eval("/^(CZE|DAN|DEU|ENU|ESP|FRA|ITA|JPN|KOR|NLD|POL|PTB|RUS|SVE|TUR|CHS|CHT)$/.test(app.language)"),
            "true");
  // The placeholder arrives in the scripts' printf form, "%s".
  EXPECT_EQ(eval("KNJavaScriptLorrinString.get('IDS_GREATER_THAN')"),
            "Invalid value: must be greater than or equal to %s.");
  // Numbered placeholders keep their numbers, so a translation can put them in another order.
  EXPECT_EQ(eval("KNJavaScriptLorrinString.get('IDS_GT_AND_LT')"),
            "Invalid value: must be greater than or equal to %1$s and less than or equal to %2$s.");
  // An unknown key gives null, which String makes visible.
  EXPECT_EQ(eval("String(KNJavaScriptLorrinString.get('IDS_NO_SUCH_TEXT'))"), "null");
  // The document's page: signed, the field's page inside a field's event.
  EXPECT_EQ(eval("pageNum"), "0");
  EXPECT_EQ(run("event.change = String(pageNum)", "a").getChange().view(), "0");
}

TEST_F(FormScripts, AlertsAreTheDocumentsMessagesOneAtATime) {
  FormBuilder form;
  form.widget("a", "/V (1)");
  openForm(form);
  // The script gets its 1 at once, before the user has answered the alert.
  EXPECT_EQ(eval("app.alert('first')"), "1");
  passOneSecond();  // its presentation ends
  platform::ui::AlertController* shown = shownAlert();
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->title(), "Message from the document");
  EXPECT_EQ(shown->message(), "first");
  logged.clear();
  // Answers 1 as well, although this message is only logged.
  EXPECT_EQ(eval("app.alert('second')"), "1");
  // The same object as before: the second message neither replaced the first alert nor was put
  // over it.
  EXPECT_EQ(shownAlert(), shown);
  EXPECT_EQ(logged, std::vector<std::string>{"JavaScript alert not shown (one is on screen): second"});
  EXPECT_TRUE(shown->TriggerAction("OK"));
  // Until the dismissal has ended the first alert still counts as showing, and the third would
  // only be logged.
  passOneSecond();
  eval("app.alert('third')");
  ASSERT_NE(shownAlert(), nullptr);
  EXPECT_EQ(shownAlert()->message(), "third");
}

// ---- Calculation

class Calculation : public FormScripts {
 protected:
  // a and b, and the calculated fields sum (their sum) and other (a script
  // of the test's), in that order.
  void openWith(const std::string& otherScript, const std::string& otherValue = "/V (0)") {
    FormBuilder form;
    form.widget("a", "/V (1)");
    form.widget("b", "/V (2)");
    // The library's own function adds a and b, so sum leaves no mark in the trace.
    const int sum = form.widget("sum", "/V (0) /AA << /C " + jsAction("AFSimple_Calculate(\"SUM\", [\"a\", \"b\"]);") + " >>");
    const int other = form.widget("other", otherValue + " /AA << /C " + jsAction(otherScript) + " >>");
    // sum runs first, so other's script runs when sum is already up to date.
    form.calculationOrder({sum, other});
    openForm(form);
    // Made before the first pass, since the field scripts push to it as a global of the same
    // context.
    eval("var trace = [];");
  }
  void calculate(const std::string& source) {
    // An empty name stands for a pass that no field set off.
    KNFormsEventHandler::getInstance(document())->performCalc(source.empty() ? nullptr : field(source));
  }
};

TEST_F(Calculation, OnePassInOrderCommitsChangedValuesOfTextFields) {
  openWith("trace.push(event.source ? event.source.name : 'none', event.target.name, event.targetName);");
  EXPECT_EQ(KNFormsEventHandler::getInstance(document())->getCalculationOrder().size(), 2u);
  calculate("a");
  // 1 + 2, committed over the stored 0.
  EXPECT_EQ(value("sum"), "3");
  // The source is the field given to performCalc, here a. The target appears twice, once by its
  // handle and once by its name.
  EXPECT_EQ(eval("trace.join()"), "a,other,other");
  // The pass clears its mark when it ends; left set, it would keep later passes from running.
  EXPECT_FALSE(KNFormsEventHandler::getInstance(document())->isCalculating());
}

TEST_F(Calculation, TheSameTextOrAFalseRcCommitsNothing) {
  struct Case {
    const char* script;
    const char* initial;
    const char* expected;
    bool changed;
  };
  const Case cases[] = {
      {"event.value = '0';", "/V (0)", "0", false},
      {"event.value = '7'; event.rc = false;", "/V (0)", "0", false},
      {"event.value = '7';", "/V (0)", "7", true},
      // No value before, the event's value untouched: committed anyway.
      {"", "", "<null>", true},
  };
  for (const Case& c : cases) {
    // An empty script is replaced by one that does not touch the event, so the field still takes
    // part in the pass. An empty initial text means the field has no V entry at all.
    openWith(c.script[0] ? c.script : "var untouched = 1;", c.initial);
    handler->endTransaction();
    // Only the second field's script matters: sum is already 3.
    calculate("a");
    handler->endTransaction();
    calculate("a");
    // A new value with a false rc leaves "0" in place, just as writing the same text does.
    EXPECT_EQ(value("other"), c.expected) << c.script;
    closeForm();
  }
}

TEST_F(Calculation, AResetRunsOnePassWithoutSourceAndPassesDoNotNest) {
  // Each run of this script resets a field. If that started another pass inside the running one,
  // the two would call each other without end.
  openWith("trace.push(event.source === null ? 'no source' : event.source.name); resetForm(['a']);");
  handler->resetFields(std::nullopt, false);
  // The pass after the reset; the reset inside its script calculates nothing.
  EXPECT_EQ(eval("trace.join()"), "no source");
}

TEST_F(Calculation, AThrowingScriptLeavesTheNextPassFree) {
  // The mark is pushed before the throw, so it shows that the script was started in each pass.
  openWith("trace.push('ran'); throw new Error('Callback error');");
  // Two passes: the second runs only if the first one's throw did not leave the calculation marked
  // as running.
  calculate("a");
  calculate("b");
  EXPECT_EQ(eval("trace.join()"), "ran,ran");
  // One line for each pass.
  EXPECT_EQ(std::count(logged.begin(), logged.end(), "JavaScript exception: Error: Callback error."), 2);
}

TEST_F(Calculation, WidgetsRepeatingTheirFieldsScriptAreCalculatedOnce) {
  FormBuilder form;
  // The script sits on the parent, object 5, and its two widgets, 6 and 7, inherit it.
  const int parent = form.add("<< /FT /Tx /T (t) /Kids [6 0 R 7 0 R] /AA << /C " + jsAction("trace.push('t')") + " >> >>");
  form.field(parent);
  const int w1 = form.add("<< /Type /Annot /Subtype /Widget /Parent 5 0 R /Rect [10 10 60 30] /P 3 0 R >>");
  const int w2 = form.add("<< /Type /Annot /Subtype /Widget /Parent 5 0 R /Rect [10 40 60 60] /P 3 0 R >>");
  form.annot(w1);
  form.annot(w2);
  // The calculation order names both widgets, though they stand for one field with one script.
  form.calculationOrder({w1, w2});
  openForm(form);
  eval("var trace = [];");
  // The two entries are folded into one when the order is built, not while a pass runs.
  EXPECT_EQ(KNFormsEventHandler::getInstance(document())->getCalculationOrder().size(), 1u);
  KNFormsEventHandler::getInstance(document())->performCalc(nullptr);
  EXPECT_EQ(eval("trace.join()"), "t");
}

TEST_F(FormScripts, TheOrderLosesTheFieldsOfDeletedPages) {
  const std::string calc = "/AA << /C " + jsAction("trace.push(event.target.name)") + " >>";
  // Written by hand because FormBuilder makes one page only. Numbers follow the position: the form
  // is 3, the pages 4 and 5, the fields 6 and 7, one on each page.
  open(WritePdf({
      "<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>",
      "<< /Type /Pages /Kids [4 0 R 5 0 R] /Count 2 >>",
      "<< /Fields [6 0 R 7 0 R] /CO [6 0 R 7 0 R] >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [6 0 R] >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [7 0 R] >>",
      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (a) /Rect [10 10 60 30] /P 4 0 R " + calc + " >>",
      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (b) /Rect [10 10 60 30] /P 5 0 R " + calc + " >>",
  }));
  createFormScriptObjects(document());
  eval("var trace = [];");
  KNFormsEventHandler* calculation = KNFormsEventHandler::getInstance(document());
  calculation->performCalc(nullptr);
  // Before the deletion both run, in the order the form lists them.
  EXPECT_EQ(eval("trace.join()"), "a,b");
  // Fetched while the page still exists, as the deletion names the page by its id.
  const nqdoc::PageID second = page(1);
  bool deleted = false;
  onEngine([&] { deleted = document()->GetDocument()->deletePages({nqdoc::PageSetEntry{1, second}}); });
  ASSERT_TRUE(deleted);
  // The page was deleted directly in the document, so the handler has to be told before the next
  // pass.
  handler->PagesDeleted();
  eval("trace = [];");
  calculation->performCalc(nullptr);
  // b went with its page; a still runs.
  EXPECT_EQ(eval("trace.join()"), "a");
}

TEST_F(FormScripts, PageIndexIsTheFieldsPageInItsEventsElseTheCurrentOne) {
  // Two pages with one field on each, so that a field's page and the current page can differ.
  open(WritePdf({
      "<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>",
      "<< /Type /Pages /Kids [4 0 R 5 0 R] /Count 2 >>",
      "<< /Fields [6 0 R 7 0 R] >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [6 0 R] >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [7 0 R] >>",
      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (first) /Rect [10 10 60 30] /P 4 0 R >>",
      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (second) /Rect [10 10 60 30] /P 5 0 R >>",
  }));
  createFormScriptObjects(document());
  // Uses the exported object itself, not a name of the script library.
  const std::string probe = "event.change = String(KNJavaScriptDoc.pageIndex)";
  EXPECT_EQ(run(probe, "first").getChange().view(), "0");
  EXPECT_EQ(run(probe, "second").getChange().view(), "1");
  KNJSEvent open(KNJSEvent::DocObject, KNJSEvent::DocOpen, document());
  host().execute(nq::String(probe.data(), probe.size()), &open);
  // The document event has no field, so this is the view's current page, the first.
  EXPECT_EQ(open.getChange().view(), "0");
  // The setter moves the view; settle lets the change arrive before the index is read back.
  eval("KNJavaScriptDoc.pageIndex = 1;");
  settle();
  EXPECT_EQ(eval("KNJavaScriptDoc.pageIndex"), "1");
  // The view is now on page 1, yet the event of a field on page 0 still reads 0: the field's page
  // goes first.
  EXPECT_EQ(run(probe, "first").getChange().view(), "0");
  // A number, signed (no page would read -1, not 2^64 - 1).
  EXPECT_EQ(eval("typeof KNJavaScriptDoc.pageIndex"), "number");
}

TEST_F(Calculation, ValueEventsWithoutScriptsAnswerWhatTheCallerGave) {
  openWith("");
  KNJSEvent keystroke(KNJSEvent::FieldObject, KNJSEvent::Keystroke, document());
  keystroke.setTarget(field("a"));
  keystroke.setChange("x");
  keystroke.setValue("v");
  // A field without a keystroke script accepts, and the change it was given is left alone.
  EXPECT_TRUE(KNFormsEventHandler::getInstance(document())->performKeystroke(&keystroke));
  EXPECT_EQ(keystroke.getChange().view(), "x");
  KNJSEvent format(KNJSEvent::FieldObject, KNJSEvent::Format, document());
  format.setTarget(field("a"));
  format.setValue("as given");
  // Without a format script the text to show is the value passed in, not the one stored in the
  // field.
  EXPECT_EQ(KNFormsEventHandler::getInstance(document())->performFormat(&format).view(), "as given");
}

// ---- Actions

TEST_F(FormScripts, NextChainsRunDepthFirstEachActionOnce) {
  FormBuilder form;
  // 5: the field; 6: A (Next [B 7, C 8]); 7: B (Next D 9); 8: C; 9: D (Next A: a loop).
  form.widget("f", "/AA << /Fo 6 0 R >>");
  form.add(jsAction("trace.push('A')", "/Next [7 0 R 8 0 R]"));
  form.add(jsAction("trace.push('B')", "/Next 9 0 R"));
  form.add(jsAction("trace.push('C')", "/Next [8 0 R 6 0 R]"));
  form.add(jsAction("trace.push('D')", "/Next [6 0 R << /S /URI /URI (x) /Next 8 0 R >>]"));
  openForm(form);
  eval("var trace = [];");
  // A runs, then B and B's successor D. D leads back to A, which has run, and by way of the URI
  // action to C. C is named by A, by the URI action and by itself, but runs once.
  field("f")->runFocusAction();
  EXPECT_EQ(eval("trace.join()"), "A,B,D,C");
}

TEST_F(FormScripts, NextChainsEndAtTheirDepthLimit) {
  FormBuilder form;
  form.widget("f", "/AA << /D 6 0 R >>");
  // Has to exceed kMaximumChainDepth + 1, or the chain would end by itself and show nothing about
  // the limit.
  constexpr int kChain = 40;
  // The field is object 5 and script i is object 6 + i, so its successor is 7 + i. The last script
  // has none.
  for (int i = 0; i < kChain; ++i)
    form.add(jsAction("trace.push(" + std::to_string(i) + ")", i + 1 < kChain ? "/Next " + std::to_string(7 + i) + " 0 R" : ""));
  openForm(form);
  eval("var trace = [];");
  field("f")->runMouseDownAction();
  // The first action is at depth 0, so the number run is one more than the deepest level allowed.
  EXPECT_EQ(eval("trace.length"), std::to_string(KNAction::kMaximumChainDepth + 1));
}

TEST_F(FormScripts, EventsOfFieldActions) {
  FormBuilder form;
  // The focus script records three things and the mouse-down script two, which keeps them apart in
  // the joined trace.
  form.widget("f", "/V (val) /AA << /Fo " +
                       jsAction("trace.push(event.value, event.target.name, event.targetName)") + " /D " +
                       jsAction("trace.push(event.value, event.targetName)") + " >>");
  openForm(form);
  eval("var trace = [];");
  field("f")->runFocusAction();
  field("f")->runMouseDownAction();
  // The focus event carries the field's value; the mouse-down event's value is empty, which gives
  // the empty place between the two bars. Both carry the field's name.
  EXPECT_EQ(eval("trace.join('|')"), "val|f|f||f");
}

TEST_F(FormScripts, MailtoRecipientsAreParsedAsTheRfcSays) {
  // The expected lists are to, cc and bcc. Header names count in any case, subject is no
  // recipient, and a to header adds to the address part. Percent escapes are decoded after the
  // split at commas, so the quoted name with %2C stays one recipient.
  const std::pair<const char*, KNMailtoRecipients> cases[] = {
      {"mailto:a@b.c", {{"a@b.c"}, {}, {}}},
      {"mailto:a@b.c,d@e.f?cc=g@h.i&BCC=j%40k.l&subject=x", {{"a@b.c", "d@e.f"}, {"g@h.i"}, {"j@k.l"}}},
      {"mailto:?to=a@b.c&to=d@e.f", {{"a@b.c", "d@e.f"}, {}, {}}},
      {"mailto:%22x%2Cy%22@b.c", {{"\"x,y\"@b.c"}, {}, {}}},
      {"http://a", {{}, {}, {}}},
  };
  for (const auto& [url, expected] : cases) {
    const KNMailtoRecipients got = parseMailtoRecipients(url);
    EXPECT_EQ(got.to, expected.to) << url;
    EXPECT_EQ(got.cc, expected.cc) << url;
    EXPECT_EQ(got.bcc, expected.bcc) << url;
  }
}

TEST_F(FormScripts, SubmitFormMailsOnlyAfterTheUserAgrees) {
  struct Case {
    std::string action;
    std::string shown;  // the confirmation's message, "" for none
  };
  // A follow-up action in each case: its mark shows whether the chain went on behind the
  // submission.
  const std::string next = " /Next " + jsAction("trace.push('next')");
  // The first two are mailed, the second with its address in a file specification. The third has
  // flags of 0 and the fourth no mailto address; neither gets as far as a confirmation.
  const Case cases[] = {
      {"<< /S /SubmitForm /Flags 256 /F (mailto:a@b.c?cc=d@e.f&bcc=g@h.i)" + next + " >>",
       "To: a@b.c\nCc: d@e.f\nBcc: g@h.i"},
      {"<< /S /SubmitForm /Flags 260 /F << /Type /Filespec /F (mailto:x@y.z) >>" + next + " >>", "To: x@y.z"},
      {"<< /S /SubmitForm /Flags 0 /F (mailto:a@b.c)" + next + " >>", ""},
      {"<< /S /SubmitForm /Flags 256 /F (https://a.b/c)" + next + " >>", ""},
  };
  for (const Case& c : cases) {
    FormBuilder form;
    form.widget("push", "/Ff 65536 /A " + c.action, "Btn");
    openForm(form);
    eval("var trace = [];");
    field("push")->mouseUp();
    platform::ui::AlertController* shown = shownAlert();
    if (c.shown.empty()) {
      EXPECT_EQ(shown, nullptr) << c.action;
      // A submission that is not carried out also ends the chain.
      EXPECT_EQ(eval("trace.join()"), "") << c.action;
    } else {
      ASSERT_NE(shown, nullptr) << c.action;
      EXPECT_EQ(shown->message(), c.shown);
      // The next action does not wait for the answer: it has run while the confirmation is still
      // on screen.
      EXPECT_EQ(eval("trace.join()"), "next");
      // Nothing may be mailed before the user chooses Send.
      EXPECT_TRUE(mailing->mailed.empty());
      // Lets the alert's presentation end before one of its buttons is used.
      passOneSecond();
      EXPECT_TRUE(shown->TriggerAction("Send"));
      // The button's action runs when the dismissal has ended, so the mail is not there before
      // this.
      passOneSecond();
      ASSERT_EQ(mailing->mailed.size(), 1u);
      // Each case expects exactly one mail of its own.
      mailing->mailed.clear();
    }
    // Clears the screen in the cases without a mail too, so that no alert is carried into the next
    // form.
    dismissAlerts();
    closeForm();
  }
}

TEST_F(FormScripts, SubmitFormWithAnEmptyRequiredFieldShowsItInstead) {
  FormBuilder form;
  // Flag 2 makes the field required, and without a V entry it is empty.
  form.widget("needed", "/Ff 2");
  form.widget("push", "/Ff 65536 /A << /S /SubmitForm /Flags 256 /F (mailto:a@b.c) >>", "Btn");
  openForm(form);
  field("push")->mouseUp();
  settle();
  ASSERT_NE(shownAlert(), nullptr);
  // Taken from the string table, so the test holds in any language.
  EXPECT_EQ(shownAlert()->message(), formScriptString("IDS_WIDGET_REQUIRED_FIELD_VIOLATION"));
  // The user is led to the field that needs a value: it has become the current one.
  ASSERT_TRUE(handler->getCurrentField());
  EXPECT_EQ(handler->getCurrentField()->getFullyQualifiedName(), "needed");
  EXPECT_TRUE(mailing->mailed.empty());
}

TEST_F(FormScripts, ResetFormActionsCountReferencesByNameAndExcludeByBitOne) {
  struct Case {
    int flags;
    std::vector<std::string> resets;
  };
  // With bit one clear the listed fields b and c are reset; with it set, those not listed. 4 and 6
  // leave bit one clear and behave like 0.
  const Case cases[] = {
      {0, {"reset b", "reset c"}},
      {1, {"reset a"}},
      // Bits of the export (include empty fields, and so on) select nothing.
      {4, {"reset b", "reset c"}},
      {6, {"reset b", "reset c"}},
  };
  for (const Case& c : cases) {
    FormBuilder form;
    form.widget("a", "/V (1)");
    form.widget("b", "/V (2)");
    form.widget("c", "/V (3)");
    // The list names b by its text and c by reference: the fields are objects 5, 6 and 7 in the
    // order they were added.
    form.widget("push", "/Ff 65536 /A << /S /ResetForm /Fields [(b) 7 0 R] /Flags " + std::to_string(c.flags) + " >>",
                "Btn");
    openForm(form);
    behaviour.log.clear();
    field("push")->mouseUp();
    std::vector<std::string> resets;
    // The button itself is not in the list, so the excluding case may reset it as well; its line
    // is left out of the comparison.
    for (const std::string& line : behaviour.log)
      if (line.rfind("reset ", 0) == 0 && line != "reset push") resets.push_back(line);
    EXPECT_EQ(resets, c.resets) << c.flags;
    closeForm();
  }
}

// ---- Document-level scripts

class DocumentScripts : public FormScripts {
 protected:
  // The scripts as the catalog's JavaScript name tree, in one Names array.
  void openWithScripts(const std::vector<std::string>& scripts, bool asKids = false) {
    FormBuilder form;
    form.widget("a", "/V (1)");
    // Keys s0, s1 and so on, which must be in sorted order in a name tree. That holds for up to
    // ten scripts; s10 would sort before s2.
    std::string names;
    for (std::size_t i = 0; i < scripts.size(); ++i)
      names += "(s" + std::to_string(i) + ") " + jsAction(scripts[i]) + " ";
    if (asKids) {
      // With kids the root holds no names itself: it points to a leaf, whose Limits give its first
      // and last key.
      const int leaf = form.add("<< /Names [" + names + "] /Limits [(s0) (s9)] >>");
      const int tree = form.add("<< /Kids [" + std::to_string(leaf) + " 0 R] >>");
      form.catalogEntries("/Names << /JavaScript " + std::to_string(tree) + " 0 R >>");
    } else {
      form.catalogEntries("/Names << /JavaScript << /Names [" + names + "] >> >>");
    }
    openForm(form);
  }
};

TEST_F(DocumentScripts, EachRunsOnceAloneInTreeOrder) {
  // The first script counts its own runs, so a second run would show as 2. The second needs the
  // function made by the first, and the third the variable of the second, so order and a shared
  // global scope are both tested.
  openWithScripts({"var runs = (typeof runs === 'number' ? runs : 0) + 1; function twice(x) { return 2 * x; }",
                   "var four = twice(2); // a last line comment", "var after = four + 1;"});
  // One run, twice(2) = 4 and 4 + 1 = 5.
  EXPECT_EQ(eval("[runs, four, after].join()"), "1,4,5");
  // The joined text keeps each script on lines of its own.
  const nq::String joined = getDocOpenJS(document());
  // Were the texts joined without a line end, the comment closing the second script would hide the
  // third.
  EXPECT_NE(joined.view().find("comment\nvar after"), std::string_view::npos);
}

TEST_F(DocumentScripts, AFailingScriptCostsOnlyItself) {
  // The second script does not compile and the third throws. Joined into one program, the syntax
  // error would have kept all four from running.
  openWithScripts({"var first = 1;", "var broken = ; ", "throw new Error('thrown')", "var last = 3;"});
  EXPECT_EQ(eval("[first, typeof broken, last].join()"), "1,undefined,3");
  // One line for the syntax error and one for the throw.
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_EQ(logged[1], "JavaScript exception: Error: thrown.");
}

TEST_F(DocumentScripts, TreesWithKidsAndTextsWithZeros) {
  // The 18 counts the zero: ten characters before it and seven behind. Without the length the
  // literal itself would end there and test nothing.
  openWithScripts({std::string("var z = 1;\0 z = 2;", 18), "var kid = 'ran';"}, true);
  // z is 1, not 2: the script's text ends at the zero. The script after it runs as usual.
  EXPECT_EQ(eval("[z, kid].join()"), "1,ran");
}

TEST_F(DocumentScripts, AValueSetAtOpenIsCommittedWithoutRepaint) {
  int repaints = 0;
  // The probe holds a reference to the local counter, so it is removed again before the test ends.
  KNField::setRepaintProbe([&repaints](const morvane::pdf::document::PageID&, const nq::DocRect&) { ++repaints; });
  openWithScripts({"getField('a').value = 'opened';"});
  KNField::setRepaintProbe(nullptr);
  EXPECT_EQ(value("a"), "opened");
  // The value is stored while the document opens, with no repaint asked for on its account.
  EXPECT_EQ(repaints, 0);
}

// ---- The scripts' own submission

TEST_F(FormScripts, OnlyAPushButtonsScriptSubmitsAndOnlyTheRequiredCheckRuns) {
  FormBuilder form;
  form.widget("needed", "/Ff 2");
  form.widget("text", "/V (t)");
  form.widget("push", "/Ff 65536", "Btn");
  openForm(form);
  // The event's target is a text field, so the call does nothing: not even the check for required
  // fields shows its alert.
  run("this.submitForm('mailto:a@b.c')", "text");
  settle();
  EXPECT_EQ(shownAlert(), nullptr);
  // The same call with a push button as target, its address given in an object this time. It gets
  // as far as the check and stops there.
  run("this.submitForm({cURL: 'mailto:a@b.c'})", "push");
  settle();
  ASSERT_NE(shownAlert(), nullptr);
  EXPECT_EQ(shownAlert()->message(), formScriptString("IDS_WIDGET_REQUIRED_FIELD_VIOLATION"));
  ASSERT_TRUE(handler->getCurrentField());
  EXPECT_EQ(handler->getCurrentField()->getFullyQualifiedName(), "needed");
  EXPECT_TRUE(mailing->mailed.empty());
}

// ---- With the real text fields

class TextFieldScripts : public FormScripts {
 protected:
  void SetUp() override {
    FormScripts::SetUp();
    // Set before any form is opened, since the fields are made at opening.
    behaviour.realKinds = true;
  }
  std::string widgetString(const std::string& name, const char* key) {
    std::string out = "(none)";
    const std::shared_ptr<KNField> f = field(name);
    onEngine([&] {
      // Copied into a string of the test's own inside the call, so nothing of the engine's is used
      // after it.
      const nq::String v = f->getField()->getStringProperty(key, false);
      if (!v.isNull()) out = std::string(v.view());
    });
    return out;
  }
};

TEST_F(TextFieldScripts, AssignmentsPassTheKeystrokeAndValidateScripts) {
  FormBuilder form;
  // Both scripts leave a mark; the keystroke script also refuses the value 'bad'.
  form.widget("t", "/V (old) /AA << /K " +
                       jsAction("trace.push('K:' + event.willCommit + ':' + event.value); if (event.value == 'bad') event.rc = false;") +
                       " /V " + jsAction("trace.push('V:' + event.value + ':' + event.target.name)") + " >>");
  form.widget("outer", "/V (o)");
  openForm(form);
  eval("var trace = [];");
  // 'good' passes the keystroke and then the validate script. 'bad' is refused by the first, so
  // the second is not asked and the old value stays.
  eval("getField('t').value = 'good'; getField('t').value = 'bad';");
  EXPECT_EQ(value("t"), "good");
  EXPECT_EQ(eval("trace.join()"), "K:true:good,V:good:t,K:true:bad");
  // A script's assignment inside another field's event: the nested events
  // are current while they run, the outer one again afterwards.
  eval("trace = [];");
  // The outer script assigns to another field and then reads its own event again.
  KNJSEvent outer = run("getField('t').value = 'nested'; trace.push('outer:' + event.targetName + ':' + event.value);",
                        "outer", KNJSEvent::Keystroke);
  (void)outer;
  // The last mark ends in two empty places: run sets the event's target but neither its name nor
  // its value. Had the nested event still been current, they would read "t" and "nested".
  EXPECT_EQ(eval("trace.join()"), "K:true:nested,V:nested:t,outer::");
  EXPECT_EQ(host().getCurrentEvent(), nullptr);
}

TEST_F(TextFieldScripts, TextColoursOfScripts) {
  FormBuilder form;
  form.widget("t", "/V (x) /DA (/Helv 12 Tf 0 g)");
  openForm(form);
  // One component short, so it is ignored.
  eval("getField('t').textColor = ['RGB', 1, 0];");
  EXPECT_EQ(widgetString("t", "DA"), "/Helv 12 Tf 0 g");
  // Only "G" and "RGB" are known colour spaces; any other leaves the colour as it is.
  eval("getField('t').textColor = ['CMYK', 1, 0, 0, 0];");
  EXPECT_EQ(widgetString("t", "DA"), "/Helv 12 Tf 0 g");
  eval("getField('t').textColor = color.red;");
  // The colour operator is replaced while the font and its size stay.
  EXPECT_EQ(widgetString("t", "DA"), "/Helv 12 Tf 1 0 0 rg");
  // The colour cannot be read back, even after it has been set.
  EXPECT_EQ(eval("String(getField('t').textColor)"), "null");
}

TEST_F(TextFieldScripts, CalculatedValuesPassTheTargetsKeystrokeScript) {
  FormBuilder form;
  // The number formats make a and b read as numbers, which is what lets b's decimal comma take
  // part in the sum.
  form.widget("a", "/V (1) /AA << /F " + jsAction("AFNumber_Format(2, 0, 0, 0, \"\", true);") + " >>");
  form.widget("b", "/V (2,5) /AA << /F " + jsAction("AFNumber_Format(2, 2, 0, 0, \"\", true);") + " >>");
  const int sum = form.widget("sum", "/AA << /C " + jsAction("AFSimple_Calculate(\"SUM\", [\"a\", \"b\"]);") +
                                         " /K " + jsAction("AFNumber_Keystroke(2, 0, 0, 0, \"\", true);") + " >>");
  // Its calculation gives a text that its own keystroke script must refuse.
  const int word = form.widget("word", "/V (1) /AA << /C " + jsAction("event.value = 'abc';") + " /K " +
                                           jsAction("AFNumber_Keystroke(2, 0, 0, 0, \"\", true);") + " >>");
  form.calculationOrder({sum, word});
  openForm(form);
  KNFormsEventHandler::getInstance(document())->performCalc(field("a"));
  // 1 + 2.5, accepted by the number keystroke script of sum.
  EXPECT_EQ(value("sum"), "3.5");
  // Refused by its keystroke script (and announced by it).
  EXPECT_EQ(value("word"), "1");
}

TEST_F(TextFieldScripts, AFieldsValueIsOnItsParentNotOnAWidget) {
  // The first widget of "total" carries a V of its own, as some writers
  // leave one: the field's value is its parent's, before and after a
  // calculation writes it.
  FormBuilder form;
  form.widget("a", "/V (2)");
  // a is object 5, so this is 6 and its widgets are 7 and 8, as the Kids array says.
  const int total = form.add("<< /FT /Tx /T (total) /V (5) /Kids [7 0 R 8 0 R] /AA << /C " +
                             jsAction("event.value = getField('a').value * 2;") + " >> >>");
  form.field(total);
  form.annot(form.add("<< /Type /Annot /Subtype /Widget /Parent 6 0 R /Rect [10 40 60 60] /P 3 0 R /V (3) >>"));
  form.annot(form.add("<< /Type /Annot /Subtype /Widget /Parent 6 0 R /Rect [10 70 60 90] /P 3 0 R >>"));
  // The widgets name their parent as 6 in plain text, so a changed numbering must fail here and
  // not further down.
  ASSERT_EQ(total, 6);
  form.calculationOrder({total});
  openForm(form);
  // The parent's 5, not the 3 on the first widget.
  EXPECT_EQ(value("total"), "5");
  EXPECT_EQ(eval("String(getField('total').value)"), "5");
  KNFormsEventHandler::getInstance(document())->performCalc(field("a"));
  // 2 * 2 from the calculation. A value written to a widget only would leave the parent's 5 here.
  EXPECT_EQ(value("total"), "4");
}

// ---- Corpus forms

// The document-level scripts pdfinfo lists: the first line of each.
std::vector<std::string> pdfinfoDocumentScripts(const std::filesystem::path& pdf) {
  const CommandResult listed = RunCommand("pdfinfo -js " + ShellQuote(pdf.string()));
  std::vector<std::string> firsts;
  std::istringstream lines(listed.out);
  std::string line;
  bool next = false;
  while (std::getline(lines, line)) {
    // Tested before the heading below sets the mark, so it is the line after the heading that is
    // kept.
    if (next) {
      firsts.push_back(line);
      next = false;
    }
    if (line.rfind("Name Dictionary \"", 0) == 0) next = true;
  }
  return firsts;
}

TEST_F(FormScripts, CorpusDocumentScriptsRunOnceEachAtOpen) {
  const std::optional<std::filesystem::path> corpus = CorpusDir();
  if (!corpus || !HaveProgram("pdfinfo")) GTEST_SKIP() << "no corpus or pdfinfo";
  const std::filesystem::path folder = *corpus / "pdfjs/test/pdfs";
  for (const char* name : {"bug1669099.pdf", "js-buttons.pdf", "js-colors.pdf", "issue15818.pdf",
                           "listbox_actions.pdf"}) {
    SCOPED_TRACE(name);
    const std::filesystem::path pdf = folder / name;
    // A file the corpus does not have is passed over; the others still count.
    if (!std::filesystem::exists(pdf)) continue;
    const std::vector<std::string> listed = pdfinfoDocumentScripts(pdf);
    tellOpen = false;
    openPath(pdf.string());
    createFormScriptObjects(document());
    const std::vector<std::string> ours = forms::documentLevelScripts(document());
    // Must hold before the loop, which uses one index for both lists.
    ASSERT_EQ(ours.size(), listed.size());
    // Only first lines are compared. Ours are cut at either line end; the listed ones were split
    // at line feeds already and only need cutting at a carriage return.
    for (std::size_t i = 0; i < ours.size(); ++i)
      EXPECT_EQ(ours[i].substr(0, ours[i].find_first_of("\r\n")), listed[i].substr(0, listed[i].find('\r')));
    view->didOpen();
    settle();
    EXPECT_EQ(host().getDocOpenScriptsRun(), static_cast<int>(listed.size()));
    if (std::string(name) == "bug1669099.pdf") {
      // Its script writes today's date into a field.
      const std::time_t now = std::time(nullptr);
      char today[16];
      // Ten characters and the terminator, well within the buffer.
      std::strftime(today, sizeof today, "%d.%m.%Y", std::localtime(&now));
      EXPECT_EQ(value("currdate"), today);
    }
    closeForm();
  }
}

TEST_F(FormScripts, CorpusPageAndSaveTriggersRunNothingAtOpen) {
  const std::optional<std::filesystem::path> corpus = CorpusDir();
  if (!corpus) GTEST_SKIP() << "no corpus";
  const std::filesystem::path pdf = *corpus / "pdfjs/test/pdfs/doc_actions.pdf";
  if (!std::filesystem::exists(pdf)) GTEST_SKIP() << "no doc_actions.pdf";
  tellOpen = false;
  openPath(pdf.string());
  createFormScriptObjects(document());
  view->didOpen();
  settle();
  EXPECT_EQ(host().getDocOpenScriptsRun(), 0);
  // The fields are still empty, so no trigger wrote to them unseen by the counter.
  for (const char* name : {"Text1", "Text2", "Text3", "Text4", "Text5", "Text6"}) {
    std::shared_ptr<KNField> f = field(name);
    ASSERT_TRUE(f) << name;
    const nq::String v = f->getValue();
    EXPECT_TRUE(v.isNull() || v.length() == 0) << name << ": " << std::string(v.isNull() ? "" : v.view());
  }
}

// The values mutool gives the fields after filling them: label -> value
// (the first widget of a label).
std::map<std::string, std::string> mutoolFill(const std::filesystem::path& pdf,
                                              const std::vector<std::pair<std::string, std::string>>& sets,
                                              std::set<std::string>& duplicated) {
  std::string json = "{";
  // The comma is added from the second pair on, when the text is longer than the opening brace.
  // Nothing is escaped, so names and values must hold no quotes or backslashes.
  for (const auto& [name, value] : sets) json += (json.size() > 1 ? "," : "") + ("\"" + name + "\":\"" + value + "\"");
  json += "}";
  const CommandResult filled = RunCommand("mutool run " + ShellQuote(FixturePath("mutool_fill_fields.js").string()) +
                                          " " + ShellQuote(pdf.string()) + " " + ShellQuote(json) + " 2>/dev/null");
  std::map<std::string, std::string> values;
  std::istringstream lines(filled.out);
  std::string line;
  while (std::getline(lines, line)) {
    const std::size_t tab = line.find('\t');
    // Lines without a tab are no label and value pair and are skipped.
    if (tab == std::string::npos) continue;
    // emplace keeps the first value of a label; a repeat only notes the label in duplicated.
    if (!values.emplace(line.substr(0, tab), line.substr(tab + 1)).second) duplicated.insert(line.substr(0, tab));
  }
  return values;
}

TEST_F(TextFieldScripts, CorpusFormsFilledAgreeWithMutool) {
  const std::optional<std::filesystem::path> corpus = CorpusDir();
  if (!corpus || !HaveProgram("mutool")) GTEST_SKIP() << "no corpus or mutool";
  struct Case {
    const char* file;
    std::vector<std::pair<std::string, std::string>> sets;
  };
  const Case cases[] = {
      {"issue15092.pdf", {{"value1", "1.5"}, {"value2", "2"}, {"value3", "4"}}},
      {"issue15096.pdf", {{"value1", "10"}, {"value2", "2.25"}}},
      {"issue18536.pdf", {{"Text1", "2"}, {"Text2", "3"}, {"Text4", "4"}, {"Text5", "5"}}},
      {"bug1918115.pdf", {{"Text4", "3"}, {"Text5", "50"}}},
      // The first calculate script throws; the pass goes on.
      {"issue18561.pdf", {{"Text1", "5"}, {"Text2", "6"}}},
      {"issue17540.pdf", {{"f1", "10"}}},
      // A date the keystroke script accepts, and one it refuses.
      {"dates.pdf", {{"Date1_af_date", "5-Mar-24"}, {"Date3_af_date", "not a date"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::filesystem::path pdf = *corpus / "pdfjs/test/pdfs" / c.file;
    if (!std::filesystem::exists(pdf)) continue;
    std::set<std::string> duplicated;
    // Both sides start from the same file on disk: mutool fills it in its own process, and the
    // viewer opens it afterwards.
    const std::map<std::string, std::string> theirs = mutoolFill(pdf, c.sets, duplicated);
    // If mutool failed there would be nothing to compare, and the loop below would pass without
    // testing.
    ASSERT_FALSE(theirs.empty());
    tellOpen = false;
    openPath(pdf.string());
    createFormScriptObjects(document());
    view->didOpen();
    settle();
    for (const auto& [name, v] : c.sets) {
      const std::shared_ptr<KNField> f = field(name);
      ASSERT_TRUE(f) << name;
      const nq::String typed(v.data(), v.size());
      // The value is checked before it is committed, so a refused one leaves the field as it was.
      if (f->canCommitValue(typed)) f->commit(typed);
    }
    int compared = 0;
    for (const auto& [name, their] : theirs) {
      // Kept: issue15092.pdf has two fields named "total"; a look-up by name
      // finds one of them, and which is no behaviour to compare.
      if (duplicated.count(name)) continue;
      const std::shared_ptr<KNField> f = field(name);
      // Only plain text fields are compared; type 0 is "text".
      if (!f || !KNFormsEventHandler::isTextBased(f) || f->getFieldType() != 0) continue;
      // A value without data and an empty one count as equal, because the other side's output
      // cannot tell them apart.
      EXPECT_EQ(value(name) == "<null>" ? "" : value(name), their) << name;
      ++compared;
    }
    // Guards against a form whose fields were all passed over.
    EXPECT_GT(compared, 0);
    closeForm();
  }
}

TEST_F(TextFieldScripts, LibraryKeystrokesAndChecksAgreeWithMutool) {
  if (!HaveProgram("mutool")) GTEST_SKIP() << "no mutool";
  // One field per function and argument pattern, each filled with a value
  // its script accepts or refuses; sum adds two of them.
  struct Row {
    const char* name;
    const char* keystroke;
    const char* validate;
    const char* typed;
  };
  // n2 has a letter in a number, and r2 is outside 0 to 10. Such rows must leave their fields
  // empty on both sides.
  const Row rows[] = {
      {"n1", "AFNumber_Keystroke(2, 0, 0, 0, \"\", true);", "", "12.5"},
      {"n2", "AFNumber_Keystroke(2, 0, 0, 0, \"\", true);", "", "12a"},
      {"n3", "AFNumber_Keystroke(2, 2, 0, 0, \"\", true);", "", "1,5"},
      {"p1", "AFPercent_Keystroke(2, 0);", "", "50"},
      {"d1", "AFDate_KeystrokeEx(\"mm/dd/yyyy\");", "", "12/25/2024"},
      {"d2", "AFDate_KeystrokeEx(\"mm/dd/yyyy\");", "", "no date"},
      {"t1", "AFTime_Keystroke(0);", "", "12:30"},
      {"z1", "AFSpecial_Keystroke(0);", "", "12345"},
      {"z2", "AFSpecial_Keystroke(0);", "", "1234"},
      {"ph", "AFSpecial_Keystroke(2);", "", "5551234567"},
      {"ss", "AFSpecial_Keystroke(3);", "", "123-45-6789"},
      {"r1", "", "AFRange_Validate(true, 0, true, 10);", "5"},
      {"r2", "", "AFRange_Validate(true, 0, true, 10);", "11"},
  };
  FormBuilder form;
  std::vector<std::pair<std::string, std::string>> sets;
  for (const Row& row : rows) {
    std::string aa = "/AA << ";
    // An empty text in the row means that the field gets no such script.
    if (*row.keystroke) aa += "/K " + jsAction(row.keystroke) + " ";
    if (*row.validate) aa += "/V " + jsAction(row.validate) + " ";
    form.widget(row.name, aa + ">>");
    sets.emplace_back(row.name, row.typed);
  }
  // The library also takes its field names as one text with commas, here n1 and r1.
  const int sum = form.widget("sum", "/AA << /C " + jsAction("AFSimple_Calculate(\"SUM\", \"n1, r1\");") + " >>");
  form.calculationOrder({sum});
  const std::string pdf = write("library.pdf", form.build());
  std::set<std::string> duplicated;
  const std::map<std::string, std::string> theirs = mutoolFill(pdf, sets, duplicated);
  // One value for each row and one for sum; a repeated or missing label would show here.
  ASSERT_EQ(theirs.size(), std::size(rows) + 1);
  tellOpen = false;
  openPath(pdf);
  createFormScriptObjects(document());
  view->didOpen();
  settle();
  for (const auto& [name, typed] : sets) {
    const std::shared_ptr<KNField> f = field(name);
    const nq::String text(typed.data(), typed.size());
    if (f->canCommitValue(text)) f->commit(text);
    // A refused value may put up an alert. It is cleared so that the next field starts with none
    // on screen.
    dismissAlerts();
  }
  for (const auto& [name, their] : theirs) EXPECT_EQ(value(name), their) << name;
  // The peers accept and refuse alike, and calculate.
  EXPECT_EQ(theirs.at("n1"), "12.5");
  EXPECT_EQ(theirs.at("n2"), "");
  EXPECT_EQ(theirs.at("r2"), "");
  // 12.5 from n1 and 5 from r1.
  EXPECT_EQ(theirs.at("sum"), "17.5");
}

}  // namespace
}  // namespace folivo::testing
