// empdf::PDFDocument: the PDF implementation of nqdoc::Document, and
// empdf::PDFProvider, which the provider registry asks for documents of
// "application/pdf".
//
// Opening: setURL asks the client for a stream over the URL and becomes
// its client through a PDFStreamReceiver. When the stream tells the file's
// length, the document builds its object store over a StreamDataStore
// (which reads the file through the stream), authenticates with the empty
// password or, for standard security, asks the client for one, and reports
// loading state 2 once the file has pages, or 3. Everything runs inside
// the calls that deliver the stream's answers.
//
// Lifetime: the client releases the document; it goes at once, or with
// its last renderer. Failures of operations become coded texts (see
// error_texts.h) in the document's error list or for its client.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "docapi/empdf/document_services.h"
#include "docapi/nq/document.h"
#include "docapi/nq/document_provider.h"
#include "docapi/nq/toc_item.h"
#include "engine/document/document.h"
#include "engine/foundation/base/engine_pointers.h"
#include "engine/foundation/base/morvane_context.h"
#include "engine/foundation/base/transaction_manager_client.h"
#include "engine/store/store.h"

namespace mvk::aaa {
struct accessible;
}

namespace hbb {
class SimpleErrorList;
}

namespace empdf {

class PDFCommentManager;
class PDFDest;
class PDFDocument;
class SaveFailure;
class PDFErrorHandler;
class PDFFieldManager;
class PDFRenderer;
class PDFStreamReceiver;
class StreamDataStore;

class PDFProvider final : public nqdoc::DocumentProvider {
 public:
  // A new PDFDocument for "application/pdf" (exactly), else null; null
  // too when making it fails.
  nqdoc::Document* createDocument(nqdoc::DocumentClient* client,
                                  const nq::String& mediaType) override;
};

// Registers the one PDFProvider with the shared registry, once per process.
void registerProvider();

// The engine side of an open document: the store while it is being opened,
// then the engine document that owns it. It is the transaction manager's
// client: undo state goes to the document client, and an edit refused for
// want of state numbers becomes a report.
class PDFDocViewContext final : public morvane::pdf::transactions::TransactionManagerClient {
 public:
  PDFDocViewContext(PDFDocument& document, std::shared_ptr<StreamDataStore> data);
  ~PDFDocViewContext() override;

  void StateChanged(std::uint64_t current_index, std::uint64_t redo_count,
                    const std::optional<std::string>& undo_label,
                    const std::optional<std::string>& redo_label) override;
  void OverflowOccurred() override;

  // The store: the open store while there is one, else the engine
  // document's; null when neither exists.
  morvane::pdf::store::Store* store() const;

 private:
  friend class PDFDocument;

  PDFDocument& document_;
  std::shared_ptr<StreamDataStore> data_;
  std::shared_ptr<mvk::pdf::document> engineDocument_;
  mvk::engine_unique_ptr<morvane::pdf::store::Store> openStore_;
  // Set when loading finished: the store the page count is read from.
  morvane::pdf::store::Store* pageCountStore_ = nullptr;
  morvane::MorvaneContext* engineContext_;
};

class PDFDocument final : public nqdoc::Document {
 public:
  // Codes of the document's own error texts.
  static constexpr char kEmptyStreamCode[] = "E_EMBED_EMPTY_STREAM";
  static constexpr char kCannotOpenCode[] = "E_EMBED_CANNOT_OPEN";
  static constexpr char kSwappedStreamCode[] = "E_EMBED_SWAPPED_STREAM_DIFFERENT";
  static constexpr char kPasswordCode[] = "W_PDF_STD_SECURITY_PASSWORD";
  static constexpr char kUnknownHandlerCode[] = "E_PDF_UNKNOWN_SECURITY_HANDLER";
  static constexpr char kPositionInvalidCode[] = "W_PDF_POSITION_INVALID";

  explicit PDFDocument(nqdoc::DocumentClient* client);
  ~PDFDocument() override;
  PDFDocument(const PDFDocument&) = delete;
  PDFDocument& operator=(const PDFDocument&) = delete;

