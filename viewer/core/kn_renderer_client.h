// The viewer's bridge to one engine document: it asks the provider
// registry for the PDF document, opens the file's URL, makes the renderer
// once the pages are known, keeps the page sizes the views lay out, and
// answers every callback the document and the renderer make. It does no
// user-interface work: errors go to the classifier and its gate, the rest
// to its KNDocument. Everything runs on the engine thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "docapi/nq/document.h"
#include "docapi/nq/geometry.h"
#include "docapi/nq/renderer.h"
#include "docapi/nq/string.h"
#include "viewer/core/kn_errors.h"

namespace folivo {

class KNDocument;

// Overwrites the string's bytes with zeros and empties it: for secrets,
// whose copies share those bytes.
void wipeString(nq::String& text);

class KNRendererClient : public nqdoc::RendererClient, public nqdoc::DocumentClient {
 public:
  // Open-password requests answered per open document; the next one fails
  // the open.
  static constexpr std::int32_t kMaxPasswordRequests = 3;
  // The most an extracted attachment may take when the setting
  // attachmentMaxMb gives no other.
  static constexpr std::int64_t kDefaultAttachmentMaxMb = 256;
  // Opaque green, the colour of a found range.
  static constexpr std::uint32_t kFoundTextColour = 0xFF00FF00;

  // Creates the engine document for "application/pdf" with the owner's
  // transaction list; when no provider makes one, reports "cannot open".
  KNRendererClient(KNDocument* owner, std::int32_t screen_width, std::int32_t screen_height,
                   std::int32_t view_mode, float screen_dpi);
  ~KNRendererClient() override;
  KNRendererClient(const KNRendererClient&) = delete;
  KNRendererClient& operator=(const KNRendererClient&) = delete;

  // Opens the URL: the document loads (and reports) inside the call.
  void setURL(const nq::String& url);
  // The file was moved or replaced.
  void swapURL(const nq::String& url);
  const nq::String& getURL() const { return url_; }

  nqdoc::Document* getDocument() const { return document_; }
  // Not on the main loop (fatal assertion).
  nqdoc::Renderer* getRenderer() const;
  bool isRendererCreated() const { return renderer_created_; }
  // The document's page count; 1 without a document.
  std::int32_t GetNumPages();

  void SetViewMode(std::int32_t mode);
  std::int32_t getViewMode() const { return view_mode_; }
  void SetScreenSize(std::int32_t width, std::int32_t height);
  void handleScreenSizeChangeForReflow(float font_size);
  void setFontSize(float font_size);
  double getScale() const { return scale_; }

  // Hands out the shared lists (recomputed first when asked): one size in
  // pixels at zoom 1 and one geometry in points per page, or a single
  // entry when all pages agree.
  void getPagesGeometry(std::shared_ptr<std::vector<nq::RealSize>>& sizes,
                        std::shared_ptr<std::vector<nq::PageGeometry>>& geometries, bool recompute);
  void computePagesGeometry();

  // ---- Text search
  // ---- Text (engine thread)
  // The flag word: backward 10 (else 8), option1 1, option2 4. A hit
  // replaces the current highlight (drawn in 0xFF00FF00) and, when its box
  // is not empty, the view is asked on the main loop to bring it into view.
  bool FindText(const nq::String& text, nqdoc::Location* start, nqdoc::Location* end, bool backward,
                bool option1, bool option2);
  // Every hit on the pages first to last (in the engine's order), each as
  // the bounds of its range appended to out; true when there was one.
  // backward is not used: the pages are searched in order.
  bool FindTextAndGetRects(const nq::String& text, const nqdoc::PageID& first, const nqdoc::PageID& last,
                           bool backward, bool option1, bool option2,
                           std::vector<nq::SelectionRangeBounds>* out);
  // The renderer's highlight, which becomes the current one; its index in
  // index (-1 when the renderer made none).
  void addHighlight(std::int64_t* index, std::uint32_t type, nqdoc::Location* start, nqdoc::Location* end,
                    nq::DocRect* box, double* handles);
  void RemoveCurrentHighlight();
  // The renderer's index of the current highlight; -1 when there is none.
  std::int64_t currentHighlightIndex() const { return current_highlight_; }
  // The current highlight's bounds and (when colour is not null) its
  // colour; false when there is none.
  bool getCurrentHighlightRects(nq::SelectionRangeBounds* bounds, std::int32_t* colour);
  // The text of the current highlight; empty when there is none.
  nq::String getHighlightedText();
  // Whether a word (whole_word) or a character lies under the point.
  bool getWordBoundary(const nq::DocPoint& point, std::uint32_t flags, nqdoc::Location** start,
                       nqdoc::Location** end, std::int32_t anchor, bool whole_word);
  // Renderer required (fatal assertion).
  bool hitTestForText(double x, double y, const nqdoc::PageID& page, float tolerance);
  nq::String getPageText(const nqdoc::PageID& page, bool structure_order);
  std::vector<nqdoc::AccessibleTextItem> getPageAccessibleContent(const nqdoc::PageID& page);
  // The document's own accessibility records of the page (untagged pages).
  std::vector<mvk::aaa::accessible> get_aaa_PageAccessibleContent(const nqdoc::PageID& page);

