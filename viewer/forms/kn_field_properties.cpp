// The field's properties, each read or written on the engine thread while
// the calling thread waits. A result starts at its neutral value, which the
// caller receives when the engine work does not run (a closed document).

#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_document.h"
#include "viewer/core/kn_thread_manager.h"
#include "viewer/core/kn_utils.h"
#include "viewer/core/viewer_assert.h"
#include "viewer/forms/kn_field.h"
#include "viewer/forms/kn_widget_handler.h"

using folivo::KNThreadManager;

// The one gate through which the reads and writes below reach the engine. The assertion on the
// thread matters because the call waits: made from the engine thread, it would wait for work
// queued behind itself.
void KNField::onEngine(folivo::KNDocument* document, const std::shared_ptr<nqdoc::Field>& field,
                       const std::function<void(nqdoc::Field&)>& fn) {
  KN_ASSERT(document);
  KN_ASSERT(field);
  KN_ASSERT(!KNThreadManager::isBackgroundThread());
  // The lambda holds references to the arguments, and callers' lambdas hold references to their
  // locals. That is sound only while this call blocks until the work is done, so it can't become a
  // plain post without copying everything captured.
  KNThreadManager::postFunctionToBackgroundThreadAndWait(document, [&field, &fn] { fn(*field); });
}

// The member form supplies this object's document and engine field. The static form above serves
// engine fields that have no KNField yet, as in getFieldProperty.
void KNField::onEngine(const std::function<void(nqdoc::Field&)>& fn) const {
  onEngine(getKNDocument(), getField(), fn);
}

// ---- Reads for an engine field without a field object

int KNField::getIntegerProperty(folivo::KNDocument* document, const std::shared_ptr<nqdoc::Field>& field,
                                const nq::String& key, int defaultValue, bool inherited) {
  // The default is used twice: here for the case that the work does not run, and in the engine
  // call for a key that is missing. A caller can't tell the two apart.
  int result = defaultValue;
  onEngine(document, field, [&](nqdoc::Field& f) { result = f.getIntegerProperty(key, defaultValue, inherited); });
  return result;
}

float KNField::getRealProperty(folivo::KNDocument* document, const std::shared_ptr<nqdoc::Field>& field,
                               const nq::String& key, float defaultValue, bool inherited) {
  float result = defaultValue;
  onEngine(document, field, [&](nqdoc::Field& f) { result = f.getRealProperty(key, defaultValue, inherited); });
  return result;
}

// Used where an entry may be written as an integer or as a real, such as a border width of 3 or
// 2.5, so the caller needn't ask for the type first.
float KNField::getNumberProperty(folivo::KNDocument* document, const std::shared_ptr<nqdoc::Field>& field,
                                 const nq::String& key, float defaultValue, bool inherited) {
  float result = defaultValue;
  onEngine(document, field,
           [&](nqdoc::Field& f) { result = f.getNumberProperty(key, defaultValue, inherited); });
  return result;
}

nq::String KNField::getStringProperty(folivo::KNDocument* document,
                                      const std::shared_ptr<nqdoc::Field>& field, const nq::String& key,
                                      bool inherited) {
  // Starts as a null string, which is also what a missing key gives. getPartialFieldName relies on
  // isNull to notice that the widget has no name of its own.
  nq::String result;
  onEngine(document, field, [&](nqdoc::Field& f) { result = f.getStringProperty(key, inherited); });
  return result;
}

nq::String KNField::getNameProperty(folivo::KNDocument* document,
                                    const std::shared_ptr<nqdoc::Field>& field, const nq::String& key,
                                    bool inherited) {
  nq::String result;
  onEngine(document, field, [&](nqdoc::Field& f) { result = f.getNameProperty(key, inherited); });
  return result;
}

