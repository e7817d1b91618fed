// The form scripts over small forms opened for real: the script host and
// its event record, the exported objects, the calculation order, field
// actions with their chains, document-level scripts and the scripts'
// submission.
#include "viewer/forms/kn_javascript.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/javascript/context.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/application.h"
#include "platform/ui/recording_back_end.h"
#include "tests/support/pdf_writer.h"
#include "viewer/forms/kn_action.h"
#include "viewer/forms/kn_form_script_services.h"
#include "viewer/forms/kn_forms_event_handler.h"
#include "viewer/forms/testing/form_fixture.h"

namespace folivo::testing {
namespace {

constexpr std::chrono::milliseconds kScriptBudget{200};

// Objects 1 to 4 are the catalog, the page tree, its one page (200 x 200)
// and the form; the fields' objects follow from 5.
class FormBuilder {
 public:
  // A terminal field with its widget on the page; answers its object.
  int widget(const std::string& name, const std::string& entries, const std::string& type = "Tx") {
    const int object = add("<< /Type /Annot /Subtype /Widget /FT /" + type + " /T (" + name +
                           ") /Rect [10 10 60 30] /P 3 0 R " + entries + " >>");
    fields_.push_back(object);
    annots_.push_back(object);
    return object;
  }
  // Any object; answers its number.
  int add(const std::string& object) {
    objects_.push_back(object);
    return static_cast<int>(objects_.size()) + 4;
  }
  void field(int object) { fields_.push_back(object); }
  void annot(int object) { annots_.push_back(object); }
  void calculationOrder(const std::vector<int>& objects) { co_ = objects; }
  void catalogEntries(const std::string& entries) { catalog_ = entries; }
  std::string build() const {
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
    for (int o : objects) out += std::to_string(o) + " 0 R ";
    return out;
  }
  std::vector<std::string> objects_;
  std::vector<int> fields_, annots_, co_;
  std::string catalog_;
};

// A PDF string of script text (backslashes and parentheses escaped).
std::string pdfString(const std::string& text) {
  std::string out = "(";
  for (char c : text) {
    if (c == '(' || c == ')' || c == '\\') out += '\\';
    out += c;
  }
  return out + ")";
}

std::string jsAction(const std::string& script, const std::string& more = "") {
  return "<< /S /JavaScript /JS " + pdfString(script) + " " + more + " >>";
}

class MailingApp final : public TestApp {
 public:
  MailingApp() : TestApp(72) {}
  void emailFile(KNDocument*, const nq::String& mailto) override { mailed.emplace_back(mailto.view()); }
  std::vector<std::string> mailed;
};

class FormScripts : public FormFixture {
 protected:
  void SetUp() override {
    RecordingAnalytics::shared().clear();
    mailing = new MailingApp;
    app = mailing;
    KNApp::Register(app);
    char name[] = "/tmp/folivo-scripts-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    dir = name;
    screen.window()->set_root_view_controller(root);
    platform::ui::Application::Shared().set_key_window(screen.window());
    platform::javascript::SetTimeBudget(kScriptBudget);
    installFormScripts();
    KNJavaScript::setLogSink([this](const std::string& line) { logged.push_back(line); });
  }
  void TearDown() override {
    KNJavaScript::setLogSink(nullptr);
    if (loader) deleteFormScriptObjects(document());
    FormFixture::TearDown();
    KNFormScripts::install(nullptr);
  }
  // Opens the form and makes its script objects, then tells the view the
  // document opened (document-level scripts run then).
  void openForm(const FormBuilder& form) {
    tellOpen = false;
    open(form.build());
    createFormScriptObjects(document());
    view->didOpen();
    settle();
  }
  KNJavaScript& host() { return *KNJavaScript::getInstance(document()); }
  std::string eval(const std::string& source) { return host().getContext()->evaluate(source).toString(); }
  std::shared_ptr<KNField> field(const std::string& name) {
    return KNJSFieldServices::getInstance(document())->getField(nq::String(name.data(), name.size()));
  }
  std::string value(const std::string& name) {
    const nq::String v = field(name)->getValue();
    return v.isNull() ? "<null>" : std::string(v.view());
  }
  // Runs a script for a field event of the type with the field as target.
  KNJSEvent run(const std::string& script, const std::string& target = "",
                KNJSEvent::KNJSEventType type = KNJSEvent::MouseUp) {
    KNJSEvent event(KNJSEvent::FieldObject, type, document());
    if (!target.empty()) {
      event.setField(field(target));
      event.setTarget(field(target));
    }
    host().execute(nq::String(script.data(), script.size()), &event);
    return event;
  }
  platform::ui::AlertController* shownAlert() {
    return dynamic_cast<platform::ui::AlertController*>(root->presented_view_controller());
  }

