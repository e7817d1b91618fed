// empdf::PDFFieldManager: the document's interactive form, as the viewer
// and the renderer ask it. The document makes exactly one. It keeps the
// current field and the position of its widget in its page's /Annots, walks
// from there to the next and previous widget of the document (pages in
// order, /Annots in array order, wrapping at the ends), finds fields by
// name and under key paths, counts them, finds the first required field
// without a value, reads and replaces XFA packets, and answers the
// painter: the widget under a point, the highlight records of a page, the
// border colours, validation violators and the temporary appearance of the
// field being edited.
//
// Everything runs on the engine thread and reads the store at its current
// version; nothing is cached but the current position. Interface
// operations report failures as "PDFFieldManager::<operation>" (severity
// 0) and answer their neutral value. Damaged form trees (loops in /Kids or
// Parent, trees deeper than the stack allows) end as reported errors;
// malformed /Annots entries are passed over by every walk.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "docapi/nq/field_manager.h"
#include "engine/foundation/base/rectangle.h"
#include "engine/store/array.h"
#include "engine/store/dictionary.h"
#include "engine/store/object_reference.h"

namespace empdf {

class PDFDocument;
class PDFField;

// What the painter fills over a widget: its rectangle in page space and a
// colour word (bits 0-23 0xRRGGBB, bits 32-39 the multiply flag).
struct FieldOverlayRecord {
  morvane::Rectangle rect;
  std::uint64_t colour = 0;
  static constexpr std::uint64_t kMultiply = std::uint64_t{1} << 32;
  bool multiply() const { return (colour >> 32) & 0xFF; }
  std::uint32_t rgb() const { return static_cast<std::uint32_t>(colour & 0xFFFFFF); }
};

class PDFFieldManager final : public nqdoc::FieldManager {
 public:
  static constexpr std::int32_t kNoColor = static_cast<std::int32_t>(0x80000000u);
  // Descents that a field-list array, and a node of a name look-up, allow
  // before the tree counts as damaged.
  static constexpr std::int64_t kArrayDescents = 1000;
  static constexpr std::int64_t kNodeDescents = 100;

  explicit PDFFieldManager(PDFDocument& document);
  ~PDFFieldManager() override;
  PDFDocument& document() const { return document_; }

  // ---- nqdoc::FieldManager
  std::shared_ptr<nqdoc::Field> previousField(nq::String* fieldType) override;
  bool hasPreviousField() override;
  std::shared_ptr<nqdoc::Field> nextField(nq::String* fieldType) override;
  bool hasNextField() override;
  void getFieldList(const uft::String& keyPath, std::vector<std::shared_ptr<nqdoc::Field>>* out,
                    bool withNonTerminal) override;
  void setCurrentField(const morvane::pdf::document::PageID& page,
                       std::shared_ptr<nqdoc::Field> field) override;
  void resetCurrentField(std::shared_ptr<nqdoc::Field> field) override;
  std::shared_ptr<nqdoc::Field> findRequiredFieldViolation(
      nq::String* fieldType, morvane::pdf::document::PageID* page) override;
  std::shared_ptr<nqdoc::Field> getFieldByName(const nq::String& name, bool* isWidget) override;
  void setFieldHighlightColors(std::int32_t field, std::int32_t required, std::int32_t border,
                               std::int32_t requiredBorder, std::int32_t violator) override;
  void getFieldNames(std::shared_ptr<nqdoc::Field> field, const nq::String& prefix,
                     std::vector<nq::String>* names) override;
  std::vector<char> getXFAStream(const std::string& packet) override;
  bool setXFAStream(const std::string& packet, const std::vector<char>& bytes) override;
  unsigned getNumberOfFields() override;
  std::string getNthFieldName(unsigned long n) override;