bool KNField::getBooleanProperty(folivo::KNDocument* document, const std::shared_ptr<nqdoc::Field>& field,
                                 const nq::String& key, bool defaultValue, bool inherited) {
  bool result = defaultValue;
  onEngine(document, field,
           [&](nqdoc::Field& f) { result = f.getBooleanProperty(key, defaultValue, inherited); });
  return result;
}

// ---- Members

int KNField::getPropertyType(const nq::String& key, bool inherited) const {
  // A caller that treats a value differently by its kind asks for this first, as getBorderWidth
  // does before it trusts /BS /W to be a number.
  int result = nqdoc::kPropertyNone;
  onEngine([&](nqdoc::Field& f) { result = f.getPropertyType(key, inherited); });
  return result;
}

// This and the members that follow forward to the static reads, so the default and waiting rules
// are kept in one place.
int KNField::getIntegerProperty(const nq::String& key, int defaultValue, bool inherited) const {
  return getIntegerProperty(getKNDocument(), getField(), key, defaultValue, inherited);
}

float KNField::getRealProperty(const nq::String& key, float defaultValue, bool inherited) const {
  return getRealProperty(getKNDocument(), getField(), key, defaultValue, inherited);
}

float KNField::getNumberProperty(const nq::String& key, float defaultValue, bool inherited) const {
  return getNumberProperty(getKNDocument(), getField(), key, defaultValue, inherited);
}

nq::String KNField::getStringProperty(const nq::String& key, bool inherited) const {
  return getStringProperty(getKNDocument(), getField(), key, inherited);
}

nq::String KNField::getNameProperty(const nq::String& key, bool inherited) const {
  return getNameProperty(getKNDocument(), getField(), key, inherited);
}

bool KNField::getBooleanProperty(const nq::String& key, bool defaultValue, bool inherited) const {
  return getBooleanProperty(getKNDocument(), getField(), key, defaultValue, inherited);
}

// The reader is used by the engine thread while the caller waits, so it must not depend on running
// on the calling thread.
bool KNField::getStreamProperty(const nq::String& key, nqdoc::Annotation::StreamReader& reader,
                                bool inherited) const {
  bool result = false;
  onEngine([&](nqdoc::Field& f) { result = f.getStreamProperty(key, reader, inherited); });
  return result;
}

// The buffer is the caller's own and is filled from the engine thread. When the work does not run,
// the result is false and the buffer is left as it was.
bool KNField::getCharacterStreamProperty(const nq::String& key, std::vector<char>& text,
                                         bool inherited) const {
  bool result = false;
  onEngine([&](nqdoc::Field& f) { result = f.getCharacterStreamProperty(key, text, inherited); });
  return result;
}

bool KNField::getBinaryStreamProperty(const nq::String& key, std::vector<unsigned char>& bytes,
                                      bool inherited) const {
  bool result = false;
  onEngine([&](nqdoc::Field& f) { result = f.getBinaryStreamProperty(key, bytes, inherited); });
  return result;
}

std::size_t KNField::getPropertyCount(const nq::String& key, bool inherited) const {
  std::size_t result = 0;
  onEngine([&](nqdoc::Field& f) { result = f.getPropertyCount(key, inherited); });
  return result;
}

nq::String KNField::getPropertyKey(const nq::String& key, std::size_t index, bool inherited) const {
  nq::String result;
  onEngine([&](nqdoc::Field& f) { result = f.getPropertyKey(key, index, inherited); });
  return result;
}

std::size_t KNField::getArrayLength(const nq::String& key, bool inherited) const {
  // Zero stands for an empty array as well as for a document that is closed, and getBorderWidth
  // treats both as no border colour.
  std::size_t result = 0;
  onEngine([&](nqdoc::Field& f) { result = f.getArrayLength(key, inherited); });
  return result;
}