  platform::ui::RecordingBackEnd screen{{1024, 768}};
  std::shared_ptr<platform::ui::ViewController> root = std::make_shared<platform::ui::ViewController>();
  MailingApp* mailing = nullptr;
  std::vector<std::string> logged;
};

// ---- The host and its event record

TEST_F(FormScripts, TheHostRunsScriptsForTheirEventAndLogsWhatTheyThrow) {
  FormBuilder form;
  form.widget("a", "/V (1)");
  openForm(form);
  ASSERT_TRUE(host().isAvailable());
  EXPECT_EQ(host().getCurrentEvent(), nullptr);
  // The library is loaded.
  EXPECT_EQ(eval("typeof AFNumber_Format + typeof util.printd + typeof event"), "functionfunctionobject");

  struct Case {
    const char* script;
    std::vector<std::string> lines;
    bool rc;
  };
  const Case cases[] = {
      {"throw new RangeError('too far')", {"JavaScript exception: RangeError: too far."}, true},
      {"throw 'plain text'", {"JavaScript exception: UnknownError: An unknown error occurred."}, true},
      {"event.rc = false; throw {name: 'Mine', message: 'own'}", {"JavaScript exception: Mine: own."}, false},
      // The whole text fails to compile: the handler logs it, nothing ran.
      {"event.rc = false; function (", {"JavaScript exception: SyntaxError: Function statements must have a name.."}, true},
      {"event.rc = false // a last line comment", {}, false},
  };
  for (const Case& c : cases) {
    logged.clear();
    const KNJSEvent event = run(c.script, "a");
    EXPECT_EQ(logged, c.lines) << c.script;
    EXPECT_EQ(event.getRc(), c.rc) << c.script;
  }
  EXPECT_EQ(host().getCurrentEvent(), nullptr);
}

TEST_F(FormScripts, TheEventRecordKnowsWhoSetItsValue) {
  FormBuilder form;
  form.widget("a", "/V (1)");
  openForm(form);
  KNJSEvent before(KNJSEvent::FieldObject, KNJSEvent::Calculate, document());
  before.setValue("x");
  EXPECT_FALSE(before.isValueSetByScript());
  host().execute("event.value = 'y'", &before);
  EXPECT_TRUE(before.isValueSetByScript());
  EXPECT_EQ(before.getValue().view(), "y");
  // A document event has no field.
  KNJSEvent open(KNJSEvent::DocObject, KNJSEvent::DocOpen, document());
  open.setField(field("a"));
  EXPECT_EQ(open.getField(), nullptr);
  // The event object outside any script.
  EXPECT_EQ(eval("[event.rc, event.selStart, event.selEnd, event.value === null, event.change === null,"
                 " event.target === null, event.willCommit].join('|')"),
            "false|-1|-1|true|true|true|false");
  // Null and numbers assigned to the event's texts.
  KNJSEvent e = run("event.value = 12; event.change = null;", "a");
  EXPECT_EQ(e.getValue().view(), "12");
  EXPECT_TRUE(e.getChange().isNull());
}

TEST_F(FormScripts, ScriptsOfKeysHoldingStringsOrStreamsOnly) {
  FormBuilder form;
  const int stream = form.add("<< /Length 9 >>\nstream\nvar s=1;\n\nendstream");
  form.widget("a", "/AA << /K << /JS " + std::to_string(stream) + " 0 R >> /V << /JS 5 >> /F << /JS /Name >> "
                   "/C << /JS (x\\000y) >> >>");
  openForm(form);
  const std::shared_ptr<KNField> a = field("a");
  EXPECT_EQ(KNJavaScript::getScript("AA /K /JS", a).view(), "var s=1;\n");
  EXPECT_TRUE(KNJavaScript::getScript("AA /V /JS", a).isNull());
  EXPECT_TRUE(KNJavaScript::getScript("AA /F /JS", a).isNull());
  EXPECT_EQ(KNJavaScript::getScript("AA /C /JS", a).view(), std::string_view("x\0y", 3));
}

TEST_F(FormScripts, AScriptPastItsBudgetStopsTheDocumentsScripts) {
  FormBuilder form;
  form.widget("a", "/V (1)");
  openForm(form);
  run("while (true) {}", "a");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].rfind("JavaScript exception: TimeLimit: ", 0), 0u) << logged[0];
  EXPECT_TRUE(host().isStopped());
  // No script of the document runs any more.
  const KNJSEvent after = run("event.rc = false", "a");
  EXPECT_TRUE(after.getRc());
  EXPECT_EQ(logged.size(), 1u);
}

TEST_F(FormScripts, ScriptsTurnedOffForTheProcessGiveAHostWithoutContext) {
  FormBuilder form;
  form.widget("a", "/V (1)");
  KNJavaScript::setScriptsDisabled(true);
  openForm(form);
  KNJavaScript::setScriptsDisabled(false);
  EXPECT_FALSE(host().isAvailable());
  EXPECT_FALSE(host().isReady());
  const KNJSEvent event = run("event.rc = false", "a");
  EXPECT_TRUE(event.getRc());
}

}  // namespace
}  // namespace folivo::testing
