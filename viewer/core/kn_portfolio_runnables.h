// What the portfolio screen hears of its document's folders and extracted
// files, and the runnables that carry it to the main loop. The name lists
// travel as copies: the engine thread refills its own at the next folder
// change while the screen may still be reading.
#pragma once

#include <cstdint>
#include <vector>

#include "docapi/nq/string.h"
#include "viewer/core/kn_runnable.h"

namespace folivo {

class KNPortfolioViewHandler {
 public:
  virtual ~KNPortfolioViewHandler() = default;
  virtual void onDirectoryChange() = 0;
  virtual void listEntriesInDirectory(const std::vector<nq::String>& names, bool folders) = 0;
  virtual void setExtractedFileName(const nq::String& name) = 0;
  virtual void finishedExtractingFile() = 0;
  virtual void cleanUpCache() = 0;
  // Empty when the portfolio names no default entry.
  virtual void onDefaultAttachmentEntryFound(const nq::String& path) = 0;
};

// The common shape: the document's work, for its portfolio screen. The
// answer reaches the receiver the document had when it was made, and only
// while that receiver is still the document's: a screen that went away in
// the meantime is never called.
class KNPortfolioRunnable : public KNRunnable {
 public:
  KNPortfolioRunnable(KNDocument* document, KNPortfolioViewHandler* handler);
  void operator()() override;

 protected:
  virtual void deliver(KNPortfolioViewHandler& handler) = 0;

 private:
  KNPortfolioViewHandler* handler_;
  std::uint64_t term_ = 0;
};

class KNPortfolioUpdateUIOnDirectoryChangeRunnable final : public KNPortfolioRunnable {
 public:
  using KNPortfolioRunnable::KNPortfolioRunnable;
  void deliver(KNPortfolioViewHandler& handler) override { handler.onDirectoryChange(); }
};

class KNUpdatePortfolioUIListRunnable final : public KNPortfolioRunnable {
 public:
  KNUpdatePortfolioUIListRunnable(KNDocument* document, KNPortfolioViewHandler* handler,
                                  std::vector<nq::String> names, bool folders)
      : KNPortfolioRunnable(document, handler), names_(std::move(names)), folders_(folders) {}
  void deliver(KNPortfolioViewHandler& handler) override { handler.listEntriesInDirectory(names_, folders_); }

 private:
  std::vector<nq::String> names_;
  bool folders_;
};

class KNStartSendingPortfolioFileDataRunnable final : public KNPortfolioRunnable {
 public:
  KNStartSendingPortfolioFileDataRunnable(KNDocument* document, KNPortfolioViewHandler* handler, nq::String name)
      : KNPortfolioRunnable(document, handler), name_(std::move(name)) {}
  void deliver(KNPortfolioViewHandler& handler) override { handler.setExtractedFileName(name_); }

 private:
  nq::String name_;
};

class KNFinishSendingPortfolioFileDataRunnable final : public KNPortfolioRunnable {
 public:
  using KNPortfolioRunnable::KNPortfolioRunnable;
  void deliver(KNPortfolioViewHandler& handler) override { handler.finishedExtractingFile(); }
};

class KNCleanUpPortfolioCacheRunnable final : public KNPortfolioRunnable {
 public:
  using KNPortfolioRunnable::KNPortfolioRunnable;
  void deliver(KNPortfolioViewHandler& handler) override { handler.cleanUpCache(); }
};

class KNOnDefaultAttachmentEntryFoundRunnable final : public KNPortfolioRunnable {
 public:
  KNOnDefaultAttachmentEntryFoundRunnable(KNDocument* document, KNPortfolioViewHandler* handler, nq::String path)
      : KNPortfolioRunnable(document, handler), path_(std::move(path)) {}
  void deliver(KNPortfolioViewHandler& handler) override { handler.onDefaultAttachmentEntryFound(path_); }

 private:
  nq::String path_;
};

}  // namespace folivo