  // ---- Portfolio folders ("/" after construction and every setURL)
  // By portfolioFolderAfter's rule ("/..." a folder path, exactly ".."
  // the parent, a plain name a subfolder); the folder becomes current only
  // when the document says it exists; refresh: the name lists are read anew.
  bool portfolioChangeDirectory(const nq::String& name, bool refresh);
  const std::string& portfolioFolder() const { return portfolio_folder_; }
  // A copy of the current folder's file or subfolder names (read first
  // when not yet known).
  std::vector<nq::String> portfolioNames(bool folders);
  // Only from the root folder (fatal assertion): the default entry's path,
  // empty when there is none; the current folder then moves along it.
  nq::String getDefaultAttachmentPath();

  // The once-only flag of the unsupported-feature toast (the classifier's).
  bool& unsupportedFeatureReported() { return unsupported_feature_reported_; }
  // The report behind that toast (its coded text), kept to name the
  // feature; written once on the engine thread before the toast is posted.
  const std::string& unsupportedFeatureReport() const { return unsupported_feature_report_; }
  void setUnsupportedFeatureReport(std::string report) { unsupported_feature_report_ = std::move(report); }
  std::int32_t passwordRequests() const { return password_requests_; }
  // The folder attachments are written to (the document's, ending in "/"
  // or not) and, for tests, a cap other than the setting's (in bytes).
  void setAttachmentFolder(std::string folder) { attachment_folder_ = std::move(folder); }
  void setAttachmentByteCap(std::uint64_t cap) { attachment_cap_ = cap; }
  // The path of the attachment written last (or being written); empty
  // when none.
  const std::string& attachmentPath() const { return attachment_path_; }
  // Set when the renderer stopped a paint; cleared before each paint.
  bool wasInterrupted() const { return interrupted_; }

  // ---- nqdoc::DocumentClient
  // Serves only the document's own URL and "data:" URLs: what a document
  // names (a link, a remote go-to, an external stream) is never read.
  nqio::Stream* getResourceStream(const nq::String& url, std::int32_t flags) override;
  bool shouldContinueOperation(std::int32_t kind) override;
  void reportLoadingState(std::int32_t state) override;
  void reportDocumentError(const nq::String& text) override;
  void errorListChanged() override;
  // Handed on to the document's view (null labels as none).
  void undoRedoStateChanged(std::uint64_t undo_count, std::uint64_t redo_count, const nq::String& undo_label,
                            const nq::String& redo_label) override;
  void requestDocumentPassword() override;
  std::optional<std::string> givenPassword() override;
  void updateTextHighlightView() override;
  // An embedded file streamed out goes into the document's attachment
  // folder (made 0700 when absent; never through a symbolic link) under
  // its name, which must be one plain component; a name taken gets a
  // number ("name (1)"). The file is created once, exclusively, and
  // written through that descriptor. A name that is not allowed, a file
  // that cannot be made or written, or bytes past the cap (the free space,
  // at most the setting attachmentMaxMb) stop the transfer: the
  // document's attachment work is cancelled and the user told why (too
  // large, no room, or "cannot save the stream"); the partial file is
  // removed.
  void portfolioFileDataBegin(const nq::String& fileName) override;
  void portfolioFileDataReceived(const std::uint8_t* bytes, std::size_t length) override;
  void portfolioFileDataEnd() override;
  // The document changed the page rectangle (an edit, a flattened
  // comment): its tiles are brought up to date.
  void requestReRender(const nqdoc::PageID& page, const nq::DocRect& rect) override;
  // Whether the paint may go on: not while the document wants the engine
  // for newer work.
  bool shouldPreemptRendering(nqdoc::Surface*) override;

