// KNWidgetHandler: the document view's tool through which taps and long
// presses reach the interactive form. It asks the engine which widget lies
// under the finger, makes the field object of its kind, puts the field's
// editor over the page and keeps it as the current field; it ends editing
// on a tap elsewhere or when another tool takes over, moves the focus to
// the previous or next widget in the engine's order, groups the changes of
// one editing pass into one undo step named after the field, and tells the
// engine the colours of fillable and required fields. Form-wide work: field
// lists, look-up by name, resets, clearing the edited field, the
// required-field check before a submission, appearances at open.
//
// Everything runs on the main loop (which also runs the form's scripts);
// engine work is posted to the engine thread for the handler's document,
// waited for where a result is needed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "docapi/nq/field.h"
#include "docapi/nq/field_manager.h"
#include "docapi/nq/string.h"
#include "docapi/uft/string.h"
#include "engine/document/page_id.h"
#include "viewer/core/kn_doc_view_handler.h"
#include "viewer/forms/kn_field.h"

namespace folivo {

class KNDocument;
class KNDocViewManager;

class KNWidgetHandler : public folivo::KNDocViewHandler {
 public:
  static constexpr std::int32_t kGesturePriority = -300;
  // Screen points, divided by the zoom for the engine.
  static constexpr double kHitTolerance = 18;
  static constexpr std::int32_t kFieldColor = 0xDDE4FF;
  static constexpr std::int32_t kRequiredFieldColor = 0xFFD3D9;
  static constexpr std::int32_t kNoColor = static_cast<std::int32_t>(0x80000000u);
  // Ff bits.
  static constexpr int kFlagReadOnly = 1, kFlagRequired = 2, kFlagNoExport = 4;
  static constexpr int kFlagPassword = 0x2000, kFlagPushButton = 0x10000;
  // Annotation F bits that hide a widget.
  static constexpr int kAnnotHidden = 2, kAnnotNoView = 32;

  using FieldFilter = bool (*)(const std::shared_ptr<KNField>& field, void* context);

  // Main loop; the view manager, its document and the document's field
  // manager must exist (fatal assertions).
  explicit KNWidgetHandler(folivo::KNDocViewManager* manager);
  ~KNWidgetHandler() override;

  nqdoc::FieldManager* getFieldManager();
  folivo::KNDocViewManager* getDocViewManager() const;
  folivo::KNDocument* getDocument() const;

  // ---- The view manager's calls
  void willBeDestroyed() override;
  void PagesDeleted() override;
  std::int32_t GesturePriority() override { return kGesturePriority; }
  bool WantsDragGesture(folivo::GestureID, const nqdoc::PageID&, folivo::KNPoint) override { return false; }
  folivo::GestureResponse HandleDragGesture(bool, folivo::GestureID, folivo::GesturePhase,
                                            const nqdoc::PageID&, folivo::KNPoint) override {
    return folivo::GestureResponse::NotHandled;
  }
  bool WantsTapGesture(bool wantedPreviously, folivo::GestureID id, const nqdoc::PageID& page,
                       folivo::KNPoint point) override;
  folivo::GestureResponse HandleTapGesture(bool handledPreviously, folivo::GestureID id,
                                           const nqdoc::PageID& page, folivo::KNPoint point) override;
  bool WantsLongPressGesture(folivo::GestureID id, const nqdoc::PageID& page,
                             folivo::KNPoint point) override;
  folivo::GestureResponse HandleLongPressGesture(bool handledPreviously, folivo::GestureID id,
                                                 folivo::GesturePhase phase, const nqdoc::PageID& page,
                                                 folivo::KNPoint point) override;
  void docDidOpen() override;
  void docWillClose() override;
  void docDidSwapFilePath() override;
  bool canDeactivate() override;
  void deactivate() override;

  // ---- Own virtual operations
  // Each passes every widget at most once a call: a form whose widgets
  // are all of unsupported kinds ends at once.
  virtual void previousWidget();
  virtual bool hasPreviousWidget();
  virtual void nextWidget();
  virtual bool hasNextWidget();
  // The field object of the type's kind, initialised and cached for the
  // scripts; empty for a type no kind makes.
  virtual std::shared_ptr<KNField> createField(const uft::String& type,
                                               std::shared_ptr<nqdoc::Field> field,
                                               const KNPoint& point, bool initialize);
  // "Tx", "Ch" and "Btn".
  virtual bool isSupportedFieldType(const uft::String& type);
  virtual bool activateField();
  virtual void destroyField();
  // Clears the hit page, point and type (the hit field stays).
  virtual void resetHitInfo();
  virtual void setFieldHighlightColors();

