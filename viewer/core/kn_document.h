// The viewer's open document: one object per document on screen. The
// loader manager makes it on the main loop and has it opened on the engine
// thread, where it makes its renderer client (which holds the engine's
// document and renderer) and keeps the facts learnt at open. It also holds
// its DocID and state in the process-wide state table, its view manager,
// the flags the pre-emption test reads and its transaction list.
//
// The state table holds one entry per document ever made in the run;
// entries are never removed, so a DocID is never reused and work of a
// closed document can always be recognised as such.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "docapi/nq/document.h"
#include "docapi/nq/geometry.h"
#include "docapi/nq/range_info.h"
#include "engine/foundation/base/transaction_manager.h"
#include "viewer/core/kn_runnable.h"
#include "viewer/core/kn_surface.h"
#include "viewer/core/pv_file.h"

namespace folivo {

class KNDocLoaderManager;
class KNDocViewManager;
struct KNDocumentAnalyticsData;
class KNPortfolioViewHandler;
class KNRendererClient;

enum class DocumentState : std::int32_t { Active = 1, Inactive = 2, Closed = 3 };

// The process's table of document states. Thread-safe: the main loop
// appends, the engine thread sets, every thread reads.
class DocumentStateTable {
 public:
  // Appends an entry of state Active; its index.
  static DocID append();
  // The state of id; none for an id the table does not hold (kNoDocument
  // included).
  static std::optional<DocumentState> stateOf(DocID id);
  static void set(DocID id, DocumentState state);
  static std::uint64_t size();
};

// The answer slot of one open-password request: the engine thread makes
// it, the main loop fills it and wakes the engine thread.
struct KNStandardSecurityCallback {
  nq::String password;
  bool cancelled = false;
  // Not the document's first request: the previous password was wrong.
  bool retry = false;
  // Only a password the user gave before the open is wanted; nobody is
  // asked.
  bool given_only = false;
};

// A 32-bit signed page index; kNoPageIndex for no page.
using PageIndex = std::int32_t;
inline constexpr PageIndex kNoPageIndex = -2;

// What a page edit's caller hears on the main loop once the edit was undone
// or redone: the transaction's phase and whether the document now differs
// from its file; a deletion redone also names the page to show.
using KNPageEditCallback = std::function<void(const morvane::pdf::transactions::TransactionInfo&)>;
using KNDeleteRedoCallback =
    std::function<void(const morvane::pdf::transactions::TransactionInfo&, const nqdoc::PageID&)>;

// The pages of the list that are pages of the map, with their positions,
// ascending by position: what a deletion or a move takes away and what its
// undo puts back.
std::set<nqdoc::PageSetEntry> pageIndexSet(const morvane::pdf::document::PageMap* map,
                                           const std::vector<nqdoc::PageID>& pages);

// The page to show once the pages are deleted from order: current when it
// stays; else the first page after the run of deleted pages it stands in;
// else the last one before that run; {null, -2} when no page remains.
nqdoc::PageID pageAfterDeletion(const std::vector<nqdoc::PageID>& order,
                                const std::vector<nqdoc::PageID>& deleted,
                                const nqdoc::PageID& current);

// A PDF version, {major, minor}.
struct KNPDFVersion {
  std::int32_t major = 0;
  std::int32_t minor = 0;
  auto operator<=>(const KNPDFVersion&) const = default;
};

// The version a catalog's /Version name states: a digit 1 to 9, then
// optionally "." and one or two digits; none for anything else (shorter
// than 3 characters, another first character).
std::optional<KNPDFVersion> parseCatalogVersion(std::string_view name);
// The header's version, replaced by the catalog's when that is greater.
std::optional<KNPDFVersion> combinePDFVersions(std::optional<KNPDFVersion> header,
                                               std::optional<KNPDFVersion> catalog);

class KNDocument {
 public:
  using DocID = folivo::DocID;

