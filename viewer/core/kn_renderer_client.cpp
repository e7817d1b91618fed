/*
 * Links the viewer's document object to the PDF engine: it creates the engine document, answers
 * its callbacks, and offers search, highlights, page geometry and portfolio browsing on top. The
 * renderer does not exist at first; the first loading report that is neither zero nor a failure
 * creates it and fills the page geometry, so methods that draw or highlight depend on that report.
 * One current highlight, one scale and one current portfolio folder are shared between calls. An
 * embedded file arrives as a begin, data and end sequence written to a single open descriptor, and
 * a cancel or failure on the way removes the partial file. Locations, lists and renderers from the
 * engine are reference counted and released here.
 */
#include "viewer/core/kn_renderer_client.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <string.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "docapi/empdf/embedded_files.h"
#include "docapi/empdf/pdf_renderer.h"
#include "docapi/nq/data_stream.h"
#include "docapi/nq/document_provider.h"
#include "docapi/nq/error_list.h"
#include "docapi/nq/file_stream.h"
#include "docapi/nq/file_urls.h"
#include "docapi/nq/location.h"
#include "engine/document/accessible.h"
#include "platform/files/files.h"
#include "viewer/core/kn_app.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_document.h"
#include "viewer/core/kn_errors.h"
#include "viewer/core/kn_file_snapshot.h"
#include "viewer/core/kn_portfolio_folders.h"
#include "viewer/core/kn_prefs.h"
#include "viewer/core/kn_reflow_view_manager.h"
#include "viewer/core/kn_thread_manager.h"
#include "viewer/core/viewer_assert.h"

namespace folivo {
namespace {

constexpr std::int32_t kReflowViewMode = 3;
// US Letter in points, 72 to the inch: 612 / 72 = 8.5 and 792 / 72 = 11 inches. It stands in for
// the page size while there is no PDF renderer to ask.
constexpr double kLetterWidth = 612;
constexpr double kLetterHeight = 792;
// Bounds the search for a free file name: the name itself is tried first, then up to 999 numbered
// variants.
constexpr int kMaxNumberedNames = 1000;

// One plain path component: not empty, ".", "..", and without slashes,
// backslashes, NUL or control characters; at most NAME_MAX bytes.
bool isPlainFileName(std::string_view name) {
  if (name.empty() || name == "." || name == ".." || name.size() > 255) return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass for control
    // characters. As unsigned, the 0xC3 that starts "é" is 195 and is accepted.
    const auto byte = static_cast<unsigned char>(c);
    return c == '/' || c == '\\' || byte < 0x20 || byte == 0x7f;
  });
}

}  // namespace

// Overwrites the bytes in place before dropping them. explicit_bzero is used because a plain
// memset on memory about to be discarded may be optimised away.
void wipeString(nq::String& text) {
  const std::string_view bytes = text.view();
  // This layer's strings own their bytes (a new block per string made from
  // bytes); the engine reads a password and keeps no reference.
  if (!bytes.empty()) ::explicit_bzero(const_cast<char*>(bytes.data()), bytes.size());
  text = nq::String();
}

// The owner may be null, and the methods that use it check for that. If the engine gives no
// document, the error is posted and document_ stays null, so later calls fall back to empty
// results. The two geometry vectors are allocated here so that getPagesGeometry can hand them out
// before anything is loaded.
KNRendererClient::KNRendererClient(KNDocument* owner, std::int32_t screen_width,
                                   std::int32_t screen_height, std::int32_t view_mode,
                                   float screen_dpi)
    : owner_(owner),
      screen_dpi_(screen_dpi),
      screen_width_(screen_width),
      screen_height_(screen_height),
      view_mode_(view_mode),
      page_sizes_(std::make_shared<std::vector<nq::RealSize>>()),
      page_geometries_(std::make_shared<std::vector<nq::PageGeometry>>()) {
  document_ = nqdoc::createDocument(this, nq::String("application/pdf"),
                                    owner_ ? &owner_->transactions() : nullptr);
  if (!document_) postErrorDialog(error_id::kCannotOpen, kDisplayAlert, owner_, nq::String(""));
}

