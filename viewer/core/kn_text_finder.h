// The text finder: one text search at a time over the open document, run
// on the engine thread and reported on the main loop as found, not found
// or cancelled. The document does the matching, keeps the hit as its
// renderer's search highlight and scrolls to it; the finder picks where a
// search starts (just past the hit still on screen, else the current
// page's start), carries the cancel flag and routes the outcome.
//
// Runnables reach the finder through a shared link that the finder cuts
// when it goes, so work still queued for a finder that is gone does
// nothing.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "docapi/nq/string.h"
#include "engine/document/page_id.h"
#include "viewer/core/kn_find_hits.h"
#include "viewer/core/kn_runnable.h"

namespace folivo {

class KNDocument;
class KNTextFinder;

// What runnables hold of a finder: the finder while it lives, null after.
struct KNTextFinderLink {
  std::mutex lock;
  KNTextFinder* finder = nullptr;
};

class KNTextFinder {
 public:
  static constexpr int kFound = 1;
  static constexpr int kNotFound = 2;
  static constexpr int kCancelled = 3;

  // The document is not owned; its view manager is reached through it.
  explicit KNTextFinder(KNDocument* document);
  virtual ~KNTextFinder();
  KNTextFinder(const KNTextFinder&) = delete;
  KNTextFinder& operator=(const KNTextFinder&) = delete;

  // The find bar's entry (main loop). A collecting search gathers every
  // hit from start_page to end_page (a page not of the document: the
  // first page for the start, the last for the end); otherwise the search
  // goes from the current page, the pages passed being set aside.
  void findText(const nq::String& text, bool backwards, bool collect, const morvane::pdf::document::PageID& start_page,
                const morvane::pdf::document::PageID& end_page, std::int32_t target_length);
  // Ends any text selection and posts the search (main loop).
  void findText(const nq::String& text, const morvane::pdf::document::PageID& from_page, bool backwards, bool collect);
  // The search proper (engine thread).
  void findTextImpl(const nq::String& text, const morvane::pdf::document::PageID& from_page, bool backwards,
                    bool collect);
  // Clears the cancel flag and posts the outcome to the main loop.
  void postFindComplete(int result);
  // A queued search is dropped and reports cancelled; a running one
  // finishes and reports cancelled instead of its outcome (main loop).
  void cancelFind();
  // Removes the search hit (main loop; the removal runs on the engine
  // thread).
  void removeTextHighlight();
  void removeTextHighlightImpl();
  // The outcome, on the main loop.
  virtual void onFindComplete(int result) = 0;

  // The last collecting search's hits; null before the first one.
  const KNFindHitList* hits() const { return hits_.get(); }
  bool isCollecting() const { return collect_; }
  const morvane::pdf::document::PageID& startPage() const { return start_page_; }
  const morvane::pdf::document::PageID& endPage() const { return end_page_; }
  KNDocument* getDocument() const { return document_; }
  const std::shared_ptr<KNTextFinderLink>& link() const { return link_; }

 private:
  // Whether the page is one of the document's pages (main loop).
  bool isValidPage(const morvane::pdf::document::PageID& page) const;

  std::unique_ptr<KNFindHitList> hits_;
  bool collect_ = false;
  morvane::pdf::document::PageID start_page_;
  morvane::pdf::document::PageID end_page_;
  std::int32_t target_length_ = 0;
  KNDocument* document_;
  std::atomic<bool> cancelled_{false};
  std::shared_ptr<KNTextFinderLink> link_;
};

// The search (engine thread); a search dropped before it ran reports
// cancelled.
class KNFindTextRunnable final : public KNRunnable {
 public:
  KNFindTextRunnable(KNDocument* document, std::shared_ptr<KNTextFinderLink> link, nq::String text,
                     const morvane::pdf::document::PageID& start, bool backwards, bool collect);
  void operator()() override;
  void canceledBeforeExecution() override;
  RunnableType getRunnableType() const override { return RunnableType::FindText; }

 private:
  std::shared_ptr<KNTextFinderLink> link_;
  nq::String text_;
  morvane::pdf::document::PageID start_;
  bool backwards_;
  bool collect_;
};

// Removes the search hit (engine thread).
class KNRemoveTextHighlightRunnable final : public KNRunnable {
 public:
  KNRemoveTextHighlightRunnable(KNDocument* document, std::shared_ptr<KNTextFinderLink> link);
  void operator()() override;

 private:
  std::shared_ptr<KNTextFinderLink> link_;
};

// Hands the outcome to the finder (main loop).
class KNFindCompleteRunnable final : public KNRunnable {
 public:
  KNFindCompleteRunnable(KNDocument* document, std::shared_ptr<KNTextFinderLink> link, int result);
  void operator()() override;

 private:
  std::shared_ptr<KNTextFinderLink> link_;
  int result_;
};

}  // namespace folivo