  // ---- Field life
  bool hitTestForField(double tolerance);
  bool isButton();
  bool isPushButton();
  void setCurrentWidget(std::shared_ptr<nqdoc::Field> field, const nq::String& type,
                        const nqdoc::PageID& page);
  void deactivateWidget();
  // Ends editing without writing what the editor holds: the field keeps
  // its last accepted value (a window closing over a value the field's
  // scripts refused).
  void abandonCurrentField();
  bool canCommitCurrentField();
  const std::shared_ptr<KNField>& getCurrentField() const { return current_field_; }
  const std::shared_ptr<nqdoc::Field>& getHitField() const { return hit_field_; }
  const nqdoc::PageID& getHitPage() const { return hit_page_; }
  const nq::RealPoint& getHitPoint() const { return hit_point_; }
  const nq::String& getHitFieldType() const { return hit_field_type_; }

  // ---- The engine's position
  void setCurrentField(const nqdoc::PageID& page, std::shared_ptr<nqdoc::Field> field);
  void resetCurrentField(std::shared_ptr<nqdoc::Field> field);
  void resetCurrentWidget(std::shared_ptr<nqdoc::Field> field);

  // ---- Undo
  void ensureTransaction(std::shared_ptr<KNField> field);
  void endTransaction();
  // The label with its first "$FIELDNAME$" replaced by the name.
  static std::string fieldLabel(std::string label, std::string_view name);
  std::uint64_t getTransactionIndex() const { return transaction_index_; }

  // ---- Permission
  // Filling allowed by the document and the application, and the file
  // writable.
  bool canFillForms();
  // canFillForms; a refusal is reported once for the handler's life.
  bool mayChangeDocument();
  // How many changes were refused (test support).
  int getRefusedChanges() const { return refused_changes_; }

  // ---- Form-wide operations
  void getFieldList(const uft::String& keyPath, std::vector<std::shared_ptr<KNField>>& out,
                    bool withNonTerminal, FieldFilter filter, void* context);
  std::shared_ptr<KNField> getFieldByName(const nq::String& name);
  unsigned getNumberOfFields();
  std::string getNthFieldName(unsigned long n);
  bool isCurrentField(const std::shared_ptr<KNField>& field);
  // No list: every field; with one, the listed fields (node names
  // expanded), or every other field when exclude.
  void resetFields(const std::optional<std::vector<nq::String>>& names, bool exclude);
  // While a reset runs: the form's fields (terminal and not) named name,
  // in the form's order, and true; false at other times. Each button's
  // reset looks for the fields it shares a name with, and walking the whole
  // form for every button made resetting a large form quadratic.
  bool fieldsNamedDuringReset(const std::string& name, std::vector<std::shared_ptr<nqdoc::Field>>& out) const;
  void clearWidget();
  bool canSubmit(std::shared_ptr<nqdoc::Field>& field, nq::String& type, nqdoc::PageID& page);
  void submitForm(const std::string& url, const std::string& submitAs, const std::string& charset);
  void regenerateAppearances();
  void repaintAllFields();
  // "AcroForm /Fields".
  static uft::String formKeyPath();

  // The handler's life, held weakly by work posted for later: expired
  // once the document closes or the handler goes.
  std::weak_ptr<KNWidgetHandler*> lifeToken() const { return life_; }

 protected:
  // The factory's common end: initialises the made field (null passes
  // through) and caches it for the scripts under its full name.
  std::shared_ptr<KNField> registerField(std::shared_ptr<KNField> made, bool initialize);

 private:
  static void assertUIThreadOrScript();
  void walk(bool forward);
  // The hit page and the gesture's point in page space.
  void storeHit(const nqdoc::PageID& page, folivo::KNPoint point);
  // A tap or the start of a long press while a field is current.
  folivo::GestureResponse endEditingForGesture();
  // Runs fn on the engine thread while the main loop waits.
  void onEngine(const std::function<void()>& fn);

  std::shared_ptr<KNField> current_field_;
  std::shared_ptr<nqdoc::Field> hit_field_;
  nqdoc::PageID hit_page_;
  nq::RealPoint hit_point_{-1, -1};
  nq::String hit_field_type_;
  folivo::KNDocViewManager* view_manager_ = nullptr;
  folivo::KNDocument* document_ = nullptr;
  nqdoc::FieldManager* field_manager_ = nullptr;
  bool colours_set_ = false;
  std::uint64_t transaction_index_ = 0;
  std::shared_ptr<KNField::PVPostUndoRedoFunctorList> functor_list_;
  std::shared_ptr<KNWidgetHandler*> life_;
  int refused_changes_ = 0;
  // The form's fields by full name, kept for the length of a reset.
  std::optional<std::unordered_map<std::string, std::vector<std::shared_ptr<nqdoc::Field>>>> fields_by_name_;
};

}  // namespace folivo