KNRendererClient::~KNRendererClient() {
  // A descriptor still open means the extraction never reached its end, so the partial file goes.
  // A finished file has attachment_fd_ at -1 and stays on disk.
  if (attachment_fd_ >= 0) {
    ::close(attachment_fd_);
    ::unlink(attachment_path_.c_str());
  }
  // The renderers were made from the document and are released before it.
  if (thumbnail_renderer_) thumbnail_renderer_->release();
  if (renderer_) renderer_->release();
  if (document_) document_->release();
}

// A new document starts at the portfolio root with no cached listings. url_ is stored before the
// engine is told, because getResourceStream serves only a URL equal to url_.
void KNRendererClient::setURL(const nq::String& url) {
  portfolio_file_names_.reset();
  portfolio_folder_names_.reset();
  portfolio_folder_ = "/";
  url_ = url;
  if (document_) document_->setURL(url);
}

// Unlike setURL, this keeps the current portfolio folder and its cached names: the address
// changes, but the browsing state carries on.
void KNRendererClient::swapURL(const nq::String& url) {
  url_ = url;
  if (document_) document_->swapURL(url);
}

// Asserts that it runs off the UI thread. The pointer is lent without an added reference, so the
// caller must not release it.
nqdoc::Renderer* KNRendererClient::getRenderer() const {
  KN_ASSERT(!KNThreadManager::isUIThread());
  return renderer_;
}

std::int32_t KNRendererClient::GetNumPages() {
  return document_ ? document_->getPageCount() : 1;
}

bool KNRendererClient::createRenderer() {
  renderer_ = document_ ? document_->createRenderer(this) : nullptr;
  if (!renderer_) {
    postErrorDialog(error_id::kCannotOpen, kDisplayAlert, owner_, nq::String(""));
    return false;
  }
  // Pixels per PDF point, at 72 points to the inch: a 144 dpi screen gives 2. It has to be set
  // before the layout is applied or the page sizes are computed, since both use it.
  scale_ = screen_dpi_ / 72.0;
  applyPageLayoutScale();
  return true;
}

// The viewport is given in page units, so pixels are divided by the scale that the matrix
// multiplies back in. At scale 2, a 1440 pixel wide screen is a 720 unit viewport.
void KNRendererClient::applyPageLayoutScale() {
  if (!renderer_) return;
  renderer_->setViewportSize(0, static_cast<float>(screen_width_ / scale_),
                             static_cast<float>(screen_height_ / scale_));
  renderer_->setMatrix({scale_, 0, 0, scale_, 0, 0});
}

// Reflow has its own scale, computed from the font size and kept out of scale_, so page layout can
// be restored later. For example, 160 dpi with size 12 gives 160 * 12 / 240 = 8.
void KNRendererClient::applyReflowScale(float font_size) {
  if (!renderer_) return;
  const double reflow_scale = screen_dpi_ * font_size / 240.0;
  // Written as a negated comparison so that NaN is turned away along with zero and negatives. The
  // scale is a divisor below, and a refused value leaves the previous matrix and viewport as they
  // were.
  if (!(reflow_scale > 0) || !std::isfinite(reflow_scale)) return;
  renderer_->setMatrix({reflow_scale, 0, 0, reflow_scale, 0, 0});
  // The text is laid out in the column, not across a wider screen.
  renderer_->setViewportSize(0, KNReflowViewManager::columnWidth(screen_width_, reflow_scale) / reflow_scale,
                             screen_height_ / reflow_scale);
}

float KNRendererClient::reflowFontSize() const {
  // The reflow view's size, where the reader left it (any thread reads it).
  KNDocViewManager* manager = owner_ ? owner_->getViewManager() : nullptr;
  if (KNReflowViewManager* reflow = manager ? manager->getReflowViewManager() : nullptr)
    return static_cast<float>(reflow->getFontSize());
  // Without a reflow view there is no reader's choice yet, so the default entry of the size table
  // is used.
  const auto index = static_cast<std::size_t>(KNReflowViewManager::defaultFontSizeIndex());
  return static_cast<float>(KNReflowViewManager::kFontSizes[index]);
}

