// nqdoc::Document: the document API's one object per open document. The
// viewer opens a file by asking the provider registry (document_provider.h)
// for a document of its media type and then calls the document's
// operations; empdf::PDFDocument is the PDF implementation.
//
// This header declares what the registry needs of a document: the context
// its creator hands over. The operation table the viewer calls (metadata,
// pages, text, comments, saving, ...) belongs to the PDF document and is
// declared with it.
#pragma once

#include "docapi/nq/unknown.h"

namespace morvane::pdf::transactions {
class TransactionManager;
}

namespace nqdoc {

// The viewer's callback object for a document (declared with the PDF
// document).
class DocumentClient;

class Document : public nq::Unknown {
 public:
  // The transaction manager the document's edits are recorded in, handed
  // over by whoever asked the registry for the document (the registry calls
  // this right after the provider made it). The viewer reads it back
  // through the document.
  virtual void setTransactionManager(
      morvane::pdf::transactions::TransactionManager* transactionManager) = 0;
  virtual morvane::pdf::transactions::TransactionManager* getTransactionManager() const = 0;
};

}  // namespace nqdoc
