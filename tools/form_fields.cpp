#include "tools/form_fields.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <map>
#include <chrono>
#include <functional>
#include <set>
#include <thread>

#include "docapi/empdf/document_metadata.h"
#include "docapi/empdf/pdf_document.h"
#include "docapi/empdf/pdf_field.h"
#include "docapi/empdf/pdf_field_manager.h"
#include "engine/store/store.h"
#include "platform/dispatch/main_loop.h"
#include "platform/repeating_timer.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/application.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/view_controller.h"
#include "tools/cli.h"
#include "tools/control_escapes.h"
#include "tools/document_open.h"
#include "viewer/core/kn_app.h"
#include "viewer/core/kn_doc_loader_manager.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_document.h"
#include "viewer/core/kn_thread_manager.h"
#include "viewer/core/pv_file.h"
// The field headers first: the field services' header declares the widget
// handler at global scope, which the field header's using-declaration
// must precede.
#include "viewer/forms/kn_text_field.h"
#include "viewer/forms/kn_action.h"
#include "viewer/forms/kn_button_field.h"
#include "viewer/forms/kn_choice_field.h"
#include "viewer/forms/kn_choice_view.h"
#include "viewer/forms/kn_form_script_services.h"
#include "viewer/forms/kn_javascript.h"
#include "viewer/forms/kn_js_field_services.h"
#include "viewer/forms/kn_text_view.h"
#include "viewer/forms/kn_widget_handler.h"

