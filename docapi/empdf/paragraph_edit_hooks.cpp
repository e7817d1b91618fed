// The renderer's side of a paragraph edit: the paragraph's HTML for the
// editor, and the edit's begin, cancel and commit on the page's layered
// display list, with undo and redo moving its current layer. Each
// operation reports its failures and changes nothing it cannot finish.
#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "docapi/empdf/error_texts.h"
#include "docapi/empdf/pdf_location.h"
#include "docapi/empdf/pdf_document.h"
#include "docapi/empdf/pdf_renderer.h"
#include "docapi/empdf/text_ranges.h"
#include "engine/authoring/authoring_cache.h"
#include "engine/authoring/paragraph_html.h"
#include "engine/authoring/printed_page.h"
#include "engine/content/page_display_list.h"
#include "engine/document/document.h"
#include "engine/document/page_map.h"
#include "engine/foundation/base/context_lock.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/store/indirect_object.h"
#include "engine/store/store.h"

namespace empdf {

namespace {

mvk::pdf::document& EditedDocument(PDFDocument& document) {
  std::shared_ptr<mvk::pdf::document>* engine = document.getEngineDocument();
  if (!engine || !*engine) throw mvk::unknown();
  return **engine;
}

std::shared_ptr<morvane::pdf::document::PageDisplayList> PageList(
    mvk::pdf::document& doc, const morvane::pdf::document::PageID& page) {
  const morvane::pdf::store::Dictionary dictionary =
      morvane::pdf::document::GetPageDictionary(doc.store(), page);
  return morvane::pdf::document::GetRepresentation(
      morvane::pdf::document::GetPageDisplayListCache(doc.caches()), dictionary);
}

nq::RealRect Corners(const morvane::Rectangle& r) {
  return {r.x, r.y, r.x + r.width, r.y + r.height};
}

// A selection end as a position in one of the runs: its show-text entry,
// the string of a TJ as the piece, the glyph as the character. A glyph
// counts as one character here, so where one code gives several (a
// ligature) the mark stands a little early.
std::optional<morvane::pdf::authoring::HtmlTextPosition> RunPosition(
    const nqdoc::Location* location, const morvane::pdf::document::PageID& page,
    const std::vector<morvane::pdf::authoring::TextRun>& runs) {
  const auto* at = dynamic_cast<const PDFLocation*>(location);
  if (!at || at->kind() != PDFLocation::kTextPosition || !(at->point().page == page))
    return std::nullopt;
  const morvane::pdf::textextract::ContentPoint& point = at->point();
  for (const morvane::pdf::authoring::TextRun& run : runs) {
    if (run.entryNumber != point.entry) continue;
    if (point.string >= run.pieces.size()) return std::nullopt;
    const std::size_t length = run.pieces[point.string].text.size();
    if (length == 0) return std::nullopt;
    return morvane::pdf::authoring::HtmlTextPosition{
        point.entry, point.string, std::min<std::uint64_t>(point.glyph, length - 1),
        point.after != 0};
  }
  return std::nullopt;
}

}  // namespace

bool PDFRenderer::getParagraphHtml(const morvane::pdf::document::PageID& page,
                                   const morvane::pdf::authoring::PlatformFontTable& fonts,
                                   std::uint32_t, nq::RealRect& box, nq::RealRect& area,
                                   std::string& html, bool useSelection, double x, double y,
                                   double scale,
                                   double rotation) {
  namespace authoring = morvane::pdf::authoring;
  try {
    mvk::pdf::document& doc = EditedDocument(document_);
    morvane::ContextLock lock;
    const mvk::transient_heap_scope scope;
    const std::shared_ptr<authoring::PDFAuthoringPageRecord> record =
        authoring::GetPageRecord(doc.caches(), page);
    const std::optional<authoring::ParagraphAddress> address =
        record->FindParagraphAt(x, y, rotation);
    authoring::ParagraphHit hit;
    if (!address || !record->GetParagraphAt(x, y, rotation, hit) || hit.runIndices.empty())
      return false;
    box = Corners(hit.pageBox);
    area = Corners(hit.extendedBox);
    authoring::ParagraphHtmlState state;
    state.families = &authoring::GetHtmlFontFamilyCache(doc.caches());
    state.fontRecords = &record->fontRecords;
    state.runs = &record->runsByLayer.at(hit.layer);
    state.runIndices = hit.runIndices;
    state.fontTable = &fonts;
    state.layoutBox = hit.bounds;
    state.scale = scale;
    state.rotation = rotation;
    // The paragraph's own alignment: with none given a right-aligned or
    // centred paragraph would be laid out as a left-aligned one.
    state.alignment = record->paragraphsByLayer.at(address->layer).at(address->paragraph).alignment;
    // The text selection, when the edit starts from it and both its ends
    // lie in the paragraph's layer.
    if (useSelection && highlights_ && highlights_->selectionStart && highlights_->selectionEnd) {
      const auto start = RunPosition(highlights_->selectionStart.get(), page, *state.runs);
      const auto end = RunPosition(highlights_->selectionEnd.get(), page, *state.runs);
      if (start && end) {
        state.markSelection = true;
        state.selectionStart = *start;
        state.selectionEnd = *end;
      }
    }
    authoring::ExportParagraphHtml(html, state);
    if (html.empty()) return false;
    authoring::RecordRunsUnderEdit(*record, hit.layer, hit.runIndices);
    exportedRecord_ = record;
    return true;
  } catch (...) {
    reportCurrentException(&document_, this, "PDFRenderer::getParagraphHtml", kSeverityError);
    return !html.empty();
  }
}

void PDFRenderer::notifyParagraphEditBegin(const morvane::pdf::document::PageID& page) {
  try {
    mvk::pdf::document& doc = EditedDocument(document_);
    morvane::ContextLock lock;
    const std::shared_ptr<morvane::pdf::document::PageDisplayList> list = PageList(doc, page);
    std::shared_ptr<morvane::pdf::authoring::PDFAuthoringPageRecord> record =
        morvane::pdf::authoring::GetPageRecord(doc.caches(), page);
    // The runs the export chose wait in the record it wrote them to.
    if (exportedRecord_ && exportedRecord_->page == page) record = exportedRecord_;
    list->BeginParagraphEdit(record->runsUnderEdit);
    morvane::pdf::document::GetPageDisplayListCache(doc.caches()).KeepEdited(list);
    // The renderer keeps the record for the edit's end (the record holding
    // itself would outlive a document closed with an edit open).
    record->heldDisplayList = list;
    exportedRecord_ = record;
  } catch (...) {
    reportCurrentException(&document_, this, "PDFRenderer::notifyParagraphEditBegin",
                           kSeverityError);
  }
}

void PDFRenderer::notifyParagraphEditCancel(const morvane::pdf::document::PageID& page) {
  try {
    mvk::pdf::document& doc = EditedDocument(document_);
    morvane::ContextLock lock;
    if (exportedRecord_ && exportedRecord_->page == page) {
      exportedRecord_->heldDisplayList.reset();
      exportedRecord_->heldRecord.reset();
    }
    PageList(doc, page)->CancelParagraphEdit();
  } catch (...) {
    reportCurrentException(&document_, this, "PDFRenderer::notifyParagraphEditCancel",
                           kSeverityError);
  }
}

bool PDFRenderer::notifyParagraphEditEnd(
    const void* bytes, std::size_t length, const morvane::pdf::document::PageID& page,
    const std::optional<morvane::pdf::authoring::PrintedPagePlacement>& placement) {
  namespace document = morvane::pdf::document;
  bool committed = false;
  try {
    mvk::pdf::document& doc = EditedDocument(document_);
    morvane::ContextLock lock;
    const std::shared_ptr<document::PageDisplayList> list = PageList(doc, page);
    const std::shared_ptr<morvane::pdf::authoring::PDFAuthoringPageRecord> record = exportedRecord_;
    // Only the page whose edit began can end it.
    if (!record || !(record->page == page) || record->heldDisplayList != list ||
        !list->edit_open())
      throw mvk::unknown();
    record->heldDisplayList.reset();
    record->heldRecord.reset();
    const std::optional<morvane::pdf::store::Dictionary> resources =
        list->content_record().GetResources();
    morvane::pdf::store::Store& store = doc.store();
    morvane::pdf::store::ObjectReference layer;
    if (bytes && length) {
      // A page without resources takes no edit.
      if (resources) {
        layer = morvane::pdf::authoring::CopyPrintedPageIntoStore(bytes, length, store, *resources,
                                                                  list->page_reference(), placement)
                    .layer;
        list->CommitParagraphEdit(mvk::make_engine_unique<document::LayerContentRecord>(
            store.GetObject(layer).AsDictionary(), resources));
        committed = true;
      }
    } else {
      layer = store.AddNewDictionaryObject();
      list->CommitParagraphEdit(mvk::make_engine_unique<document::LayerContentRecord>(
          store.GetObject(layer).AsDictionary(), resources));
      committed = true;
    }
    if (committed) {
      // The layer and its content live in memory only: a save writes the
      // page's content from the layers up to the current one, and nothing
      // in the file names them, so they are not written (an edit written
      // over again would otherwise leave its old text in the file).
      std::vector<morvane::pdf::store::ObjectReference> inMemory{layer};
      const morvane::pdf::store::Object contents =
          store.GetObject(layer).AsDictionary().GetUnresolved("Contents");
      if (contents.GetKind() == morvane::pdf::store::ObjectKind::kReference)
        inMemory.push_back(contents.GetReference());
      for (const morvane::pdf::store::ObjectReference reference : inMemory) {
        if (const std::shared_ptr<morvane::pdf::store::IndirectObject> object =
                store.GetIndirectObject(reference, false))
          object->set_not_written();
      }
    }
  } catch (...) {
    reportCurrentException(&document_, this, "PDFRenderer::notifyParagraphEditEnd", kSeverityError);
  }
  if (!committed) notifyParagraphEditCancel(page);
  return committed;
}

void PDFRenderer::setTransactibleDisplyListDirtyStatus(const morvane::pdf::document::PageID& page,
                                                       bool dirty) {
  try {
    mvk::pdf::document& doc = EditedDocument(document_);
    morvane::ContextLock lock;
    PageList(doc, page)->SetDirty(dirty);
  } catch (...) {
    reportCurrentException(&document_, this, "PDFRenderer::setTransactibleDisplyListDirtyStatus",
                           kSeverityError);
  }
}

std::shared_ptr<morvane::pdf::document::PageDisplayList> PDFRenderer::getTransactibleDisplayListPtr(
    const morvane::pdf::document::PageID& page) {
  try {
    mvk::pdf::document& doc = EditedDocument(document_);
    morvane::ContextLock lock;
    return PageList(doc, page);
  } catch (...) {
    reportCurrentException(&document_, this, "PDFRenderer::getTransactibleDisplayListPtr",
                           kSeverityError);
    return nullptr;
  }
}

void PDFRenderer::executeParagraphEditTransaction(const morvane::pdf::document::PageID& page,
                                                  bool undo) {
  try {
    mvk::pdf::document& doc = EditedDocument(document_);
    morvane::ContextLock lock;
    PageList(doc, page)->MoveCurrentLayer(undo);
  } catch (...) {
    reportCurrentException(&document_, this, "PDFRenderer::executeParagraphEditTransaction",
                           kSeverityError);
  }
}

}  // namespace empdf