  // What open learns of a loaded document (load status).
  static constexpr std::int32_t kNotOpened = 1;
  static constexpr std::int32_t kOpened = 2;
  static constexpr std::int32_t kOpenFailed = 3;
  // Kinds.
  static constexpr std::int32_t kOrdinary = 1;
  static constexpr std::int32_t kPortfolio = 2;

  // Appends the document's entry, Active, to the state table.
  explicit KNDocument(std::shared_ptr<PVFile> file = nullptr, KNDocLoaderManager* loader_manager = nullptr);
  // The entry stays, Closed. Deletes the renderer client (the engine's
  // document and renderer with it); a document that was opened is deleted
  // on the engine thread, once Closed (fatal assertions).
  virtual ~KNDocument();

  // Opens the file on the engine thread: its renderer client opens the
  // file's URL; on success the facts of the document are read, its
  // permission entry made and the loaded report posted to the main loop.
  // Failures are reported through the error gate; an exception the engine
  // did not report is "cannot open", and the loader manager learns that the
  // load failed.
  void open();
  KNDocument(const KNDocument&) = delete;
  KNDocument& operator=(const KNDocument&) = delete;

  DocID getDocID() const { return doc_id_; }
  DocumentState getState() const;
  void setState(DocumentState state);

  KNDocViewManager* getViewManager() const { return view_manager_.load(); }
  void setViewManager(KNDocViewManager* manager) { view_manager_.store(manager); }

  // Whether the engine document is open (its renderer client exists): the
  // engine thread then publishes its transaction version before each of its
  // runnables.
  virtual bool hasRendererClient() const { return renderer_client_ != nullptr; }
  KNRendererClient* getRendererClient() const { return renderer_client_.get(); }
  // Whether the painting in progress should stop: while another thread
  // holds the document busy, always; a tile still on screen is finished;
  // one no longer wanted stops when work of its type was cancelled (for
  // pre-caching only a cancel that asked for interruption). Asked on the
  // engine thread during a paint and by a thread cancelling work.
  virtual bool shouldPreemptCurrentRendering();

  // ---- Painting (engine thread; the renderer client is required)
  // Paints the surface's rectangle with the page at the zoom, the tile at
  // origin in the page's pixels; the surface's key is the paint in progress
  // meanwhile. False for an empty rectangle (nothing recorded) or when the
  // paint was stopped; painted (when not null) receives whether the
  // overlay drew anything.
  bool paintRect(KNSurface* surface, const nq::IntegralRect& rect, const nqdoc::PageID& page,
                 nq::IntegralPoint origin, double zoom, std::int32_t flags, bool* painted);
  // The page's thumbnail: the rectangle of the surface, the page at zoom
  // through a renderer of its own, with its comments and fields. False for
  // a page not in the document or when the paint was stopped.
  bool paintRectForThumbnail(KNSurface* surface, const nq::IntegralRect& rect,
                             const nqdoc::PageID& page, nq::IntegralPoint origin, double zoom);
  // The reflowed strip of the page from origin (strip pixels over the
  // reflow scale) into the surface's rectangle. False for an empty
  // rectangle or when the paint was stopped.
  bool paintReflowRect(KNSurface* surface, const nq::IntegralRect& rect, const nqdoc::PageID& page,
                       nq::RealPoint origin);
  // The key of the paint in progress; size 0 x 0 outside a paint.
  KNTileKey getCurrentPaint() const;
  // Whether a comment or a form field lies in the page rectangle.
  bool rectHasAnnotations(const nq::DocRect& rect);
  // Whether a partly painted surface can be shown: the view manager has a
  // tile manager.
  bool canShowPartialRendering();
  void showPartialRendering(nqdoc::Surface* surface, std::int32_t progress);
  // Comments or fields changed in the rectangle: the overlay tiles there
  // are painted again (posted to the main loop; nothing without a view
  // manager).
  void requestRepaint(const nq::DocRect& rect, const nqdoc::PageID& page);
  // The page's content changed in the rectangle: the view manager brings
  // its tiles up to date (posted to the main loop, which hands out the
  // update's number; nothing without a view manager).
  void requestReRender(const nq::DocRect& rect, const nqdoc::PageID& page);