namespace folivo::cli {

namespace {

namespace store = morvane::pdf::store;

const char* KindName(int kind, const std::string& type) {
  switch (kind) {
    case nqdoc::kFieldText: return "text";
    case nqdoc::kFieldComboBox: return "combobox";
    case nqdoc::kFieldListBox: return "listbox";
    case nqdoc::kFieldCheckBox: return "checkbox";
    case nqdoc::kFieldRadioButton: return "radiobutton";
    case nqdoc::kFieldPushButton: return "button";
    default: return type == "Sig" ? "signature" : "other";
  }
}

FieldValue ReadValue(empdf::PDFField& field) {
  FieldValue value;
  switch (field.getPropertyType("V", true)) {
    case nqdoc::kPropertyString:
      value.present = true;
      value.texts.emplace_back(field.getStringProperty("V", true).view());
      break;
    case nqdoc::kPropertyDictionary: {
      std::vector<char> text;
      if (field.getCharacterStreamProperty("V", text, true)) {
        value.present = true;
        value.texts.emplace_back(text.begin(), text.end());
      }
      break;
    }
    case nqdoc::kPropertyName:
      value.present = value.isName = true;
      value.texts.emplace_back(field.getNameProperty("V", true).view());
      break;
    case nqdoc::kPropertyArray: {
      value.present = value.isArray = true;
      const std::size_t n = field.getArrayLength("V", true);
      for (std::size_t i = 0; i < n && i < 100000; ++i)
        value.texts.emplace_back(field.getStringProperty(("V /" + std::to_string(i)).c_str(), true).view());
      break;
    }
    default: break;
  }
  return value;
}

void ReadOptions(empdf::PDFField& widget, ListedField& listed) {
  const std::size_t count = std::min<std::size_t>(widget.getArrayLength("Opt", true), 100000);
  for (std::size_t i = 0; i < count; ++i) {
    const std::string key = "Opt /" + std::to_string(i);
    const int type = widget.getPropertyType(key.c_str(), true);
    if (type == nqdoc::kPropertyString) {
      listed.options.push_back({std::string(widget.getStringProperty(key.c_str(), true).view()), std::nullopt});
    } else if (type == nqdoc::kPropertyArray) {
      const nq::String exported = widget.getStringProperty((key + " /0").c_str(), true);
      const nq::String shown = widget.getStringProperty((key + " /1").c_str(), true);
      listed.options.push_back({shown.isNull() ? std::string() : std::string(shown.view()),
                                exported.isNull() ? std::nullopt : std::optional<std::string>(exported.view())});
    }
  }
  if (widget.getPropertyType("I", true) != nqdoc::kPropertyArray) return;
  const std::size_t selected = std::min<std::size_t>(widget.getArrayLength("I", true), 100000);
  for (std::size_t i = 0; i < selected; ++i)
    listed.selected.push_back(widget.getIntegerProperty(("I /" + std::to_string(i)).c_str(), -1, true));
}

}  // namespace

namespace {

// How many field dictionaries the listing reads at most: past that a form
// is no longer one a person fills in.
constexpr std::size_t kMaximumFieldNodes = 1u << 20;

// A dictionary's identity: the store's node of it.
const void* IdentityOf(const store::Dictionary& d) { return d.node(); }

// A kid with a name of its own (a field below this one), other than the
// node itself (a field that lists itself among its kids).
bool HasNamedKid(const store::Dictionary& node, const store::Array& kids) {
  for (std::size_t i = 0; i < kids.size(); ++i) {
    try {
      const store::Object kid = kids.Get(i);
      if (kid.GetKind() == store::ObjectKind::kDictionary && IdentityOf(kid.AsDictionary()) != IdentityOf(node) &&
          kid.AsDictionary().Get("T").GetKind() != store::ObjectKind::kNull)
        return true;
    } catch (const mvk::corrupt_data&) {
      // A kid that cannot be read names nothing.
    }
  }
  return false;
}

// A terminal field as the walk below /Fields meets it: its dictionary,
// the widgets it is entered through (itself, or its kids), and its name
// from the T entries along the walk (what a field whose Parent entries
// are broken is named by).
struct Terminal {
  store::Dictionary field;
  std::vector<store::Dictionary> widgets;
  std::string name;
};

std::string PartialName(const store::Dictionary& node) {
  const store::Object t = node.Get("T");
  return t.GetKind() == store::ObjectKind::kString ? empdf::textStringToUTF8(t) : std::string();
}

// The terminal fields below /AcroForm /Fields, depth first in array
// order, each dictionary once (kids listed twice, or by several parents,
// cost nothing more), without recursion. An entry that cannot be read
// (a missing object, a damaged one) is passed over, never the end of the
// walk. Listing and entering values both walk this tree, so that what is
// listed can be set.
std::vector<Terminal> TerminalFields(empdf::PDFDocument& pdf) {
  std::vector<Terminal> out;
  store::Store* s = pdf.store();
  if (!s) return out;
  std::optional<store::Array> fields;
  try {
    const std::optional<store::Dictionary> form = s->GetRoot().GetOptionalDictionary("AcroForm");
    if (form) fields = form->GetOptionalArray("Fields");
  } catch (const mvk::corrupt_data&) {
    return out;
  }
  if (!fields) return out;
  std::set<const void*> seen;
  struct Level {
    store::Array array;
    std::string prefix;  // the name so far, with its closing "."
    std::size_t next = 0;
  };
  std::vector<Level> stack{{*fields, "", 0}};
  std::size_t read = 0;
  while (!stack.empty() && read < kMaximumFieldNodes) {
    Level& level = stack.back();
    if (level.next >= level.array.size()) {
      stack.pop_back();
      continue;
    }
    const std::size_t index = level.next++;
    try {
      const store::Object element = level.array.Get(index);
      if (element.GetKind() != store::ObjectKind::kDictionary) continue;
      const store::Dictionary node = element.AsDictionary();
      ++read;
      if (!seen.insert(IdentityOf(node)).second) continue;
      const std::string partial = PartialName(node);
      const std::string name = partial.empty() ? level.prefix.substr(0, level.prefix.size() ? level.prefix.size() - 1 : 0)
                                               : level.prefix + partial;
      std::optional<store::Array> kids;
      try {
        kids = node.GetOptionalArray("Kids");
      } catch (const mvk::corrupt_data&) {
        kids.reset();
      }
      if (kids && HasNamedKid(node, *kids)) {
        stack.push_back({*kids, name.empty() ? "" : name + ".", 0});
        continue;
      }
      Terminal terminal{node, {}, name};
      if (kids) {
        for (std::size_t i = 0; i < kids->size(); ++i) {
          try {
            const store::Object kid = kids->Get(i);
            if (kid.GetKind() == store::ObjectKind::kDictionary) terminal.widgets.push_back(kid.AsDictionary());
          } catch (const mvk::corrupt_data&) {
            // A kid that cannot be read is no widget.
          }
        }
      }
      // No widget kid (none, or only itself): the field is its own widget.
      if (terminal.widgets.empty() ||
          (terminal.widgets.size() == 1 && IdentityOf(terminal.widgets[0]) == IdentityOf(node)))
        terminal.widgets = {node};
      out.push_back(std::move(terminal));
    } catch (const mvk::corrupt_data&) {
      // An entry that cannot be read is no field.
    }
  }
  return out;
}

// The field's fully qualified name: as its Parent entries give it, or,
// when they cannot be read, as the walk met it.
std::string NameOf(empdf::PDFField& field, const Terminal& terminal) {
  try {
    const std::string name = field.getFullyQualifiedName();
    if (!name.empty()) return name;
  } catch (const std::exception&) {
  }
  return terminal.name;
}

}  // namespace

std::vector<ListedField> ListTerminalFields(empdf::PDFDocument& pdf) {
  auto& manager = *static_cast<empdf::PDFFieldManager*>(pdf.getFieldManager());
  std::vector<ListedField> fields;
  std::vector<Terminal> terminals;
  try {
    terminals = TerminalFields(pdf);
  } catch (const std::exception&) {
    return fields;
  }
  for (const Terminal& terminal : terminals) {
    try {
      const std::shared_ptr<empdf::PDFField> field =
          empdf::PDFField::create(&pdf, &manager, {}, terminal.field);
      const std::shared_ptr<empdf::PDFField> widget =
          empdf::PDFField::create(&pdf, &manager, {}, terminal.widgets.front());
      ListedField listed;
      listed.name = NameOf(*field, terminal);
      // A widget that a field's Kids lists without a /Parent back has no
      // type of its own: the field's is its.
      std::string type(widget->getNameProperty("FT", true).view());
      int kind = widget->getFieldType();
      if (type.empty()) {
        type = std::string(field->getNameProperty("FT", true).view());
        kind = field->getFieldType();
      }
      listed.kind = KindName(kind, type);
      const morvane::pdf::document::PageID page = manager.pageOfWidget(terminal.widgets.front());
      listed.page = page.empty() ? 0 : pdf.getPageIndex(page) + 1;
      const int flags = widget->getIntegerProperty("Ff", 0, true) | field->getIntegerProperty("Ff", 0, true);
      listed.readOnly = flags & 1;
      listed.required = flags & 2;
      if (type == "Tx") {
        listed.multiline = flags & 0x1000;
        listed.password = flags & 0x2000;
        listed.comb = flags & 0x1000000;
        if (widget->getPropertyType("MaxLen", true) == nqdoc::kPropertyInteger)
          listed.maxLength = widget->getIntegerProperty("MaxLen", 0, true);
      }
      listed.value = ReadValue(*field);
      if (type == "Ch") ReadOptions(*widget, listed);
      // The states as the viewer's button reads them, so that the listing
      // offers what --set takes: every widget's, also of widgets that do
      // not name their field as Parent.
      if (type == "Btn" && !(flags & 0x10000)) {
        for (const store::Dictionary& each : terminal.widgets) {
          const std::shared_ptr<empdf::PDFField> kid = empdf::PDFField::create(&pdf, &manager, {}, each);
          for (std::string& state : KNButtonField::onStatesOf(*kid))
            if (std::find(listed.onStates.begin(), listed.onStates.end(), state) == listed.onStates.end())
              listed.onStates.push_back(std::move(state));
        }
      }
      // Fields of one full name are one field (radio buttons written as
      // fields of their own): listed once, where the first stands, with
      // the on-states of all.
      const auto same = std::find_if(fields.begin(), fields.end(),
                                     [&](const ListedField& f) { return f.name == listed.name && f.kind == listed.kind; });
      if (same != fields.end()) {
        for (std::string& state : listed.onStates)
          if (std::find(same->onStates.begin(), same->onStates.end(), state) == same->onStates.end())
            same->onStates.push_back(std::move(state));
        continue;
      }
      fields.push_back(std::move(listed));
    } catch (const std::exception&) {
      // A field whose dictionaries cannot be read is no field to list.
    }
  }
  return fields;
}

std::optional<FieldToSet> FindFieldToSet(empdf::PDFDocument& pdf, const std::string& name) {
  auto& manager = *static_cast<empdf::PDFFieldManager*>(pdf.getFieldManager());
  std::vector<Terminal> terminals;
  try {
    terminals = TerminalFields(pdf);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  for (const Terminal& terminal : terminals) {
    try {
      const std::shared_ptr<empdf::PDFField> field = empdf::PDFField::create(&pdf, &manager, {}, terminal.field);
      if (NameOf(*field, terminal) != name) continue;
      // A widget of the field's Kids that does not name it as Parent gets
      // the entry, so that the value it is given is the field's.
      if (IdentityOf(terminal.widgets.front()) != IdentityOf(terminal.field)) {
        const std::optional<store::ObjectReference> reference =
            terminal.field.IsIndirect() ? store::GetObjectReference(terminal.field) : std::nullopt;
        for (const store::Dictionary& widget : terminal.widgets)
          if (reference && widget.GetUnresolved("Parent").IsNull()) widget.SetReference("Parent", *reference);
      }
      FieldToSet found;
      found.widget = empdf::PDFField::create(&pdf, &manager, manager.pageOfWidget(terminal.widgets.front()),
                                             terminal.widgets.front());
      found.type = std::string(found.widget->getNameProperty("FT", true).view());
      if (found.type.empty()) found.type = std::string(field->getNameProperty("FT", true).view());
      found.flags = found.widget->getIntegerProperty("Ff", 0, true) | field->getIntegerProperty("Ff", 0, true);
      found.page = manager.pageOfWidget(terminal.widgets.front());
      return found;
    } catch (const std::exception&) {
      // A field whose dictionaries cannot be read is not the one.
    }
  }
  return std::nullopt;
}

// ---- Entering values as the viewer does

// Named rather than anonymous: the session below holds them.
namespace form_set_detail {

// The application as the command sees it: a screen of 1024 x 768 points
// at 72 dpi, no dialogs, documents that may be changed; a document to mail
// goes to the command, which says what it would send.
class FormApp final : public KNApp {
 public:
  FormApp() : KNApp(false) {}
  KNScreenSize getScreenSize() override { return {1024, 768}; }
  double getScreenDPI() override { return 72; }
  bool isTablet() override { return false; }
  PDFViewMode getPDFViewMode() override { return PDFViewMode::Continuous; }
  bool isNightMode() override { return false; }
  nq::String getPlatformName() override { return nq::String("Linux"); }
  std::string getDeviceModel() override { return "x86_64"; }
  std::string getOSVersion() override { return ""; }
  std::string GetAppVersion() override { return ""; }
  void setPDFViewMode(PDFViewMode) override {}
  void setNightMode(bool) override {}
  void displayErrorDialog(KNDocument*, std::int32_t, std::int32_t, const nq::String&) override {}
  void emailFile(KNDocument*, const nq::String& mailto) override {
    if (mailed) mailed(std::string(mailto.view()));
  }
  std::string getAttachmentsDownloadDirectory() override { return "/nonexistent"; }
  bool isReadOnlyPath(const std::string&) override { return false; }
  bool isDocumentModifiable(KNDocument*) override { return true; }

  std::function<void(const std::string& mailto)> mailed;
};

// The input file: written only through OUT, but open for changes.
class FormInputFile final : public PVFile {
 public:
  explicit FormInputFile(std::string path) : path_(std::move(path)) {}
  nq::String getFilePath() const override { return nq::String(path_.data(), path_.size()); }
  bool isAttachment() const override { return false; }
  bool isWritable() const override { return true; }

 private:
  std::string path_;
};

class FormLoader final : public KNDocLoaderManager {
 public:
  FormLoader(std::shared_ptr<PVFile> file, std::optional<std::string> password)
      : KNDocLoaderManager(std::move(file), 0), password_(std::move(password)) {}
  void documentLoaded(KNDocument*) override { loaded = true; }
  void portfolioLoaded(KNDocument*) override {}
  void documentLoadFailed(KNDocument*) override {}
  void saveLastViewedPosition(const KNLastViewedPosition&) override {}
  void requestDocumentPasswordFromUser(KNStandardSecurityCallback* callback) override {
    const bool first = ++requests == 1;
    answerPasswordRequest(callback, first && password_ ? &*password_ : nullptr);
  }
  bool loaded = false;
  int requests = 0;

 private:
  std::optional<std::string> password_;
};

struct FormSession {
  std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
  platform::dispatch::MainLoop loop{platform::dispatch::MakeManualDriver(clock)};
  platform::dispatch::MainLoop::ScopedMain main{loop};
  // A headless screen, so that what the viewer would ask or tell the user
  // (a submit's confirmation, a required field, a script's alert) reaches
  // the command.
  platform::ui::RecordingBackEnd screen{{1024, 768}};
  std::shared_ptr<platform::ui::ViewController> root = std::make_shared<platform::ui::ViewController>();
  std::unique_ptr<FormLoader> loader;
  std::unique_ptr<KNDocViewManager> view;
  KNWidgetHandler* handler = nullptr;  // owned by the view
  FormApp* app = new FormApp();

  FormSession() {
    screen.window()->set_root_view_controller(root);
    platform::ui::Application::Shared().set_key_window(screen.window());
    KNApp::Register(app);
  }
  bool scriptsMade = false;

  ~FormSession() {
    if (root->presented_view_controller()) root->Dismiss(false);
    clock->Advance(1);
    loop.RunUntilIdle();
    if (view) {
      // Closing ends the current field's editing, which may run its
      // scripts: the script objects go after it, or those scripts would
      // make them anew, to outlive the engine.
      view->willClose();
      settle();
      if (scriptsMade) deleteFormScriptObjects(loader->getDocument());
      KNJSFieldServices::deleteInstance(loader->getDocument());
      view.reset();
    }
    loader.reset();
    settle();
    platform::ui::Application::Shared().set_key_window(nullptr);
    KNApp::Destroy();
  }
  // Answers what is on screen after an edit: a submit's confirmation is
  // accepted (the mail reaches FormApp, which sends nothing); any other
  // message is printed after prefix and closed.
  void answerAlerts(std::ostream& err, const std::string& prefix) {
    const std::string confirm = formScriptString("IDS_SUBMIT_FORM_CONFIRM_TITLE").value_or("");
    const std::string send = formScriptString("IDS_SUBMIT_FORM_SEND").value_or("Send");
    // An answer may lead to another message; a few are enough.
    for (int shown = 0; shown < 16; ++shown) {
      clock->Advance(1);
      loop.RunUntilIdle();
      auto* alert = dynamic_cast<platform::ui::AlertController*>(root->presented_view_controller());
      if (!alert) return;
      const bool confirmation = alert->title() == confirm && alert->TriggerAction(send);
      if (!confirmation) {
        err << prefix << EscapeControls(alert->message().empty() ? alert->title() : alert->message()) << "\n";
        const std::vector<platform::ui::AlertAction>& actions = alert->actions();
        if (actions.empty() || !alert->TriggerAction(actions.front().title)) root->Dismiss(false);
      }
      clock->Advance(1);
      loop.RunUntilIdle();
      settle();
    }
  }
  // Lets the engine thread finish its queue, delivering what it posts
  // (delayed posts too) to the main loop meanwhile.
  void settle() {
    if (!KNThreadManager::exists()) return;
    for (int round = 0; round < 2; ++round) {
      std::atomic<bool> over{false};
      KNThreadManager::postFunctionToBackgroundThread(nullptr, [&over] { over = true; },
                                                      RunnableType::Default, false);
      while (!over.load()) {
        clock->Advance(0.001);
        loop.RunUntilIdle();
        std::this_thread::sleep_for(std::chrono::microseconds(50));
      }
      clock->Advance(0.001);
      loop.RunUntilIdle();
    }
  }
  template <class F>
  void onEngine(F&& fn) {
    KNThreadManager::postFunctionToBackgroundThreadAndWait(loader->getDocument(), std::function<void()>(fn));
  }
};


struct Widget {
  std::shared_ptr<nqdoc::Field> widget;
  std::string type;
  int flags = 0;
  nqdoc::PageID page;
};

std::vector<std::string> SplitAtBars(const std::string& text) {
  std::vector<std::string> parts;
  if (text.empty()) return parts;
  std::size_t start = 0;
  for (std::size_t bar = text.find('|'); bar != std::string::npos; bar = text.find('|', start)) {
    parts.push_back(text.substr(start, bar - start));
    start = bar + 1;
  }
  parts.push_back(text.substr(start));
  return parts;
}

// The UTF-8 text split into its code points (a stray continuation byte
// goes with the code point before it).
std::vector<std::string> CodePoints(const std::string& text) {
  std::vector<std::string> out;
  for (const char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) == 0x80 && !out.empty())
      out.back() += c;
    else
      out.emplace_back(1, c);
  }
  return out;
}

// The button state VALUE names: "Off", one of the field's on-states, or an
// export value (the state is then its index); null for none.
nq::String ButtonState(const KNButtonField& button, const std::string& value) {
  if (KNButtonField::isOffState(value)) return nq::String("Off");
  for (const std::string& state : button.fieldOnStates())
    if (state == value) return nq::String(value.data(), value.size());
  const nq::String byExport = button.getStateForValue(nq::String(value.data(), value.size()));
  if (!button.exportValues().empty() && !byExport.isNull()) return byExport;
  return nq::String();
}

}  // namespace form_set_detail

