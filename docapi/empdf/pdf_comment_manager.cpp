/*
 * Keeps the comments of each page as parallel lists of comment objects and annotation
 * dictionaries, made from /Annots at first use and held until they are destroyed. Beside them it
 * caches box indexes for taps, links and drawing, and these count only for the store version they
 * were read at. Adding or removing a comment changes the lists and drops the page's indexes, while
 * a change in place patches the indexes for that one annotation. Replies are followed through
 * their parents to a top comment, which gives the threads used for summaries, reply properties and
 * removal. The mutex guards the map of indexes; the page lists and the comments made outside them
 * are used without it.
 */
#include "docapi/empdf/pdf_comment_manager.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

#include "docapi/empdf/error_texts.h"
#include "docapi/empdf/pdf_comment.h"
#include "docapi/empdf/pdf_document.h"
#include "engine/document/page_map.h"
#include "engine/render/annotation_drawing.h"
#include "engine/store/array.h"
#include "engine/store/container_impl.h"
#include "engine/store/store.h"

namespace empdf {

namespace store = morvane::pdf::store;
using morvane::pdf::document::PageID;

namespace {

// The node's address stands for the annotation: two handles on one object give the same key,
// whichever call made them. The lists' index, the comments made alone and the thread positions are
// all keyed by it.
const void* annotationNode(const store::Object& object) { return object.node(); }

// The cast is unchecked, so a list may hold nothing but PDFComment objects; addPDFCommentToList
// tests this before it inserts. An empty pointer comes back as null.
PDFComment* asPDFComment(const std::shared_ptr<nqdoc::Comment>& comment) {
  return static_cast<PDFComment*>(comment.get());
}

uft::Value managerKey(std::int32_t code) { return uft::Value::fromInt(code); }

}  // namespace

// Rebuilds the map from node to list position. It has to run after each change that shifts
// positions, or lookups would land on a neighbour. When /Annots names one annotation twice,
// emplace keeps the first position.
void PDFCommentManager::PageLists::reindex() {
  index.clear();
  if (!annots) return;
  index.reserve(annots->size());
  for (std::size_t i = 0; i < annots->size(); ++i)
    index.emplace(annotationNode((*annots)[i]), i);
}

PDFCommentManager::PDFCommentManager(PDFDocument& document) : document_(document) {}

PDFCommentManager::~PDFCommentManager() { destroyAllPDFCommentLists(); }

// Reads /Annots into new lists without storing them. Both pointers are null when the page is
// already loaded, has no /Annots or the store is absent. A failure part way is reported, and what
// was gathered up to then is returned.
std::pair<std::unique_ptr<CommentList>, std::unique_ptr<AnnotList>>
PDFCommentManager::populatePDFCommentListFromDocument(const PageID& page, bool makeComments,
                                                      bool makeAnnots) {
  std::unique_ptr<CommentList> comments;
  std::unique_ptr<AnnotList> annots;
  if (pages_.count(page.m_id)) return {};
  try {
    store::Store* s = document_.store();
    if (!s || page.empty()) return {};
    const store::Dictionary pageDictionary = morvane::pdf::document::GetPageDictionary(*s, page);
    const std::optional<store::Array> array = pageDictionary.GetOptionalArray("Annots");
    if (!array) return {};
    if (makeComments) comments = std::make_unique<CommentList>();
    if (makeAnnots) annots = std::make_unique<AnnotList>();
    const std::size_t n = array->size();
    for (std::size_t i = 0; i < n; ++i) {
      const store::Object element = array->Get(i);
      if (element.GetKind() != store::ObjectKind::kDictionary) continue;
      const store::Dictionary annotation = element.AsDictionary();
      // The factory decides which annotations count, so it is asked even when only the
      // dictionaries are wanted. List positions therefore differ from /Annots positions: with
      // three annotations of which the middle one is passed over, the lists hold the first and
      // third at 0 and 1.
      std::shared_ptr<nqdoc::Comment> comment =
          PDFCommentFactory::newComment(&document_, annotation, page);
      if (!comment) continue;
      if (comments) comments->push_back(std::move(comment));
      if (annots) annots->push_back(annotation);
    }
  } catch (...) {
    reportCurrentException(&document_, nullptr,
                           "PDFCommentManager::populatePDFCommentListFromDocument",
                           kSeverityWarning);
  }
  return {std::move(comments), std::move(annots)};
}

void PDFCommentManager::loadPDFCommentListForPage(const PageID& page) {
  if (pages_.count(page.m_id)) return;
  // Must come before pages_[...] makes the entry, because the reader returns nothing for a page
  // that already has one. The entry is made even when both lists are null, so a page without
  // /Annots is not read again.
  auto [comments, annots] = populatePDFCommentListFromDocument(page, true, true);
  PageLists& lists = pages_[page.m_id];
  lists.comments = std::move(comments);
  lists.annots = std::move(annots);
  lists.reindex();
}

bool PDFCommentManager::isPageLoaded(const PageID& page) const {
  return pages_.count(page.m_id) != 0;
}

// Loads the page on demand. The pointer leads into pages_ and ends with the entry, so it must not
// be kept across a call that destroys lists.
PDFCommentManager::PageLists* PDFCommentManager::loadedPage(const PageID& page) {
  if (page.empty()) return nullptr;
  if (!pages_.count(page.m_id)) loadPDFCommentListForPage(page);
  const auto it = pages_.find(page.m_id);
  return it == pages_.end() ? nullptr : &it->second;
}

// Null stands for an empty page id as well as for a page whose lists were never made; callers
// treat both as a page without comments.
CommentList* PDFCommentManager::getPDFCommentListForPage(const PageID& page) {
  PageLists* lists = loadedPage(page);
  return lists ? lists->comments.get() : nullptr;
}

AnnotList* PDFCommentManager::getPDFAnnotListForPage(const PageID& page) {
  PageLists* lists = loadedPage(page);
  return lists ? lists->annots.get() : nullptr;
}

void PDFCommentManager::destroyPDFCommentsListForPage(const PageID& page) {
  const auto it = pages_.find(page.m_id);
  // An entry with a missing list stays, and its page goes on counting as loaded. The hit indexes
  // are left alone too, since they depend on the store version and not on the lists.
  if (it == pages_.end() || !it->second.comments || !it->second.annots) return;
  pages_.erase(it);
}

// Drops the comments made outside the lists as well, so a raw PDFComment pointer handed out
// earlier is valid afterwards only if someone else shares ownership of the comment.
void PDFCommentManager::destroyAllPDFCommentLists() {
  pages_.clear();
  alone_.clear();
  std::lock_guard lock(hit_indexes_mutex_);
  hit_indexes_.clear();
}

// The position is the place in /Annots, not in the comment list. IRT is tested unresolved: a
// reference counts as a reply without its target being read.
std::optional<CommentHitIndex::Entry> hitEntryOf(const store::Dictionary& annotation, std::uint32_t position) {
  const std::optional<store::Object> name = annotation.GetOptionalName("Subtype");
  const std::optional<std::int32_t> subtype = name ? commentSubtypeOfName(name->GetBytes()) : std::nullopt;
  // The comments the page's list would make, and of them the top ones.
  if (!subtype || *subtype == nqdoc::kCommentPopup || !annotation.GetUnresolved("IRT").IsNull() ||
      annotation.GetOptionalString("State").has_value())
    return std::nullopt;
  CommentHitIndex::Entry entry;
  entry.subtype = *subtype;
  entry.position = position;
  if (const std::optional<store::Array> rect = annotation.GetOptionalArray("Rect")) {
    const morvane::Rectangle r = store::RectangleFromArray(*rect);
    // A tap test needs ordered corners, so a negative width or height is turned round: x 100 with
    // width -40 gives 60 to 100. Without a /Rect the entry keeps its default box.
    entry.box = {std::min(r.x, r.x + r.width), std::min(r.y, r.y + r.height), std::max(r.x, r.x + r.width),
                 std::max(r.y, r.y + r.height)};
  }
  return entry;
}

namespace {

// A box holding all the annotation draws, or none when only drawing it
// tells: no finite rectangle, an appearance turned back against the page,
// links (their border is as wide as they say) and lines (their endings).
// An appearance is fitted to the rectangle; the marks of text markup and
// ink go by their points, and a comment's marker sits at the first.
std::optional<std::array<double, 4>> drawnBoxOf(const store::Dictionary& annotation) {
  // Margins added on each side of the finished box: the larger for marks that may carry a marker
  // at a point, the smaller for the rest.
  static constexpr double kMarkerReach = 32, kEdge = 2;
  const std::optional<store::Array> rect = annotation.GetOptionalArray("Rect");
  if (!rect || (annotation.GetInteger("F", 0) & morvane::pdf::render::kAnnotationNoRotate)) return std::nullopt;
  const morvane::Rectangle r = store::RectangleFromArray(*rect);
  std::array<double, 4> box{std::min(r.x, r.x + r.width), std::min(r.y, r.y + r.height),
                            std::max(r.x, r.x + r.width), std::max(r.y, r.y + r.height)};
  // A box with a NaN or infinite edge could not be compared with a drawing area, so the annotation
  // is treated as one that may draw anywhere.
  if (!std::all_of(box.begin(), box.end(), [](double v) { return std::isfinite(v); })) return std::nullopt;
  const std::optional<store::Object> name = annotation.GetOptionalName("Subtype");
  const std::string_view subtype = name ? std::string_view(name->GetBytes()) : std::string_view();
  double reach = kEdge;
  // Widens the box to hold the points of a flat x, y list. A last number without a partner is left
  // out, so seven numbers give three points. False means a coordinate was not finite and the box
  // cannot be used.
  const auto take = [&](const store::Array& points) {
    for (std::size_t i = 0; i + 1 < points.size(); i += 2) {
      const double x = points.GetNumber(i), y = points.GetNumber(i + 1);
      // Tested before the minimum and maximum are taken, because a NaN passed as their second
      // argument is silently dropped and the box would look complete.
      if (!std::isfinite(x) || !std::isfinite(y)) return false;
      box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y)};
    }
    return true;
  };
  if (subtype == "Highlight" || subtype == "StrikeOut" || subtype == "Underline") {
    if (const std::optional<store::Array> quads = annotation.GetOptionalArray("QuadPoints"))
      if (!take(*quads)) return std::nullopt;
    reach = kMarkerReach;
  } else if (subtype == "Ink") {
    if (const std::optional<store::Array> ink = annotation.GetOptionalArray("InkList"))
      for (std::size_t i = 0; i < ink->size(); ++i) {
        const store::Object path = ink->Get(i);
        if (path.GetKind() == store::ObjectKind::kArray && !take(path.AsArray())) return std::nullopt;
      }
    reach = kMarkerReach;
  } else if (subtype == "Link" || subtype == "Line" || subtype == "PolyLine" || subtype == "Polygon") {
    return std::nullopt;
  }
  // A highlight whose rectangle and points span 100 to 200 by 50 to 60 ends as 68 to 232 by 18 to
  // 92.
  box = {box[0] - reach, box[1] - reach, box[2] + reach, box[3] + reach};
  return box;
}

