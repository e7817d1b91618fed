/*
 * Passes each text on to the document, which lists it or reports it to its client.
 */
#include "docapi/empdf/pdf_error_handler.h"

#include "docapi/empdf/pdf_document.h"

namespace empdf {

void PDFErrorHandler::reportToList(const uft::String& text) { document_.addError(text.c_str()); }

void PDFErrorHandler::reportToViewer(const uft::String& text) {
  document_.reportError(text.c_str());
}

}  // namespace empdf
