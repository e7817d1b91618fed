// The empty answers of the document operations a format does not override.
#include "docapi/nq/document.h"

#include <algorithm>

#include "docapi/nq/comment.h"
#include "engine/document/accessible.h"

namespace nqdoc {

void* Document::queryInterface(const char*) { return nullptr; }
// The result points to a shared_ptr, so null here means there is no shared_ptr to look at; a
// caller tests this pointer before the one it leads to.
std::shared_ptr<mvk::pdf::document>* Document::getEngineDocument() { return nullptr; }
// True, as reservedG is; the other bool defaults here are false.
bool Document::reservedA() { return true; }
// The out value is cleared as well, so a caller that passes one does not read back what it held
// before the call. A null extra is accepted.
nq::String Document::getMetadata(const nq::String&, std::int32_t, nq::String* extra) {
  if (extra) *extra = nq::String();
  return {};
}
DocumentInfo Document::getDocumentInfo() { return {}; }
// Not quite all zero: the struct's own initialisers leave reflowable true.
InferredStructureStats Document::getInferredStructureStats(const PageID&) { return {}; }
TOCItem* Document::getTOCRoot() { return nullptr; }
// The two found pointers are not written, so they mean something only after a true result.
bool Document::findText(Location*, Location*, std::int32_t, const nq::String&, Location**,
                        Location**) {
  return false;
}
// The vector is left as it came, not cleared: entries a caller already had in it are still there
// after the false.
bool Document::findText(const PageID&, std::int32_t, std::int32_t, const nq::String&,
                        std::vector<LocationPair>*) {
  return false;
}
nq::String Document::getText(Location*, Location*) { return {}; }
nq::String Document::getPageText(const PageID&, bool) { return {}; }
std::vector<AccessibleTextItem> Document::getPageAccessibleContent(const PageID&) { return {}; }
std::vector<mvk::aaa::accessible> Document::get_aaa_PageAccessibleContent(const PageID&) {
  return {};
}
std::int32_t Document::getPageCount() { return 0; }
std::vector<PageID> Document::getPageList() { return {}; }
// The page map's constant stands for "no such page", since 0 is an index a real page can have.
std::int32_t Document::getPageIndex(const PageID&) { return morvane::pdf::document::kNoPageIndex; }
PageID Document::getPageIDForIndex(const std::int32_t&) { return {}; }
morvane::pdf::document::PageMap* Document::getPageMap() { return nullptr; }
Location* Document::getLocationFromPagePosition(const PageID&) { return nullptr; }
nq::String Document::getPageLabel(double) { return {}; }
// -1 and not the usual 0 says that no page has the label.
double Document::getPagePosition(const nq::String&) { return -1; }
void Document::setDocumentPassword(const nq::String&) {}
void Document::reservedB() {}
void Document::reservedC() {}
nqio::Stream* Document::createCopyAndAppendStream() { return nullptr; }
void* Document::reservedD() { return nullptr; }
// Nothing is kept here, so the rule that a kept object blocks new renderers is left to the format
// that overrides this.
void Document::attachObjectOnce(void*) {}
// A null comment goes with index -1: nothing was detached, and there is no place to put it back
// to.
std::pair<SharedComment, std::int32_t> Document::detachComment(Comment*) { return {nullptr, -1}; }
void Document::attachComment(const SharedComment&, const std::int32_t*) {}
bool Document::hasEmbeddedFiles() { return false; }
std::int32_t Document::getPortfolioFolderIndex(const nq::String&) { return -1; }
bool Document::portfolioFolderExists(const nq::String&) { return false; }
bool Document::portfolioFileExists(const nq::String&, const nq::String&) { return false; }
nq::String Document::getDefaultattachmentPath() { return {}; }
nq::String Document::getFolderNameForIndex(std::int32_t) { return {}; }
std::vector<nq::String> Document::getPortfolioChildrenFileNames(const nq::String&) { return {}; }
std::vector<nq::String> Document::getPortfolioChildrenFolderNames(const nq::String&) { return {}; }
bool Document::getPortfolioFileData(const nq::String&, const nq::String&) { return false; }
bool Document::isPortfolio() { return false; }
bool Document::reservedE() { return false; }
SharedComment Document::createComment(const uft::Dict&, const CommentID*) { return nullptr; }
std::vector<SharedComment> Document::deleteComment(Comment*) { return {}; }
bool Document::setActiveComment(Comment*) { return false; }
bool Document::clearActiveComment(Comment*) { return false; }
// The out vector is not touched, so what it held before stays.
void Document::getCommentSummaries(Comment*, const PageID&,
                                   std::vector<std::shared_ptr<CommentSummary>>*) {}
// While this stays empty, getCommentSummaryAt finds nothing; a format that overrides this one gets
// the point look-up with it.
std::vector<std::shared_ptr<CommentSummary>> Document::getPageCommentSummaries(const PageID&,
                                                                               bool) {
  return {};
}
// Works for any format through the virtual getPageCommentSummaries, so its order decides which of
// two overlapping comments wins. An empty subtype list matches nothing. The shared_ptr returned is
// a copy and outlives the temporary list.
std::shared_ptr<CommentSummary> Document::getCommentSummaryAt(const PageID& page, double x, double y,
                                                              std::span<const std::int32_t> subtypes) {
  // Asks without replies. Bounds are read as low x, low y, high x, high y with the edges included:
  // for 10, 20, 30, 40 the point (30, 40) hits and (30.5, 40) misses. A pair stored high before
  // low would never match. Entries are dereferenced unchecked, so the list must hold no null.
  for (const std::shared_ptr<CommentSummary>& s : getPageCommentSummaries(page, false))
    if (std::find(subtypes.begin(), subtypes.end(), s->subtype) != subtypes.end() && x >= s->bounds[0] &&
        x <= s->bounds[2] && y >= s->bounds[1] && y <= s->bounds[3])
      return s;
  return nullptr;
}
Comment* Document::getCommentForID(const CommentID&, const PageID&, uft::Dict&, std::int32_t) {
  return nullptr;
}
bool Document::isModified() { return false; }
bool Document::updatePDF() { return false; }
bool Document::fullSave(const nq::String&) { return false; }
bool Document::deletePages(const std::set<PageSetEntry>&) { return false; }
bool Document::rotatePages(const std::vector<PageID>&, std::int32_t) { return false; }
bool Document::movePages(const std::vector<PageID>&, std::int32_t) { return false; }
bool Document::arrangePages(const std::vector<std::int32_t>&) { return false; }
void Document::requestReRender(const PageID&, const nq::DocRect&) {}
bool Document::saveAsPDF(const char*) { return false; }
void Document::saveAsCopy(const char*) {}
bool Document::flattenPDFInPlace(std::int32_t) { return false; }
bool Document::createFlattenedCopy(const char*, std::int32_t) { return false; }
// Every query gets "not allowed", even one whose object or operation is out of range; codes 2 and
// 3 come only from an override.
std::int32_t Document::getPermission(PermReqObj, PermReqOpr, bool) { return 0; }
// 4 and not 0, so a format that does not override this is not reported as unencrypted.
std::int32_t Document::getSecurityHandlerType() { return 4; }
FieldManager* Document::getFieldManager() { return nullptr; }
// The flag is cleared along with the false answer, and may be null when the caller does not want
// it.
bool Document::isXFAForm(bool* dynamic) {
  if (dynamic) *dynamic = false;
  return false;
}
bool Document::hasAcroFormFields() { return false; }
void Document::swapURL(const nq::String&) {}
bool Document::isHostedServiceForm() { return false; }
uft::String Document::getDocumentJavaScript() { return {}; }
bool Document::needAppearances() { return false; }
void Document::deleteNeedAppearancesKey() {}
void Document::reservedF() {}
bool Document::reservedG() { return true; }

}  // namespace nqdoc