// Wraps the engine field that a key path leads to, for example "Parent /Kids /0" for the first
// sibling of a kid. The result is null when the path ends at something that is no field, when this
// object has no widget handler, or when no kind makes the type, so callers walking the kids must
// check each one.
std::shared_ptr<KNField> KNField::getFieldProperty(const nq::String& key, bool inherited) const {
  std::shared_ptr<nqdoc::Field> sub;
  onEngine([&](nqdoc::Field& f) { sub = f.getFieldProperty(key, inherited); });
  if (!sub || !widget_handler_) return nullptr;
  // The type is read with inheritance because a kid often leaves /FT to its parent. Without it
  // such a kid would have no type and the factory could not choose a kind.
  const nq::String type = getNameProperty(getKNDocument(), sub, "FT", true);
  // The object is made without a tap position and without a platform view, as it serves property
  // work and not editing on screen.
  return getWidgetHandler()->createField(type.toUFTString(), sub, kNoFieldPoint, false);
}

// ---- Writes: each belongs to the open editing pass, and none is made
// while the form may not be filled.

bool KNField::mayChangeDocument() { return getWidgetHandler()->mayChangeDocument(); }

// shared_from_this needs this object to be owned by a shared_ptr already, so no setter may be
// called from a constructor.
void KNField::ensureTransaction() { getWidgetHandler()->ensureTransaction(shared_from_this()); }

// The order of the three steps holds for every setter below. Permission comes first so that a
// refused write opens no transaction, and the transaction comes before the engine work so that the
// change falls inside it. A refused write is silent, as the setters without a result give no sign
// of it.
void KNField::setIntegerProperty(const nq::String& key, int value) {
  if (!mayChangeDocument()) return;
  ensureTransaction();
  onEngine([&](nqdoc::Field& f) { f.setIntegerProperty(key, value); });
}

void KNField::setRealProperty(const nq::String& key, float value) {
  if (!mayChangeDocument()) return;
  ensureTransaction();
  onEngine([&](nqdoc::Field& f) { f.setRealProperty(key, value); });
}

// Writing /V this way is enough to open an editing step: the handler's transaction index is then
// nonzero until endEditing brings it back to 0.
void KNField::setStringProperty(const nq::String& key, const nq::String& value) {
  if (!mayChangeDocument()) return;
  ensureTransaction();
  onEngine([&](nqdoc::Field& f) { f.setStringProperty(key, value); });
}

void KNField::setNameProperty(const nq::String& key, const nq::String& value) {
  if (!mayChangeDocument()) return;
  ensureTransaction();
  onEngine([&](nqdoc::Field& f) { f.setNameProperty(key, value); });
}

// The text is passed to the engine by reference and read there while the caller waits, so the
// caller may reuse its buffer on return.
void KNField::setCharacterStreamProperty(const nq::String& key, const std::vector<char>& text) {
  if (!mayChangeDocument()) return;
  ensureTransaction();
  onEngine([&](nqdoc::Field& f) { f.setCharacterStreamProperty(key, text); });
}

void KNField::setBinaryStreamProperty(const nq::String& key, const std::vector<unsigned char>& bytes) {
  if (!mayChangeDocument()) return;
  ensureTransaction();
  onEngine([&](nqdoc::Field& f) { f.setBinaryStreamProperty(key, bytes); });
}

// Points key at what sourceKey refers to, with inheritSource deciding whether the source may be
// looked up on the parents. False covers a refused change, work that did not run and a failure
// reported by the engine.
bool KNField::setReferenceProperty(const nq::String& key, const nq::String& sourceKey,
                                   bool inheritSource) {
  if (!mayChangeDocument()) return false;
  // The transaction is open from here on even if the engine then reports false, so a failed call
  // still leaves a step for the handler to end.
  ensureTransaction();
  bool result = false;
  onEngine([&](nqdoc::Field& f) { result = f.setReferenceProperty(key, sourceKey, inheritSource); });
  return result;
}

// False does not say that the entry is absent: it may still be there because the document may not
// be changed.
bool KNField::deleteProperty(const nq::String& key) {
  if (!mayChangeDocument()) return false;
  ensureTransaction();
  bool result = false;
  onEngine([&](nqdoc::Field& f) { result = f.deleteProperty(key); });
  return result;
}