  // ---- For the renderer and the fields
  std::shared_ptr<PDFField> getCurrentField() const { return currentField_; }
  // The widget under the point (edges included) or, failing that, the one
  // whose rectangle grown to the tolerance holds it with the nearest
  // centre; its FT to *fieldType. Store errors pass to the caller.
  std::shared_ptr<PDFField> hitTestForField(const morvane::pdf::document::PageID& page, double x,
                                            double y, nq::String* fieldType, double tolerance);
  // Appends a record per fillable widget of the page (not the current
  // field's) whose colour is not none.
  void getFieldHighlights(std::vector<FieldOverlayRecord>& out,
                          const morvane::pdf::document::PageID& page);
  // A fillable widget of the page dictionary's /Annots overlaps the
  // rectangle (interiors meet).
  bool hasHighlightableField(const morvane::pdf::document::PageID& page,
                             const morvane::pdf::store::Dictionary& pageDictionary, double x0,
                             double y0, double x1, double y1);
  std::int32_t getFieldHighlightColor() const { return colors_[0]; }
  std::int32_t getRequiredFieldHighlightColor() const { return colors_[1]; }
  std::int32_t getFieldBorderColor() const { return colors_[2]; }
  std::int32_t getRequiredFieldBorderColor() const { return colors_[3]; }
  std::int32_t getViolatorHighlightColor() const { return colors_[4]; }

  std::size_t addValidationViolator(const morvane::pdf::store::Dictionary& field);
  std::size_t removeValidationViolator(const morvane::pdf::store::Dictionary& field);
  bool isValidationViolator(const morvane::pdf::store::Dictionary& field) const;

  void setTemporaryAppearance(std::shared_ptr<PDFField> field,
                              std::optional<morvane::pdf::store::Dictionary> stream);
  void resetTemporaryAppearance(const std::shared_ptr<PDFField>& field);
  std::optional<morvane::pdf::store::Dictionary> getTemporaryAppearance(
      const morvane::pdf::store::Dictionary& widget) const;

  bool isAppearanceGenerated(morvane::pdf::store::ObjectReference reference) const;
  void setAppearanceGenerated(morvane::pdf::store::ObjectReference reference);

  // Called before the pages go: the fields of their widgets leave the form.
  void deleteFieldsForPages(const std::vector<morvane::pdf::document::PageID>& pages);

  // The page a widget lies on: its /P, else the page whose /Annots holds
  // it; the no-page value when none.
  morvane::pdf::document::PageID pageOfWidget(const morvane::pdf::store::Dictionary& widget);
  // The index of the first page whose /Annots holds the annotation; -1.
  std::int32_t findPageIndexOfAnnotation(const morvane::pdf::store::Dictionary& annotation);

  // Every widget field of the document but kind 6, pages in order and
  // /Annots in order, until visit answers false.
  void forEachWidgetField(const std::function<bool(const std::shared_ptr<PDFField>&)>& visit);

 private:
  struct Position {
    morvane::pdf::document::PageID page;
    std::optional<morvane::pdf::store::Array> annotations;
    std::size_t current = 0;
    std::size_t end = 0;
  };
  struct WalkResult {
    std::shared_ptr<PDFField> field;
    bool wrapped = false;
  };
  WalkResult walk(bool forward, bool commit);
  bool loadPage(Position& position, const morvane::pdf::document::PageID& page);
  std::shared_ptr<PDFField> makeField(const morvane::pdf::document::PageID& page,
                                      const morvane::pdf::store::Dictionary& dictionary);
  // The field of a dictionary on its own page; kind 6 dropped unless kept.
  std::shared_ptr<PDFField> createFieldForDictionary(const morvane::pdf::store::Dictionary& dictionary,
                                                     bool keepOtherTypes);
  bool isFillable(PDFField& field);
  // The document says it is an XFA form; no form of that kind is handled
  // yet, so none is.
  bool isXFAForm() const { return false; }
  std::optional<morvane::pdf::store::Dictionary> formDictionary() const;
  std::optional<morvane::pdf::store::Dictionary> xfaPacketStream(const std::string& packet) const;

  PDFDocument& document_;
  Position position_;
  std::shared_ptr<PDFField> currentField_;
  std::set<std::pair<std::int32_t, std::int32_t>> generatedAppearances_;
  std::shared_ptr<PDFField> temporaryField_;
  std::optional<morvane::pdf::store::Dictionary> temporaryStream_;
  std::int32_t colors_[5] = {kNoColor, kNoColor, kNoColor, kNoColor, kNoColor};
  std::map<const void*, morvane::pdf::store::Dictionary> violators_;
};

}  // namespace empdf
