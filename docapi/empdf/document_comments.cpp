// The comment operations of empdf::PDFDocument: creating, finding,
// deleting, detaching and re-attaching comments (the building blocks of
// the viewer's undo), the page's comment summaries top of the page first,
// the comment being edited, and the hit test of comments under a point.
// Each works on the document's comment manager.
#include <algorithm>
#include <array>

#include "docapi/empdf/comment_hit_index.h"
#include "docapi/empdf/document_comments.h"
#include "docapi/empdf/error_texts.h"
#include "docapi/empdf/pdf_comment.h"
#include "docapi/empdf/pdf_comment_manager.h"
#include "docapi/empdf/pdf_document.h"
#include "engine/document/page_map.h"
#include "engine/foundation/base/exceptions.h"

namespace empdf {

namespace store = morvane::pdf::store;

namespace {

// Null both for an empty pointer and for a comment of another class, so callers need one test for
// the two cases.
PDFComment* asComment(const std::shared_ptr<nqdoc::Comment>& comment) {
  return dynamic_cast<PDFComment*>(comment.get());
}

// The empty identifier is ruled out before the document is asked; a negative index means that the
// document has no such page.
bool validPageOf(PDFDocument& document, const nqdoc::PageID& page) {
  return !page.empty() && document.getPageIndex(page) >= 0;
}

std::vector<std::shared_ptr<nqdoc::CommentSummary>> shared(
    std::vector<nqdoc::CommentSummary> summaries) {
  std::vector<std::shared_ptr<nqdoc::CommentSummary>> out;
  out.reserve(summaries.size());
  for (nqdoc::CommentSummary& summary : summaries)
    out.push_back(std::make_shared<nqdoc::CommentSummary>(std::move(summary)));
  return out;
}

}  // namespace

// properties is filled only when a comment is found; on a null result this method has left it
// alone.
nqdoc::Comment* PDFDocument::getCommentForID(const nqdoc::CommentID& id, const nqdoc::PageID& page,
                                             uft::Dict& properties, std::int32_t scale) {
  if (!commentManager_ || !validPageOf(*this, page)) return nullptr;
  PDFComment* comment = commentManager_->getPDFCommentByID(id, page);
  if (comment) commentManager_->getCommentProperties(*comment, properties, scale);
  return comment;
}

// Missing preconditions, such as a document not loaded or a request without a page number, give
// null, while a page number that names no page throws corrupt_data. Callers have to allow for
// both.
nqdoc::SharedComment PDFDocument::createComment(const uft::Dict& properties,
                                                const nqdoc::CommentID* parent) {
  if (!commentManager_ || !loaded_) return nullptr;
  uft::Dict params = properties;
  const std::optional<double> pageNumber = numberParameter(params, nqdoc::prop::kPage);
  if (!pageNumber) return nullptr;
  morvane::pdf::document::PageMap* map = getPageMap();
  if (!map) return nullptr;
  // The number in the request is used as the page's identifier, not as its index; GetPageIndex
  // then tells whether such a page exists.
  const nqdoc::PageID page{map, static_cast<std::int32_t>(*pageNumber)};
  if (map->GetPageIndex(page) < 0) throw mvk::corrupt_data();
  commentManager_->loadPDFCommentListForPage(page);
  nqdoc::SharedComment comment = PDFCommentFactory::newComment(this, params);
  PDFComment* made = asComment(comment);
  if (!made) return nullptr;
  // The reply link is set before the comment enters the list, so a listed reply already names its
  // parent. The null index in the next call means no particular place is asked for.
  if (parent) commentManager_->setInReplyTo(*made, *parent, page);
  commentManager_->addPDFCommentToList(comment, nullptr);
  return comment;
}

// The index returned is the one attachComment takes to put the comment back where it was. A failed
// removal gives a null comment with -1, so test the comment before using the index.
std::pair<nqdoc::SharedComment, std::int32_t> PDFDocument::detachComment(nqdoc::Comment* comment) {
  if (!commentManager_ || !dynamic_cast<PDFComment*>(comment)) return {nullptr, -1};
  const CommentRemoval removal = commentManager_->removePDFCommentFromList(comment);
  return {removal.comment, removal.comment ? removal.index : -1};
}

// An exception is reported as a warning instead of reaching the caller, and an unusable comment or
// page is passed over silently. The caller gets no sign of either.
void PDFDocument::attachComment(const nqdoc::SharedComment& comment, const std::int32_t* index) {
  try {
    PDFComment* pdf = asComment(comment);
    if (!commentManager_ || !pdf || !validPageOf(*this, pdf->page())) return;
    commentManager_->addPDFCommentToList(comment, index);
  } catch (...) {
    reportCurrentException(this, nullptr, "PDFCommentManager::addPDFCommentToList",
                           kSeverityWarning);
  }
}

// Returns what was removed, replies first and the comment itself last: a comment with two replies
// gives three entries. The shared pointers keep the removed comments alive for the caller.
std::vector<nqdoc::SharedComment> PDFDocument::deleteComment(nqdoc::Comment* comment) {
  std::vector<nqdoc::SharedComment> removed;
  auto* pdf = dynamic_cast<PDFComment*>(comment);
  if (!commentManager_ || !pdf) return removed;
  if (activeComment_ == comment) activeComment_ = nullptr;
  for (const CommentRemoval& reply : commentManager_->removeReplies(*pdf))
    if (reply.comment) removed.push_back(reply.comment);
  // The comment's own entry: held while its annotation is taken out.
  const CommentRemoval self = commentManager_->removeCommentAnnotation(*pdf);
  if (self.comment) removed.push_back(self.comment);
  return removed;
}

// Refuses while any comment is active, even if it is the same one; the current one must be cleared
// first.
bool PDFDocument::setActiveComment(nqdoc::Comment* comment) {
  if (!comment || activeComment_) return false;
  activeComment_ = comment;
  return true;
}

// Only the comment that is active can end its own turn, so a late call for another one changes
// nothing.
bool PDFDocument::clearActiveComment(nqdoc::Comment* comment) {
  if (!comment || comment != activeComment_) return false;
  activeComment_ = nullptr;
  return true;
}

// Adds to what out already holds. The thread is collected in a local vector first, because the
// manager fills plain summaries while out holds shared ones.
void PDFDocument::getCommentSummaries(nqdoc::Comment* comment, const nqdoc::PageID& page,
                                      std::vector<std::shared_ptr<nqdoc::CommentSummary>>* out) {
  auto* pdf = dynamic_cast<PDFComment*>(comment);
  if (!commentManager_ || !pdf || !out || !validPageOf(*this, page)) return;
  CommentList* list = commentManager_->getPDFCommentListForPage(page);
  if (!list) return;
  std::vector<nqdoc::CommentSummary> summaries;
  commentManager_->appendCommentThread(*pdf, *list, page, summaries);
  for (std::shared_ptr<nqdoc::CommentSummary>& summary : shared(std::move(summaries)))
    out->push_back(std::move(summary));
}

std::vector<std::shared_ptr<nqdoc::CommentSummary>> PDFDocument::getPageCommentSummaries(
    const nqdoc::PageID& page, bool withReplies) {
  if (!commentManager_) return {};
  if (!validPageOf(*this, page)) throw mvk::corrupt_data();
  // Must be read before the list is asked for, since that request loads the page and the answer
  // would then be true for every page.
  const bool loadedHere = !commentManager_->isPageLoaded(page);
  std::vector<nqdoc::CommentSummary> summaries;
  if (CommentList* list = commentManager_->getPDFCommentListForPage(page)) {
    struct Top {
      PDFComment* comment;
      std::array<double, 4> box;
    };
    std::vector<Top> tops;
    for (const std::shared_ptr<nqdoc::Comment>& entry : *list) {
      PDFComment* comment = asComment(entry);
      // Only comments that start a thread are sorted. A reply, known by its IRT entry, comes out
      // through its parent's thread when withReplies is set, and is left out otherwise.
      if (!comment || !comment->annotation().GetUnresolved("IRT").IsNull() || comment->hasState())
        continue;
      if (const auto* ink = dynamic_cast<PDFInkComment*>(comment); ink && ink->marked()) continue;
      tops.push_back({comment, getCommentBounds(*comment)});
    }
    // Page space runs upwards, so the larger top edge, box[3], comes first: tops of 130, 270 and
    // 170 come out as 270, 170, 130. With equal tops the higher bottom edge wins, so a box from
    // 110 to 120 precedes one from 100 to 120. Full ties keep their list order.
    std::stable_sort(tops.begin(), tops.end(), [](const Top& a, const Top& b) {
      return a.box[3] != b.box[3] ? a.box[3] > b.box[3] : a.box[1] > b.box[1];
    });
    for (const Top& top : tops) {
      if (withReplies)
        commentManager_->appendCommentThread(*top.comment, *list, page, summaries);
      else
        commentManager_->appendCommentSummary(*top.comment, summaries, false, page);
    }
  }
  // A list that was loaded before this call stays, as others may hold comments from it. The drop
  // waits until the summaries are complete, because tops points at the list's comments.
  if (loadedHere) commentManager_->destroyPDFCommentsListForPage(page);
  return shared(std::move(summaries));
}

std::shared_ptr<nqdoc::CommentSummary> PDFDocument::getCommentSummaryAt(const nqdoc::PageID& page, double x,
                                                                        double y,
                                                                        std::span<const std::int32_t> subtypes) {
  if (!commentManager_) return nullptr;
  if (!validPageOf(*this, page)) throw mvk::corrupt_data();
  const std::shared_ptr<const CommentHitIndex> index = commentManager_->hitIndex(page);
  // The hit gives a position in the page's Annots array, not a comment. The annotation is
  // therefore fetched below, with the position checked against the array's present size.
  const CommentHitIndex::Entry* hit = index ? index->at(x, y, subtypes) : nullptr;
  if (!hit || !store()) return nullptr;
  const store::Dictionary pageDictionary = morvane::pdf::document::GetPageDictionary(*store(), page);
  const std::optional<store::Array> annots = pageDictionary.GetOptionalArray("Annots");
  if (!annots || hit->position >= annots->size()) return nullptr;
  const store::Object element = annots->Get(hit->position);
  if (element.GetKind() != store::ObjectKind::kDictionary) return nullptr;
  // The page's own comment when its list is made; else this one alone, so
  // that a click makes one comment, not the page's.
  std::shared_ptr<nqdoc::Comment> alone;
  // comment does not own what it points at: either the manager's list does, or alone does. That is
  // why alone is declared outside the branch, to last until the summary has been made.
  PDFComment* comment = nullptr;
  if (commentManager_->isPageLoaded(page)) {
    comment = commentManager_->getPDFComment(element.AsDictionary(), page);
  } else {
    alone = PDFCommentFactory::newComment(this, element.AsDictionary(), page);
    comment = asComment(alone);
  }
  if (!comment) return nullptr;
  std::vector<nqdoc::CommentSummary> summaries;
  commentManager_->appendCommentSummary(*comment, summaries, false, page);
  return summaries.empty() ? nullptr : std::make_shared<nqdoc::CommentSummary>(std::move(summaries.front()));
}

// Works on the page's full comment list, loading it if need be and not dropping it afterwards,
// unlike getPageCommentSummaries.
PDFComment* hitTestComments(PDFDocument& document, const nqdoc::PageID& page, double x, double y,
                            uft::Dict& properties, double zoom) {
  PDFCommentManager* manager = document.commentManager();
  if (!manager || !validPageOf(document, page)) return nullptr;
  CommentList* list = manager->getPDFCommentListForPage(page);
  if (!list) return nullptr;
  // Sticky notes first, topmost first: a note under an ink stroke drawn
  // later is still the one found.
  PDFComment* found = nullptr;
  // Pass 0 looks at sticky notes only and pass 1 at everything else, which runs only if no note
  // was hit. With a note listed first and an ink stroke last, both under the point, pass 0 skips
  // the stroke and finds the note.
  for (int pass = 0; pass < 2 && !found; ++pass) {
    // Later entries are drawn over earlier ones, so walking from the back meets the topmost
    // comment first.
    for (auto it = list->rbegin(); it != list->rend(); ++it) {
      PDFComment* comment = asComment(*it);
      if (!comment) continue;
      const bool note = comment->getSubtye() == nqdoc::kCommentText;
      if (note != (pass == 0)) continue;
      if (comment->hitTest(x, y, zoom)) {
        found = comment;
        break;
      }
    }
  }
  // The zoom matters only to the hit test; the properties are read at scale 1. They stay untouched
  // when nothing is hit.
  if (found) manager->getCommentProperties(*found, properties, 1);
  return found;
}

}  // namespace empdf