  morvane::pdf::transactions::TransactionManager& transactions() { return transactions_; }

  const std::shared_ptr<PVFile>& getFile() const { return file_; }
  // The engine's document once opened; null before.
  nqdoc::Document* getEngineDocument() const { return engine_document_; }
  void setEngineDocument(nqdoc::Document* document) { engine_document_ = document; }
  KNDocLoaderManager* getLoaderManager() const { return loader_manager_; }

  // ---- The open document (the renderer client is required where a
  // function reaches it: fatal assertion)
  nqdoc::Document* GetDocument() const;
  // Not on the main loop.
  nqdoc::Renderer* GetRenderer() const;
  std::int32_t GetNumPages() const;
  std::vector<nqdoc::PageID> getPageIDs() const;
  PageIndex getPageIndex(const nqdoc::PageID& page) const;
  nqdoc::PageID getPageID(PageIndex index) const;
  void getPagesGeometry(std::shared_ptr<std::vector<nq::RealSize>>& sizes,
                        std::shared_ptr<std::vector<nq::PageGeometry>>& geometries, bool recompute);
  void SetScreenSize(std::int32_t width, std::int32_t height);
  void SetViewMode(std::int32_t mode);
  void handleScreenSizeChangeForReflow(float font_size);
  void setFontSize(float font_size);

  // The catalog's MarkInfo has Marked true.
  bool isTagged() const;
  // The outline has at least one item (engine thread).
  bool hasBookmarks() const;
  bool IsOperationPermittedByNonUBPerms(nqdoc::PermReqObj object, nqdoc::PermReqOpr operation) const;
  // Whether the document's own rights (its security, its signatures'
  // locks) allow changing it, as the command line's edits ask them; page
  // edits of a document they forbid are refused. Engine thread.
  bool allowsChanges() const;
  // The document holds an XFA form; unsupported (when not null) receives
  // whether it cannot be shown.
  bool isXFAForm(bool* unsupported = nullptr) const;
  bool hasAcroFormFields() const { return has_acroform_fields_; }
  bool isPortfolio() const { return is_portfolio_; }
  bool isHostedServiceForm() const { return false; }
  bool needAppearances() const { return need_appearances_; }
  void setNeedAppearances(bool value) { need_appearances_ = value; }
  nqdoc::DocumentInfo getDocumentInfo() const { return document_info_; }
  // 0 not encrypted, 1 standard password security, 4 another handler (and
  // until opened).
  std::int32_t getSecurityHandlerType() const { return security_handler_type_; }
  std::optional<KNPDFVersion> getPDFVersion() const;
  // The file header's version alone.
  std::optional<KNPDFVersion> getHeaderPDFVersion() const;
  // The facts captured for the usage reports once opened.
  const KNDocumentAnalyticsData& getAnalyticsData() const { return *analytics_data_; }
  // Engine thread.
  KNDocumentAnalyticsData& getAnalyticsData() { return *analytics_data_; }
  // The size of the file; -1 when it cannot be examined.
  std::int64_t getFileSize() const;
  bool isModifiable() const;
  // Not on the engine thread: the engine document's modified flag, read
  // under the engine lock while a paint in progress gives way.
  bool isModified();
  std::int32_t getLoadStatus() const { return load_status_.load(); }
  std::int32_t getKind() const { return kind_; }
  // True (and set) the first time; false afterwards: one alert a document.
  bool markFatalErrorReported();
  // The open password, asked of the loader manager on the main loop while
  // the engine thread waits (engine thread); none when the user cancels,
  // when the document is closing or when it has no loader manager.
  virtual std::optional<nq::String> getDocumentPassword();
  // The password the user gave before the open (a command line's), asked
  // of the loader manager alike; none when there is none.
  std::optional<nq::String> getGivenPassword();