void KNRendererClient::SetViewMode(std::int32_t mode) {
  // Must run before view_mode_ is overwritten, as it looks at the mode being left. It puts back
  // the page matrix and viewport that reflow replaced; if the new mode is reflow again,
  // applyReflowScale below sets them once more.
  if (view_mode_ == kReflowViewMode) applyPageLayoutScale();
  view_mode_ = mode;
  if (!renderer_) return;
  switch (mode) {
    case 1:
    case 2:
    case 5:
    case 6:
      renderer_->setReflowMode(0);
      break;
    case kReflowViewMode:
      renderer_->setReflowMode(1);
      applyReflowScale(reflowFontSize());
      break;
    // Other modes are recorded in view_mode_ but leave the renderer's reflow setting as it is.
    default:
      break;
  }
}

void KNRendererClient::SetScreenSize(std::int32_t width, std::int32_t height) {
  screen_width_ = width;
  screen_height_ = height;
  // In reflow only the new size is stored, since the viewport there also depends on the font size.
  // handleScreenSizeChangeForReflow applies it and so has to be called after this.
  if (renderer_ && renderer_->getReflowMode() != 1)
    renderer_->setViewportSize(0, static_cast<float>(width / scale_),
                               static_cast<float>(height / scale_));
}

void KNRendererClient::handleScreenSizeChangeForReflow(float font_size) {
  if (renderer_ && renderer_->getReflowMode() == 1) applyReflowScale(font_size);
}

// The reflow size follows the window's width in every mode (a narrower
// window fits a smaller one), but only reflow draws by it: in the page
// modes the page keeps its own scale, and entering reflow reads the size.
void KNRendererClient::setFontSize(float font_size) {
  if (renderer_ && renderer_->getReflowMode() == 1) applyReflowScale(font_size);
}

// The caller gets a share of the live vectors, not a copy: a later recompute refills the same
// vectors and changes what earlier callers see.
void KNRendererClient::getPagesGeometry(std::shared_ptr<std::vector<nq::RealSize>>& sizes,
                                        std::shared_ptr<std::vector<nq::PageGeometry>>& geometries,
                                        bool recompute) {
  if (recompute) computePagesGeometry();
  sizes = page_sizes_;
  geometries = page_geometries_;
}

// Sizes are in pixels (points times scale_), while geometries stay in unscaled page units. Either
// vector shrinks to a single entry when its pages are all alike, so a reader must take one entry
// as valid for every page and not index by page number unchecked.
void KNRendererClient::computePagesGeometry() {
  std::vector<nq::RealSize>& sizes = *page_sizes_;
  std::vector<nq::PageGeometry>& geometries = *page_geometries_;
  sizes.clear();
  geometries.clear();
  auto* pdf = dynamic_cast<empdf::PDFRenderer*>(renderer_);
  if (!pdf) {
    sizes.push_back({kLetterWidth * scale_, kLetterHeight * scale_});
    geometries.push_back({0, 0, kLetterWidth, kLetterHeight, 0});
    return;
  }
  std::vector<empdf::PageSize> page_sizes;
  std::vector<empdf::PageRecord> records;
  pdf->getAllPagesData(document_ ? document_->getPageCount() : 1, page_sizes, records);
  bool sizes_equal = true;
  bool geometries_equal = true;
  sizes.reserve(page_sizes.size());
  for (const empdf::PageSize& size : page_sizes) {
    const nq::RealSize scaled{size.width * scale_, size.height * scale_};
    // Each page is compared with the one before it, which is enough to know whether all match. The
    // tolerance keeps rounding noise from the scaling from counting as a difference.
    if (!sizes.empty() && (std::fabs(scaled.width - sizes.back().width) >= 1e-7 ||
                           std::fabs(scaled.height - sizes.back().height) >= 1e-7))
      sizes_equal = false;
    sizes.push_back(scaled);
  }
  geometries.reserve(records.size());
  for (const empdf::PageRecord& record : records) {
    const nq::PageGeometry geometry{record.xMin, record.yMin, record.xMax, record.yMax, record.rotation};
    if (!geometries.empty() && !(geometry == geometries.back())) geometries_equal = false;
    geometries.push_back(geometry);
  }
  // Ten equal pages end as one size. The two vectors collapse independently, so their lengths can
  // differ: pages of equal size but different rotation give one size and ten geometries.
  if (sizes_equal && sizes.size() > 1) sizes.resize(1);
  if (geometries_equal && geometries.size() > 1) geometries.resize(1);
}

