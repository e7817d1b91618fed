// What the form fields and the widget handler ask of the form's scripts:
// the event the document's script host is running, the field actions, the
// calculation order, the format script, the document-open scripts and the
// scripts' own submission. The form-script layer installs its answers once
// (main loop, at start-up); until it does, every document has no event and
// no script: actions run nothing, a format gives the value unchanged.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "docapi/nq/string.h"

namespace folivo {
class KNDocument;
}
class KNField;

// The events a script may run for (the script host's event types).
enum class KNFieldEventType : std::int32_t {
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

// A keystroke or validate event of a text-based field: what the script
// reads, and what it may change (change while typing, value at a commit,
// rc to refuse).
struct KNFieldChangeEvent {
  nq::String value;
  nq::String change;
  std::int32_t selStart = 0;
  std::int32_t selEnd = 0;
  bool willCommit = false;
  bool rc = true;
  bool valueSetByScript = false;
};

class KNFormScripts {
 public:
  virtual ~KNFormScripts() = default;

  // The field whose event the document's script host is running; null
  // when none runs or it belongs to no field.
  virtual std::shared_ptr<KNField> currentEventField(folivo::KNDocument* document) { return nullptr; }
  // Whether the document-open scripts are running.
  virtual bool isRunningDocOpenEvent(folivo::KNDocument* document) { return false; }
  // Runs the field's action at the key (with its Next chain) for the event;
  // false when the field has no action there that runs.
  virtual bool runFieldAction(const std::shared_ptr<KNField>& field, const nq::String& key,
                              KNFieldEventType event) {
    return false;
  }
  // The calculation order of the form, after a change of source (null:
  // the whole form).
  virtual void performCalc(folivo::KNDocument* document, const std::shared_ptr<KNField>& source) {}
  virtual void setCalculationSuspended(folivo::KNDocument* document, bool suspended) {}
  // The text the field's format script makes of the value.
  virtual nq::String performFormat(folivo::KNDocument* document, const std::shared_ptr<KNField>& field,
                                   const nq::String& value) {
    return value;
  }
  virtual void runDocOpenJS(folivo::KNDocument* document) {}
  // Pages of the document were deleted (their fields are gone).
  virtual void pagesDeleted(folivo::KNDocument* document) {}
  // The field's keystroke script (AA /K /JS) and validate script (AA /V
  // /JS) run with the event; without a script the event stays as it is.
  virtual void performKeystroke(const std::shared_ptr<KNField>& field, KNFieldChangeEvent& event) {}
  virtual void performValidate(const std::shared_ptr<KNField>& field, KNFieldChangeEvent& event) {}
  virtual bool hasValidateScript(const std::shared_ptr<KNField>& field) { return false; }
  // A script's submission of the form.
  virtual void submitForm(folivo::KNDocument* document, const std::string& url,
                          const std::string& submitAs, const std::string& charset) {}

  // The installed answers (main loop); the default ones until install.
  static KNFormScripts& get();
  // Replaces the answers; null returns to the defaults.
  static void install(std::unique_ptr<KNFormScripts> scripts);
};
