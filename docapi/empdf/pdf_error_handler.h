// empdf::PDFErrorHandler: the uft::ErrorHandler through which the value
// runtime and the readers of a document's data report what they meet: into
// the document's error list, or straight to its client. The document's own
// handler carries the context text "%3F".
#pragma once

#include "docapi/uft/error_handler.h"

namespace empdf {

class PDFDocument;

class PDFErrorHandler final : public uft::ErrorHandler {
 public:
  PDFErrorHandler(PDFDocument& document, const uft::String& context)
      : document_(document), context_(context) {}

  void reportToList(const uft::String& text) override;
  void reportToViewer(const uft::String& text) override;
  uft::String context() override { return context_; }
  uft::ErrorHandler* forContext(const uft::String& context) override {
    return new PDFErrorHandler(document_, context);
  }

 private:
  PDFDocument& document_;
  uft::String context_;
};

}  // namespace empdf