  // ---- Page edits (engine thread). Each edit the engine carries out
  // becomes one step of the transaction list, whose undo and redo put the
  // page order back as the engine's versions put the page tree back, then
  // post the caller's callback to the main loop. A list without a page of
  // the document records nothing and answers true; an edit the engine
  // refuses records nothing either (the version it began is dropped) and
  // answers false.
  bool deletePages(const std::vector<nqdoc::PageID>& pages, const KNPageEditCallback& undo,
                   const KNDeleteRedoCallback& redo);
  // angle in degrees clockwise, a multiple of 90 (false otherwise).
  bool rotatePages(const std::vector<nqdoc::PageID>& pages, std::int32_t angle,
                   const KNPageEditCallback& undo, const KNPageEditCallback& redo);
  // The pages, in their order, go before the page at target (the next one
  // not moved when that one is), or to the end when target is past it.
  bool movePages(const std::vector<nqdoc::PageID>& pages, PageIndex target,
                 const KNPageEditCallback& undo, const KNPageEditCallback& redo);
  // A comment made (engine thread): one step of the transaction list,
  // whose undo takes the comment off its page and whose redo puts it back
  // where it was, each asking for rect of the page to be drawn again. make
  // answers the comment, or null, when no step is kept.
  nqdoc::SharedComment recordCommentCreation(const char* undo_key, const char* redo_key,
                                             const nqdoc::PageID& page, const nq::DocRect& rect,
                                             const std::function<nqdoc::SharedComment()>& make);
  // A comment changed where it stands (engine thread): one step, edit
  // writing under its version, kept only when edit answers true. Its
  // annotation and appearance are in the store, whose versions the step
  // moves; undo and redo only ask for rect of the page to be drawn again.
  bool recordCommentEdit(const char* undo_key, const char* redo_key, const nqdoc::PageID& page,
                         const nq::DocRect& rect, const std::function<bool()>& edit);
  // A comment taken away (engine thread): one step whose undo puts the
  // comment back where it stood on its page, and whose redo takes it away
  // again; false, with no step, when the engine took nothing away.
  bool recordCommentDeletion(const char* undo_key, const char* redo_key, const nqdoc::PageID& page,
                             const nq::DocRect& rect, nqdoc::Comment* comment);
  // count steps back or forward; nothing past either end.
  void undoPDFTransaction(std::size_t count);
  void redoPDFTransaction(std::size_t count);
  // The transaction list changed: its state goes to the view manager of
  // this moment on the main loop (engine thread).
  void postUpdateUndoRedoState(std::size_t undo_count, std::size_t redo_count,
                               std::optional<std::string> undo_title,
                               std::optional<std::string> redo_title);

  // ---- Saving (engine thread)
  // Writes the document's changes into its file: false unless it opened,
  // its file counts as writable and the process may write it; true without
  // writing when nothing changed.
  bool doSave();
  // False unless the document opened.
  bool flattenPDFInPlace(std::int32_t flags);
  // A flattened copy at path; false unless the document opened.
  bool createFlattenedCopy(const nq::String& path, std::int32_t flags);
  // A copy of the document as it stands (its changes not yet saved in it)
  // at path, the open document and its file left as they are; false
  // unless the document opened and the copy was written.
  bool saveAsCopy(const nq::String& path);
  // Removes the form's NeedAppearances key on the engine thread (any
  // thread; posted, not waited for).
  void deleteNeedAppearancesKey();
  // The file was moved or renamed: the engine reads it under its new URL.
  void swapFilePath(std::shared_ptr<PVFile> file);

  // ---- Text search (engine thread; the renderer client is required)
  // From start to end (backward: from start towards the beginning); the
  // two options are the engine's search options. A hit becomes the current
  // highlight.
  bool FindText(const nq::String& text, nqdoc::Location* start, nqdoc::Location* end, bool backward,
                bool option1, bool option2);
  // Every hit on the pages first to last, its bounds appended to out.
  bool FindTextAndGetRects(const nq::String& text, const nqdoc::PageID& first, const nqdoc::PageID& last,
                           bool backward, bool option1, bool option2,
                           std::vector<nq::SelectionRangeBounds>* out);
  void RemoveCurrentHighlight();
  // The current search highlight (an empty record when there is none, so
  // that the view hides it) goes to the view manager on the main loop.
  void updateTextHighlightView();

