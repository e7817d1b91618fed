// empdf::PDFCommentManager: the document's per-page comment lists. A stand-in
// that holds nothing until comments are read through the document.
#pragma once

namespace empdf {

class PDFDocument;

class PDFCommentManager {
 public:
  explicit PDFCommentManager(PDFDocument& document) : document_(document) {}
  PDFDocument& document() const { return document_; }

 private:
  PDFDocument& document_;
};

}  // namespace empdf
