// The form's scripts: KNJSEvent, the record of one form event a script
// runs for, and KNJavaScript, a document's script host. The host holds one
// script context with the five objects the application exports (the
// application, the document, the viewer's strings, the running event and
// the error logger), loads the application's form function library into
// it, and runs the document's scripts, each wrapped so that what a script
// throws is logged rather than passed on. While a script runs its event is
// the host's current one; scripts that start further events (a value set
// by a script commits a field, which runs its keystroke and validate
// scripts) push them above it.
//
// A script that runs past its CPU budget is stopped; the document runs no
// script after it. Scripts can be turned off by a setting and for the
// process (the command line's --no-scripts): the host then has no context
// and runs nothing.
//
// One host per document, in a process-wide registry that owns them. Main
// loop only (the main loop is also the script thread).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <stack>
#include <string>
#include <string_view>

#include "docapi/nq/string.h"
#include "docapi/uft/string.h"
#include "platform/javascript/context.h"

namespace folivo {
class KNDocument;
class KNDocViewManager;
class KNWidgetHandler;
}  // namespace folivo
class KNField;

class KNJSEvent {
 public:
  enum KNJSObjectType : std::int32_t { FieldObject = 0, DocObject = 1 };
  enum KNJSEventType : std::int32_t {
    Keystroke = 0,
    Validate = 1,
    Calculate = 2,
    Format = 3,
    DocOpen = 4,
    MouseDown = 5,
    MouseUp = 6,
    Focus = 7,
    Blur = 8,
  };

  KNJSEvent(KNJSObjectType objectType, KNJSEventType eventType, folivo::KNDocument* document);

  // Null unless a field event.
  std::shared_ptr<KNField> getField() const;
  KNJSObjectType getObjectType() const { return object_type_; }
  KNJSEventType getEventType() const { return event_type_; }
  nq::String getValue() const { return value_; }
  nq::String getChange() const { return change_; }
  std::shared_ptr<KNField> getSource() const { return source_; }
  std::shared_ptr<KNField> getTarget() const { return target_; }
  folivo::KNDocument* getDocument() const { return document_; }
  std::int32_t getSelStart() const { return sel_start_; }
  std::int32_t getSelEnd() const { return sel_end_; }
  bool getRc() const { return rc_; }
  bool getWillCommit() const { return will_commit_; }
  bool getSilenceErrors() const { return silence_errors_; }
  nq::String getTargetName() const { return target_name_; }
  bool isValueSetByScript() const { return value_set_by_script_; }

  // Stored for field events only.
  void setField(std::shared_ptr<KNField> field);
  // Marks the value as set by script when this event is its host's
  // current one.
  void setValue(const nq::String& value);
  void setChange(const nq::String& change) { change_ = change; }
  void setSource(std::shared_ptr<KNField> source) { source_ = std::move(source); }
  void setTarget(std::shared_ptr<KNField> target) { target_ = std::move(target); }
  void setSelStart(std::int32_t start) { sel_start_ = start; }
  void setSelEnd(std::int32_t end) { sel_end_ = end; }
  void setRc(bool rc) { rc_ = rc; }
  void setWillCommit(bool willCommit) { will_commit_ = willCommit; }
  void setTargetName(const nq::String& name) { target_name_ = name; }

 private:
  std::shared_ptr<KNField> field_;
  KNJSObjectType object_type_;
  KNJSEventType event_type_;
  nq::String value_{""};
  nq::String change_{""};
  std::shared_ptr<KNField> source_;
  std::shared_ptr<KNField> target_;
  folivo::KNDocument* document_;
  std::int32_t sel_start_ = -1;
  std::int32_t sel_end_ = -1;
  bool rc_ = true;
  bool will_commit_ = false;
  nq::String target_name_;
  bool silence_errors_ = false;
  bool value_set_by_script_ = false;
};

class KNJavaScript {
 public:
  // The document's host, made when there is none; never null.
  static KNJavaScript* getInstance(folivo::KNDocument* document);
  // A new host replaces (and deletes) any the document had.
  static KNJavaScript* createInstance(folivo::KNDocument* document);
  static void deleteInstance(folivo::KNDocument* document);
  static bool hasInstance(folivo::KNDocument* document);

  // Off for the whole process (hosts made later have no context).
  static void setScriptsDisabled(bool disabled);
  // Where the "JavaScript exception: ..." lines go besides the system log
  // (test support; null: nowhere else).
  static void setLogSink(std::function<void(const std::string&)> sink);
  // The library's folder: the resources' PDFViewerResources.bundle/JavaScript.
  static std::string scriptFolder();

  explicit KNJavaScript(folivo::KNDocument* document);
  virtual ~KNJavaScript();
  KNJavaScript(const KNJavaScript&) = delete;
  KNJavaScript& operator=(const KNJavaScript&) = delete;

  // Runs the script for the event; nothing for a null or empty script,
  // without a context, or once a script of the document ran out of budget.
  void execute(const nq::String& script, KNJSEvent* event);
  KNJSEvent* getCurrentEvent() const { return events_.empty() ? nullptr : events_.top(); }
  folivo::KNDocument* getDocument() const { return document_; }
  folivo::KNDocViewManager* getDocViewManager() const;
  folivo::KNWidgetHandler* getWidgetHandler() const;
  platform::javascript::Context* getContext() const { return context_.get(); }
  bool isAvailable() const { return context_ != nullptr; }
  bool isReady() const { return context_ != nullptr; }
  // A script of the document ran past its budget: no more run.
  bool isStopped() const { return stopped_; }
  // Test support: how many scripts ran for document-open events.
  int getDocOpenScriptsRun() const { return doc_open_scripts_run_; }
  void pushEvent(KNJSEvent* event) { events_.push(event); }
  void popEvent() {
    if (!events_.empty()) events_.pop();
  }

  // The script at the key (with inheritance): a string's text, a stream's
  // bytes; null for any other kind.
  static nq::String getScript(const nq::String& key, const std::shared_ptr<KNField>& field);

  // A new script handle of the field (null without one).
  platform::javascript::Value makeFieldHandle(std::shared_ptr<KNField> field);

  // The logger's one line for what a script threw.
  void logError(const platform::javascript::Exception& exception);
  // app.alert: shown when no alert of this document's scripts is on
  // screen, else logged.
  void showAlert(const std::string& message);

 private:
  void initContext();
  // The five exported objects, and the class of field handles.
  void registerExportedObjects();
  void loadResourceScripts();
  void evaluate(const nq::String& text, KNJSEvent* event);

  std::stack<KNJSEvent*, std::deque<KNJSEvent*>> events_;
  folivo::KNDocument* document_;
  std::unique_ptr<platform::javascript::Context> context_;
  platform::javascript::NativeClass* field_class_ = nullptr;
  bool stopped_ = false;
  int doc_open_scripts_run_ = 0;
  // The alert on screen, while it is.
  std::shared_ptr<bool> alert_showing_ = std::make_shared<bool>(false);
};

// The viewer's text of an "IDS_" key, the form scripts' own texts included;
// nothing when no table has the key.
std::optional<std::string> formScriptString(std::string_view key);
