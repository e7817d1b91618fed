// The document provider registry: maps a media type to a document
// implementation, so the document API stays independent of its formats.
// Each format registers a provider at start-up, before the first document
// is asked for ("application/pdf" is the only one in this system); asking
// for a document tries the providers from the most recently added to the
// first, and the first that makes one wins.
#pragma once

#include "docapi/nq/document.h"
#include "docapi/nq/pointer_list.h"
#include "docapi/nq/string.h"

namespace nqdoc {

class DocumentProvider {
 public:
  virtual ~DocumentProvider() = default;
  // A new document for the client when this provider handles the media
  // type, else null.
  virtual Document* createDocument(DocumentClient* client, const nq::String& mediaType) = 0;
};

// A list of providers; the process has one (shared), tests make their own.
// Providers are not owned. Registration happens at start-up, on one thread.
class DocumentProviderRegistry {
 public:
  static DocumentProviderRegistry& shared();

  void addProvider(DocumentProvider* provider) { providers_.append(provider); }
  std::size_t providerCount() const { return providers_.count(); }
  // The newest provider's document, else the next older one's, ...; the
  // context is handed to the document through setTransactionManager. Null
  // when no provider makes one.
  Document* createDocument(DocumentClient* client, const nq::String& mediaType,
                           morvane::pdf::transactions::TransactionManager* context) const;

 private:
  nqutils::PointerList<DocumentProvider> providers_;
};

// The shared registry's operations.
inline void addProvider(DocumentProvider* provider) {
  DocumentProviderRegistry::shared().addProvider(provider);
}
inline Document* createDocument(DocumentClient* client, const nq::String& mediaType,
                                morvane::pdf::transactions::TransactionManager* context) {
  return DocumentProviderRegistry::shared().createDocument(client, mediaType, context);
}

}  // namespace nqdoc
