#include "engine/textextract/page_structure.h"

#include <cmath>
#include <new>

#include "engine/content/page_display_list.h"
#include "engine/document/document.h"
#include "engine/document/page_boxes.h"
#include "engine/document/page_map.h"
#include "engine/document/structure_element.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/render/document_fonts_installer.h"
#include "engine/store/container_impl.h"
#include "engine/store/object_impl.h"
#include "engine/store/store.h"
#include "engine/textextract/bbox_consumers.h"
#include "engine/textextract/inferred_structure_builder.h"
#include "engine/textextract/tagged_structure_builder.h"
#include "engine/textextract/text_dl_consumer.h"

namespace morvane::pdf::textextract {

void NumberStructureNodes(StructureNode& top, std::int64_t& counter) {
  // Depth first without recursion: structures can be deep.
  std::vector<StructureNode*> pending{&top};
  bool first = true;
  while (!pending.empty()) {
    StructureNode* node = pending.back();
    pending.pop_back();
    if (!first) ++counter;
    first = false;
    node->orderNumber = counter;
    node->ordered_.clear();
    node->ordered_.reserve(node->childMap.size());
    for (const auto& [key, child] : node->childMap) node->ordered_.push_back(child);
    for (auto child = node->childMap.rbegin(); child != node->childMap.rend(); ++child)
      pending.push_back(child->second);
  }
}

PageStructure::PageStructure(document::PageID page) : heap(512, 128), layouts(heap), page(page) {
  root = NewNode(nullptr, heap.create<NodeLayout>());
}

StructureNode* PageStructure::NewNode(StructureNode* parent, NodeLayout* layout) {
  StructureNode& node = nodes_.emplace_back();
  node.parent = parent;
  node.layout = layout;
  return &node;
}

LeafContent* PageStructure::NewLeafContent(const content::ContentRange& range) {
  LeafContent& leaf = leaves_.emplace_back();
  leaf.range = range;
  return &leaf;
}

namespace {

// The ranges of the leaves under Block nodes, in tree order.
void CollectBlockRanges(PageStructure& structure) {
  const StructureNode* top = structure.ActiveRoot();
  if (!top) return;
  std::vector<std::pair<const StructureNode*, bool>> pending{{top, false}};
  while (!pending.empty()) {
    const auto [node, inBlock] = pending.back();
    pending.pop_back();
    const bool block = inBlock || (node->layout && node->layout->layoutClass == kBlock);
    if (const content::ContentRange* range = node->leafRange()) {
      if (block) structure.blockRanges.push_back(*range);
      continue;
    }
    const auto& children = node->children();
    for (auto child = children.rbegin(); child != children.rend(); ++child)
      pending.push_back({*child, block});
  }
}

// The page's writing direction from the means of the paragraphs'
// directions.
std::uint8_t DirectionOf(const LayoutBuilder& layouts) {
  const double mx = layouts.directionX.mean, my = layouts.directionY.mean;
  if (std::fabs(mx) > std::fabs(my)) return mx > 0 ? 0 : 2;
  return my > 0 ? 1 : 3;
}

// Content that cannot be read to its end: what played before the damage
// has its structure all the same. A consumer that has seen enough stops
// the play.
void PlayLeniently(document::PageDisplayList& list, render::GStateConsumer& consumer) {
  try {
    list.Play(consumer);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const StopEnumerateContentException&) {
  } catch (const std::exception&) {
  }
}

// Three plays: where text is drawn, the figures and rules around it, then
// the lines and paragraphs; then the finishing passes.
void BuildInferredStructure(mvk::pdf::document& document, document::PageID page,
                            document::PageDisplayList& list, TextConsumerSetup& setup,
                            PageStructure& structure, bool fullAnalysis) {
  const store::Dictionary dictionary = document::GetPageDictionary(document.store(), page);
  const int rotation = document::GetPageRotation(dictionary);
  TextBBoxConsumer text(setup, &list.content_record(), page, rotation);
  PlayLeniently(list, text);
  PageClipContext clipped(&document.caches(), document::GetPageCropBox(dictionary));
  BBoxConsumer boxes(setup, clipped, &list.content_record(), page, rotation, text.text_boxes());
  PlayLeniently(list, boxes);
  InferredStructureBuilder builder(setup, &list.content_record(), page, boxes, structure);
  PlayLeniently(list, builder);
  builder.Finish(fullAnalysis);
  structure.statistics = builder.statistics();
}

}  // namespace

mvk::engine_unique_ptr<PageStructure> BuildPageStructure(mvk::pdf::document& document,
                                                         document::PageID page,
                                                         document::PageDisplayList& list,
                                                         bool tagged, bool fullAnalysis) {
  render::InstallDocumentFonts();
  // A linearized file's source is told ahead which bytes the page needs.
  const std::int32_t index = page.empty() ? document::kNoPageIndex : page.m_map->GetPageIndex(page);
  if (index >= 0) document.store().PrefetchPageData(index);
  auto structure = mvk::make_engine_unique<PageStructure>(page);
  TextConsumerSetup setup(&document.caches());
  if (tagged) {
    TaggedStructureBuilder builder(setup, document, &list.content_record(), page, *structure);
    PlayLeniently(list, builder);
    builder.BuildStructure();
  } else {
    BuildInferredStructure(document, page, list, setup, *structure, fullAnalysis);
  }
  StructureNode* top = structure->ActiveRootNode();
  std::int64_t counter = 0;
  NumberStructureNodes(*top, counter);
  if (!top->childMap.empty() && structure->layouts.directionX.count > 0)
    structure->textDirection = DirectionOf(structure->layouts);
  CollectBlockRanges(*structure);
  return structure;
}

StructureCache::StructureCache(bool tagged, bool fullAnalysis)
    : tagged_(tagged ? 1 : 0), fullAnalysis_(fullAnalysis ? 1 : 0) {}

std::shared_ptr<PageStructure> StructureCache::GetPageStructure(mvk::pdf::document& document,
                                                                document::PageID page) {
  document::DocumentCaches& caches = document.caches();
  const store::Dictionary dictionary = document::GetPageDictionary(document.store(), page);
  const std::shared_ptr<document::PageDisplayList> list =
      document::GetRepresentation(document::GetPageDisplayListCache(caches), dictionary);
  const store::IdentityRecord identity =
      store::ObjectImpl::CurrentVersionSlot(dictionary.payload());
  const StructureCacheKey key{identity.position, identity.tag, list->content_id()};
  auto entry = map_->get_entry(key, [&](const StructureCacheKey&) {
    return BuildPageStructure(document, page, *list, tagged_ != 0, fullAnalysis_ != 0);
  });
  PageStructure* structure = entry->value().get();
  return std::shared_ptr<PageStructure>(std::move(entry), structure);
}

StructureCache& GetTaggedStructureCache(document::DocumentCaches& caches) {
  return caches.appendages().get_or_create<TaggedStructureCacheKey>(
      [] { return std::make_unique<mvk::appendage_detail::node<TaggedStructureCacheKey>>(); });
}

StructureCache& GetUntaggedStructureCache(document::DocumentCaches& caches) {
  return caches.appendages().get_or_create<UntaggedStructureCacheKey>(
      [] { return std::make_unique<mvk::appendage_detail::node<UntaggedStructureCacheKey>>(); });
}

std::shared_ptr<PageStructure> GetPageStructure(mvk::pdf::document& document,
                                                document::PageID page) {
  StructureCache& cache = mvk::pdf::find_structure_tree_root(document)
                              ? GetTaggedStructureCache(document.caches())
                              : GetUntaggedStructureCache(document.caches());
  return cache.GetPageStructure(document, page);
}

}  // namespace morvane::pdf::textextract
