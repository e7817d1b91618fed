// nqdoc::Document: the document API's one object per open document. The
// viewer opens a file by asking the provider registry (document_provider.h)
// for a document of its media type, points it at the file's URL and from
// then on asks everything of it through the operations below, in this
// fixed order. empdf::PDFDocument is the PDF implementation.
//
// Every operation but the lifecycle's has an answer here: the empty result
// (null, false, 0, the empty string or vector) that a document gives for
// what it does not support, or before it is loaded. A format overrides
// what it implements.
//
// nqdoc::DocumentClient is the viewer's side: the callbacks through which
// a document asks for its file's stream, reports its loading state, its
// errors and its undo state, and asks the user for a password.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "docapi/nq/string.h"
#include "docapi/nq/unknown.h"
#include "docapi/nq/utilities.h"
#include "docapi/uft/dict.h"
#include "docapi/uft/string.h"
#include "engine/document/page_id.h"

namespace morvane::pdf::transactions {
class TransactionManager;
}
namespace morvane::pdf::document {
class PageMap;
}
namespace mvk::pdf {
class document;
}
namespace mvk::aaa {
struct accessible;
}
namespace nq {
class ErrorList;
}
namespace nqio {
class Stream;
}

namespace nqdoc {

using morvane::pdf::document::PageID;

class Comment;
struct CommentSummary;
class FieldManager;
class Location;
class Renderer;
class RendererClient;
class Surface;
class TOCItem;
struct CommentID;

// Loading states a document reports to its client.
inline constexpr std::int32_t kLoadingStateLoaded = 2;
inline constexpr std::int32_t kLoadingStateFailed = 3;

// The kinds of long operations a document asks its client about.
inline constexpr std::int32_t kOperationFindText = 2;
inline constexpr std::int32_t kOperationPortfolioFileData = 5;

class DocumentClient {
 public:
  virtual ~DocumentClient() = default;

  // A stream over the resource at the URL (flags 3), or null. The caller
  // releases it.
  virtual nqio::Stream* getResourceStream(const nq::String& url, std::int32_t flags) = 0;
  // False when the viewer wants the operation of that kind stopped.
  virtual bool shouldContinueOperation(std::int32_t kind) = 0;
  // 2 loaded (the viewer then creates its renderer), 3 failed.
  virtual void reportLoadingState(std::int32_t state) = 0;
  // A coded error text ("E_... url detail"), classified by its code.
  virtual void reportDocumentError(const nq::String& text) = 0;
  // The error list has a new entry.
  virtual void errorListChanged() = 0;
  virtual void undoRedoStateChanged(std::uint64_t undoCount, std::uint64_t redoCount,
                                    const nq::String& undoLabel, const nq::String& redoLabel) = 0;
  // The viewer asks the user and answers from inside this call with
  // Document::setDocumentPassword (the null string when the user cancels).
  virtual void requestDocumentPassword() = 0;
  // A password the user gave before the open (a command line's), or none.
  // It is tried before the empty one, so that the owner password of a file
  // that opens without a password lifts the rights its user has.
  virtual std::optional<std::string> givenPassword() { return std::nullopt; }
  virtual void portfolioFileDataBegin(const nq::String& fileName) = 0;
  virtual void portfolioFileDataReceived(const std::uint8_t* bytes, std::size_t length) = 0;
  virtual void portfolioFileDataEnd() = 0;
  // The viewer redraws that area of the page.
  virtual void requestReRender(const PageID& page, const nq::DocRect& rect) = 0;
  // Asked at every progress step of a paint into the surface: false stops
  // the paint.
  virtual bool shouldPreemptRendering(Surface*) { return true; }
};

// What getDocumentInfo answers.
struct DocumentInfo {
  // The Info dictionary's Title, as UTF-8; empty when there is none.
  nq::String title;
  nq::String creator;
  nq::String producer;
  // Seconds since 1970-01-01 00:00:00; 0 when unknown.
  std::int64_t creationDate = 0;
};

// An element of getPageAccessibleContent's answer.
struct AccessibleTextItem {
  nq::String text;
  nq::DocRect box;
  PageID page;
};

// What getInferredStructureStats answers of an untagged page.
struct InferredStructureStats {
  std::uint64_t paragraphCount = 0;
  double pageArea = 0;
  double figuresArea = 0;
  double orthogonalLineFiguresArea = 0;
  std::uint64_t glyphCount = 0;
  std::uint64_t visibleGlyphCount = 0;
  std::uint64_t meanParagraphSize = 0;
  std::uint64_t periodCount = 0;
  std::uint64_t numberColumnCount = 0;
  double widgetsArea = 0;
  std::uint64_t textShowCount = 0;
  std::uint64_t dropShadowCount = 0;
  bool reflowable = true;
};

// One page of deletePages' set, ordered by index.
struct PageSetEntry {
  std::int32_t index = 0;
  PageID page;
  bool operator<(const PageSetEntry& other) const {
    return index != other.index ? index < other.index : page.m_id < other.page.m_id;
  }
};

// The objects and operations of permission queries.
enum PermReqObj : std::int32_t {
  kPermObjDocument = 0,
  kPermObjAnnotations = 1,
  kPermObjFields = 2
};
enum PermReqOpr : std::int32_t {
  kPermOprCreate = 0,
  kPermOprDelete = 1,
  kPermOprModify = 2,
  kPermOprCopy = 3,
  kPermOprPrintHighQuality = 4,
  kPermOprPrint = 5,
  kPermOprFillIn = 6,
};

using LocationPair = std::pair<Location*, Location*>;
using SharedComment = std::shared_ptr<Comment>;

class Document : public nq::Unknown {
 public:
  // The transaction manager the document's edits are recorded in, handed
  // over by whoever asked the registry for the document (the registry calls
  // this right after the provider made it). The viewer reads it back
  // through the document.
  virtual void setTransactionManager(
      morvane::pdf::transactions::TransactionManager* transactionManager) = 0;
  virtual morvane::pdf::transactions::TransactionManager* getTransactionManager() const = 0;