  // ---- Painting
  // The surface's rectangle with the page at zoom, the surface's top-left
  // pixel at origin of the page's pixels; without flag 2 the rectangle is
  // first filled grey. True unless the paint was stopped; painted receives
  // the renderer's answer (the overlay drew something).
  bool paintRect(nqdoc::Surface* surface, const nq::IntegralRect& rect, const nqdoc::PageID& page,
                 nq::IntegralPoint origin, double zoom, std::int32_t flags, bool& painted);
  // A thumbnail through the thumbnail renderer (made on first use): the
  // same matrix and fill as paintRect, page content and comments in one
  // pass. False for a page that is not the document's, when no renderer
  // can be made, or when the paint was stopped.
  bool paintRectForThumbnail(nqdoc::Surface* surface, const nq::IntegralRect& rect,
                             const nqdoc::PageID& page, nq::IntegralPoint origin, double zoom);
  // The part of the page's reflowed strip at origin (reflow coordinates:
  // strip pixels over the reflow scale) on white; false when stopped.
  bool paintReflowRect(nqdoc::Surface* surface, const nq::IntegralRect& rect, const nqdoc::PageID& page,
                       nq::RealPoint origin);
  // The page's box and rotation as laid out (zeros for a page not known).
  nq::PageGeometry pageGeometry(const nqdoc::PageID& page);

  // ---- nqdoc::RendererClient
  // Partly painted surfaces go to the tile manager, never in reflow.
  bool shouldShowPartialPaint(nqdoc::Surface* surface) override;
  void partialPaintReady(nqdoc::Surface* surface, std::int32_t progress) override;
  void paintCancelled() override { interrupted_ = true; }
  void reportCPUFallback(const nqdoc::PageID&, std::exception_ptr, const std::string& text) override;

 private:
  bool createRenderer();
  void applyPageLayoutScale();
  void applyReflowScale(float font_size);
  // The reflow view manager's font size, else the default one.
  float reflowFontSize() const;
  // The most an attachment may take, in bytes.
  std::uint64_t attachmentCap() const;
  void failAttachment(std::int32_t error = error_id::kCannotSaveStream, const std::string& detail = {});
  void highlightFoundRange(nqdoc::Location* start, nqdoc::Location* end);
  void refreshPortfolioNames();

  nqdoc::Document* document_ = nullptr;
  nqdoc::Renderer* renderer_ = nullptr;
  nqdoc::Renderer* thumbnail_renderer_ = nullptr;
  KNDocument* owner_;
  float screen_dpi_;
  std::int32_t screen_width_;
  std::int32_t screen_height_;
  bool renderer_created_ = false;
  nq::String url_;
  double scale_ = 1.0;
  std::int32_t view_mode_;
  std::uint64_t error_count_ = 0;
  std::int32_t password_requests_ = 0;
  bool unsupported_feature_reported_ = false;
  std::string unsupported_feature_report_;
  // Set while the engine checks a password the user gave.
  bool answering_password_ = false;
  bool interrupted_ = false;
  // The index of the page a paint is drawing (-1 between paints): the page
  // the engine's reports during it are about.
  std::int32_t painting_page_ = -1;
  class PaintingPage;
  std::string attachment_folder_;
  std::optional<std::uint64_t> attachment_cap_;  // else the setting's
  std::string attachment_path_;
  int attachment_fd_ = -1;
  std::uint64_t attachment_bytes_ = 0;
  std::uint64_t attachment_limit_ = 0;
  // Whether the limit is the cap (else the free space, which is less).
  bool attachment_limit_is_cap_ = true;
  std::int64_t current_highlight_ = -1;
  std::string portfolio_folder_ = "/";
  std::optional<std::vector<nq::String>> portfolio_file_names_;
  std::optional<std::vector<nq::String>> portfolio_folder_names_;
  std::shared_ptr<std::vector<nq::RealSize>> page_sizes_;
  std::shared_ptr<std::vector<nq::PageGeometry>> page_geometries_;
};

}  // namespace folivo