// This and the two creators below report success, unlike the plain setters, so a caller can stop
// before writing entries into a container that was not made.
bool KNField::createDictionaryProperty(const nq::String& key) {
  if (!mayChangeDocument()) return false;
  ensureTransaction();
  bool result = false;
  onEngine([&](nqdoc::Field& f) { result = f.createDictionaryProperty(key); });
  return result;
}

bool KNField::createStreamDictionaryProperty(const nq::String& key) {
  if (!mayChangeDocument()) return false;
  ensureTransaction();
  bool result = false;
  onEngine([&](nqdoc::Field& f) { result = f.createStreamDictionaryProperty(key); });
  return result;
}

bool KNField::createArrayProperty(const nq::String& key) {
  if (!mayChangeDocument()) return false;
  ensureTransaction();
  bool result = false;
  onEngine([&](nqdoc::Field& f) { result = f.createArrayProperty(key); });
  return result;
}

// ---- Derived facts

nq::String KNField::getPartialFieldName() const {
  KN_ASSERT(KNThreadManager::isUIThread() || KNThreadManager::isJSThread());
  nq::String name = getStringProperty("T", false);
  // The widget's own /T wins, and the parent is asked only when the value lives there. A kid
  // without a name under a parent named p answers "p", while a lone widget without /T answers
  // null.
  if (name.isNull() && value_on_parent_) name = getStringProperty(folivo::utils::combineKeys(2, "Parent", "T"), false);
  return name;
}

std::string KNField::getFullyQualifiedName() const {
  std::string result;
  onEngine([&](nqdoc::Field& f) { result = f.getFullyQualifiedName(); });
  return result;
}

int KNField::getFieldType() const {
  // A closed document looks like a field of no known type, not like a text field.
  int result = nqdoc::kFieldOther;
  onEngine([&](nqdoc::Field& f) { result = f.getFieldType(); });
  return result;
}

morvane::pdf::document::PageID KNField::getPageID() const {
  morvane::pdf::document::PageID result;
  onEngine([&](nqdoc::Field& f) { result = f.getPageID(); });
  return result;
}

// Two steps on different threads: the page id is fetched from the engine with a wait, and the view
// manager then turns it into an index on the calling thread.
std::int32_t KNField::getPageIndex() const { return getDocViewManager()->getPageIndex(getPageID()); }

nq::String KNField::getMappingName() const { return getStringProperty("TM", false); }

// The flags are read with inheritance, so a bit set on the parent field holds for its kid widgets.
// With /Ff 6, which is 2 + 4, a field is required and not exportable.
bool KNField::isRequired() const {
  return (getIntegerProperty("Ff", 0, true) & KNWidgetHandler::kFlagRequired) != 0;
}

// The bit forbids export, so the test is for its absence, and a field without /Ff counts as
// exportable.
bool KNField::isExportable() const {
  return (getIntegerProperty("Ff", 0, true) & KNWidgetHandler::kFlagNoExport) == 0;
}

// Three conditions must hold: the document permits filling, the field is not read-only, and the
// widget is neither hidden nor barred from view. The permission is asked anew on each call, so an
// answer must not be kept while permissions can change.
bool KNField::isEditableWidget() {
  if (!getDocViewManager()->IsOperationPermitted(2, 6, true)) return false;
  if (getIntegerProperty("Ff", 0, true) & KNWidgetHandler::kFlagReadOnly) return false;
  // /F holds the flags of the annotation and /Ff those of the field, and the two share bit values
  // with different meanings. /F 2 hides the widget and makes it uneditable, whereas /Ff 2 only
  // marks it required and leaves it editable.
  return (getIntegerProperty("F", 0, true) & (KNWidgetHandler::kAnnotHidden | KNWidgetHandler::kAnnotNoView)) == 0;
}

bool KNField::isEditable() { return isEditableWidget(); }