// The rectangle a tap looks for a link in, when the annotation names a
// destination or an action; whether either leads anywhere is read at the
// tap.
std::optional<std::array<double, 4>> linkBoxOf(const store::Dictionary& annotation) {
  if (annotation.GetUnresolved("Dest").IsNull() && annotation.GetUnresolved("A").IsNull()) return std::nullopt;
  const std::optional<store::Array> rect = annotation.GetOptionalArray("Rect");
  if (!rect) return std::nullopt;
  const morvane::Rectangle r = store::RectangleFromArray(*rect);
  return std::array<double, 4>{r.x, r.y, r.x + r.width, r.y + r.height};
}

}  // namespace

// Answers the cached set when its version is the store's current one, else reads all of /Annots
// again. The result is a copy of shared pointers, so a caller keeps a consistent set even when the
// cache entry is replaced or forgotten. The lock is not held while reading; two threads may both
// build, and the later one's set stays.
PDFCommentManager::PageHitIndex PDFCommentManager::pageIndexes(const PageID& page) {
  store::Store* s = document_.store();
  if (!s || page.empty()) return {};
  // Taken before anything is read: if the store moves on during the build, the set carries the
  // older version and the next call builds again.
  const std::uint64_t version = s->GetCurrentVersion();
  {
    std::lock_guard lock(hit_indexes_mutex_);
    if (const auto it = hit_indexes_.find(page.m_id); it != hit_indexes_.end() && it->second.version == version)
      return it->second;
  }
  std::vector<CommentHitIndex::Entry> entries, drawn, links;
  auto identities = std::make_shared<std::vector<Identified>>();
  auto drawing = std::make_shared<AnnotationDrawIndex>();
  const store::Dictionary pageDictionary = morvane::pdf::document::GetPageDictionary(*s, page);
  if (const std::optional<store::Array> array = pageDictionary.GetOptionalArray("Annots")) {
    const std::size_t n = array->size();
    // Counts every element, dictionaries or not. annotationChanged compares it with the array's
    // size to notice added or removed elements.
    drawing->count = n;
    for (std::size_t i = 0; i < n; ++i) {
      const auto position = static_cast<std::uint32_t>(i);
      // Caught for each annotation, so that one damaged entry does not cost the page its indexes.
      try {
        const store::Object element = array->Get(i);
        if (element.GetKind() != store::ObjectKind::kDictionary) continue;
        ++drawing->dictionaries;
        const store::Dictionary annotation = element.AsDictionary();
        if (const std::optional<std::array<double, 4>> rect = linkBoxOf(annotation))
          links.push_back({*rect, 0, position});
        // Box, entry and subtype are all read before the position is filed, so a failure in one of
        // these reads leaves it under anywhere and not among the boxes as well.
        const std::optional<std::array<double, 4>> box = drawnBoxOf(annotation);
        const std::optional<CommentHitIndex::Entry> entry = hitEntryOf(annotation, position);
        const std::optional<store::Object> subtype = annotation.GetOptionalName("Subtype");
        if (subtype && subtype->GetBytes() == "Widget") drawing->widgets = true;
        if (box)
          drawn.push_back({*box, 0, position});
        else
          drawing->anywhere.push_back(position);
        // Identities are kept for top comments only; a reply has no entry and must be looked up
        // through the page's full list.
        if (entry) {
          entries.push_back(*entry);
          const store::IdentityRecord identity = annotation.payload().IdentityForVersion(version);
          // A comment id holds a signed 64-bit position. A larger identity cannot be expressed in
          // one, so it is left out here instead of wrapping to a negative number.
          if (identity.position <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            identities->push_back({static_cast<std::int64_t>(identity.position), identity.tag, position});
        }
      } catch (...) {
        // A damaged annotation is no comment to click, as it is none to
        // list; the overlay tries it wherever it draws, as it always did,
        // and the field highlights look for widgets as they did.
        drawing->anywhere.push_back(position);
        drawing->widgets = true;
        reportCurrentException(&document_, nullptr, "PDFCommentManager::hitIndex", kSeverityWarning);
      }
    }
  }
  drawing->boxes = CommentHitIndex(std::move(drawn));
  PageHitIndex made;
  made.version = version;
  // Null when the page has no top comment, so users of the hit index must test it. The drawing and
  // link indexes are made even when empty, and annotationChanged relies on that.
  made.index = entries.empty() ? nullptr : std::make_shared<const CommentHitIndex>(std::move(entries));
  made.drawing = std::move(drawing);
  made.links = std::make_shared<const CommentHitIndex>(std::move(links));
  // By position, then tag: (5, 1), (5, 3), (9, 0). The binary searches in commentOutsideList and
  // annotationChanged use the same order and must change together with this one.
  std::sort(identities->begin(), identities->end(), [](const Identified& a, const Identified& b) {
    return a.position != b.position ? a.position < b.position : a.tag < b.tag;
  });
  made.identities = std::move(identities);
  std::lock_guard lock(hit_indexes_mutex_);
  hit_indexes_[page.m_id] = made;
  return made;
}

// Null for a page without top comments, and also for an empty page id or a document without a
// store.
std::shared_ptr<const CommentHitIndex> PDFCommentManager::hitIndex(const PageID& page) {
  return pageIndexes(page).index;
}

std::shared_ptr<const AnnotationDrawIndex> PDFCommentManager::drawIndex(const PageID& page) {
  return pageIndexes(page).drawing;
}

std::shared_ptr<const CommentHitIndex> PDFCommentManager::linkIndex(const PageID& page) {
  return pageIndexes(page).links;
}

// Removes only the cache entry; sets already handed out stay usable by their holders. The next
// request reads the page anew.
void PDFCommentManager::forgetHitIndex(const PageID& page) {
  std::lock_guard lock(hit_indexes_mutex_);
  hit_indexes_.erase(page.m_id);
}

// Brings the cached indexes up to date after a change to one annotation, without reading the
// others. It copies the cached set, replaces this annotation's part in each index and stores the
// copy if the cache entry is still the same. Where the place or the history is uncertain it
// forgets the set, which costs a full read later but keeps no stale box.
void PDFCommentManager::annotationChanged(const PageID& page, const store::Dictionary& annotation) {
  store::Store* s = document_.store();
  if (!s || page.empty()) return;
  PageHitIndex was;
  {
    std::lock_guard lock(hit_indexes_mutex_);
    const auto it = hit_indexes_.find(page.m_id);
    // Nothing is cached, so there is nothing to patch; the next request will read the new state
    // anyway.
    if (it == hit_indexes_.end()) return;
    was = it->second;
  }
  const std::uint64_t version = s->GetCurrentVersion();
  std::optional<std::uint32_t> at;
  try {
    // Its place in /Annots by reference: the others are not read.
    const std::optional<store::ObjectReference> reference = store::GetObjectReference(annotation);
    const std::optional<store::Array> annots =
        morvane::pdf::document::GetPageDictionary(*s, page).GetOptionalArray("Annots");
    // The patch holds only if this change is the sole difference. The array must have its old
    // length, and the set may be at most one version behind: one made at version 12 is accepted at
    // 12 or 13, but at 14 another change may lie between.
    if (reference && annots && was.drawing && annots->size() == was.drawing->count &&
        (was.version == version || was.version + 1 == version))
      for (std::size_t i = 0; i < annots->size() && !at; ++i) {
        // Read unresolved to compare references alone. An annotation stored directly in the array
        // matches none, and the page is then forgotten.
        const store::Object element = annots->GetUnresolved(i);
        if (element.GetKind() == store::ObjectKind::kReference && element.GetReference() == *reference)
          at = static_cast<std::uint32_t>(i);
      }
  } catch (...) {
    at.reset();
  }
  if (!at) return forgetHitIndex(page);
  // The copy still points at the old indexes. Each is replaced by a new object and never written
  // to, because other threads may be reading them.
  PageHitIndex made = was;
  made.version = version;
  try {
    const std::optional<CommentHitIndex::Entry> entry = hitEntryOf(annotation, *at);
    if (was.index)
      made.index = std::make_shared<const CommentHitIndex>(was.index->Replacing(*at, entry));
    else if (entry)
      made.index = std::make_shared<const CommentHitIndex>(std::vector{*entry});
    auto drawing = std::make_shared<AnnotationDrawIndex>(*was.drawing);
    // Taken out first, whether or not it was there, so the position cannot appear twice when it is
    // put back below.
    std::erase(drawing->anywhere, *at);
    const std::optional<std::array<double, 4>> box = drawnBoxOf(annotation);
    drawing->boxes = was.drawing->boxes.Replacing(
        *at, box ? std::optional<CommentHitIndex::Entry>({*box, 0, *at}) : std::nullopt);
    // Inserted in order to keep the list ascending, as the full build makes it: position 7 put
    // into 2, 5, 9 gives 2, 5, 7, 9.
    if (!box)
      drawing->anywhere.insert(std::lower_bound(drawing->anywhere.begin(), drawing->anywhere.end(), *at), *at);
    made.drawing = std::move(drawing);
    const std::optional<std::array<double, 4>> link = linkBoxOf(annotation);
    made.links = std::make_shared<const CommentHitIndex>(
        was.links->Replacing(*at, link ? std::optional<CommentHitIndex::Entry>({*link, 0, *at}) : std::nullopt));
    auto identities = std::make_shared<std::vector<Identified>>(*was.identities);
    // Dropped by its place in /Annots, not by its identity, since identities are asked for per
    // version and the old one need not be known here.
    std::erase_if(*identities, [&](const Identified& i) { return i.at == *at; });
    const store::IdentityRecord identity = annotation.payload().IdentityForVersion(version);
    // An annotation that has become a reply has no entry any more, and so gets no identity either.
    if (entry && identity.position <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      const Identified one{static_cast<std::int64_t>(identity.position), identity.tag, *at};
      identities->insert(std::lower_bound(identities->begin(), identities->end(), one,
                                          [](const Identified& a, const Identified& b) {
                                            return a.position != b.position ? a.position < b.position : a.tag < b.tag;
                                          }),
                         one);
    }
    made.identities = std::move(identities);
  } catch (...) {
    // A half-patched copy is thrown away with the cached set; the next request builds both anew.
    return forgetHitIndex(page);
  }
  std::lock_guard lock(hit_indexes_mutex_);
  // Made again or forgotten meanwhile (another thread's drawing): theirs.
  const auto it = hit_indexes_.find(page.m_id);
  // Each full build and each patch makes a new drawing object, so an equal pointer shows that the
  // entry was not replaced since it was copied. The copy in was keeps that object alive, so its
  // address cannot be used again meanwhile.
  if (it != hit_indexes_.end() && it->second.drawing == was.drawing) it->second = std::move(made);
}

// Enters a comment in the page's lists; /Annots is not written here. A null or negative index
// appends and one past the end is cut to the end: with three comments, 1 inserts after the first
// and 9 goes last.
void PDFCommentManager::addPDFCommentToList(const std::shared_ptr<nqdoc::Comment>& comment,
                                            const std::int32_t* index) {
  PDFComment* pdf = dynamic_cast<PDFComment*>(comment.get());
  if (!pdf) return;
  forgetHitIndex(pdf->page());
  // May read the page for the first time, and if /Annots already names this annotation a comment
  // for it is then in the list. The test of the index below finds it: the listed object stays and
  // the one passed in is not added.
  PageLists* lists = loadedPage(pdf->page());
  if (!lists) return;
  if (!lists->comments) lists->comments = std::make_unique<CommentList>();
  if (!lists->annots) lists->annots = std::make_unique<AnnotList>();
  if (lists->index.count(annotationNode(pdf->annotation()))) return;
  std::size_t at = lists->comments->size();
  if (index && *index >= 0) at = std::min<std::size_t>(at, static_cast<std::size_t>(*index));
  lists->comments->insert(lists->comments->begin() + static_cast<std::ptrdiff_t>(at), comment);
  lists->annots->insert(lists->annots->begin() + static_cast<std::ptrdiff_t>(at), pdf->annotation());
  // An append shifts no other position, so one new key is enough; an insertion further forward
  // needs the whole map rebuilt.
  if (at + 1 == lists->annots->size())
    lists->index.emplace(annotationNode(pdf->annotation()), at);
  else
    lists->reindex();
}

// Takes the comment out of both lists and returns it with the position it had, which
// addPDFCommentToList accepts to put it back. A page that is not loaded is not loaded for this;
// the removal is then empty, as it is for a comment not listed.
CommentRemoval PDFCommentManager::removePDFCommentFromList(nqdoc::Comment* comment) {
  PDFComment* pdf = dynamic_cast<PDFComment*>(comment);
  if (!pdf) return {};
  forgetHitIndex(pdf->page());
  const auto it = pages_.find(pdf->page().m_id);
  if (it == pages_.end() || !it->second.comments) return {};
  PageLists& lists = it->second;
  const auto found = lists.index.find(annotationNode(pdf->annotation()));
  if (found == lists.index.end()) return {};
  const std::size_t at = found->second;
  // Copied before the erase: the list may hold the last shared pointer, and the caller goes on
  // using the comment.
  CommentRemoval removal{(*lists.comments)[at], static_cast<std::int32_t>(at)};
  lists.comments->erase(lists.comments->begin() + static_cast<std::ptrdiff_t>(at));
  lists.annots->erase(lists.annots->begin() + static_cast<std::ptrdiff_t>(at));
  lists.reindex();
  return removal;
}

// Looks in lists already made and never loads a page, so null can also mean that the page was not
// read yet.
PDFComment* PDFCommentManager::getPDFComment(const std::optional<store::Dictionary>& annotation,
                                             const PageID& page) {
  try {
    if (!annotation || !annotation->IsValid()) return nullptr;
    const auto it = pages_.find(page.m_id);
    if (it == pages_.end() || !it->second.comments) return nullptr;
    const auto found = it->second.index.find(annotationNode(*annotation));
    if (found == it->second.index.end()) return nullptr;
    // The same node of the same indirect object of the same store.
    const store::Dictionary& listed = (*it->second.annots)[found->second];
    if (listed.owner() != annotation->owner() || listed.store() != annotation->store())
      return nullptr;
    return asPDFComment((*it->second.comments)[found->second]);
  } catch (...) {
    reportCurrentException(&document_, nullptr, "PDFCommentManager::getPDFComment",
                           kSeverityWarning);
    return nullptr;
  }
}

// Finds one top comment by its id without making objects for the whole page. The identities give
// its place in /Annots, and the object made there is kept in alone_, so asking again returns the
// same pointer until all lists are destroyed.
PDFComment* PDFCommentManager::commentOutsideList(const nqdoc::CommentID& id, const PageID& page) {
  store::Store* s = document_.store();
  if (!s) return nullptr;
  const PageHitIndex indexes = pageIndexes(page);
  if (!indexes.identities) return nullptr;
  const auto found = std::lower_bound(
      indexes.identities->begin(), indexes.identities->end(), id, [](const Identified& a, const nqdoc::CommentID& b) {
        return a.position != b.position ? a.position < b.position : a.tag < b.tag;
      });
  // lower_bound gives the first record not below the id, which may be a different one; both parts
  // must match.
  if (found == indexes.identities->end() || found->position != id.position || found->tag != id.tag) return nullptr;
  const std::optional<store::Array> annots =
      morvane::pdf::document::GetPageDictionary(*s, page).GetOptionalArray("Annots");
  if (!annots || found->at >= annots->size()) return nullptr;
  const store::Object element = annots->Get(found->at);
  if (element.GetKind() != store::ObjectKind::kDictionary) return nullptr;
  const store::Dictionary annotation = element.AsDictionary();
  // Keyed by node, so one annotation has one object here. An empty slot left by a factory that
  // made nothing is tried again at the next call.
  std::shared_ptr<nqdoc::Comment>& kept = alone_[annotationNode(annotation)];
  if (!kept) kept = PDFCommentFactory::newComment(&document_, annotation, page);
  PDFComment* comment = asPDFComment(kept);
  // The final comparison with the comment's own id turns down an object whose place no longer
  // belongs to the id asked for.
  return comment && comment->getCommentID() == id ? comment : nullptr;
}

// On a page not yet loaded the single lookup comes first, as it avoids making every comment. If it
// fails the full list is loaded and searched, which is how replies are found, having no identity
// record.
PDFComment* PDFCommentManager::getPDFCommentByID(const nqdoc::CommentID& id, const PageID& page) {
  if (!isPageLoaded(page))
    if (PDFComment* alone = commentOutsideList(id, page)) return alone;
  CommentList* list = getPDFCommentListForPage(page);
  if (!list) return nullptr;
  for (const auto& comment : *list)
    if (comment->getCommentID() == id) return asPDFComment(comment);
  return nullptr;
}

// Links the comment to its parent by reference. An unknown parent, the comment itself or a parent
// that is not an indirect object leaves the comment as it was, because /IRT is written as a
// reference.
void PDFCommentManager::setInReplyTo(PDFComment& comment, const nqdoc::CommentID& parent,
                                     const PageID& page) {
  try {
    PDFComment* found = getPDFCommentByID(parent, page);
    if (!found || found == &comment) return;
    const std::optional<store::ObjectReference> reference =
        store::GetObjectReference(found->annotation());
    if (!reference || !found->annotation().IsIndirect()) return;
    comment.annotation().SetReference("IRT", *reference);
    comment.annotation().SetName("RT", "R");
  } catch (...) {
    reportCurrentException(&document_, nullptr, "PDFCommentManager::setInReplyTo",
                           kSeverityWarning);
  }
}

// Gives for each list position the top comment of its thread, a comment being its own top when it
// is no reply or its parent is not listed. Each walk up the parents stops at a finished comment
// and settles its whole chain, so every comment is walked once. With C answering B and B answering
// A, in list order C, B, A, the first walk settles all three as A.
std::vector<PDFComment*> PDFCommentManager::threadRoots(const CommentList& list) {
  const std::size_t n = list.size();
  std::vector<PDFComment*> roots(n, nullptr);
  std::vector<std::uint8_t> state(n, 0);  // 0 new, 1 on the current chain, 2 done
  std::unordered_map<const void*, std::size_t> positions;
  positions.reserve(n);
  for (std::size_t i = 0; i < n; ++i) positions.emplace(annotationNode(asPDFComment(list[i])->annotation()), i);
  std::vector<std::size_t> chain;
  for (std::size_t i = 0; i < n; ++i) {
    if (state[i] == 2) continue;
    chain.clear();
    PDFComment* result = nullptr;
    std::size_t j = i;
    for (;;) {
      if (state[j] == 2) {
        result = roots[j];
        break;
      }
      if (state[j] == 1) {
        result = nullptr;  // a ring of replies has no top comment
        break;
      }
      state[j] = 1;
      chain.push_back(j);
      PDFComment* c = asPDFComment(list[j]);
      PDFComment* parent = c->isCommentSimpleReply() ? c->getInReplyTo() : nullptr;
      // Looked up by node, as the parent object returned need not be the one in this list.
      const auto at = parent ? positions.find(annotationNode(parent->annotation())) : positions.end();
      if (at == positions.end()) {
        result = c;
        break;
      }
      j = at->second;
    }
    // Everything on the chain shares the outcome. For a ring it is null, also for replies that
    // merely lead into the ring.
    for (const std::size_t k : chain) {
      roots[k] = result;
      state[k] = 2;
    }
  }
  return roots;
}

// Collects direct and indirect replies in list order. The root must be the very object in the list
// and a top comment: for a reply in the middle of a thread nothing is found, since its followers
// belong to the thread's top.
void PDFCommentManager::collectReplies(PDFComment& root, const CommentList& list,
                                       std::vector<PDFComment*>& out) {
  const std::vector<PDFComment*> roots = threadRoots(list);
  for (std::size_t i = 0; i < list.size(); ++i) {
    PDFComment* c = asPDFComment(list[i]);
    if (c != &root && roots[i] == &root && c->isCommentSimpleReply()) out.push_back(c);
  }
}

void PDFCommentManager::getReplies(PDFComment& comment, std::vector<PDFComment*>& out) {
  const PageID& page = comment.page();
  // The empty test has to come first, because only a filled page id is asked for its page map. The
  // page's lists must already be loaded; otherwise there are no replies.
  if (page.empty() || page.m_map->GetPageIndex(page) < 0) return;
  const auto it = pages_.find(page.m_id);
  if (it == pages_.end() || !it->second.comments) return;
  collectReplies(comment, *it->second.comments, out);
}

// Stores one dictionary per reply under keys counted from 1, in list order: three replies take
// keys 1, 2 and 3.
void PDFCommentManager::getRepliesParameter(PDFComment& comment, uft::Dict& out) {
  std::vector<PDFComment*> replies;
  getReplies(comment, replies);
  for (std::size_t i = 0; i < replies.size(); ++i) {
    uft::Dict properties = uft::Dict::create(8);
    replies[i]->loadProperties(properties);
    out.set(managerKey(static_cast<std::int32_t>(i + 1)), properties);
  }
}

void PDFCommentManager::getCommentProperties(PDFComment& comment, uft::Dict& out, double zoom) {
  try {
    comment.loadProperties(out);
    out.set(managerKey(nqdoc::prop::kIsReply),
            uft::Value::fromInt(comment.isCommentSimpleReply() ? 1 : 0));
    uft::Dict replies = uft::Dict::create(1);
    getRepliesParameter(comment, replies);
    // Key 1 is set whenever there is any reply, so testing it tells an empty result, and the
    // replies entry is then left out.
    if (!replies.get(managerKey(1)).isNull()) out.set(managerKey(nqdoc::prop::kReplies), replies);
    const CommentRect r = comment.getScreenRect(comment.getRect(), zoom);
    // Written after loadProperties so that the rectangle for the screen, at this zoom, is the one
    // that stays.
    putRectIntoDict(out, nqdoc::prop::kRect, r.x, r.y, r.width, r.height);
  } catch (...) {
    reportCurrentException(&document_, nullptr, "PDFCommentManager::getCommentProperties",
                           kSeverityWarning);
  }
}

// The place in /Annots itself, which can differ from the place in the comment lists, or -1. The
// search is limited to 0x7FFFFFFF elements so that each index fits the 32-bit result.
std::int32_t findAnnotIndex(const store::Dictionary& annotation, store::Store& s,
                            const PageID& page) {
  const store::Dictionary pageDictionary = morvane::pdf::document::GetPageDictionary(s, page);
  const std::optional<store::Array> annots = pageDictionary.GetOptionalArray("Annots");
  if (!annots) return -1;
  const std::size_t n = std::min<std::size_t>(annots->size(), 0x7FFFFFFF);
  for (std::size_t i = 0; i < n; ++i)
    if (annots->Get(i).node() == annotation.node()) return static_cast<std::int32_t>(i);
  return -1;
}

// The index must come from the array as it now stands and must not be -1, which the cast would
// turn into a huge position.
void removeAnnotAt(store::Store& s, const PageID& page, std::int32_t index) {
  const store::Dictionary pageDictionary = morvane::pdf::document::GetPageDictionary(s, page);
  pageDictionary.GetArray("Annots").Remove(static_cast<std::size_t>(index));
}

// Takes the comment off its list, then its annotation and popup out of /Annots. The objects
// themselves stay in the store. The removal is returned even if the store part fails, and it holds
// the comment alive while its page and annotation are still used below.
CommentRemoval PDFCommentManager::removeCommentAnnotation(PDFComment& comment) {
  CommentRemoval removal;
  try {
    removal = removePDFCommentFromList(&comment);
    const PageID& page = comment.page();
    store::Store* s = document_.store();
    if (!s || page.empty() || page.m_map->GetPageIndex(page) < 0) return removal;
    const std::int32_t at = findAnnotIndex(comment.annotation(), *s, page);
    forgetHitIndex(page);
    if (at >= 0) removeAnnotAt(*s, page, at);
    if (const auto popup = comment.annotation().GetOptionalDictionary("Popup")) {
      // Searched only after the annotation is gone, because its removal moves the later elements:
      // a popup that stood at 4 behind an annotation at 3 is now at 3.
      const std::int32_t p = findAnnotIndex(*popup, *s, page);
      if (p >= 0) removeAnnotAt(*s, page, p);
    }
  } catch (...) {
    reportCurrentException(&document_, nullptr, "PDFCommentManager::removeCommentAnnotation",
                           kSeverityWarning);
  }
  return removal;
}

// The replies are gathered first, since each removal changes the list. Each position is the one at
// the time of its own removal: replies at 2 and 4 are recorded as 2 and 3, so putting them back
// must run in reverse order. The comment itself stays.
std::vector<CommentRemoval> PDFCommentManager::removeReplies(PDFComment& comment) {
  std::vector<PDFComment*> replies;
  getReplies(comment, replies);
  std::vector<CommentRemoval> removed;
  for (PDFComment* reply : replies) removed.push_back(removeCommentAnnotation(*reply));
  return removed;
}

// Asks through getProperty, so a class with its own version of it is respected. The result is
// ordered as left, bottom, right, top: edges given as 300 and 120 come out as 120 and 300. A
// missing rectangle gives zeros.
std::array<double, 4> getCommentBounds(PDFComment& comment) {
  uft::Dict scratch = uft::Dict::create(1);
  comment.getProperty(scratch, nqdoc::prop::kRect);
  const CommentRect r = readRectParameter(scratch, nqdoc::prop::kRect);
  return {std::min(r.x, r.x + r.width), std::min(r.y, r.y + r.height),
          std::max(r.x, r.x + r.width), std::max(r.y, r.y + r.height)};
}

// The summary is appended as the last step, so a failure on the way is reported and adds nothing
// to the list.
void PDFCommentManager::appendCommentSummary(PDFComment& comment,
                                             std::vector<nqdoc::CommentSummary>& out,
                                             bool isReply, const PageID& page) {
  try {
    nqdoc::CommentSummary summary;
    uft::Dict scratch = uft::Dict::create(8);
    comment.getProperty(scratch, nqdoc::prop::kContents);
    comment.getProperty(scratch, nqdoc::prop::kAuthor);
    comment.getProperty(scratch, nqdoc::prop::kModDate);
    // An absent property becomes an empty string, so the text fields of a summary are set in
    // either case.
    const auto text = [&scratch](std::int32_t code) {
      const uft::Value& v = scratch.get(managerKey(code));
      return v.isNull() ? nq::String("") : nq::String(v.toString());
    };
    summary.contents = text(nqdoc::prop::kContents);
    summary.author = text(nqdoc::prop::kAuthor);
    summary.modificationDate = text(nqdoc::prop::kModDate);
    const std::array<double, 4> bounds = getCommentBounds(comment);
    std::copy(bounds.begin(), bounds.end(), summary.bounds);
    summary.subtype = comment.getSubtye();
    if (!isReply && (summary.subtype == nqdoc::kCommentHighlight ||
                     summary.subtype == nqdoc::kCommentStrikeOut ||
                     summary.subtype == nqdoc::kCommentUnderline))
      summary.quadPoints = comment.readQuadPoints();
    uft::Dict colour = uft::Dict::create(4);
    comment.getProperty(colour, nqdoc::prop::kColor);
    const auto r = numberParameter(colour, nqdoc::prop::kRed);
    const auto g = numberParameter(colour, nqdoc::prop::kGreen);
    const auto b = numberParameter(colour, nqdoc::prop::kBlue);
    // A colour is taken over only with all three parts; otherwise the summary keeps its default
    // colour.
    if (r && g && b) {
      summary.red = static_cast<float>(*r);
      summary.green = static_cast<float>(*g);
      summary.blue = static_cast<float>(*b);
    }
    comment.getProperty(colour, nqdoc::prop::kOpacity);
    summary.opacity = static_cast<float>(getOpacityParameter(colour));
    summary.page = page;
    summary.isReply = isReply;
    summary.id = comment.getCommentID();
    out.push_back(std::move(summary));
  } catch (...) {
    reportCurrentException(&document_, nullptr, "PDFCommentManager::appendCommentSummary",
                           kSeverityWarning);
  }
}

// The comment first, then its replies in list order. Each call works out the threads of the whole
// list, so for all the comments of a page orderedPageComments is the cheaper way.
void PDFCommentManager::appendCommentThread(PDFComment& comment, const CommentList& list,
                                            const PageID& page,
                                            std::vector<nqdoc::CommentSummary>& out) {
  appendCommentSummary(comment, out, false, page);
  std::vector<PDFComment*> replies;
  collectReplies(comment, list, replies);
  for (PDFComment* reply : replies) appendCommentSummary(*reply, out, true, page);
}

// Puts each top comment directly before its replies, with a flag telling replies apart. With B and
// D answering A, the list A, B, C, D comes out as A, B, D, C.
std::vector<std::pair<PDFComment*, bool>> PDFCommentManager::orderedPageComments(
    const PageID& page) {
  std::vector<std::pair<PDFComment*, bool>> out;
  CommentList* list = getPDFCommentListForPage(page);
  if (!list) return out;
  const std::vector<PDFComment*> roots = threadRoots(*list);
  // The replies of each top comment in list order, found in one pass.
  std::unordered_map<PDFComment*, std::vector<PDFComment*>> replies;
  std::vector<bool> threaded(list->size(), false);
  for (std::size_t i = 0; i < list->size(); ++i) {
    PDFComment* c = asPDFComment((*list)[i]);
    // A reply is moved only under a root that is itself no reply. A reply whose parent is not
    // listed is its own root but gets no followers in the second pass, so replies below it must
    // keep their own place or they would be lost. Members of a ring have a null root and also stay
    // where they are.
    if (roots[i] && roots[i] != c && !roots[i]->isCommentSimpleReply()) {
      replies[roots[i]].push_back(c);
      threaded[i] = true;
    }
  }
  for (std::size_t i = 0; i < list->size(); ++i) {
    if (threaded[i]) continue;
    PDFComment* c = asPDFComment((*list)[i]);
    const bool reply = c->isCommentSimpleReply();
    out.emplace_back(c, reply);
    if (reply) continue;
    if (const auto it = replies.find(c); it != replies.end())
      for (PDFComment* r : it->second) out.emplace_back(r, true);
  }
  return out;
}

// A comment whose summary fails is left out and the others still follow.
std::vector<nqdoc::CommentSummary> PDFCommentManager::pageSummaries(const PageID& page) {
  std::vector<nqdoc::CommentSummary> out;
  for (const auto& [comment, reply] : orderedPageComments(page))
    appendCommentSummary(*comment, out, reply, page);
  return out;
}

// Appends to the output, and looks only at pages whose lists are made, as the mark lives in the
// comment object and not in the file's dictionary.
void PDFCommentManager::getMarkedInkAnnots(std::vector<store::Dictionary>& out, const PageID& page) {
  const auto it = pages_.find(page.m_id);
  if (it == pages_.end() || !it->second.comments) return;
  for (const auto& comment : *it->second.comments) {
    auto* ink = dynamic_cast<PDFInkComment*>(comment.get());
    if (ink && ink->marked()) out.push_back(ink->annotation());
  }
}

}  // namespace empdf
