// KNFormsEventHandler: runs the scripts of a document's four value events
// (calculate, keystroke, validate, format) and owns its calculation order,
// the fields of the form's "CO" whose calculate scripts run, in order,
// whenever a field's value has been committed. One pass over the order
// per request: commits the pass itself makes are not recalculated.
//
// One handler per document in a process-wide registry that owns them.
// Main loop only.
#pragma once

#include <memory>
#include <vector>

#include "docapi/nq/string.h"

namespace folivo {
class KNDocument;
}
class KNField;
class KNJSEvent;

class KNFormsEventHandler {
 public:
  static KNFormsEventHandler* getInstance(folivo::KNDocument* document);
  static KNFormsEventHandler* createInstance(folivo::KNDocument* document);
  static void deleteInstance(folivo::KNDocument* document);
  static bool hasInstance(folivo::KNDocument* document);

  explicit KNFormsEventHandler(folivo::KNDocument* document);
  virtual ~KNFormsEventHandler();
  KNFormsEventHandler(const KNFormsEventHandler&) = delete;
  KNFormsEventHandler& operator=(const KNFormsEventHandler&) = delete;

  // One pass of the calculation order after a change of source (null: a
  // change of the whole form). Dropped while one runs for this document or
  // calculation is suspended.
  void performCalc(const std::shared_ptr<KNField>& source);
  // The script of the event's target at AA /K, /V or /F; rc after it (the
  // event's value for a format), also when there is no script.
  bool performKeystroke(KNJSEvent* event);
  bool performValidate(KNJSEvent* event);
  nq::String performFormat(KNJSEvent* event);
  nq::String getKeystrokeScript(KNJSEvent* event);
  nq::String getValidateScript(KNJSEvent* event);
  nq::String getFormatScript(KNJSEvent* event);
  void setCalculationSuspended(bool suspended) { suspended_ = suspended; }
  bool isCalculating() const { return running_; }

  // The order's filter: drops a widget that repeats its first sibling's
  // calculate script.
  static bool isCalculationOrderEntry(const std::shared_ptr<KNField>& field, void* context);
  // Pages were deleted: the order is made again, without their fields.
  void rebuildCalculationOrder();
  const std::vector<std::shared_ptr<KNField>>& getCalculationOrder() const { return order_; }

  // Text and choice fields.
  static bool isTextBased(const std::shared_ptr<KNField>& field);
  // A text-based field whose format (else keystroke) script is one of
  // the number functions: scripts read its value as a number.
  static bool isNumberFormatted(const std::shared_ptr<KNField>& field);
  // A script's textColor of a text-based field: one grey or three RGB
  // components.
  static void setTextColor(const std::shared_ptr<KNField>& field, const std::vector<float>& components);

 private:
  void buildCalculationOrder();
  nq::String scriptOf(KNJSEvent* event, const char* trigger);

  folivo::KNDocument* document_;
  bool suspended_ = false;
  // Per document, cleared on every way out of a pass.
  bool running_ = false;
  std::vector<std::shared_ptr<KNField>> order_;
};
