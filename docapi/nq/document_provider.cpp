/*
 * Walks the registered providers for a media type and gives the new document its transaction
 * manager before the caller sees it.
 */
#include "docapi/nq/document_provider.h"

namespace nqdoc {

DocumentProviderRegistry& DocumentProviderRegistry::shared() {
  static DocumentProviderRegistry registry;
  return registry;
}

Document* DocumentProviderRegistry::createDocument(
    DocumentClient* client, const nq::String& mediaType,
    morvane::pdf::transactions::TransactionManager* context) const {
  // The test comes before the decrement, so unsigned i runs from count - 1 to 0 and an empty list
  // ends at once.
  for (std::size_t i = providers_.count(); i-- > 0;) {
    if (Document* document = providers_[i]->createDocument(client, mediaType)) {
      document->setTransactionManager(context);
      return document;
    }
  }
  return nullptr;
}

}  // namespace nqdoc