  // ---- nqdoc::Document
  void setTransactionManager(
      morvane::pdf::transactions::TransactionManager* transactionManager) override {
    transactionManager_ = transactionManager;
  }
  morvane::pdf::transactions::TransactionManager* getTransactionManager() const override {
    return transactionManager_;
  }
  std::shared_ptr<mvk::pdf::document>* getEngineDocument() override;
  void release() override;
  void setURL(const nq::String& url) override;
  // Metadata (document_metadata.cpp).
  nq::String getMetadata(const nq::String& key, std::int32_t index, nq::String* extra) override;
  nqdoc::DocumentInfo getDocumentInfo() override;
  // Text access (text_access.cpp).
  nqdoc::InferredStructureStats getInferredStructureStats(const nqdoc::PageID& page) override;
  bool findText(nqdoc::Location* start, nqdoc::Location* end, std::int32_t flags,
                const nq::String& pattern, nqdoc::Location** foundStart,
                nqdoc::Location** foundEnd) override;
  bool findText(const nqdoc::PageID& firstPage, std::int32_t pageCount, std::int32_t flags,
                const nq::String& pattern, std::vector<nqdoc::LocationPair>* found) override;
  nq::String getText(nqdoc::Location* start, nqdoc::Location* end) override;
  nq::String getPageText(const nqdoc::PageID& page, bool structureOrder) override;
  std::vector<nqdoc::AccessibleTextItem> getPageAccessibleContent(
      const nqdoc::PageID& page) override;
  std::vector<mvk::aaa::accessible> get_aaa_PageAccessibleContent(
      const nqdoc::PageID& page) override;
  // The catalog's MarkInfo says Marked.
  bool isDocumentTagged();
  // Pages and labels (document_pages.cpp): the map's operations need the
  // engine document, which exists once the document is loaded.
  std::int32_t getPageCount() override;
  std::vector<nqdoc::PageID> getPageList() override;
  std::int32_t getPageIndex(const nqdoc::PageID& page) override;
  nqdoc::PageID getPageIDForIndex(const std::int32_t& index) override;
  morvane::pdf::document::PageMap* getPageMap() override;
  // A new page location (empdf::PDFLocation) for a page of the map; for
  // any other PageID a W_PDF_POSITION_INVALID report and null.
  nqdoc::Location* getLocationFromPagePosition(const nqdoc::PageID& page) override;
  nq::String getPageLabel(double pagePosition) override;
  double getPagePosition(const nq::String& label) override;
  nqdoc::Renderer* createRenderer(nqdoc::RendererClient* client) override;
  nq::ErrorList* getErrorList() override;
  void setDocumentPassword(const nq::String& password) override;
  nqio::Stream* createCopyAndAppendStream() override;
  void attachObjectOnce(void* object) override;
  // False when loading failed or the catalog's Names has no EmbeddedFiles;
  // a catalog that is not a dictionary throws.
  bool hasEmbeddedFiles() override;
  bool isPortfolio() override { return portfolio_; }
  std::int32_t getSecurityHandlerType() override;
  nqdoc::FieldManager* getFieldManager() override;
  void swapURL(const nq::String& url) override;
  // Saving (document_save.cpp). A failed save keeps the document modified
  // and its saved mark where it was.
  bool isModified() override;
  bool updatePDF() override;
  bool fullSave(const nq::String& path) override;
  bool saveAsPDF(const char* path) override;
  void saveAsCopy(const char* path) override;
  // Why the last save failed, in words (see SaveFailure); null after one
  // that succeeded, and before any.
  const SaveFailure* lastSaveFailure() const { return lastSaveFailure_.get(); }
  // Page edits (page_edits.cpp): the page tree is checked whole before
  // the first change, so a malformed tree fails with nothing changed.
  bool deletePages(const std::set<nqdoc::PageSetEntry>& pages) override;
  bool rotatePages(const std::vector<nqdoc::PageID>& pages, std::int32_t quarterTurns) override;
  bool movePages(const std::vector<nqdoc::PageID>& pages, std::int32_t targetIndex) override;
  bool arrangePages(const std::vector<std::int32_t>& order) override;
  void requestReRender(const nqdoc::PageID& page, const nq::DocRect& rect) override;
  // Flattening (flattening.cpp).
  bool flattenPDFInPlace(std::int32_t flags) override;
  bool createFlattenedCopy(const char* path, std::int32_t flags) override;
  // Outline (outline.cpp).
  nqdoc::TOCItem* getTOCRoot() override;
  // Permissions and form queries (form_queries.cpp).
  std::int32_t getPermission(nqdoc::PermReqObj object, nqdoc::PermReqOpr operation,
                             bool withoutUsageRights) override;
  bool isXFAForm(bool* dynamic) override;
  bool hasAcroFormFields() override;
  bool isHostedServiceForm() override;
  uft::String getDocumentJavaScript() override;
  bool needAppearances() override;
  void deleteNeedAppearancesKey() override;
  // Embedded files and portfolios (embedded_files.cpp).
  std::int32_t getPortfolioFolderIndex(const nq::String& path) override;
  bool portfolioFolderExists(const nq::String& path) override;
  bool portfolioFileExists(const nq::String& path, const nq::String& fileName) override;
  nq::String getDefaultattachmentPath() override;
  nq::String getFolderNameForIndex(std::int32_t index) override;
  std::vector<nq::String> getPortfolioChildrenFileNames(const nq::String& path) override;
  std::vector<nq::String> getPortfolioChildrenFolderNames(const nq::String& path) override;
  bool getPortfolioFileData(const nq::String& path, const nq::String& fileName) override;
  // Comments through the document (document_comments.cpp).
  nqdoc::SharedComment createComment(const uft::Dict& properties,
                                     const nqdoc::CommentID* parent) override;
  std::vector<nqdoc::SharedComment> deleteComment(nqdoc::Comment* comment) override;
  std::pair<nqdoc::SharedComment, std::int32_t> detachComment(nqdoc::Comment* comment) override;
  void attachComment(const nqdoc::SharedComment& comment, const std::int32_t* index) override;
  bool setActiveComment(nqdoc::Comment* comment) override;
  bool clearActiveComment(nqdoc::Comment* comment) override;
  void getCommentSummaries(nqdoc::Comment* comment, const nqdoc::PageID& page,
                           std::vector<std::shared_ptr<nqdoc::CommentSummary>>* out) override;
  std::vector<std::shared_ptr<nqdoc::CommentSummary>> getPageCommentSummaries(
      const nqdoc::PageID& page, bool withReplies) override;
  // Through the page's hit index: only the comment found is made.
  std::shared_ptr<nqdoc::CommentSummary> getCommentSummaryAt(const nqdoc::PageID& page, double x, double y,
                                                             std::span<const std::int32_t> subtypes) override;
  nqdoc::Comment* getCommentForID(const nqdoc::CommentID& id, const nqdoc::PageID& page,
                                  uft::Dict& properties, std::int32_t scale) override;

