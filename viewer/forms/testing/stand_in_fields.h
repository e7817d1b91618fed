// Test support only (tests and fuzz harnesses, no test framework): a file
// that may be written or not, stand-in field kinds (a text-like field whose
// value is V, a button) with editor views that count their disconnects, a
// widget handler whose factory makes them, and form scripts that record
// what they are asked.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ui/view.h"
#include "viewer/core/kn_doc_loader_manager.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_utils.h"
#include "viewer/core/pv_file.h"
#include "viewer/forms/kn_button_field.h"
#include "viewer/forms/kn_field.h"
#include "viewer/forms/kn_form_scripts.h"
#include "viewer/forms/kn_widget_handler.h"

namespace folivo::testing {

class FormFile final : public PVFile {
 public:
  FormFile(std::string path, bool writable) : path_(std::move(path)), writable_(writable) {}
  nq::String getFilePath() const override { return nq::String(path_.data(), path_.size()); }
  bool isAttachment() const override { return false; }
  bool isWritable() const override { return writable_; }
  void setWritable(bool writable) { writable_ = writable; }

 private:
  std::string path_;
  std::atomic<bool> writable_;
};

class FormLoader final : public KNDocLoaderManager {
 public:
  explicit FormLoader(std::shared_ptr<PVFile> file) : KNDocLoaderManager(std::move(file), 0) {}
  void documentLoaded(KNDocument*) override { loaded = true; }
  void portfolioLoaded(KNDocument*) override {}
  void documentLoadFailed(KNDocument*) override {}
  void saveLastViewedPosition(const KNLastViewedPosition&) override {}
  void requestDocumentPasswordFromUser(KNStandardSecurityCallback* callback) override {
    answerPasswordRequest(callback, nullptr);
  }
  bool loaded = false;
};

// An editor view: counts the times its field let it go.
class RecordingFieldView final : public platform::ui::View, public PVView {
 public:
  void disconnectField() override { ++disconnects; }
  int disconnects = 0;
};

// What a stand-in kind does, shared by the test's kinds.
struct StandInBehaviour {
  bool commits = true;  // canCommit's answer
  bool makesView = true;
  // The kinds' own field objects (the factory's) instead of the stand-ins.
  bool realKinds = false;
  std::vector<std::string> log;
};

// A text or choice field: its value is V (the parent's when it lives
// there); resetting deletes it.
class StandInField : public KNField {
 public:
  StandInField(std::shared_ptr<nqdoc::Field> field, const KNPoint& point, KNDocViewManager* manager,
               KNWidgetHandler* handler, StandInBehaviour* behaviour)
      : KNField(std::move(field), point, manager, handler), behaviour_(behaviour) {}
  void resetValue() override {
    behaviour_->log.push_back("reset " + getFullyQualifiedName());
    deleteProperty(valueKey());
  }
  bool canCommit() override { return behaviour_->commits; }
  bool canCommitValue(const nq::String&) override { return behaviour_->commits; }
  void commit(const nq::String& value) override { setStringProperty(valueKey(), value); }
  nq::String getValue() const override { return getStringProperty(valueKey(), false); }
  nq::String getPlatformValue() const override { return getValue(); }
  KNPlatformView createPlatformView() override {
    if (!behaviour_->makesView) return nullptr;
    return std::make_shared<RecordingFieldView>();
  }
  void commitPlatformValue() override { behaviour_->log.push_back("commit view " + getFullyQualifiedName()); }
  void generateAppearance(const nq::String& value) override {
    behaviour_->log.push_back("appearance " + getFullyQualifiedName() + " " + std::string(value.view()));
    KNField::generateAppearance(value);
  }