nqio::Stream* KNRendererClient::getResourceStream(const nq::String& url, std::int32_t) {
  if (url.isNull() || url.view().empty()) return nullptr;
  // Inline data carries its own content, so it is served without being compared with the
  // document's address.
  if (url.view().starts_with("data:")) return nqio::DataStream::fromURL(url, nullptr, nullptr);
  // Past this point only the open document's own URL is answered; another URL gets null.
  if (url_.isNull() || url.view() != url_.view()) return nullptr;
  const uft::String path = nqio::fileURLToPath(url.toUFTString());
  if (path.isNull()) return nullptr;
  // The document reads a copy of its own: another program writing the
  // file in place (or emptying it) while it is open changes nothing of
  // what it shows, copies or saves.
  if (const int snapshot = openFileSnapshot(path.c_str(), platform::files::CachesFolder()); snapshot >= 0)
    if (nqio::Stream* stream = nqio::FileStream::adopt(snapshot, nq::String("application/pdf"), nullptr))
      return stream;
  // Reached when no snapshot could be made or wrapped: the original file is then read directly,
  // without the protection from outside writes.
  return nqio::FileStream::open(path.c_str(), nq::String("application/pdf"), nullptr);
}

bool KNRendererClient::shouldContinueOperation(std::int32_t kind) {
  // Returning false tells the engine to stop. Without an owner there is nobody who could cancel,
  // so other kinds go on.
  if (kind == 0) return false;
  if (!owner_) return true;
  if (kind == nqdoc::kOperationPortfolioFileData) {
    if (!KNThreadManager::shouldCancelMessage(owner_->getDocID(), RunnableType::PortfolioOpenFile)) return true;
    // Stopped: what was written of the file goes, and the screen hears.
    if (attachment_fd_ >= 0) {
      ::close(attachment_fd_);
      // Marking the descriptor closed makes portfolioFileDataReceived and portfolioFileDataEnd
      // ignore whatever the engine still delivers for this file.
      attachment_fd_ = -1;
      ::unlink(attachment_path_.c_str());
      attachment_path_.clear();
    }
    owner_->cleanUpPortfolioCache();
    return false;
  }
  if (kind == nqdoc::kOperationFindText)
    return !KNThreadManager::shouldCancelMessage(owner_->getDocID(), RunnableType::FindText);
  return true;
}

void KNRendererClient::reportLoadingState(std::int32_t state) {
  if (state == 0) return;
  if (state == nqdoc::kLoadingStateFailed) {
    postErrorDialog(error_id::kCannotOpen, kDisplayAlert, owner_, nq::String(""));
    return;
  }
  // Loading can be reported many times, but the renderer is built once. The flag is set only after
  // success, so a failed creation is tried again at the next report.
  if (renderer_created_) return;
  if (createRenderer()) {
    computePagesGeometry();
    renderer_created_ = true;
  }
}

void KNRendererClient::reportDocumentError(const nq::String& text) {
  // A wrong password is answered by the next prompt (or, past the last,
  // by the password alert), not by an alert of its own.
  if (answering_password_ && text.view().find("_PDF_STD_SECURITY_PASSWORD") == 1) return;
  classifyEngineError(text, owner_);
}

void KNRendererClient::reportCPUFallback(const nqdoc::PageID&, std::exception_ptr,
                                         const std::string& text) {
  if (!text.empty()) classifyEngineError(nq::String(text.data(), text.size()), owner_);
}

void KNRendererClient::errorListChanged() {
  if (!document_) return;
  nq::ErrorList* list = document_->getErrorList();
  if (!list) return;
  const std::size_t count = list->getCount();
  // Only a longer list is news, and only its last entry is reported: going from 2 to 5 errors
  // posts the fifth. The count is stored even when it drops, so errors added after the list was
  // cleared are noticed again.
  if (count > error_count_) classifyEngineError(list->getString(count - 1), owner_);
  error_count_ = count;
  list->release();
}