  // ---- Portfolios (engine thread; reports go to the portfolio screen)
  KNPortfolioViewHandler* getPortfolioViewManager() const { return portfolio_view_manager_.load(); }
  // Each setting starts a new term: answers made in an earlier one are
  // dropped, even when a new receiver lives at the old one's address.
  void setPortfolioViewManager(KNPortfolioViewHandler* handler) {
    portfolio_view_manager_.store(handler);
    portfolio_receiver_term_.fetch_add(1);
  }
  std::uint64_t portfolioReceiverTerm() const { return portfolio_receiver_term_.load(); }
  // Where extracted files go (main loop, before any extraction).
  void setPortfolioDownloadDir(std::string folder) { portfolio_download_dir_ = std::move(folder); }
  const std::string& getPortfolioDownloadDir() const { return portfolio_download_dir_; }
  // "/..." a folder path, ".." the parent, a plain name a subfolder;
  // reported only when the folder exists (and so changed).
  void portfolioChangeDirectory(const nq::String& name);
  // Two reports, the files first, then the folders.
  void portfolioGetEntriesInDirectory();
  // The engine streams the named file of the current folder out.
  void portfolioOpenFile(const nq::String& name);
  void startSendingPortfolioFileData(const nq::String& name);
  void finishSendingPortfolioFileData();
  void cleanUpPortfolioCache();
  // One report, with an empty path when there is no default entry.
  void getDefaultAttachmentEntryIfExists();

  // For a document whose engine document is made elsewhere (tests): takes
  // the client as if open had made it, and the document counts as opened.
  void adoptRendererClient(std::unique_ptr<KNRendererClient> client);

  // A thread other than the engine thread wants the engine now.
  std::atomic<bool> busy{false};
  // Set when posted work cancels tile pre-caching with interruption;
  // cleared once no such cancel is pending.
  std::atomic<bool> interruptPreCaching{false};

 private:
  // A password of the loader manager's, asked on the main loop while the
  // engine thread waits.
  std::optional<nq::String> askPassword(bool given_only);
  // Records a page edit whose after-undo and after-redo functions are
  // given, runs edit under the new version and keeps the step only when
  // edit answers true; otherwise the list and the store are as before.
  bool recordPageEdit(const char* undo_key, const char* redo_key,
                      morvane::pdf::transactions::TransactionFunction after_undo,
                      morvane::pdf::transactions::TransactionFunction after_redo, const std::function<bool()>& edit);
  morvane::pdf::document::PageMap* pageMap() const;

  // The open proper; open turns an exception leaving it into a failure.
  void openFile();
  void readDocumentFacts();

  nqdoc::Document* engine_document_ = nullptr;
  DocID doc_id_;
  std::shared_ptr<PVFile> file_;
  KNDocLoaderManager* loader_manager_;
  std::int32_t kind_ = kOrdinary;
  std::atomic<KNDocViewManager*> view_manager_{nullptr};
  std::atomic<KNPortfolioViewHandler*> portfolio_view_manager_{nullptr};
  std::atomic<std::uint64_t> portfolio_receiver_term_{0};
  std::string portfolio_download_dir_;
  std::unique_ptr<KNRendererClient> renderer_client_;
  // Written on the engine thread, read by the main loop's alerts.
  std::atomic<std::int32_t> load_status_{kNotOpened};
  bool fatal_error_reported_ = false;
  bool is_xfa_ = false;
  bool unsupported_xfa_ = false;
  bool has_acroform_fields_ = false;
  bool is_portfolio_ = false;
  bool need_appearances_ = false;
  nqdoc::DocumentInfo document_info_;
  std::int32_t security_handler_type_ = 4;
  std::unique_ptr<KNDocumentAnalyticsData> analytics_data_;
  morvane::pdf::transactions::TransactionManager transactions_;
  // The key of the surface being painted, read by the pre-emption test.
  mutable std::mutex paint_lock_;
  KNTileKey current_paint_;
};

// The transaction list's state for the view manager's handlers (main
// loop); nothing when the document had no view manager.
class KNUpdateUndoRedoStateRunnable : public KNRunnable {
 public:
  KNUpdateUndoRedoStateRunnable(KNDocument* document, KNDocViewManager* manager, std::size_t undo_count,
                                std::size_t redo_count, std::optional<std::string> undo_title,
                                std::optional<std::string> redo_title)
      : KNRunnable(document),
        manager_(manager),
        undo_count_(undo_count),
        redo_count_(redo_count),
        undo_title_(std::move(undo_title)),
        redo_title_(std::move(redo_title)) {}
  void operator()() override;

