// KNField: the viewer's object of one form-field widget, over the engine's
// field (nqdoc::Field). It reads and writes the widget's properties on the
// engine thread while the calling thread (the main loop, which also runs
// the form's scripts) waits, derives names, kind, page, flags and geometry
// from them, keeps the editor view while the widget is edited, runs the
// widget's actions, has its appearance regenerated and its area repainted,
// and refreshes the fields an editing pass touched after undo or redo.
//
// The kinds (text, choice, button, hierarchy node) derive from it; every
// field object is made by a kind's create function and owned by shared
// pointers whose deleter is deleteField. The view manager and the widget
// handler are not owned: work posted for later holds the handler's life
// token weakly and does nothing once the handler has closed or gone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "docapi/nq/field.h"
#include "docapi/nq/geometry.h"
#include "docapi/nq/string.h"
#include "docapi/nq/utilities.h"
#include "docapi/uft/string.h"
#include "engine/document/page_id.h"
#include "engine/foundation/base/transaction_record.h"
#include "viewer/core/kn_doc_view_handler.h"

namespace nqdoc {
class Renderer;
}
namespace folivo {
class KNDocument;
class KNDocViewManager;
class KNRendererClient;
class KNWidgetHandler;
}  // namespace folivo

using folivo::KNWidgetHandler;
class KNField;

using KNPoint = folivo::KNPoint;
using KNRect = nq::IntegralRect;
using KNRealRect = nq::RealRect;
using KNCoord = std::int32_t;
using KNRealCoord = double;

// The one operation every editor view of a field answers: drop the field
// and never call it again. An editor view is a platform::ui::View that also
// derives this.
class PVView {
 public:
  virtual ~PVView() = default;
  virtual void disconnectField() = 0;
};

// The no-point value of fields made without a tap.
inline constexpr KNPoint kNoFieldPoint{-1, -1};

class KNField : public std::enable_shared_from_this<KNField> {
 public:
  // 0: every widget of the parent field when the value lives there; any
  // other value: this widget only.
  using SiblingUpdateMode = std::int32_t;
  static constexpr SiblingUpdateMode kAllSiblings = 0;
  static constexpr SiblingUpdateMode kThisWidgetOnly = 1;

  // The refresh of one field after undo or redo of its editing pass: its
  // widgets are repainted and the script cache forgets it, on the main
  // loop, unless its widget handler has closed or gone by then.
  class PVPostUndoRedoFunctor {
   public:
    PVPostUndoRedoFunctor(folivo::KNDocument* document, std::shared_ptr<KNField> field);
    void operator()(const morvane::pdf::transactions::TransactionInfo& info) const;
    folivo::KNDocument* getDocument() const { return document_; }
    const std::shared_ptr<KNField>& getKNField() const { return field_; }

   private:
    folivo::KNDocument* document_;
    std::shared_ptr<KNField> field_;
    std::weak_ptr<KNWidgetHandler*> handler_;
  };

  // The functors of one editing pass, one per field object.
  class PVPostUndoRedoFunctorList {
   public:
    // Nothing when a functor of the same document and field object is held.
    void add(const PVPostUndoRedoFunctor& functor);
    const std::vector<std::shared_ptr<PVPostUndoRedoFunctor>>& functors() const { return functors_; }

   private:
    std::vector<std::shared_ptr<PVPostUndoRedoFunctor>> functors_;
  };

  // The after-undo/redo step of an editing pass's transaction.
  class PVPostUndoRedoFunctors {
   public:
    explicit PVPostUndoRedoFunctors(std::shared_ptr<PVPostUndoRedoFunctorList> list);
    void operator()(const morvane::pdf::transactions::TransactionInfo& info) const;

   private:
    std::shared_ptr<PVPostUndoRedoFunctorList> list_;
  };

  static void deleteField(KNField* field);

  // Main loop: the editor view is made when asked and the field is
  // editable, then the field reads its state.
  void initialize(bool createView);

  virtual ~KNField();
  KNField(const KNField&) = delete;
  KNField& operator=(const KNField&) = delete;

  // ---- Accessors (a missing object is a fatal assertion)
  std::shared_ptr<nqdoc::Field> getField() const;
  folivo::KNDocViewManager* getDocViewManager() const;
  folivo::KNDocument* getKNDocument() const;
  // Main loop.
  KNWidgetHandler* getWidgetHandler() const;
  // Not on the main loop.
  nqdoc::Renderer* getRenderer() const;
  folivo::KNRendererClient* getRendererClient() const;
  // Main loop; null when none.
  folivo::KNPlatformView getPlatformView() const;
  KNPoint getHitPoint() const { return hit_point_; }
  bool isValueOnParent() const { return value_on_parent_; }
  // True when the widget's value is its parent's (the widget is one of the
  // parent field's widgets). Engine thread.
  static bool valueLivesOnParent(nqdoc::Field& widget);
  bool getResetMark() const { return reset_mark_; }
  void setResetMark(bool mark) { reset_mark_ = mark; }