void KNRendererClient::requestDocumentPassword() {
  // The value before the increment is compared, so exactly kMaxPasswordRequests requests reach the
  // owner and the next one gets the alert.
  const std::int32_t answered = password_requests_++;
  if (answered >= kMaxPasswordRequests || !owner_ || !document_) {
    postErrorDialog(error_id::kPasswordProtected, kDisplayAlert, owner_, nq::String(""));
    return;
  }
  std::optional<nq::String> password = owner_->getDocumentPassword();
  if (!password) {
    // Cancelled: the null string stops the open without a password being
    // tried, and the loader manager closes the document's screen.
    document_->setDocumentPassword(nq::String());
    KNThreadManager::postToUIThread(
        std::make_shared<KNHandleFatalErrorRunnable>(owner_->getLoaderManager(), owner_));
    return;
  }
  // The engine answers inside the call: a wrong password asks again from
  // in there.
  const bool outer = !answering_password_;
  answering_password_ = true;
  document_->setDocumentPassword(*password);
  if (outer) answering_password_ = false;
  // The typed text lives no longer than its one use.
  wipeString(*password);
}

// The engine string is wiped once copied. The returned std::string is a separate copy that this
// wipe does not reach, so clearing it is up to the caller.
std::optional<std::string> KNRendererClient::givenPassword() {
  std::optional<nq::String> password = owner_ ? owner_->getGivenPassword() : std::nullopt;
  if (!password) return std::nullopt;
  std::string bytes(password->view());
  wipeString(*password);
  return bytes;
}

void KNRendererClient::portfolioFileDataBegin(const nq::String& fileName) {
  if (attachment_fd_ >= 0) failAttachment();
  // After a finished extraction this still names the completed file. failAttachment unlinks
  // whatever the path names, so it must be emptied before the first failure exit below.
  attachment_path_.clear();
  attachment_bytes_ = 0;
  const std::string name(fileName.view());
  // An explicitly set folder wins over the owner's download folder. Trailing slashes are then
  // dropped, except that a lone "/" remains.
  std::string folder = !attachment_folder_.empty() || !owner_ ? attachment_folder_ : owner_->getPortfolioDownloadDir();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (!isPlainFileName(name) || folder.empty()) return failAttachment();
  // Creates the last folder level only; a missing parent is a failure. An existing entry is
  // accepted here, and the next open checks that it is a real directory and not a symbolic link.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return failAttachment();
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0) return failAttachment();
  std::string chosen = name;
  for (int n = 1; n <= kMaxNumberedNames; ++n) {
    // O_EXCL makes creation fail on a taken name instead of overwriting the file, and that EEXIST
    // leads to the next numbered name. Any other error ends the loop. Opening relative to dir
    // keeps the file in the folder just checked, even if the path is renamed meanwhile.
    attachment_fd_ = ::openat(dir, chosen.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (attachment_fd_ >= 0 || errno != EEXIST) break;
    chosen = empdf::numberedFileName(name, n);
    if (chosen.size() > 255) break;
  }
  struct statvfs space {};
  // The limit is the smaller of the cap and the free space, measured once at the start. The flag
  // records which one applied, so that an overrun can name the right reason. If the space cannot
  // be read, the cap alone counts.
  attachment_limit_ = attachmentCap();
  attachment_limit_is_cap_ = true;
  if (::fstatvfs(dir, &space) == 0) {
    const std::uint64_t free = static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize;
    if (free < attachment_limit_) {
      attachment_limit_ = free;
      attachment_limit_is_cap_ = false;
    }
  }
  ::close(dir);
  if (attachment_fd_ < 0) return failAttachment();
  // Set only once the file has been created here, so a failure before this line cannot delete a
  // file that was already in the folder.
  attachment_path_ = folder + "/" + chosen;
  // The name written, which the screen opens and later removes: a taken
  // name gave a numbered one.
  if (owner_) owner_->startSendingPortfolioFileData(nq::String(chosen.data(), chosen.size()));
}

void KNRendererClient::portfolioFileDataReceived(const std::uint8_t* bytes, std::size_t length) {
  // After a failure or cancel the descriptor is -1, and the remaining chunks fall through here
  // without a second message.
  if (attachment_fd_ < 0 || !owner_) return;
  // attachment_bytes_ never exceeds the limit, so the subtraction cannot wrap, whereas adding
  // length to the total could. With a limit of 100 and 90 written, a chunk of 11 is refused whole
  // before any of it is written.
  if (length > attachment_limit_ - attachment_bytes_) {
    if (!attachment_limit_is_cap_) return failAttachment(error_id::kAttachmentNoRoom);
    // The cap in whole megabytes, as the setting gives it.
    return failAttachment(error_id::kAttachmentTooLarge, std::to_string((attachment_limit_ + (1 << 20) - 1) >> 20));
  }
  std::size_t written = 0;
  while (written < length) {
    const ssize_t n = ::write(attachment_fd_, bytes + written, length - written);
    // write may be interrupted or take only part of the chunk; the loop resumes at the first
    // unwritten byte.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return failAttachment();
    written += static_cast<std::size_t>(n);
  }
  attachment_bytes_ += length;
}