  // ---- For the document layer's own parts

  nqdoc::DocumentClient* client() const { return client_; }
  // The URL given to setURL (or swapURL); null before.
  const char* url() const { return url_ ? url_->c_str() : nullptr; }
  // The URL as error texts carry it (see error_texts.h); "" before setURL.
  const char* errorURL() const { return errorURL_.c_str(); }
  bool loaded() const { return loaded_; }
  bool openFailed() const { return openFailed_; }
  bool loadFailed() const { return loadFailed_; }
  void setLoadFailed() { loadFailed_ = true; }
  PDFStreamReceiver* streamReceiver() const { return receiver_.get(); }
  PDFCommentManager* commentManager() const { return commentManager_.get(); }
  // The comment the viewer is editing in its own view, which the overlay
  // leaves out: hiding stores one when none is hidden yet (true), unhiding
  // clears it when given that same comment.
  bool hideComment(nqdoc::Comment* comment);
  bool unhideComment(nqdoc::Comment* comment);
  nqdoc::Comment* hiddenComment() const { return hiddenComment_; }
  PDFErrorHandler* errorHandler() const { return errorHandler_.get(); }
  PDFDocViewContext* viewContext() const { return viewContext_.get(); }
  // The document's store, or null before the file's data arrived.
  morvane::pdf::store::Store* store() const;
  // The pages of the loaded document (the page tree's real pages); 0 when
  // it is not open or they cannot be read (reported).
  std::int32_t getIntPageCount();