  // ---- The operation table, in its fixed order.

  void* queryInterface(const char* name) override;
  // The engine's record of the open document, for viewer code that works
  // on the engine directly; null before the document is loaded.
  virtual std::shared_ptr<mvk::pdf::document>* getEngineDocument();
  // The client is done with the document; it goes now, or with its last
  // renderer.
  virtual void release() = 0;
  virtual bool reservedA();
  // Starts opening the file; a document opens once.
  virtual void setURL(const nq::String& url) = 0;
  virtual nq::String getMetadata(const nq::String& key, std::int32_t index, nq::String* extra);
  virtual DocumentInfo getDocumentInfo();
  virtual InferredStructureStats getInferredStructureStats(const PageID& page);
  virtual TOCItem* getTOCRoot();
  virtual bool findText(Location* start, Location* end, std::int32_t flags,
                        const nq::String& pattern, Location** foundStart, Location** foundEnd);
  virtual bool findText(const PageID& firstPage, std::int32_t pageCount, std::int32_t flags,
                        const nq::String& pattern, std::vector<LocationPair>* found);
  virtual nq::String getText(Location* start, Location* end);
  virtual nq::String getPageText(const PageID& page, bool structureOrder);
  virtual std::vector<AccessibleTextItem> getPageAccessibleContent(const PageID& page);
  // The page's accessibility records as the document itself reads the
  // page (static text in reading order, each with its area), for a page
  // without tagged structure; none for a format without them.
  virtual std::vector<mvk::aaa::accessible> get_aaa_PageAccessibleContent(const PageID& page);
  virtual std::int32_t getPageCount();
  virtual std::vector<PageID> getPageList();
  virtual std::int32_t getPageIndex(const PageID& page);
  virtual PageID getPageIDForIndex(const std::int32_t& index);
  virtual morvane::pdf::document::PageMap* getPageMap();
  virtual Location* getLocationFromPagePosition(const PageID& page);
  virtual nq::String getPageLabel(double pagePosition);
  virtual double getPagePosition(const nq::String& label);
  // A renderer for the loaded document, or null. The caller releases it.
  virtual Renderer* createRenderer(RendererClient* client) = 0;
  // The document's error list with a reference taken for the caller, or
  // null.
  virtual nq::ErrorList* getErrorList() = 0;
  // The viewer's answer to DocumentClient::requestDocumentPassword: the
  // null string when the user cancelled.
  virtual void setDocumentPassword(const nq::String& password);
  virtual void reservedB();
  virtual void reservedC();
  // A stream over the file's bytes (and anything appended), or null. The
  // caller releases it.
  virtual nqio::Stream* createCopyAndAppendStream();
  virtual void* reservedD();
  // Keeps the first non-null object given; while one is kept the document
  // makes no renderer.
  virtual void attachObjectOnce(void* object);
  virtual std::pair<SharedComment, std::int32_t> detachComment(Comment* comment);
  virtual void attachComment(const SharedComment& comment, const std::int32_t* index);
  virtual bool hasEmbeddedFiles();
  virtual std::int32_t getPortfolioFolderIndex(const nq::String& path);
  virtual bool portfolioFolderExists(const nq::String& path);
  virtual bool portfolioFileExists(const nq::String& path, const nq::String& fileName);
  virtual nq::String getDefaultattachmentPath();
  virtual nq::String getFolderNameForIndex(std::int32_t index);
  virtual std::vector<nq::String> getPortfolioChildrenFileNames(const nq::String& path);
  virtual std::vector<nq::String> getPortfolioChildrenFolderNames(const nq::String& path);
  virtual bool getPortfolioFileData(const nq::String& path, const nq::String& fileName);
  virtual bool isPortfolio();
  virtual bool reservedE();
  virtual SharedComment createComment(const uft::Dict& properties, const CommentID* parent);
  virtual std::vector<SharedComment> deleteComment(Comment* comment);
  virtual bool setActiveComment(Comment* comment);
  virtual bool clearActiveComment(Comment* comment);
  virtual void getCommentSummaries(Comment* comment, const PageID& page,
                                   std::vector<std::shared_ptr<CommentSummary>>* out);
  virtual std::vector<std::shared_ptr<CommentSummary>> getPageCommentSummaries(const PageID& page,
                                                                               bool withReplies);
  // The summary of the page's top comment of one of the subtypes whose
  // bounds hold the point (page space), the first of them in
  // getPageCommentSummaries' order; null when none does.
  virtual std::shared_ptr<CommentSummary> getCommentSummaryAt(const PageID& page, double x, double y,
                                                              std::span<const std::int32_t> subtypes);
  virtual Comment* getCommentForID(const CommentID& id, const PageID& page, uft::Dict& properties,
                                   std::int32_t number);
  virtual bool isModified();
  virtual bool updatePDF();
  virtual bool fullSave(const nq::String& path);
  virtual bool deletePages(const std::set<PageSetEntry>& pages);
  virtual bool rotatePages(const std::vector<PageID>& pages, std::int32_t quarterTurns);
  virtual bool movePages(const std::vector<PageID>& pages, std::int32_t targetIndex);
  // Makes the document's pages those at the indexes, in that order: a page
  // named again is a page object of its own drawing what the first does
  // (its contents and resources shared), without the first's annotations;
  // a page not named goes. What a printed copy of several copies is made
  // of. False, with nothing changed, for an empty order, an index outside
  // the document or a page tree that cannot be read.
  virtual bool arrangePages(const std::vector<std::int32_t>& order);
  virtual void requestReRender(const PageID& page, const nq::DocRect& rect);
  virtual bool saveAsPDF(const char* path);
  virtual void saveAsCopy(const char* path);
  virtual bool flattenPDFInPlace(std::int32_t flags);
  virtual bool createFlattenedCopy(const char* path, std::int32_t flags);
  // 0 not allowed, 1 allowed, 2 object out of range, 3 operation out of
  // range or not applicable.
  virtual std::int32_t getPermission(PermReqObj object, PermReqOpr operation,
                                     bool withoutUsageRights);
  // 0 not encrypted, 1 standard password security, 4 anything else.
  virtual std::int32_t getSecurityHandlerType();
  virtual FieldManager* getFieldManager();
  virtual bool isXFAForm(bool* dynamic);
  virtual bool hasAcroFormFields();
  // Points the open document at another copy of its file.
  virtual void swapURL(const nq::String& url);
  virtual bool isHostedServiceForm();
  virtual uft::String getDocumentJavaScript();
  virtual bool needAppearances();
  virtual void deleteNeedAppearancesKey();
  virtual void reservedF();
  virtual bool reservedG();
};

}  // namespace nqdoc