 protected:
  nq::String valueKey() const { return isValueOnParent() ? nq::String("Parent /V") : nq::String("V"); }
  StandInBehaviour* behaviour_;
};

class StandInButton final : public KNButtonField {
 public:
  StandInButton(std::shared_ptr<nqdoc::Field> field, const KNPoint& point, KNDocViewManager* manager,
                KNWidgetHandler* handler, StandInBehaviour* behaviour)
      : KNButtonField(std::move(field), point, manager, handler), behaviour_(behaviour) {}
  void resetValue() override { behaviour_->log.push_back("reset " + getFullyQualifiedName()); }
  // The base steps only: the real kind's readings talk to its own view.
  void initializeFromField() override { KNField::initializeFromField(); }
  void readFieldFlags() override {}
  bool canCommit() override { return true; }
  bool canCommitValue(const nq::String&) override { return true; }
  void commit(const nq::String&) override {}
  nq::String getValue() const override { return getNameProperty("AS", false); }
  nq::String getPlatformValue() const override { return getValue(); }
  KNPlatformView createPlatformView() override {
    if (!behaviour_->makesView) return nullptr;
    return std::make_shared<RecordingFieldView>();
  }
  void commitPlatformValue() override {}
  void mouseUp() override {
    behaviour_->log.push_back("mouse up");
    KNField::mouseUp();
  }
  void blinkHighlight() override { behaviour_->log.push_back("blink"); }
  void beginHighlight() override { behaviour_->log.push_back("begin highlight"); }
  void clearHighlight() override { behaviour_->log.push_back("clear highlight"); }
  void generateAppearance(const nq::String& value) override {
    behaviour_->log.push_back("appearance " + getFullyQualifiedName());
    KNField::generateAppearance(value);
  }

 private:
  StandInBehaviour* behaviour_;
};

// The widget handler with the stand-in kinds in its factory.
class StandInWidgetHandler final : public KNWidgetHandler {
 public:
  StandInWidgetHandler(KNDocViewManager* manager, StandInBehaviour* behaviour)
      : KNWidgetHandler(manager), behaviour_(behaviour) {}
  std::shared_ptr<KNField> createField(const uft::String& type, std::shared_ptr<nqdoc::Field> field,
                                       const KNPoint& point, bool initialize) override {
    ++created;
    if (behaviour_->realKinds) return KNWidgetHandler::createField(type, std::move(field), point, initialize);
    std::shared_ptr<KNField> made;
    const std::string_view name = type.isNull() ? std::string_view() : type.view();
    if (name == "Tx" || name == "Ch")
      made = makeKNField<StandInField>(std::move(field), point, getDocViewManager(), this, behaviour_);
    else if (name == "Btn")
      made = makeKNField<StandInButton>(std::move(field), point, getDocViewManager(), this, behaviour_);
    return registerField(std::move(made), initialize);
  }
  int created = 0;

 private:
  StandInBehaviour* behaviour_;
};

// The form scripts' answers, recorded: actions, calculations, formats
// (the value with "$" before it when formatting is on), and the event the
// test says is running.
class RecordingScripts final : public KNFormScripts {
 public:
  std::shared_ptr<KNField> currentEventField(KNDocument*) override { return eventField; }
  bool isRunningDocOpenEvent(KNDocument*) override { return docOpenRunning; }
  bool runFieldAction(const std::shared_ptr<KNField>& field, const nq::String& key,
                      KNFieldEventType event) override {
    log.push_back("action " + std::string(key.view()) + " " + std::to_string(static_cast<int>(event)) +
                  " " + field->getFullyQualifiedName());
    return true;
  }
  void performCalc(KNDocument*, const std::shared_ptr<KNField>& source) override {
    log.push_back(std::string("calc ") + (source ? source->getFullyQualifiedName() : "form"));
  }
  void setCalculationSuspended(KNDocument*, bool suspended) override {
    log.push_back(suspended ? "suspend" : "resume");
  }
  nq::String performFormat(KNDocument*, const std::shared_ptr<KNField>&, const nq::String& value) override {
    if (!formats) return value;
    return utils::nqString("$" + std::string(value.view()));
  }
  void runDocOpenJS(KNDocument*) override { log.push_back("doc open"); }
  void submitForm(KNDocument*, const std::string& url, const std::string&, const std::string&) override {
    log.push_back("submit " + url);
  }
  std::shared_ptr<KNField> eventField;
  bool docOpenRunning = false;
  bool formats = false;
  std::vector<std::string> log;
};

}  // namespace folivo::testing