void KNRendererClient::portfolioFileDataEnd() {
  if (attachment_fd_ < 0) return;
  // The result matters because some file systems report a failed write only at close. The
  // descriptor is set to -1 first, so failAttachment does not close it a second time.
  const bool closed = ::close(attachment_fd_) == 0;
  attachment_fd_ = -1;
  if (!closed) return failAttachment();
  if (owner_) owner_->finishSendingPortfolioFileData();
}

std::uint64_t KNRendererClient::attachmentCap() const {
  if (attachment_cap_) return *attachment_cap_;
  std::int64_t megabytes = kDefaultAttachmentMaxMb;
  if (KNPrefs::propertyExists("attachmentMaxMb")) megabytes = KNPrefs::shared().get_attachmentMaxMb();
  // Up to a terabyte; none or less than one megabyte counts as one.
  return static_cast<std::uint64_t>(std::clamp<std::int64_t>(megabytes, 1, std::int64_t{1} << 20)) << 20;
}

// Drops the partial file before telling anyone. With no file open and no path set it only reports,
// which is why portfolioFileDataBegin can use it for early failures too. Without an owner it
// cleans up silently.
void KNRendererClient::failAttachment(std::int32_t error, const std::string& detail) {
  if (attachment_fd_ >= 0) {
    ::close(attachment_fd_);
    attachment_fd_ = -1;
  }
  if (!attachment_path_.empty()) ::unlink(attachment_path_.c_str());
  attachment_path_.clear();
  if (!owner_) return;
  if (KNThreadManager::exists()) KNThreadManager::cancelMessages(owner_, RunnableType::PortfolioOpenFile, true);
  postErrorDialog(error, kDisplayToast, owner_, nq::String(detail.data(), detail.size()));
}

bool KNRendererClient::FindText(const nq::String& text, nqdoc::Location* start, nqdoc::Location* end,
                                bool backward, bool option1, bool option2) {
  if (!document_) return false;
  // Each option sets its own bit on top of 8, and backward adds 2: a backward search with option1
  // gives 10 | 1 = 11.
  const std::int32_t flags = (backward ? 10 : 8) | (option1 ? 1 : 0) | (option2 ? 4 : 0);
  nqdoc::Location* found_start = nullptr;
  nqdoc::Location* found_end = nullptr;
  const bool found = document_->findText(start, end, flags, text, &found_start, &found_end);
  const auto release = [&] {
    if (found_start) found_start->release();
    if (found_end) found_end->release();
  };
  // The engine may fill in one location without the other, so both are released on this path as
  // well.
  if (!found || !found_start || !found_end) {
    release();
    return false;
  }
  highlightFoundRange(found_start, found_end);
  release();
  return true;
}

void KNRendererClient::highlightFoundRange(nqdoc::Location* start, nqdoc::Location* end) {
  if (!renderer_) return;
  // One search highlight at a time: the renderer keeps its highlights in
  // document order, so an older one left in the list could move the
  // current one's index.
  RemoveCurrentHighlight();
  addHighlight(nullptr, 1, start, end, nullptr, nullptr);
  if (current_highlight_ < 0) return;
  renderer_->setHighlightColor(1, current_highlight_, kFoundTextColour);
  nqdoc::Location* first = nullptr;
  if (!renderer_->getHighlight(1, current_highlight_, &first, nullptr) || !first) return;
  // The page id is copied out before the location is released, because the posted navigation needs
  // it later.
  const nqdoc::PageID page = first->getPageID();
  first->release();
  nqdoc::RangeInfo* range = renderer_->getHighlightRangeInfo(1, current_highlight_);
  if (!range) return;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  range->getBoundingRect(page, x0, y0, x1, y1);
  // The corners are sorted so that the box has min before max whichever way round they were given.
  // An empty box keeps the highlight but triggers no scrolling.
  const nq::DocRect box{std::fmin(x0, x1), std::fmin(y0, y1), std::fmax(x0, x1), std::fmax(y0, y1)};
  if (box.xMax - box.xMin == 0 || box.yMax - box.yMin == 0 || !owner_) return;
  KNThreadManager::postToUIThread(std::make_shared<KNNavigateToHighlightRunnable>(owner_, box, page));
}

