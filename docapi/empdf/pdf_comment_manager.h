// empdf::PDFCommentManager: the document's per-page cache of comment
// objects. For every page asked for it holds, in the order of the page's
// /Annots, the comments (annotations of the five comment families) and
// beside them the dictionaries they wrap, with an index from dictionary to
// position so that look-ups and reply chains take constant time per step
// however many annotations a page has. Pages load on first demand.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "docapi/empdf/comment_hit_index.h"
#include "docapi/nq/comment.h"
#include "docapi/uft/dict.h"
#include "engine/document/page_id.h"
#include "engine/store/dictionary.h"

namespace morvane::pdf::store {
class Store;
}

namespace empdf {

class PDFComment;
class PDFDocument;

using CommentList = std::vector<std::shared_ptr<nqdoc::Comment>>;
using AnnotList = std::vector<morvane::pdf::store::Dictionary>;

// A comment taken off its page's lists and where it stood.
struct CommentRemoval {
  std::shared_ptr<nqdoc::Comment> comment;
  std::int32_t index = -1;
};

class PDFCommentManager {
 public:
  explicit PDFCommentManager(PDFDocument& document);
  ~PDFCommentManager();
  PDFCommentManager(const PDFCommentManager&) = delete;
  PDFCommentManager& operator=(const PDFCommentManager&) = delete;

  PDFDocument& document() const { return document_; }

  // ---- Page lists
  // A page already loaded gives two nulls; a page without /Annots too.
  std::pair<std::unique_ptr<CommentList>, std::unique_ptr<AnnotList>>
  populatePDFCommentListFromDocument(const morvane::pdf::document::PageID& page, bool makeComments,
                                     bool makeAnnots);
  void loadPDFCommentListForPage(const morvane::pdf::document::PageID& page);
  bool isPageLoaded(const morvane::pdf::document::PageID& page) const;
  // The lists of a page, loading it first when needed; null for a page
  // without comments.
  CommentList* getPDFCommentListForPage(const morvane::pdf::document::PageID& page);
  AnnotList* getPDFAnnotListForPage(const morvane::pdf::document::PageID& page);
  void destroyPDFCommentsListForPage(const morvane::pdf::document::PageID& page);
  void destroyAllPDFCommentLists();

  // Appends a comment to its page's lists (made when the page had none), or
  // inserts it at index; the document's create and restore operations use
  // it.
  void addPDFCommentToList(const std::shared_ptr<nqdoc::Comment>& comment,
                           const std::int32_t* index);
  // Takes the comment off its page's lists.
  CommentRemoval removePDFCommentFromList(nqdoc::Comment* comment);

  // ---- Look-ups and replies
  PDFComment* getPDFComment(const std::optional<morvane::pdf::store::Dictionary>& annotation,
                            const morvane::pdf::document::PageID& page);
  // The comment of that identity on the page: from the page's list when it
  // is made; else, for a top comment, found through the hit index and made
  // alone (kept as long as the manager), so that one edit on a page of
  // 100,000 comments does not make them all. A comment made alone lists no
  // replies.
  PDFComment* getPDFCommentByID(const nqdoc::CommentID& id,
                                const morvane::pdf::document::PageID& page);
  void setInReplyTo(PDFComment& comment, const nqdoc::CommentID& parent,
                    const morvane::pdf::document::PageID& page);
  void getReplies(PDFComment& comment, std::vector<PDFComment*>& out);
  void collectReplies(PDFComment& root, const CommentList& list, std::vector<PDFComment*>& out);
  void getRepliesParameter(PDFComment& comment, uft::Dict& out);
  void getCommentProperties(PDFComment& comment, uft::Dict& out, double zoom);

  // ---- Removal
  CommentRemoval removeCommentAnnotation(PDFComment& comment);
  std::vector<CommentRemoval> removeReplies(PDFComment& comment);

  // ---- Summaries
  void appendCommentSummary(PDFComment& comment, std::vector<nqdoc::CommentSummary>& out,
                            bool isReply, const morvane::pdf::document::PageID& page);
  void appendCommentThread(PDFComment& comment, const CommentList& list,
                           const morvane::pdf::document::PageID& page,
                           std::vector<nqdoc::CommentSummary>& out);
  // Every comment of the page in list order, each top comment followed by
  // its replies; replies whose thread has no top comment on the page stand
  // alone where they are.
  std::vector<nqdoc::CommentSummary> pageSummaries(const morvane::pdf::document::PageID& page);
  // The same order as {comment, is a reply}.
  std::vector<std::pair<PDFComment*, bool>> orderedPageComments(
      const morvane::pdf::document::PageID& page);

