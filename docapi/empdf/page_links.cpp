/*
 * Finds the link under a point and works out where it leads. hitTestForPDFLinks calls
 * checkLinksAndGetBoundingBox, which takes the nearby annotations' positions from the comment
 * manager's index, moves a PDFPageLinkIterator to each, tests its rectangle and asks iterate for
 * the target. The helpers, the iterator's constructor and getLinkRange let exceptions through;
 * iterate and the two hit functions catch them, report them and answer with no link.
 */
#include "docapi/empdf/page_links.h"

#include "docapi/empdf/comment_hit_index.h"
#include "docapi/empdf/error_texts.h"
#include "docapi/empdf/outline.h"
#include "docapi/empdf/pdf_comment_manager.h"
#include "docapi/empdf/pdf_document.h"
#include "docapi/empdf/pdf_renderer.h"
#include "docapi/empdf/text_ranges.h"
#include "docapi/uft/url.h"
#include "engine/document/document.h"
#include "engine/document/page_map.h"
#include "engine/store/store.h"
#include "engine/store/text_string_to_utf8.h"

namespace empdf {

namespace page_links_detail {

// Throws instead of returning null when there is no engine document, so callers must run inside a
// try block. The store belongs to the engine document; the reference doesn't keep it alive.
morvane::pdf::store::Store& StoreOf(PDFRenderer& renderer) {
  std::shared_ptr<mvk::pdf::document>* engine = renderer.document().getEngineDocument();
  if (!engine || !*engine) throw mvk::unknown();
  return (*engine)->store();
}

// None when the destination can't be resolved. A negative kind is turned into kMissingPage because
// the hit functions take a kind of -1 for no target and would drop the link.
std::optional<PDFLinkTarget> Destination(PDFRenderer& renderer,
                                         const morvane::pdf::store::Object& destination) {
  std::shared_ptr<PDFDest> dest = renderer.document().resolveDestination(destination);
  if (!dest) return std::nullopt;
  PDFLinkTarget target;
  // A destination whose page the document does not have still counts.
  target.kind = dest->kind >= 0 ? dest->kind : PDFLinkTarget::kMissingPage;
  // Read before the move below, which leaves dest null.
  target.page = dest->page;
  target.destination = std::move(dest);
  return target;
}

std::optional<PDFLinkTarget> URITarget(PDFRenderer& renderer,
                                       const morvane::pdf::store::Dictionary& action) {
  const std::string reference = mvk::pdf::text_string_to_utf8(action.GetRequired("URI"));
  // Relative references resolve against the catalog's /URI /Base, else the
  // document's own URL.
  std::string base = renderer.document().url() ? renderer.document().url() : "";
  // The catalog's base replaces the document's URL whole; the two are not combined.
  const morvane::pdf::store::Dictionary catalog =
      StoreOf(renderer).GetTrailer().AsDictionary().GetDictionary("Root");
  if (const auto uri = catalog.GetOptionalDictionary("URI"))
    if (const auto b = uri->GetOptionalString("Base")) base = mvk::pdf::text_string_to_utf8(*b);
  const uft::URL resolved = uft::URL::resolve(uft::URL::parse(uft::String(base)),
                                              uft::String(reference));
  PDFLinkTarget target;
  target.kind = PDFLinkTarget::kURI;
  target.page.m_map = nullptr;
  target.page.m_id = -2;
  target.text = std::string(resolved.textWithFragment().view());
  return target;
}

}  // namespace page_links_detail

namespace pld = page_links_detail;

// A page without /Annots leaves annots_ empty. isAtEnd is then true, and getLinkRange and iterate
// must not be called, as they use the array unchecked.
PDFPageLinkIterator::PDFPageLinkIterator(PDFRenderer& renderer,
                                         const morvane::pdf::document::PageID& page)
    : renderer_(renderer), page_(page) {
  annots_ = morvane::pdf::document::GetPageDictionary(pld::StoreOf(renderer), page)
                .GetOptionalArray("Annots");
}

bool PDFPageLinkIterator::isAtEnd() const {
  return !annots_ || position_ >= annots_->size() || renderer_.reflowMode() == 1;
}

PDFLinkRangeInfo* PDFPageLinkIterator::getLinkRange() {
  if (renderer_.reflowMode() == 1) return nullptr;
  const morvane::pdf::store::Dictionary annotation = annots_->GetDictionary(position_);
  // The rectangle comes back with its corners in order: /Rect [50 30 10 10] gives x 10, y 10,
  // width 40, height 20, and so the corners 10, 10, 50, 30.
  const morvane::Rectangle r =
      morvane::pdf::store::RectangleFromArray(annotation.GetArray("Rect"));
  return new PDFLinkRangeInfo(renderer_, page_, {r.x, r.y, r.x + r.width, r.y + r.height});
}

// Despite its name this doesn't move on; next and seek do.
std::optional<PDFLinkTarget> PDFPageLinkIterator::iterate() {
  try {
    const morvane::pdf::store::Dictionary annotation = annots_->GetDictionary(position_);
    const morvane::pdf::store::Object dest = annotation.Get("Dest");
    // A /Dest that is present decides alone: if it can't be resolved, /A is not tried.
    if (!dest.IsNull()) return pld::Destination(renderer_, dest);
    const auto action = annotation.GetOptionalDictionary("A");
    if (!action) return std::nullopt;
    const auto kind = action->GetOptionalName("S");
    if (!kind) return std::nullopt;
    if (kind->GetBytes() == "GoTo") return pld::Destination(renderer_, action->GetRequired("D"));
    if (kind->GetBytes() == "URI") return pld::URITarget(renderer_, *action);
    const std::string_view name = kind->GetBytes();
    // Given a kind of their own, so that the hit test can tell them from annotations that lead
    // nowhere and let another link win.
    if (name == "Launch" || name == "GoToR" || name == "GoToE" || name == "JavaScript" || name == "ImportData") {
      PDFLinkTarget refused;
      refused.kind = PDFLinkTarget::kNotFollowed;
      refused.page.m_map = nullptr;
      refused.page.m_id = -2;
      return refused;
    }
    // The rest (named actions, sounds, movies) lead nowhere here.
    return std::nullopt;
  } catch (...) {
    reportCurrentException(&renderer_.document(), &renderer_, "PDFPageLinkIterator::iterate", 2);
    return std::nullopt;
  }
}

std::optional<PDFLinkTarget> checkLinksAndGetBoundingBox(PDFRenderer& renderer,
                                                         const nq::DocPoint& point,
                                                         nq::DocRect* box, double scale) {
  try {
    // The tolerance is five units at scale 1 and shrinks as the page is enlarged: 2.5 at scale 2.
    // A scale of zero is not guarded against here, so it must be nonzero.
    const double t = 5 / scale;
    PDFCommentManager* manager = renderer.document().commentManager();
    // The shared pointer keeps the index alive for the whole loop.
    const std::shared_ptr<const CommentHitIndex> index = manager ? manager->linkIndex(point.page) : nullptr;
    if (!index) return std::nullopt;
    PDFPageLinkIterator links(renderer, point.page);
    // A link that is not followed answers only where no other link does:
    // it never hides one that leads somewhere.
    std::optional<PDFLinkTarget> not_followed;
    nq::DocRect not_followed_box{};
    // The first followed link ends the loop, so the order in which positions arrive decides
    // between overlapping links.
    for (const std::uint32_t position : index->meeting({point.x - t, point.y - t, point.x + t, point.y + t})) {
      links.seek(position);
      if (links.isAtEnd()) break;
      // Releases the range on every way out of the loop body, including exceptions. r below refers
      // into it, which is why the rectangle is copied into the box before the body ends.
      std::unique_ptr<PDFLinkRangeInfo, HighlightRecord::Released> range(links.getLinkRange());
      if (!range) break;
      const nq::DocRect& r = range->rect();
      if (!(r.xMin - t <= point.x && point.x <= r.xMax + t && r.yMin - t <= point.y &&
            point.y <= r.yMax + t))
        continue;
      std::optional<PDFLinkTarget> target = links.iterate();
      if (target && target->kind == PDFLinkTarget::kNotFollowed) {
        // Keeps the first one together with its own rectangle; later ones don't replace it.
        if (!not_followed) not_followed = target, not_followed_box = r;
      } else if (target && target->kind != -1) {
        if (box) *box = r;
        return target;
      }
    }
    // Reached when no followed link was hit. The box is written only together with a target.
    if (not_followed && box) *box = not_followed_box;
    return not_followed;
  } catch (...) {
    reportCurrentException(&renderer.document(), &renderer,
                           "PDFRenderer::checkLinksAndGetBoundingBox", 2);
    return std::nullopt;
  }
}

std::optional<PDFLinkTarget> hitTestForPDFLinks(PDFRenderer& renderer, const nq::DocPoint& point,
                                                LinkHitResult* result, double scale) {
  try {
    nq::DocRect box;
    std::optional<PDFLinkTarget> target = checkLinksAndGetBoundingBox(renderer, point, &box, scale);
    if (!target || target->kind == -1) return std::nullopt;
    // Filled only after a hit. uri is set for URI targets alone and otherwise keeps the caller's
    // value, so a reused result should be cleared first. pageNumber is the page's id, not its
    // index.
    if (result) {
      result->rect = box;
      if (target->kind == PDFLinkTarget::kURI) result->uri = target->text;
      result->pageNumber = point.page.m_id;
    }
    return target;
  } catch (...) {
    reportCurrentException(&renderer.document(), &renderer, "PDFRenderer::hitTestForPDFLinks", 1);
    return std::nullopt;
  }
}

}  // namespace empdf
