// The main loop's side of browsing a portfolio: the portfolio screen asks
// it to list the current folder, change folder, extract a file, find the
// default entry, set the extraction folder and say whether the document has
// embedded files at all. Each request is a runnable on the engine thread;
// the answers come back through the document's runnables to this manager,
// registered as the document's portfolio receiver, which hands them to the
// screen's handler.
//
// The manager keeps its own copy of the current folder, moved by the same
// rule as the engine's (portfolioFolderAfter); the engine may still refuse
// a folder that does not exist, and the screen refreshes from the events.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "docapi/nq/string.h"
#include "viewer/core/kn_portfolio_runnables.h"

namespace folivo {

class KNDocument;

class KNPortfolioViewManager final : public KNPortfolioViewHandler {
 public:
  // Registers itself as the document's portfolio receiver.
  explicit KNPortfolioViewManager(KNDocument* document);
  // Leaves the document without a receiver.
  ~KNPortfolioViewManager() override;
  KNPortfolioViewManager(const KNPortfolioViewManager&) = delete;
  KNPortfolioViewManager& operator=(const KNPortfolioViewManager&) = delete;

  // The screen's receiver of the events; owned.
  void setHandler(std::unique_ptr<KNPortfolioViewHandler> handler) { handler_ = std::move(handler); }
  KNPortfolioViewHandler* handler() const { return handler_.get(); }

  // ---- Requests (main loop)
  // Waits for the engine the first time only.
  bool hasAttachments();
  // folder ends with "/": extracted files go to folder + name.
  void setPortfolioDownloadDir(const nq::String& folder);
  void changeDirectory(const nq::String& name);
  void getEntriesInDirectory();
  void getDefaultAttachmentEntry();
  const std::string& currentDirectory() const { return current_folder_; }
  void openFile(const nq::String& name);
  // A pending extraction is skipped (and cleaned up), a running one stops
  // at its next check.
  void cancelFileExtraction();
  // How often the engine was asked whether there are embedded files.
  int attachmentQueries() const { return attachment_queries_; }

  // ---- Events (main loop), to the handler
  void onDirectoryChange() override;
  void listEntriesInDirectory(const std::vector<nq::String>& names, bool folders) override;
  void setExtractedFileName(const nq::String& name) override;
  void finishedExtractingFile() override;
  void cleanUpCache() override;
  // An empty path (no default entry) is not passed on.
  void onDefaultAttachmentEntryFound(const nq::String& path) override;

 private:
  KNDocument* document_;
  std::unique_ptr<KNPortfolioViewHandler> handler_;
  // 0 not asked yet, 1 embedded files, 2 none.
  std::int32_t attachments_state_ = 0;
  int attachment_queries_ = 0;
  std::string current_folder_ = "/";
};

}  // namespace folivo
