/*
 * Opens a PDF for a document client and manages the document's lifetime. setURL gets a stream and
 * asks for its length. The answer leads to openReceivedData, then runSecuritySetUp, and, once a
 * password is accepted, finishLoading, which moves the store from the view context's openStore_
 * into the engine document. If a password is still needed, the open store stays in place until
 * setDocumentPassword resumes the same path. Renderers form an intrusive list on the document, and
 * a released document lives until that list is empty. Failures are reported to the error list or
 * the client.
 */
#include "docapi/empdf/pdf_document.h"
#include "docapi/empdf/text_search.h"

#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <string>

#include "docapi/empdf/copy_and_append_stream.h"
#include "docapi/empdf/error_texts.h"
#include "docapi/empdf/file_replacement.h"
#include "docapi/empdf/password_bytes.h"
#include "docapi/empdf/pdf_comment_manager.h"
#include "docapi/empdf/pdf_error_handler.h"
#include "docapi/empdf/pdf_field_manager.h"
#include "docapi/empdf/pdf_renderer.h"
#include "docapi/empdf/simple_error_list.h"
#include "docapi/empdf/stream_receiver.h"
#include "engine/document/page_map.h"
#include "engine/foundation/base/engine_heap.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/transaction_manager.h"
#include "engine/store/dictionary.h"