bool KNRendererClient::FindTextAndGetRects(const nq::String& text, const nqdoc::PageID& first,
                                           const nqdoc::PageID& last, bool, bool option1, bool option2,
                                           std::vector<nq::SelectionRangeBounds>* out) {
  if (!document_ || !renderer_) return false;
  const std::int64_t from = document_->getPageIndex(first);
  const std::int64_t to = document_->getPageIndex(last);
  if (from < 0 || to < from) return false;
  const std::int32_t flags = 0x20 | (option1 ? 1 : 0) | (option2 ? 4 : 0);
  std::vector<nqdoc::LocationPair> hits;
  // Both end pages are included: indexes 3 to 5 search 5 - 3 + 1 = 3 pages.
  document_->findText(first, static_cast<std::int32_t>(to - from + 1), flags, text, &hits);
  for (auto& [start, end] : hits) {
    if (out) {
      nq::SelectionRangeBounds bounds;
      // A hit whose bounds cannot be found is left out of the output but still counts as found.
      // Both locations of each pair are released either way.
      if (renderer_->getSelectionRangeBounds(start, end, &bounds)) out->push_back(std::move(bounds));
    }
    if (start) start->release();
    if (end) end->release();
  }
  return !hits.empty();
}

// Replaces current_highlight_ without removing the highlight it pointed to; a caller that wants
// only one must call RemoveCurrentHighlight first. The index is -1 when there is no renderer.
void KNRendererClient::addHighlight(std::int64_t* index, std::uint32_t type, nqdoc::Location* start,
                                    nqdoc::Location* end, nq::DocRect* box, double* handles) {
  current_highlight_ = renderer_ ? renderer_->addHighlight(type, start, end, box, handles, true) : -1;
  if (index) *index = current_highlight_;
}

void KNRendererClient::RemoveCurrentHighlight() {
  const std::int64_t index = current_highlight_;
  current_highlight_ = -1;
  // The remembered index is checked against the renderer's present count, since the list may have
  // become shorter since it was stored.
  if (document_ && renderer_ && index >= 0 && index < renderer_->hasHighlights(1))
    renderer_->removeHighlight(1, index, true);
}

bool KNRendererClient::getCurrentHighlightRects(nq::SelectionRangeBounds* bounds, std::int32_t* colour) {
  if (!bounds || !renderer_ || current_highlight_ < 0) return false;
  nqdoc::Location* start = nullptr;
  nqdoc::Location* end = nullptr;
  if (!renderer_->getHighlight(1, current_highlight_, &start, &end)) return false;
  const bool found = renderer_->getSelectionRangeBounds(start, end, bounds);
  // The colour is filled in even when the bounds are not found and the method returns false.
  if (colour) *colour = static_cast<std::int32_t>(renderer_->getHighlightColor(1, current_highlight_));
  if (start) start->release();
  if (end) end->release();
  return found;
}

nq::String KNRendererClient::getHighlightedText() {
  if (!document_ || !renderer_ || current_highlight_ < 0) return nq::String();
  nqdoc::Location* start = nullptr;
  nqdoc::Location* end = nullptr;
  if (!renderer_->getHighlight(1, current_highlight_, &start, &end)) return nq::String();
  nq::String text = document_->getText(start, end);
  if (start) start->release();
  if (end) end->release();
  return text;
}

bool KNRendererClient::getWordBoundary(const nq::DocPoint& point, std::uint32_t flags, nqdoc::Location** start,
                                       nqdoc::Location** end, std::int32_t anchor, bool whole_word) {
  if (!renderer_) return false;
  return renderer_->getWordBoundary(point, flags, start, end, anchor, whole_word ? 6 : 2).ok;
}

// Needs an existing renderer: it is asserted here, not answered with false.
bool KNRendererClient::hitTestForText(double x, double y, const nqdoc::PageID& page, float tolerance) {
  KN_ASSERT(renderer_ != nullptr);
  return renderer_->hitTestForText(2, page, x, y, tolerance);
}

