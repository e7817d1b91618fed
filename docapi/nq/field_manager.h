// nqdoc::FieldManager: a document's interactive form fields, as the viewer
// reaches them through Document::getFieldManager on the engine thread: the
// walk from the current field to the next and previous widget, field lists
// and lookups by name, the required-field check, highlight colours and the
// XFA packets.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "docapi/nq/field.h"
#include "docapi/nq/string.h"
#include "docapi/uft/string.h"
#include "engine/document/page_id.h"

namespace nqdoc {

class FieldManager {
 public:
  virtual ~FieldManager() = default;
  virtual std::shared_ptr<Field> previousField(nq::String* fieldType) = 0;
  virtual bool hasPreviousField() = 0;
  virtual std::shared_ptr<Field> nextField(nq::String* fieldType) = 0;
  virtual bool hasNextField() = 0;
  virtual void getFieldList(const uft::String& keyPath, std::vector<std::shared_ptr<Field>>* out,
                            bool withNonTerminal) = 0;
  virtual void setCurrentField(const morvane::pdf::document::PageID& page,
                               std::shared_ptr<Field> field) = 0;
  virtual void resetCurrentField(std::shared_ptr<Field> field) = 0;
  virtual std::shared_ptr<Field> findRequiredFieldViolation(
      nq::String* fieldType, morvane::pdf::document::PageID* page) = 0;
  virtual std::shared_ptr<Field> getFieldByName(const nq::String& name, bool* isWidget) = 0;
  // Fields, required fields, border, required border, violators;
  // 0xRRGGBB, negative for none.
  virtual void setFieldHighlightColors(std::int32_t field, std::int32_t required,
                                       std::int32_t border, std::int32_t requiredBorder,
                                       std::int32_t violator) = 0;
  virtual void getFieldNames(std::shared_ptr<Field> field, const nq::String& prefix,
                             std::vector<nq::String>* names) = 0;
  virtual std::vector<char> getXFAStream(const std::string& packet) = 0;
  virtual bool setXFAStream(const std::string& packet, const std::vector<char>& bytes) = 0;
  virtual unsigned getNumberOfFields() = 0;
  virtual std::string getNthFieldName(unsigned long n) = 0;
};

}  // namespace nqdoc