namespace empdf {
namespace {

constexpr char kMediaTypePDF[] = "application/pdf";
constexpr char kStandardFilter[] = "Standard";

// Makes a T on the engine heap.
template <class T, class... Args>
mvk::engine_unique_ptr<T> makeOnEngineHeap(Args&&... args) {
  // The result is dropped: the call is made only for its effect, ahead of the engine heap
  // allocation.
  morvane::GetMorvaneContext();
  return mvk::make_engine_unique<T>(std::forward<Args>(args)...);
}

// The same for objects that destroy themselves (release) and give their
// memory back to the engine heap.
template <class T, class... Args>
T* newSelfReleasing(Args&&... args) {
  morvane::GetMorvaneContext();
  void* block = mvk::allocate(sizeof(T), alignof(T));
  // If the constructor throws, no object exists to free its own block, so the block is returned
  // here. After success the object itself must end with mvk::deallocate, as destroyNow does; a
  // plain delete would use the wrong heap.
  try {
    return new (block) T(std::forward<Args>(args)...);
  } catch (...) {
    mvk::deallocate(block);
    throw;
  }
}

}  // namespace

// ---- Provider

nqdoc::Document* PDFProvider::createDocument(nqdoc::DocumentClient* client,
                                             const nq::String& mediaType) {
  // The comparison is exact and case-sensitive: "application/pdf; x=1" or "Application/PDF" yields
  // null.
  if (mediaType.view() != kMediaTypePDF) return nullptr;
  try {
    return newSelfReleasing<PDFDocument>(client);
  } catch (...) {
    return nullptr;
  }
}

void registerProvider() {
  // The registry keeps a raw pointer, so the provider is static and outlives this call. call_once
  // keeps concurrent or repeated calls from adding it twice.
  static PDFProvider provider;
  static std::once_flag registered;
  std::call_once(registered, [] { nqdoc::addProvider(&provider); });
  installTextSearchServices();
}

// ---- View context

PDFDocViewContext::PDFDocViewContext(PDFDocument& document, std::shared_ptr<StreamDataStore> data)
    : document_(document), data_(std::move(data)), engineContext_(&morvane::GetMorvaneContext()) {}

PDFDocViewContext::~PDFDocViewContext() {
  // This pointer refers to the store owned by the engine document, so it is cleared before its
  // owner goes. The file data is let go last, after both possible owners of the store.
  pageCountStore_ = nullptr;
  openStore_.reset();
  engineDocument_.reset();
  data_.reset();
}

morvane::pdf::store::Store* PDFDocViewContext::store() const {
  // During opening, including the wait for a password, the store is here. finishLoading moves it
  // out, which leaves openStore_ null and turns this method to the engine document.
  if (openStore_) return openStore_.get();
  return engineDocument_ ? &engineDocument_->store() : nullptr;
}

void PDFDocViewContext::StateChanged(std::uint64_t current_index, std::uint64_t redo_count,
                                     const std::optional<std::string>& undo_label,
                                     const std::optional<std::string>& redo_label) {
  if (nqdoc::DocumentClient* client = document_.client())
    client->undoRedoStateChanged(current_index, redo_count,
                                 undo_label ? nq::String(undo_label->c_str()) : nq::String(),
                                 redo_label ? nq::String(redo_label->c_str()) : nq::String());
}

void PDFDocViewContext::OverflowOccurred() {
  reportCurrentException(&document_, nullptr, "TransactionManagerError", kSeverityFatal);
}

std::shared_ptr<mvk::pdf::document> makeEngineDocument(
    mvk::engine_unique_ptr<morvane::pdf::store::Store> store) {
  return mvk::make_engine_shared<mvk::pdf::document>(std::move(store));
}

// ---- Document lifecycle

PDFDocument::PDFDocument(nqdoc::DocumentClient* client) : client_(client) {
  // The document holds one counted reference to the list, given back in the destructor or in the
  // catch below.
  errorList_ = new hbb::SimpleErrorList();
  errorList_->addRef();
  try {
    errorHandler_ = makeOnEngineHeap<PDFErrorHandler>(*this, uft::String("%3F"));
    commentManager_ = makeOnEngineHeap<PDFCommentManager>(*this);
    fieldManager_ = makeOnEngineHeap<PDFFieldManager>(*this);
  } catch (...) {
    // The destructor does not run when a constructor throws, so the list reference must be dropped
    // by hand. The parts that were given this document go first, while the list still exists.
    fieldManager_.reset();
    commentManager_.reset();
    errorHandler_.reset();
    errorList_->release();
    throw;
  }
}

PDFDocument::~PDFDocument() {
  // The order is deliberate and differs from that of the member declarations. The view context
  // goes before dataStore_, so the document's own hold on the file data outlasts its hold on the
  // engine document.
  errorHandler_.reset();
  receiver_.reset();
  url_.reset();
  commentManager_.reset();
  fieldManager_.reset();
  renderingRecords_.clear();
  errorList_->release();
  viewContext_.reset();
  dataStore_.reset();
}

bool PDFDocument::hideComment(nqdoc::Comment* comment) {
  // Hiding the comment that is already hidden also returns false. Only the pointer is kept, with
  // no ownership.
  if (hiddenComment_ || !comment) return false;
  hiddenComment_ = comment;
  return true;
}

bool PDFDocument::unhideComment(nqdoc::Comment* comment) {
  if (!comment || comment != hiddenComment_) return false;
  hiddenComment_ = nullptr;
  return true;
}

void PDFDocument::destroyNow() {
  // Counterpart of newSelfReleasing. No member may be touched after this call, so callers make it
  // their last action.
  this->~PDFDocument();
  mvk::deallocate(this);
}

void PDFDocument::release() {
  // With two renderers alive, release only sets the flag; the second unlinkRenderer then destroys
  // the document.
  released_ = true;
  if (!renderers_) destroyNow();
}

void PDFDocument::linkRenderer(PDFRenderer* renderer) {
  renderer->setNext(renderers_);
  renderers_ = renderer;
}

void PDFDocument::unlinkRenderer(PDFRenderer* renderer) {
  if (renderers_ == renderer) {
    renderers_ = renderer->next();
  } else {
    // The list is singly linked, so the predecessor has to be searched for. A renderer that is not
    // in the list changes nothing.
    for (PDFRenderer* r = renderers_; r; r = r->next()) {
      if (r->next() == renderer) {
        r->setNext(renderer->next());
        break;
      }
    }
  }
  // Must stay the last statement, since the document may be gone after it.
  if (released_ && !renderers_) destroyNow();
}

std::shared_ptr<mvk::pdf::document>* PDFDocument::getEngineDocument() {
  if (!viewContext_ || !viewContext_->engineDocument_) return nullptr;
  // The pointer is to the view context's own shared_ptr, so it is valid only while this document
  // lives. Copy the shared_ptr to hold the engine document longer.
  return &viewContext_->engineDocument_;
}

morvane::pdf::store::Store* PDFDocument::store() const {
  return viewContext_ ? viewContext_->store() : nullptr;
}

void PDFDocument::setURL(const nq::String& url) {
  // A document takes its URL once. The URL is stored before the stream is asked for, so a failed
  // attempt uses up the one call too; later changes go through swapURL.
  if (url_) {
    reportInternalError(this, "PDFDocument::setURL", kSeverityError);
    return;
  }
  url_ = std::string(url.view());
  errorURL_ = urlForErrorText(*url_);
  nqio::Stream* stream = client_ ? client_->getResourceStream(url, 3) : nullptr;
  if (!stream) {
    reportEmbedError(this, kCannotOpenCode, "empdf::PDFDocument::setURL");
    if (client_) client_->reportLoadingState(nqdoc::kLoadingStateFailed);
    return;
  }
  removeTemporariesOfDeadSaves();
  try {
    receiver_ = makeOnEngineHeap<PDFStreamReceiver>(stream, *this);
  } catch (...) {
    // No receiver exists to look after the stream, so it is released here.
    stream->release();
    reportCurrentException(this, nullptr, "PDFDocument::setURL", kSeverityFatal);
    return;
  }
  try {
    // The stream answers with its length, which runs the whole load.
    stream->requestInfo();
    // Either flag may have been set inside requestInfo. Waiting for a password sets neither, and
    // readPortfolioFlag then returns because loaded_ is still false.
    if (loadFailed_ || openFailed_) return;
    readPortfolioFlag();
  } catch (...) {
    reportCurrentException(this, nullptr, "PDFDocument::setURL", kSeverityFatal);
  }
}

void PDFDocument::removeTemporariesOfDeadSaves() {
  // A save killed midway (a crash, a power cut) leaves its temporary file
  // beside the document, as large as the document; the next save removes
  // it, but a user who only reads would keep it for good. Only a local
  // file's folder is looked at, and only temporaries whose writer no
  // longer runs go: the file itself is not touched.
  if (url_->rfind("file:///", 0) != 0) return;
  try {
    removeAbandonedTemporaries(documentPathOfURL(*url_));
  } catch (...) {
    // A folder that cannot be read (or a URL that does not decode) leaves
    // the temporaries for the next save to try; opening goes on.
  }
}

void PDFDocument::readPortfolioFlag() {
  // Only a loaded store: the catalog of an encrypted file not opened reads
  // as nonsense.
  if (!viewContext_ || !loaded_) return;
  const morvane::pdf::store::Dictionary root = store()->GetRoot();
  if (root.GetOptionalDictionary("Collection")) portfolio_ = true;
}

void PDFDocument::swapURL(const nq::String& url) {
  if (!url_) {
    reportInternalError(this, "PDFDocument::swapURL", kSeverityFatal);
    return;
  }
  url_ = std::string(url.view());
  errorURL_ = urlForErrorText(*url_);
  nqio::Stream* stream = client_ ? client_->getResourceStream(url, 3) : nullptr;
  // Only the receiver's stream changes; the store and the loaded state stay as they are. Without a
  // receiver the new stream has no taker and is released below.
  if (stream && receiver_) {
    receiver_->swapStream(stream);
    return;
  }
  if (stream) stream->release();
  reportInternalError(this, "PDFDocument::swapURL", kSeverityFatal);
}

nqdoc::Renderer* PDFDocument::createRenderer(nqdoc::RendererClient* client) {
  // Once attachObjectOnce has stored an object, no further renderers are made.
  if (attachedObject_ || !loaded_) return nullptr;
  try {
    return newSelfReleasing<PDFRenderer>(*this, client);
  } catch (...) {
    reportCurrentException(this, nullptr, "PDFDocument::createRenderer", kSeverityError);
    return nullptr;
  }
}

nq::ErrorList* PDFDocument::getErrorList() {
  if (!errorList_) return nullptr;
  // The extra reference belongs to the caller, who must release it.
  errorList_->addRef();
  return errorList_;
}

nqdoc::FieldManager* PDFDocument::getFieldManager() { return fieldManager_.get(); }

void PDFDocument::attachObjectOnce(void* object) {
  // The first non-null object wins; null and later objects are ignored.
  if (object && !attachedObject_) attachedObject_ = object;
}

nqio::Stream* PDFDocument::createCopyAndAppendStream() {
  if (!loaded_ || !receiver_) return nullptr;
  // Unlike createRenderer, this lets exceptions from the creation pass to the caller.
  return newSelfReleasing<CopyAndAppendStream>(receiver_.get());
}

// ---- Errors

void PDFDocument::addError(const char* text) {
  // The add stands first in the condition, so the text is stored even when there is no client to
  // notify.
  if (errorList_->add(nq::String(text)) && client_) client_->errorListChanged();
}

void PDFDocument::reportError(const char* text) {
  if (client_) client_->reportDocumentError(nq::String(text));
}

void PDFDocument::addCodedError(const char* code, const char* detail) {
  std::string text;
  addError(buildErrorText(text, errorURL(), code, detail));
}

// ---- Opening and security

void PDFDocument::openReceivedData() {
  try {
    // The data store is shared by the document, the view context and the object store built over
    // it.
    dataStore_ = mvk::make_engine_shared<StreamDataStore>(*receiver_);
    viewContext_ = makeOnEngineHeap<PDFDocViewContext>(*this, dataStore_);
    runSecuritySetUp();
  } catch (...) {
    // setURL tests this flag after requestInfo returns, so the failure is seen there even if the
    // exception was handled on the way.
    openFailed_ = true;
    throw;
  }
}

void PDFDocument::runSecuritySetUp() {
  PDFDocViewContext& context = *viewContext_;
  // Frees any earlier store before the new one is built, so the two never exist together.
  context.openStore_.reset();
  context.openStore_ = makeOnEngineHeap<morvane::pdf::store::Store>(dataStore_);
  morvane::pdf::store::Store& store = *context.openStore_;
  // Only an encrypted file asks the client (the viewer's answer comes from
  // the main loop).
  const bool encrypted = !store.GetTrailer().AsDictionary().GetUnresolved("Encrypt").IsNull();
  // An empty given password is not tried here because the empty one is tried below anyway. The
  // local copy is wiped before the result is acted on, with explicit_bzero because a compiler may
  // drop a plain memset on memory that is not read again.
  if (std::optional<std::string> given = encrypted && client_ ? client_->givenPassword() : std::nullopt) {
    // A wrong one falls back to the empty password below, as other readers
    // open such a file: with the user's rights.
    const bool accepted = !given->empty() && authenticatePassword(store, *given) == PasswordCheck::kAccepted;
    ::explicit_bzero(given->data(), given->size());
    if (accepted) {
      finishLoading();
      return;
    }
  }
  if (store.AuthenticateSecurityHandler(kStandardFilter, "")) {
    finishLoading();
    return;
  }
  const morvane::pdf::store::Dictionary trailer = store.GetTrailer().AsDictionary();
  if (const std::optional<morvane::pdf::store::Dictionary> encrypt =
          trailer.GetOptionalDictionary("Encrypt")) {
    // Copied into a string because the name is needed below as null-terminated text.
    const std::string filter(encrypt->GetName("Filter").GetBytes());
    if (filter == kStandardFilter) {
      // The store stays in openStore_ for setDocumentPassword to authenticate, and no loading
      // state is reported yet.
      if (client_) client_->requestDocumentPassword();
      return;
    }
    addCodedError(kUnknownHandlerCode, filter.c_str());
  } else {
    addCodedError(kUnknownHandlerCode, "");
  }
  if (client_) client_->reportLoadingState(nqdoc::kLoadingStateFailed);
}

void PDFDocument::finishLoading() {
  PDFDocViewContext& context = *viewContext_;
  morvane::pdf::store::Store& store = *context.openStore_;
  // setTransactionManager only stores its pointer, so a manager has to be set before loading
  // finishes to be bound here.
  if (transactionManager_) {
    transactionManager_->SetClient(&context);
    transactionManager_->BindStore(store);
  }
  // Moving the unique_ptr changes the owner but not the store's address, so the reference taken
  // above remains valid and can be kept in pageCountStore_.
  context.engineDocument_ = makeEngineDocument(std::move(context.openStore_));
  context.pageCountStore_ = &store;
  store.PrefetchPageData(0);
  // The pages the page tree really holds, whatever its Count says.
  const std::int32_t pages =
      morvane::pdf::document::GetPageMap(context.engineDocument_->caches(), store).GetPageCount();
  // Leaves loaded_ false. On the first opening openReceivedData marks the failure; after a typed
  // password setDocumentPassword reports it. The store has already moved, so a further password is
  // ignored.
  if (pages <= 0) throw mvk::corrupt_data();
  // Set before the client is told, so that a client calling createRenderer from within that
  // callback gets past the loaded check.
  loaded_ = true;
  if (client_) client_->reportLoadingState(nqdoc::kLoadingStateLoaded);
}

void PDFDocument::setDocumentPassword(const nq::String& password) {
  if (!viewContext_) {
    reportEmbedError(this, kCannotOpenCode, "empdf::PDFDocument::setDocumentPassword");
    return;
  }
  // Null means no password is coming and ends the opening; an empty, non-null password is still
  // tried.
  if (password.isNull()) {
    openFailed_ = true;
    return;
  }
  // The store has left the open path: nothing to authenticate any more.
  if (loaded_ || !viewContext_->openStore_) return;
  try {
    const PasswordCheck check = authenticatePassword(*viewContext_->openStore_, password.view());
    if (check == PasswordCheck::kAccepted) {
      finishLoading();
      return;
    }
    // A refused password leaves the store open, so the client is asked again, with no limit on
    // attempts.
    reportEmbedError(this, kPasswordCode,
                     check == PasswordCheck::kIllegalCharacter ? "illegal character in password"
                                                               : "incorrect password");
    if (client_) client_->requestDocumentPassword();
  } catch (...) {
    reportCurrentException(this, nullptr, "PDFDocument::setDocumentPassword", kSeverityWarning);
    if (client_) client_->reportLoadingState(nqdoc::kLoadingStateFailed);
  }
}

std::int32_t PDFDocument::getSecurityHandlerType() {
  try {
    morvane::pdf::store::Store* current = store();
    // Thrown to reach the catch below, which reports the missing store and returns 4.
    if (!current) throw mvk::unknown();
    const std::optional<morvane::pdf::store::Dictionary> encrypt =
        current->GetTrailer().AsDictionary().GetOptionalDictionary("Encrypt");
    if (!encrypt) return 0;
    const std::string_view filter = encrypt->GetName("Filter").GetBytes();
    // The result is 0 without an Encrypt dictionary, 1 when the filter name begins with
    // "Standard", and 4 for other names or on failure.
    return filter.substr(0, std::string_view(kStandardFilter).size()) == kStandardFilter ? 1 : 4;
  } catch (...) {
    reportCurrentException(this, nullptr, "PDFDocument::getSecurityHandlerType", kSeverityError);
    return 4;
  }
}

std::int32_t PDFDocument::getIntPageCount() {
  try {
    // pageCountStore_ is set only in finishLoading, so the count is 0 while a password is awaited.
    if (!viewContext_ || !viewContext_->pageCountStore_ || !viewContext_->engineDocument_) return 0;
    return morvane::pdf::document::GetPageMap(viewContext_->engineDocument_->caches(),
                                              *viewContext_->pageCountStore_)
        .GetPageCount();
  } catch (...) {
    reportCurrentException(this, nullptr, "PDFDocument::getIntPageCount", kSeverityError);
    return 0;
  }
}

}  // namespace empdf