int RunFormEdits(const FileArguments& file, const std::string& output, const std::vector<FormEdit>& edits,
                 bool scripts, std::ostream& out, std::ostream& err,
                 const std::function<void(KNDocument&)>& beforeSave) {
  using namespace form_set_detail;  // NOLINT(google-build-using-namespace): this function's own types
  if (const std::string problem = PathProblem(file.file); !problem.empty()) return Fail(err, file.file, problem);

  FormSession session;
  session.loader = std::make_unique<FormLoader>(std::make_shared<FormInputFile>(file.file), file.password);
  session.loader->openDocument();
  session.settle();
  if (!session.loader->loaded) {
    if (session.loader->requests > 0) {
      err << "folivo: " << file.file << ": "
          << (file.password ? "the password is wrong" : "a password is required") << "\n";
      return kExitPassword;
    }
    return Fail(err, file.file, "not a PDF file, or damaged beyond repair");
  }
  KNDocument* document = session.loader->getDocument();
  auto* pdf = dynamic_cast<empdf::PDFDocument*>(document->getEngineDocument());
  if (!pdf || !pdf->getFieldManager()) return Fail(err, file.file, "not a PDF file, or damaged beyond repair");
  const KNScreenSize screen = KNApp::Get().getScreenSize();
  session.view = std::make_unique<KNDocViewManager>(document, session.loader.get(),
                                                    nq::IntegralSize{screen.width, screen.height});
  session.view->applyLastViewedPosition({0, {0, 0}, 0, 0, static_cast<std::int32_t>(PDFViewMode::Continuous)});
  session.handler = new KNWidgetHandler(session.view.get());
  session.view->addHandler(session.handler);
  // The form's scripts and actions run as in the viewer (none with
  // --no-scripts but the reset and submit actions).
  KNJavaScript::setScriptsDisabled(!scripts);
  // A script stopped at its CPU budget (a loop without end) is said once;
  // the form's other script errors stay the viewer's log's.
  bool budgetSaid = false;
  KNJavaScript::setLogSink([&err, &budgetSaid, name = file.file](const std::string& line) {
    if (budgetSaid || line.find(": TimeLimit:") == std::string::npos) return;
    budgetSaid = true;
    err << "folivo: " << name << ": a form script ran past its time budget and was stopped\n";
  });
  struct SinkReset {
    ~SinkReset() { KNJavaScript::setLogSink(nullptr); }
  } sinkReset;
  installFormScripts();
  createFormScriptObjects(document);
  session.scriptsMade = true;
  session.view->didOpen();
  session.settle();
  session.answerAlerts(err, "folivo: " + file.file + ": ");
  KNWidgetHandler& handler = *session.handler;
  // A submit by mail says what it would send, and sends nothing.
  std::string clicked;
  session.app->mailed = [&](const std::string& mailto) {
    const KNMailtoRecipients to = parseMailtoRecipients(mailto);
    const auto list = [](const std::vector<std::string>& addresses) {
      std::string text;
      for (const std::string& a : addresses) text += (text.empty() ? "" : ", ") + EscapeControls(a);
      return text.empty() ? std::string("none") : text;
    };
    out << EscapeControls(clicked) << ": submit: the whole document with its changes so far, by mail to "
        << list(to.to) << "; cc " << list(to.cc) << "; bcc " << list(to.bcc) << " (nothing sent)\n";
  };

  const auto find = [&](const std::string& name) {
    Widget found;
    session.onEngine([&] {
      // The field as the listing walks to it, first: what is listed can be
      // set.
      if (std::optional<FieldToSet> listed = FindFieldToSet(*pdf, name)) {
        found = {std::move(listed->widget), listed->type, listed->flags, listed->page};
        return;
      }
      bool isWidget = false;
      found.widget = pdf->getFieldManager()->getFieldByName(nq::String(name.data(), name.size()), &isWidget);
      // A field whose widgets are its kids is entered through its first,
      // and not through a kid that is a field of a name of its own (the
      // field manager may answer with such a kid).
      if (found.widget && !isWidget) found.widget = found.widget->getFieldProperty("Kids /0", false);
      if (found.widget && found.widget->getFullyQualifiedName() != name) {
        const std::size_t kids = std::min<std::size_t>(found.widget->getArrayLength("Parent /Kids", false), 1000);
        for (std::size_t i = 0; i < kids; ++i) {
          const std::string kid = "Parent /Kids /" + std::to_string(i);
          if (found.widget->getPropertyType((kid + " /T").c_str(), false) != nqdoc::kPropertyNone) continue;
          if (std::shared_ptr<nqdoc::Field> unnamed = found.widget->getFieldProperty(kid.c_str(), false)) {
            found.widget = std::move(unnamed);
            break;
          }
        }
      }
      if (!found.widget) return;
      found.type = std::string(found.widget->getNameProperty("FT", true).view());
      found.flags = found.widget->getIntegerProperty("Ff", 0, true);
      found.page = found.widget->getPageID();
    });
    return found;
  };

  // The other fields of the name with their own T and the widget's type.
  const auto namesakes = [&](const Widget& first, const std::string& name) {
    std::vector<Widget> found;
    session.onEngine([&] {
      std::vector<std::shared_ptr<nqdoc::Field>> fields;
      pdf->getFieldManager()->getFieldList(KNWidgetHandler::formKeyPath(), &fields, false);
      for (const std::shared_ptr<nqdoc::Field>& f : fields) {
        if (!f || f->isSameField(first.widget.get()) || f->getPropertyType("T", false) != nqdoc::kPropertyString ||
            f->getFullyQualifiedName() != name || std::string(f->getNameProperty("FT", true).view()) != first.type)
          continue;
        found.push_back({f, first.type, f->getIntegerProperty("Ff", 0, true), f->getPageID()});
      }
    });
    return found;
  };

  // Every field's value before and after: the changes are printed in
  // form order, whatever made them (a reset, a click's actions, scripts).
  const auto values = [&] {
    std::vector<std::pair<std::string, std::string>> listed;
    session.onEngine([&] {
      for (const ListedField& f : ListTerminalFields(*pdf)) {
        std::string text;
        for (std::size_t i = 0; i < f.value.texts.size(); ++i) text += (i ? "|" : "") + f.value.texts[i];
        listed.emplace_back(f.name, text);
      }
    });
    return listed;
  };
  const std::vector<std::pair<std::string, std::string>> before = values();

  for (const FormEdit& edit : edits) {
    const std::string where = "folivo: " + file.file + ": " + EscapeControls(edit.name) + ": ";
    if (edit.kind == FormEdit::Kind::Reset) {
      if (!handler.canFillForms()) {
        err << "folivo: " << file.file << ": the document's rights do not allow filling in its form; nothing written\n";
        return kExitRefused;
      }
      std::optional<std::vector<nq::String>> names;
      if (!edit.name.empty()) {
        names.emplace();
        for (const std::string& name : SplitAtBars(edit.name)) {
          if (!find(name).widget && !handler.getFieldByName(nq::String(name.data(), name.size()))) {
            err << "folivo: " << file.file << ": " << EscapeControls(name) << ": no such field\n";
            return kExitUsage;
          }
          names->emplace_back(name.data(), name.size());
        }
      }
      handler.resetFields(names, false);
      session.settle();
      session.answerAlerts(err, "folivo: " + file.file + ": ");
      continue;
    }
    const Widget w = find(edit.name);
    if (!w.widget) {
      err << where << "no such field\n";
      return kExitUsage;
    }
    const bool isButton = w.type == "Btn";
    const bool isPushButton = isButton && (w.flags & KNWidgetHandler::kFlagPushButton);
    if (edit.kind == FormEdit::Kind::Click && !isButton) {
      err << where << "not a button: only buttons are clicked\n";
      return kExitUsage;
    }
    if (edit.kind == FormEdit::Kind::Set && (w.type != "Tx" && w.type != "Ch" && !isButton)) {
      err << where << "a " << (w.type.empty() ? "typeless" : w.type) << " field takes no value here\n";
      return kExitUsage;
    }
    if (edit.kind == FormEdit::Kind::Set && isPushButton) {
      err << where << "a push button takes no value; click it\n";
      return kExitUsage;
    }
    if (!handler.canFillForms()) {
      err << where << "the document's rights do not allow filling in its form; nothing written\n";
      return kExitRefused;
    }
    if (w.flags & KNWidgetHandler::kFlagReadOnly) {
      err << where << "the field is read-only; nothing written\n";
      return kExitRefused;
    }
    // A text or choice field of this name that is a field of its own too
    // (a form may repeat a field so) takes the same value.
    std::vector<Widget> targets{w};
    if (edit.kind == FormEdit::Kind::Set && !isButton) {
      const std::vector<Widget> more = namesakes(w, edit.name);
      targets.insert(targets.end(), more.begin(), more.end());
    }
    for (const Widget& target : targets) {
      if (target.flags & KNWidgetHandler::kFlagReadOnly) continue;
      handler.setCurrentWidget(target.widget, nq::String(target.type.c_str()), target.page);
      session.settle();
      const std::shared_ptr<KNField> current = handler.getCurrentField();
      if (!current || !current->getPlatformView()) {
        // A hidden copy of the field is left as it is.
        if (&target != &targets.front()) continue;
        err << where << "the field cannot be edited (hidden, or without a view); nothing written\n";
        return kExitRefused;
      }
      if (auto button = std::dynamic_pointer_cast<KNButtonField>(current)) {
        if (edit.kind == FormEdit::Kind::Click) {
          // As the widget handler presses it: mouse down, blink, mouse up
          // (the toggle, then the action).
          clicked = edit.name;
          button->runMouseDownAction();
          if (button->isPushButton()) button->blinkHighlight();
          button->mouseUp();
        } else {
          const nq::String state = ButtonState(*button, edit.value);
          if (state.isNull()) {
            err << where << "\"" << EscapeControls(edit.value) << "\" is not one of the button's states (";
            for (const std::string& s : button->fieldOnStates()) err << s << ", ";
            err << "Off)\n";
            return kExitUsage;
          }
          button->commitState(state);
        }
      } else if (auto choice = std::dynamic_pointer_cast<KNChoiceField>(current)) {
        auto* view = dynamic_cast<KNHeadlessChoiceView*>(choice->getPlatformView().get());
        KNChoiceField::Selection selection;
        const std::vector<std::string> values =
            choice->isComboBox() ? std::vector<std::string>{edit.value} : SplitAtBars(edit.value);
        bool known = true;
        for (const std::string& value : values) {
          const std::size_t index = choice->findOption(value);
          if (index == std::string::npos) known = false;
          else selection.push_back(index);
        }
        bool taken = false;
        if (known && !(choice->isComboBox() && edit.value.empty()))
          taken = view->select(selection);
        else if (choice->isEditableCombo())
          taken = view->typeText(edit.value);
        if (!taken) {
          err << where << "\"" << EscapeControls(edit.value) << "\" is not "
              << (choice->isMultiSelect() ? "a list of the field's options" : "one of the field's options") << "\n";
          return kExitUsage;
        }
      } else if (auto* editor = dynamic_cast<KNHeadlessTextEditor*>(current->getPlatformView().get())) {
        // Typed as a user types it: the old text selected and replaced by
        // the first character, then a keystroke a character at the end, so
        // that the keystroke script judges each partial value as it would
        // on screen; the whole value is judged when editing ends.
        const std::vector<std::string> typed = CodePoints(edit.value);
        bool taken = editor->replaceAll(typed.empty() ? std::string() : typed.front());
        for (std::size_t k = 1; taken && k < typed.size(); ++k)
          taken = editor->type(typed[k], std::numeric_limits<std::int32_t>::max(),
                               std::numeric_limits<std::int32_t>::max());
        if (!taken) {
          // What the script said of the value comes first: why it refused.
          session.answerAlerts(err, where);
          err << where << "the field's scripts refused the value; nothing written\n";
          return kExitRefused;
        }
      }
      if (!handler.canCommitCurrentField()) {
        session.answerAlerts(err, where);
        err << where << "the field's scripts refused the value; nothing written\n";
        return kExitRefused;
      }
      handler.deactivateWidget();
      session.settle();
      session.answerAlerts(err, where);
    }
  }
  if (beforeSave) {
    beforeSave(*document);
    session.settle();
  }
  bool saved = false;
  session.onEngine([&] { saved = pdf->saveAsPDF(output.c_str()); });
  if (!saved) return FailSave(err, pdf, file.file, output);
  const std::vector<std::pair<std::string, std::string>> after = values();
  for (std::size_t i = 0; i < before.size() && i < after.size(); ++i)
    if (before[i] != after[i])
      out << EscapeControls(after[i].first) << ": \"" << EscapeControls(before[i].second) << "\" -> \""
          << EscapeControls(after[i].second) << "\"\n";
  return kExitOk;
}

}  // namespace folivo::cli