  // ---- The hit index
  // The rectangles of the page's top comments (neither replies nor review
  // states), read from its /Annots without making its comments: made by
  // the page's first drawing of its overlay or first click, whichever
  // comes first; again once the document's version moved (an
  // edit, an undo) or the page's comments changed. Null when the page has
  // none. Any thread.
  std::shared_ptr<const CommentHitIndex> hitIndex(const morvane::pdf::document::PageID& page);
  // What the page's overlay draws over a part of it (see
  // AnnotationDrawIndex), made in the same reading of /Annots as the hit
  // index and kept as long. Null without a store. Any thread.
  std::shared_ptr<const AnnotationDrawIndex> drawIndex(const morvane::pdf::document::PageID& page);
  // The rectangles of the page's annotations that name a destination or
  // an action (/Dest or /A), whatever their subtype, from the same reading
  // and kept as long: a tap looks for its link among the few near it. Null
  // without a store. Any thread.
  std::shared_ptr<const CommentHitIndex> linkIndex(const morvane::pdf::document::PageID& page);
  // The page's comments changed: its index is made again when next asked.
  void forgetHitIndex(const morvane::pdf::document::PageID& page);
  // One comment of the page changed in place (its rectangle, points, text
  // or appearance) as part of the document's present version: the page's
  // indexes take its new boxes and go on being used at that version, so
  // that one edit on a page of 100,000 comments does not read them all
  // again. They are made again when it is not found by reference in
  // /Annots, or when they were made two versions or more before (other
  // changes may lie between). Edits through the page's comments keep
  // them; any other change of the document makes them again.
  void annotationChanged(const morvane::pdf::document::PageID& page,
                         const morvane::pdf::store::Dictionary& annotation);

  void getMarkedInkAnnots(std::vector<morvane::pdf::store::Dictionary>& out,
                          const morvane::pdf::document::PageID& page);

 private:
  struct PageLists {
    std::unique_ptr<CommentList> comments;
    std::unique_ptr<AnnotList> annots;
    // Dictionary node to list position.
    std::unordered_map<const void*, std::size_t> index;
    void reindex();
  };
  PageLists* loadedPage(const morvane::pdf::document::PageID& page);
  // The top comment of each comment of the list (itself when it is no
  // simple reply, null when its chain loops), in one pass.
  std::vector<PDFComment*> threadRoots(const CommentList& list);

  PDFDocument& document_;
  std::unordered_map<std::int32_t, PageLists> pages_;
  // A top comment's identity (position, tag) and its place in /Annots,
  // sorted by identity.
  struct Identified {
    std::int64_t position = 0;
    std::int32_t tag = 0;
    std::uint32_t at = 0;
  };
  struct PageHitIndex {
    std::uint64_t version = 0;
    std::shared_ptr<const CommentHitIndex> index;
    std::shared_ptr<const AnnotationDrawIndex> drawing;
    std::shared_ptr<const CommentHitIndex> links;
    std::shared_ptr<const std::vector<Identified>> identities;
  };
  // The page's top comment of the identity made alone, through the index;
  // null when the index does not know it.
  PDFComment* commentOutsideList(const nqdoc::CommentID& id, const morvane::pdf::document::PageID& page);
  // Comments made alone, by their dictionary's node.
  std::unordered_map<const void*, std::shared_ptr<nqdoc::Comment>> alone_;
  // The page's indexes at the document's version, read now when none is.
  PageHitIndex pageIndexes(const morvane::pdf::document::PageID& page);
  // The drawing may be on a thread of its own.
  mutable std::mutex hit_indexes_mutex_;
  std::unordered_map<std::int32_t, PageHitIndex> hit_indexes_;
};

// The position of the annotation in the page's /Annots, or -1.
std::int32_t findAnnotIndex(const morvane::pdf::store::Dictionary& annotation,
                            morvane::pdf::store::Store& store,
                            const morvane::pdf::document::PageID& page);
void removeAnnotAt(morvane::pdf::store::Store& store, const morvane::pdf::document::PageID& page,
                   std::int32_t index);
// The hit index's entry of the annotation at that place of its page's
// /Annots; none for an annotation that is no top comment.
std::optional<CommentHitIndex::Entry> hitEntryOf(const morvane::pdf::store::Dictionary& annotation,
                                                 std::uint32_t position);
// {min x, min y, max x, max y} of the comment's rectangle; zeros without one.
std::array<double, 4> getCommentBounds(PDFComment& comment);

}  // namespace empdf