  // ---- Platform view (main loop)
  void disconnectPlatformView();

  // ---- Identity
  bool isSameField(const KNField& other) const;
  bool isDifferentField(const KNField& other) const { return !isSameField(other); }
  bool isCurrentField();
  void deactivateIfCurrent();

  // ---- The virtual interface
  virtual KNRealRect getEditableFieldRect() const;
  virtual void resetValue() = 0;
  virtual bool canCommit() = 0;
  virtual bool canCommitValue(const nq::String& value) = 0;
  virtual void endEditing();
  virtual void commit(const nq::String& value) = 0;

  // Properties, read and written on the engine thread while the caller
  // waits; writes belong to the open editing pass and are refused (once
  // reported) when the document's form may not be filled.
  virtual int getPropertyType(const nq::String& key, bool inherited) const;
  virtual int getIntegerProperty(const nq::String& key, int defaultValue, bool inherited) const;
  virtual void setIntegerProperty(const nq::String& key, int value);
  virtual float getRealProperty(const nq::String& key, float defaultValue, bool inherited) const;
  virtual void setRealProperty(const nq::String& key, float value);
  virtual float getNumberProperty(const nq::String& key, float defaultValue, bool inherited) const;
  virtual nq::String getStringProperty(const nq::String& key, bool inherited) const;
  virtual void setStringProperty(const nq::String& key, const nq::String& value);
  virtual nq::String getNameProperty(const nq::String& key, bool inherited) const;
  virtual void setNameProperty(const nq::String& key, const nq::String& value);
  virtual bool getBooleanProperty(const nq::String& key, bool defaultValue, bool inherited) const;
  virtual bool getStreamProperty(const nq::String& key, nqdoc::Annotation::StreamReader& reader,
                                 bool inherited) const;
  virtual bool getCharacterStreamProperty(const nq::String& key, std::vector<char>& text,
                                          bool inherited) const;
  virtual bool getBinaryStreamProperty(const nq::String& key, std::vector<unsigned char>& bytes,
                                       bool inherited) const;
  virtual void setCharacterStreamProperty(const nq::String& key, const std::vector<char>& text);
  virtual void setBinaryStreamProperty(const nq::String& key, const std::vector<unsigned char>& bytes);
  virtual bool setReferenceProperty(const nq::String& key, const nq::String& sourceKey,
                                    bool inheritSource);
  // The field object of the field the property designates (of the kind its
  // type selects, without editor view), or null.
  virtual std::shared_ptr<KNField> getFieldProperty(const nq::String& key, bool inherited) const;
  virtual bool deleteProperty(const nq::String& key);
  virtual std::size_t getPropertyCount(const nq::String& key, bool inherited) const;
  virtual nq::String getPropertyKey(const nq::String& key, std::size_t index, bool inherited) const;
  virtual bool createDictionaryProperty(const nq::String& key);
  virtual bool createStreamDictionaryProperty(const nq::String& key);
  virtual bool createArrayProperty(const nq::String& key);
  virtual std::size_t getArrayLength(const nq::String& key, bool inherited) const;

  virtual void commitAppearanceForValue(const nq::String& value, SiblingUpdateMode mode);
  virtual bool getAppearance(std::vector<char>& content, bool withoutVariableText) const;
  virtual void setTemporaryAppearance(const nq::String& key, std::vector<char>&& content);
  virtual void resetTemporaryAppearance();
  virtual nq::String getValue() const = 0;
  virtual nq::String getPlatformValue() const = 0;
  virtual bool isEditable();
  virtual void mouseUp();
  virtual folivo::KNPlatformView createPlatformView();
  virtual void initializeFromField();
  virtual void readFieldFlags() {}
  virtual void loadValue() {}
  virtual void loadRotation();
  virtual void runCalculation();
  virtual void generateAppearance(const nq::String& value);
  virtual void setPlatformRotation(int rotation) {}
  virtual void commitPlatformValue() = 0;