nq::String KNRendererClient::getPageText(const nqdoc::PageID& page, bool structure_order) {
  return document_ ? document_->getPageText(page, structure_order) : nq::String();
}

std::vector<nqdoc::AccessibleTextItem> KNRendererClient::getPageAccessibleContent(const nqdoc::PageID& page) {
  return document_ ? document_->getPageAccessibleContent(page) : std::vector<nqdoc::AccessibleTextItem>{};
}

std::vector<mvk::aaa::accessible> KNRendererClient::get_aaa_PageAccessibleContent(
    const nqdoc::PageID& page) {
  return document_ ? document_->get_aaa_PageAccessibleContent(page)
                   : std::vector<mvk::aaa::accessible>{};
}

void KNRendererClient::updateTextHighlightView() {
  if (owner_) owner_->updateTextHighlightView();
}

bool KNRendererClient::portfolioChangeDirectory(const nq::String& name, bool refresh) {
  if (!document_) return false;
  std::optional<std::string> target = portfolioFolderAfter(portfolio_folder_, name.view());
  // The move is made only when the folder exists, so a refused step leaves portfolio_folder_
  // unchanged. With refresh off, name lists already cached are not reloaded.
  if (!target || !document_->portfolioFolderExists(nq::String(target->data(), target->size()))) return false;
  portfolio_folder_ = std::move(*target);
  if (refresh) refreshPortfolioNames();
  return true;
}

void KNRendererClient::refreshPortfolioNames() {
  const nq::String folder(portfolio_folder_.data(), portfolio_folder_.size());
  portfolio_file_names_ = document_ ? document_->getPortfolioChildrenFileNames(folder) : std::vector<nq::String>{};
  portfolio_folder_names_ = document_ ? document_->getPortfolioChildrenFolderNames(folder) : std::vector<nq::String>{};
}

std::vector<nq::String> KNRendererClient::portfolioNames(bool folders) {
  // An unset optional means the names were never asked for, while an empty list is a real answer
  // and is cached too, so an empty folder is queried once.
  std::optional<std::vector<nq::String>>& names = folders ? portfolio_folder_names_ : portfolio_file_names_;
  if (!names) {
    const nq::String folder(portfolio_folder_.data(), portfolio_folder_.size());
    names = !document_                  ? std::vector<nq::String>{}
            : folders ? document_->getPortfolioChildrenFolderNames(folder)
                      : document_->getPortfolioChildrenFileNames(folder);
  }
  return *names;
}

nq::String KNRendererClient::getDefaultAttachmentPath() {
  // The walk starts from the root, so it must run before the reader has changed folder.
  KN_ASSERT(document_ && portfolio_folder_ == "/");
  const nq::String path = document_->getDefaultattachmentPath();
  // The entry's folders, one step at a time from the root: the current
  // folder ends at the deepest that exists.
  const std::string_view text = path.view();
  std::size_t at = text.starts_with("/") ? 1 : 0;
  // Only parts followed by a slash count as folders: "/a/b/c.pdf" enters a, then b, and leaves
  // c.pdf as the file name. Empty parts from doubled slashes are skipped.
  for (std::size_t slash = text.find('/', at); slash != std::string_view::npos; slash = text.find('/', at)) {
    const std::string_view folder = text.substr(at, slash - at);
    if (!folder.empty() && !portfolioChangeDirectory(nq::String(folder.data(), folder.size()), false)) break;
    at = slash + 1;
  }
  return path;
}

bool KNRendererClient::shouldPreemptRendering(nqdoc::Surface*) {
  return !(owner_ && owner_->shouldPreemptCurrentRendering());
}

void KNRendererClient::undoRedoStateChanged(std::uint64_t undo_count, std::uint64_t redo_count,
                                            const nq::String& undo_label, const nq::String& redo_label) {
  if (!owner_) return;
  const auto text = [](const nq::String& label) {
    // A null label becomes no value, while an empty label stays an empty string, so the receiver
    // can tell the two apart.
    return label.isNull() ? std::optional<std::string>() : std::optional<std::string>(std::string(label.view()));
  };
  owner_->postUpdateUndoRedoState(undo_count, redo_count, text(undo_label), text(redo_label));
}

}  // namespace folivo
