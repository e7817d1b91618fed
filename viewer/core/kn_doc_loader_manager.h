// The loader manager: the owner, on the main loop, of one open document.
// It holds the document's file, makes the KNDocument and has it opened on
// the engine thread, hears the outcome, and is the one place through which
// the UI changes the document's state, saves it, replaces its file and
// deletes it. Each of these is a runnable on the engine thread; all but
// the open wait for it.
//
// While the engine opens an encrypted file it asks for the password from
// the engine thread and sleeps until the main loop answers. The manager
// keeps the one request in flight, so that closing the document (or
// destroying the manager) answers it as cancelled before it blocks on the
// engine thread, which would otherwise never wake.
//
// How a loaded document is shown, how the user is asked and where the
// reading position is kept are the platform subclass's.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "docapi/nq/geometry.h"
#include "docapi/nq/string.h"
#include "viewer/core/kn_document.h"
#include "viewer/core/kn_runnable.h"
#include "viewer/core/pv_file.h"

namespace folivo {

class KNDocViewManager;
struct KNNavigationPosition;

// The reading position stored per file.
struct KNLastViewedPosition {
  std::int32_t pageIndex = 0;
  nq::IntegralPoint scrollPosition{0, 0};
  double zoom = 0;
  float reflowFontSize = 0;
  std::int32_t viewMode = 4;
  bool operator==(const KNLastViewedPosition& other) const {
    return pageIndex == other.pageIndex && scrollPosition.x == other.scrollPosition.x &&
           scrollPosition.y == other.scrollPosition.y && zoom == other.zoom &&
           reflowFontSize == other.reflowFontSize && viewMode == other.viewMode;
  }
};

// The record a view manager's position gives: no negative page index or
// scroll coordinate (a negative coordinate zeroes both), zoom and font size
// 0 unless positive, a view mode outside 1 to 6 stored as 4.
KNLastViewedPosition lastViewedPositionFrom(const KNNavigationPosition& position, std::int32_t page_index);

// The record as stored with its file: 32 bytes, little-endian: page index
// (int32) at 0, scroll x and y (int32) at 4 and 8, four bytes of padding,
// zoom (float64) at 16, font size (float32) at 24, view mode (int32) at 28.
inline constexpr std::size_t kLastViewedPositionSize = 32;
std::array<std::uint8_t, kLastViewedPositionSize> lastViewedPositionBytes(const KNLastViewedPosition& position);
// A record of another length reads as the default record.
KNLastViewedPosition lastViewedPositionFromBytes(const std::uint8_t* bytes, std::size_t length);

class KNDocLoaderManager {
 public:
  // The user is never asked for an open password.
  static constexpr std::uint32_t kOpenOptionNoPasswordPrompt = 4;
  // The page views make no accessibility elements.
  static constexpr std::uint32_t kOpenOptionNoAccessibility = 8;

  KNDocLoaderManager(std::shared_ptr<PVFile> file, std::uint32_t open_options);
  // Answers a password request in flight as cancelled; then, when there is
  // a document, closes it if its owner did not and deletes it on the
  // engine thread (waiting).
  virtual ~KNDocLoaderManager();
  KNDocLoaderManager(const KNDocLoaderManager&) = delete;
  KNDocLoaderManager& operator=(const KNDocLoaderManager&) = delete;

  // ---- The platform's (main loop)
  virtual void documentLoaded(KNDocument* document) = 0;
  virtual void portfolioLoaded(KNDocument* document) = 0;
  // Opening failed for good (the password refused, a fatal alert
  // dismissed).
  virtual void documentLoadFailed(KNDocument* document) = 0;
  virtual void saveLastViewedPosition(const KNLastViewedPosition& position) = 0;
  virtual void setDocumentState(DocumentState state);
  virtual void appPause() {}
  virtual void appResume() {}
  virtual void optimiseFile() {}
  // Asks the user; the answer comes back through answerPasswordRequest.
  virtual void requestDocumentPasswordFromUser(KNStandardSecurityCallback* callback) = 0;
  // The password the user gave before the open (a command line's), or
  // null; it stays for a request of the document's.
  virtual const std::string* givenPassword() const { return nullptr; }
  virtual void swapFilePath(const std::shared_ptr<PVFile>& file);
  // The file's name, percent-decoded, without its folder.
  virtual nq::String getFileName();