  // The text into the error list; the client hears errorListChanged when it
  // is new there.
  void addError(const char* text);
  // The text to the client's reportDocumentError (nothing without client).
  void reportError(const char* text);
  // code, URL and detail into the error list.
  void addCodedError(const char* code, const char* detail);

  // The file's length is known: builds the store over the received data
  // and runs the security set-up. Exceptions pass after the open-failed
  // flag is set.
  void openReceivedData();

  // The renderer list: renderers link themselves at the head when made and
  // unlink when destroyed; the last one of a released document destroys it.
  PDFRenderer* firstRenderer() const { return renderers_; }
  void linkRenderer(PDFRenderer* renderer);
  void unlinkRenderer(PDFRenderer* renderer);

  // Rendering events and per-page GPU permissions (document_services.h).
  RenderingRecords& renderingRecords() { return renderingRecords_; }

  // The PDF destination (an array, a name, a string or a dictionary with
  // D) as a destination record; empty when it ends in no array
  // (outline.cpp).
  std::shared_ptr<PDFDest> resolveDestination(const morvane::pdf::store::Object& destination);
  // The comment the viewer is editing through the document, or null.
  nqdoc::Comment* activeComment() const { return activeComment_; }
  // The current index of a page object (a destination's page), or -2 when
  // the page tree does not hold it: from an index of every page built once
  // per page-tree state (outline.cpp), so that a long outline resolves in
  // one walk of the tree. Page edits drop the index.
  std::int32_t pageIndexOfObject(const morvane::pdf::store::Object& page);
  void forgetPageIndexes() { pageIndexes_.reset(); }

 private:
  // The security set-up of a fresh store, and what follows a successful
  // authentication.
  void runSecuritySetUp();
  void finishLoading();
  // Temporaries that saves of this file left beside it when they were
  // killed: removed when the file is opened.
  void removeTemporariesOfDeadSaves();
  void readPortfolioFlag();
  void destroyNow();

  morvane::pdf::transactions::TransactionManager* transactionManager_ = nullptr;
  bool released_ = false;
  bool loaded_ = false;
  bool openFailed_ = false;
  PDFRenderer* renderers_ = nullptr;
  nqdoc::DocumentClient* client_ = nullptr;
  void* attachedObject_ = nullptr;
  mvk::engine_unique_ptr<PDFStreamReceiver> receiver_;
  std::shared_ptr<StreamDataStore> dataStore_;
  mvk::engine_unique_ptr<PDFDocViewContext> viewContext_;
  hbb::SimpleErrorList* errorList_ = nullptr;
  mvk::engine_unique_ptr<PDFErrorHandler> errorHandler_;
  std::optional<std::string> url_;
  std::string errorURL_;
  bool portfolio_ = false;
  bool loadFailed_ = false;
  std::shared_ptr<const SaveFailure> lastSaveFailure_;
  mvk::engine_unique_ptr<PDFCommentManager> commentManager_;
  nqdoc::Comment* hiddenComment_ = nullptr;
  nqdoc::Comment* activeComment_ = nullptr;
  struct PageIndexes {
    std::uint64_t version = 0;
    std::unordered_map<std::int64_t, std::int32_t> byObject;
  };
  std::optional<PageIndexes> pageIndexes_;
  mvk::engine_unique_ptr<PDFFieldManager> fieldManager_;
  RenderingRecords renderingRecords_;
};

// Moves an open store into a new engine document (one engine allocation
// with its control block).
std::shared_ptr<mvk::pdf::document> makeEngineDocument(
    mvk::engine_unique_ptr<morvane::pdf::store::Store> store);

}  // namespace empdf