  // ---- The same reads for an engine field without a field object (any
  // thread but the engine thread)
  static int getIntegerProperty(folivo::KNDocument* document, const std::shared_ptr<nqdoc::Field>& field,
                                const nq::String& key, int defaultValue, bool inherited);
  static float getRealProperty(folivo::KNDocument* document, const std::shared_ptr<nqdoc::Field>& field,
                               const nq::String& key, float defaultValue, bool inherited);
  static float getNumberProperty(folivo::KNDocument* document, const std::shared_ptr<nqdoc::Field>& field,
                                 const nq::String& key, float defaultValue, bool inherited);
  static nq::String getStringProperty(folivo::KNDocument* document,
                                      const std::shared_ptr<nqdoc::Field>& field, const nq::String& key,
                                      bool inherited);
  static nq::String getNameProperty(folivo::KNDocument* document,
                                    const std::shared_ptr<nqdoc::Field>& field, const nq::String& key,
                                    bool inherited);
  static bool getBooleanProperty(folivo::KNDocument* document, const std::shared_ptr<nqdoc::Field>& field,
                                 const nq::String& key, bool defaultValue, bool inherited);

  // ---- Facts derived from the properties
  // Main loop: "T", or the parent's "T" for a kid whose value lives on the
  // parent; null when neither.
  nq::String getPartialFieldName() const;
  std::string getFullyQualifiedName() const;
  // Kind 6 when the engine cannot tell.
  int getFieldType() const;
  morvane::pdf::document::PageID getPageID() const;
  std::int32_t getPageIndex() const;
  nq::String getMappingName() const;
  bool isRequired() const;
  bool isExportable() const;
  // The widget's read-only flag, hidden and no-view flags and the form's
  // filling permission, without a kind's own conditions.
  bool isEditableWidget();

  // ---- Geometry
  // Not on the engine thread: the widget's rectangle on its page.
  nq::DocRect getFieldBounds(morvane::pdf::document::PageID* page = nullptr) const;
  // Main loop: in canvas and in screen pixels.
  KNRect getFieldScrollBounds() const;
  KNRect getFieldScreenBounds() const;
  // Main loop: Rect ordered, axes exchanged at MK /R 90 and 270.
  KNRealRect getFieldRect() const;
  // Not on the engine thread: BS /W when it is a number, else Border /2,
  // default 1; 0 without a border colour unless forced; never negative.
  double getBorderWidth(bool force) const;
  KNCoord getBorderPadding() const;
  KNRealCoord getMarginPadding() const;

  // ---- Actions, calculation, appearance, repaint
  void runMouseDownAction();
  void runFocusAction();
  void runBlurAction();
  void setFocus();
  void requestRepaint() const;
  void repaintWidgets(bool thisWidgetOnly);
  // The editing pass's undo step: opened by the first change.
  void ensureTransaction();
  // Whether the document's form may be changed now; the refusal is
  // reported once per widget handler.
  bool mayChangeDocument();

  // The rotation MK /R reduced to 0, 90, 180 or 270.
  static int normalisedRotation(std::int64_t rotation);

  // Test support: told on the engine thread of every repaint requested
  // (the page and the rectangle handed to the renderer client).
  using RepaintProbe = std::function<void(const morvane::pdf::document::PageID&, const nq::DocRect&)>;
  static void setRepaintProbe(RepaintProbe probe);

 protected:
  KNField(std::shared_ptr<nqdoc::Field> field, const KNPoint& hitPoint,
          folivo::KNDocViewManager* viewManager, KNWidgetHandler* widgetHandler);

  // Runs fn(engine field) on the engine thread while the caller waits.
  void onEngine(const std::function<void(nqdoc::Field&)>& fn) const;
  static void onEngine(folivo::KNDocument* document, const std::shared_ptr<nqdoc::Field>& field,
                       const std::function<void(nqdoc::Field&)>& fn);
  // Calls each kid (Parent /Kids /i) that the factory makes a field for.
  void forEachSibling(const std::function<void(KNField&)>& fn) const;
  void runAction(const nq::String& key, std::int32_t eventType);

 private:
  void platformDisconnectView();

  folivo::KNPlatformView platform_view_;
  std::shared_ptr<nqdoc::Field> field_;
  KNPoint hit_point_;
  folivo::KNDocViewManager* view_manager_;
  bool value_on_parent_ = false;
  KNWidgetHandler* widget_handler_;
  bool reset_mark_ = false;
};

// Makes a field object of a kind (T derives KNField) owned by a shared
// pointer with KNField's deleter.
template <class T, class... Args>
std::shared_ptr<T> makeKNField(Args&&... args) {
  return std::shared_ptr<T>(new T(std::forward<Args>(args)...), &KNField::deleteField);
}