  // Makes the document and posts its open (no wait).
  void openDocument();
  // The file's URL; empty when its path is too long or there is none.
  nq::String getFileURL() const;
  // Ordinary documents with a view manager only: flattens first when
  // asked, then saves on the engine thread (waiting). The handlers hear
  // docDidSave only after a save that did not fail.
  bool saveDocument(bool flatten_first);

  // ---- The password request, between the two threads
  // Main loop, from the document's password runnable.
  void onPasswordRequested(KNStandardSecurityCallback* callback);
  // Main loop: the user's answer (none: cancelled). The typed bytes are
  // copied; the caller wipes its own. Nothing for a request that is no
  // longer in flight.
  void answerPasswordRequest(KNStandardSecurityCallback* callback, const std::string* password);
  // Engine thread: registers the request before it is posted; false when
  // the document is closing (the request is then cancelled at once).
  bool beginPasswordRequest(KNStandardSecurityCallback* callback);
  // Engine thread, after the wake.
  void endPasswordRequest(KNStandardSecurityCallback* callback);
  // The request in flight, if any (main loop).
  KNStandardSecurityCallback* pendingPasswordRequest();
  int passwordRequestCount() const { return password_request_count_; }

  const std::shared_ptr<PVFile>& getFile() const { return file_; }
  std::uint32_t getOpenOptions() const { return open_options_; }
  KNDocument* getDocument() const { return document_; }
  bool wasPasswordRequested() const { return password_requested_; }
  // The password last given to the document's requests (the one it opened
  // with, once open); none when it asked for none. A copy of the document
  // (the one printing prints) opens with it too; it is wiped when the
  // manager goes.
  std::optional<std::string> openPassword();
  // The file's pending background optimisation was cancelled by its open.
  bool optimisationWasCancelled() const { return optimisation_cancelled_; }
  void setOptimisationWasCancelled(bool cancelled) { optimisation_cancelled_ = cancelled; }

 protected:
  // The document openDocument makes (a subclass may make its own kind).
  virtual KNDocument* makeDocument();
  // A request in flight is answered as cancelled and the engine woken;
  // afterwards no new request waits.
  void cancelPasswordRequests();

 private:
  KNDocViewManager* ordinaryViewManager() const;

  std::shared_ptr<PVFile> file_;
  std::uint32_t open_options_;
  KNDocument* document_ = nullptr;
  bool password_requested_ = false;
  bool optimisation_cancelled_ = false;
  int password_request_count_ = 0;

  std::mutex password_mutex_;
  KNStandardSecurityCallback* pending_password_ = nullptr;
  bool refuse_passwords_ = false;
  std::optional<std::string> open_password_;
};

// Replaces the document's file (engine thread).
class KNSwapFilePathRunnable : public KNRunnable {
 public:
  KNSwapFilePathRunnable(KNDocument* document, std::shared_ptr<PVFile> file)
      : KNRunnable(document), file_(std::move(file)) {}
  void operator()() override;

 private:
  std::shared_ptr<PVFile> file_;
};

class KNSetDocumentStateRunnable : public KNRunnable {
 public:
  KNSetDocumentStateRunnable(KNDocument* document, DocumentState state) : KNRunnable(document), state_(state) {}
  void operator()() override;
  RunnableType getRunnableType() const override { return RunnableType::SetDocumentState; }

 private:
  DocumentState state_;
};

class KNSaveDocumentRunnable : public KNRunnable {
 public:
  KNSaveDocumentRunnable(KNDocument* document, bool flatten_first)
      : KNRunnable(document), flatten_first_(flatten_first) {}
  void operator()() override;
  bool saved() const { return saved_; }

 private:
  bool flatten_first_;
  bool saved_ = false;
};

// Asks the loader manager for the open password (main loop).
class KNGetDocumentPasswordRunnable : public KNRunnable {
 public:
  KNGetDocumentPasswordRunnable(KNDocLoaderManager* manager, KNDocument* document,
                                KNStandardSecurityCallback* callback)
      : KNRunnable(document), manager_(manager), callback_(callback) {}
  void operator()() override;

 private:
  KNDocLoaderManager* manager_;
  KNStandardSecurityCallback* callback_;
};

}  // namespace folivo