 private:
  KNDocViewManager* manager_;
  std::size_t undo_count_;
  std::size_t redo_count_;
  std::optional<std::string> undo_title_;
  std::optional<std::string> redo_title_;
};

// Scrolls the view manager of the moment to a found range's box (main
// loop); nothing once the document has no view manager.
class KNNavigateToHighlightRunnable : public KNRunnable {
 public:
  KNNavigateToHighlightRunnable(KNDocument* document, const nq::DocRect& box, const nqdoc::PageID& page)
      : KNRunnable(document), box_(box), page_(page) {}
  void operator()() override;

 private:
  nq::DocRect box_;
  nqdoc::PageID page_;
};

// The search highlight's record and colour for the view manager's handlers
// (main loop); only the manager it was posted for is reached.
class KNUpdateTextHighlightViewRunnable : public KNRunnable {
 public:
  KNUpdateTextHighlightViewRunnable(KNDocument* document, KNDocViewManager* manager,
                                    nq::SelectionRangeBounds bounds, std::int32_t colour)
      : KNRunnable(document), manager_(manager), bounds_(std::move(bounds)), colour_(colour) {}
  void operator()() override;

 private:
  KNDocViewManager* manager_;
  nq::SelectionRangeBounds bounds_;
  std::int32_t colour_;
};

class KNDeleteNeedAppearancesKeyRunnable : public KNRunnable {
 public:
  explicit KNDeleteNeedAppearancesKeyRunnable(KNDocument* document) : KNRunnable(document) {}
  void operator()() override;
};

// The open of a document, on the engine thread.
class KNOpenDocumentRunnable : public KNRunnable {
 public:
  explicit KNOpenDocumentRunnable(KNDocument* document) : KNRunnable(document) {}
  void operator()() override;
  RunnableType getRunnableType() const override { return RunnableType::OpenDocument; }
};

// Deletes a closed document on the engine thread; runs although its
// document is closed.
class KNDeleteDocumentRunnable : public KNRunnable {
 public:
  explicit KNDeleteDocumentRunnable(KNDocument* document) : KNRunnable(document) {}
  void operator()() override { delete getDocument(); }
  RunnableType getRunnableType() const override { return RunnableType::DeleteDocument; }
};

// The loader manager learns the open's outcome on the main loop.
class KNDocumentLoadedRunnable : public KNRunnable {
 public:
  KNDocumentLoadedRunnable(KNDocLoaderManager* manager, KNDocument* document, std::int32_t kind)
      : KNRunnable(document), manager_(manager), kind_(kind) {}
  void operator()() override;

 private:
  KNDocLoaderManager* manager_;
  std::int32_t kind_;
};

class KNHandleFatalErrorRunnable : public KNRunnable {
 public:
  KNHandleFatalErrorRunnable(KNDocLoaderManager* manager, KNDocument* document)
      : KNRunnable(document), manager_(manager) {}
  void operator()() override;

 private:
  KNDocLoaderManager* manager_;
};

}  // namespace folivo
