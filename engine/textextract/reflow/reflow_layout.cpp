#include "engine/textextract/reflow/reflow_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/content/page_display_list.h"
#include "engine/document/document.h"
#include "engine/document/page_boxes.h"
#include "engine/document/page_map.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/render/document_fonts_installer.h"
#include "engine/textextract/page_structure.h"
#include "engine/textextract/reflow/reflow_handlers.h"
#include "engine/textextract/structure_enumerator.h"
#include "engine/textextract/text_dl_consumer.h"

namespace morvane::pdf::reflow {

void CheckReflowLayoutKey(const ReflowLayoutKey& key) {
  if (!std::isfinite(key.width) || !std::isfinite(key.pageHeight) ||
      !std::isfinite(key.firstPageOffset) || key.viewRotation < 0 || key.viewRotation > 3 ||
      key.pageRotation < 0 || key.pageRotation > 3)
    throw mvk::corrupt_data();
}

void PaginateReflowLayout(ReflowLayout& layout) {
  std::vector<ReflowLineRecord>& records = layout.lineRecords;
  const double P = layout.key.pageHeight;
  const double M = layout.key.firstPageOffset;
  if (P == 0 || records.empty()) return;
  double a = 0;
  if (P > 0) {
    // From the top: a line that would cross a boundary moves down onto it,
    // and so does everything after it.
    layout.pageBodyHeight = P - M;
    double f = -(P - M);
    double g = 0;
    for (ReflowLineRecord& r : records) {
      if (g + r.top - r.height < f) {
        if (r.height < P) g = f - r.top;
        // The boundary moves on by a page, however far the line reaches:
        // a line taller than a page keeps the shift before it.
        f -= P;
      }
      r.shift = g;
    }
    const ReflowLineRecord& last = records.back();
    layout.height = -(last.top - last.height + last.shift);
  } else {
    // From the bottom: a line that would cross a boundary moves up onto
    // it, and so does everything before it.
    double f = -(P + layout.height - M);
    double g = 0;
    for (auto r = records.rbegin(); r != records.rend(); ++r) {
      if (g + r->top > f) {
        if (r->height < -P) g = f + r->height - r->top;
        f -= P;
      }
      r->shift = g;
    }
    const double t = g + records.front().top;
    a = t > 0 ? std::ceil(t / -P) * -P : 0;
    layout.height += a;
  }
  const double c = layout.height - (P - M);
  layout.lastPageFill = c - P * std::floor(c / P);

  // The shifts reach the runs through the builders; a builder's runs from
  // a record's run on take that record's shift.
  auto& builders = layout.builders;
  const std::size_t count = builders.size();
  auto shift = [&](std::uint64_t b, double dy, std::uint64_t from, std::uint64_t to) {
    if (b < count) builders[b]->Shift(dy, from, to);
  };
  const ReflowLineRecord& first = records.front();
  for (std::uint64_t b = 0; b < first.builderIndex && b < count; ++b) shift(b, a, 0, 0);
  if (first.runIndex != 0) shift(first.builderIndex, a, 0, first.runIndex);
  for (std::size_t i = 0; i < records.size(); ++i) {
    const ReflowLineRecord& r = records[i];
    const double m = r.shift - a;
    if (i + 1 == records.size()) {
      shift(r.builderIndex, m, r.runIndex, 0);
      for (std::uint64_t b = r.builderIndex + 1; b < count; ++b) shift(b, m, 0, 0);
      break;
    }
    const ReflowLineRecord& n = records[i + 1];
    if (n.builderIndex == r.builderIndex) {
      shift(r.builderIndex, m, r.runIndex, n.runIndex);
      continue;
    }
    shift(r.builderIndex, m, r.runIndex, 0);
    for (std::uint64_t b = r.builderIndex + 1; b < n.builderIndex && b < count; ++b)
      shift(b, m, 0, 0);
    if (n.runIndex != 0) shift(n.builderIndex, m, 0, n.runIndex);
  }
  records.clear();
}

namespace {

// The inferred structure writes figures by whole entries: a figure leaf
// ends at its last entry's start. A region without runs (a figure, or the
// text that moves with one) that ends there takes in all of that entry, so
// that the strings drawn there move with it, unless the next region starts
// inside the entry. Regions are sorted.
void ReachOverLastEntries(ReflowLayout& layout) {
  for (std::size_t i = 0; i < layout.regions.size(); ++i) {
    ReflowRegion& region = *layout.regions[i];
    ContentPoint& end = region.end;
    if (!region.runs.empty() || end.string != 0 || end.glyph != 0 || end.character != 0 ||
        end.after != 0 || end.count != 0)
      continue;
    if (i + 1 < layout.regions.size() && layout.regions[i + 1]->start.entry == end.entry)
      continue;
    end.string = end.glyph = UINT64_MAX;
    end.after = 1;
  }
}

}  // namespace

void FinishReflowLayout(ReflowLayout& layout, reflow_detail::LayoutEngine* engine) {
  if (engine) {
    engine->Flush();
    layout.height = std::max(layout.height, -engine->CursorY());
  }
  if (layout.key.pageHeight == 0)
    layout.pageBodyHeight = layout.height;
  else
    PaginateReflowLayout(layout);
  layout.lineRecords.clear();
  for (auto& builder : layout.builders) builder->Finish();
  for (auto builder = layout.builders.rbegin(); builder != layout.builders.rend(); ++builder)
    (*builder)->Resolve();
  layout.builders.clear();
  if (layout.regions.size() >= 2) {
    const content::ContentPointLessThan_DocumentOrder before;
    std::stable_sort(layout.regions.begin(), layout.regions.end(),
                     [&](const ReflowRegion* x, const ReflowRegion* y) {
                       return before(x->start, y->start);
                     });
  }
  ReachOverLastEntries(layout);
}

std::unique_ptr<ReflowLayout> BuildReflowLayoutFrom(mvk::pdf::document& document,
                                                    const ReflowLayoutKey& key,
                                                    const textextract::PageStructure& structure,
                                                    reflow_detail::LayoutEngine& engine) {
  CheckReflowLayoutKey(key);
  render::InstallDocumentFonts();
  document::DocumentCaches& caches = document.caches();
  const std::shared_ptr<document::PageDisplayList> list = document::GetRepresentation(
      document::GetPageDisplayListCache(caches),
      document::GetPageDictionary(document.store(), key.page));
  auto layout = std::make_unique<ReflowLayout>(key);
  mvk::transient_heap_scope scope;
  textextract::TextConsumerSetup setup(&caches);
  const textextract::StructureNode* root = structure.ActiveRoot();
  {
    ContainmentMarkHandler containment(*layout, structure);
    textextract::StructureEnumerator enumerator(setup, list, key.page, containment, structure);
    WalkStructure(containment, enumerator, root);
  }
  LinkRegions(*layout, structure);
  ReflowMarkHandler reflow(*layout, engine, structure);
  reflow.visibleBox =
      document::GetPageCropBox(document::GetPageDictionary(document.store(), key.page));
  {
    textextract::StructureEnumerator enumerator(setup, list, key.page, reflow, structure);
    WalkStructure(reflow, enumerator, root);
  }
  reflow.Flush();
  // The items the engine still holds live in the handler: finished before
  // it goes.
  FinishReflowLayout(*layout, &engine);
  // A page whose content flows to nothing (the inferred structure found no
  // text or figure it could place: a Type 3 font's text alone, say), or to
  // nothing that leaves ink (text that only clips what is painted through
  // it, white text over a dark background), is shown unflowed too, so that
  // a page with ink never flows to an empty strip. So is a page without
  // text: there is nothing to read in a column, and of vector art the flow
  // keeps only the paths it sees as figures (shadings painted under clips
  // inside forms are left behind).
  const bool ink = layout->flowedInk || !layout->attached.empty();
  layout->tooComplex =
      structure.useFallbackRoot || !layout->hasText || !(layout->height > 0) || !ink;
  return layout;
}

std::unique_ptr<ReflowLayout> BuildReflowLayout(mvk::pdf::document& document,
                                                const ReflowLayoutKey& key) {
  CheckReflowLayoutKey(key);
  // Reflow always reads the inferred structure, tagged document or not,
  // as the flow reads it.
  const std::shared_ptr<textextract::PageStructure> structure =
      textextract::GetFlowStructureCache(document.caches()).GetPageStructure(document, key.page);
  reflow_detail::FlowLayoutEngine engine(key.width, std::fabs(key.pageHeight), 5);
  return BuildReflowLayoutFrom(document, key, *structure, engine);
}

}  // namespace morvane::pdf::reflow
