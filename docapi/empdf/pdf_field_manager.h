// empdf::PDFFieldManager: the document's form fields, as getFieldManager
// answers them. A stand-in that knows no field until forms are read through
// the document.
#pragma once

#include "docapi/nq/field_manager.h"

namespace empdf {

class PDFDocument;

class PDFFieldManager final : public nqdoc::FieldManager {
 public:
  explicit PDFFieldManager(PDFDocument& document) : document_(document) {}
  PDFDocument& document() const { return document_; }

 private:
  PDFDocument& document_;
};

}  // namespace empdf
