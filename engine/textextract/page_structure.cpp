#include "engine/textextract/page_structure.h"

#include <algorithm>
#include <boost/thread/exceptions.hpp>
#include <cmath>
#include <new>
#include <string>
#include <utility>
#include <vector>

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
#include "engine/textextract/inferred_paragraph.h"
#include "engine/textextract/tagged_structure_builder.h"
#include "engine/textextract/text_dl_consumer.h"
#include "engine/textextract/text_info.h"
#include "engine/textextract/text_search.h"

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
                            PageStructure& structure, bool fullAnalysis, bool forFlow) {
  const store::Dictionary dictionary = document::GetPageDictionary(document.store(), page);
  const int rotation = document::GetPageRotation(dictionary);
  TextBBoxConsumer text(setup, &list.content_record(), page, rotation);
  PlayLeniently(list, text);
  PageClipContext clipped(&document.caches(), document::GetPageCropBox(dictionary));
  BBoxConsumer boxes(setup, clipped, &list.content_record(), page, rotation, text.text_boxes());
  PlayLeniently(list, boxes);
  InferredStructureBuilder builder(setup, &list.content_record(), page, boxes, structure, forFlow);
  PlayLeniently(list, builder);
  // The flow's page reads as a figure exactly when its reading order does:
  // lines it keeps whole say nothing new of whether the page flows.
  std::optional<bool> reflowable;
  if (forFlow) {
    const std::shared_ptr<PageStructure> read = GetUntaggedStructureCache(document.caches()).GetPageStructure(document, page);
    if (read && read->statistics) reflowable = read->statistics->reflowable;
  }
  builder.Finish(fullAnalysis, reflowable);
  structure.statistics = builder.statistics();
}

// The text of a block as a running head or foot keeps it from page to
// page: its characters without digits (its page number) or white space.
std::u32string EdgeText(const TextInfo& info, const StructureNode& block) {
  std::u32string text;
  VisitLeaves(&block, [&](const StructureNode& leaf) {
    if (!leaf.content) return true;
    const content::ContentRange& range = leaf.content->range;
    for (const TextInfoRun& run : info.runs) {
      if (!run.visible || run.position.entry < range.start.entry || run.position.entry > range.end.entry)
        continue;
      for (const std::uint32_t c : run.charCodes)
        if (c > 0x20 && !IsDecimalDigit(c) && !IsSearchSpace(c)) text += static_cast<char32_t>(c);
    }
    return true;
  });
  return text;
}

// The page's heads and feet (the blocks its reading order reads first or
// last as such), each with its text.
std::vector<std::pair<const StructureNode*, std::u32string>> PageEdges(const PageStructure& structure,
                                                                        const TextInfo& info) {
  std::vector<std::pair<const StructureNode*, std::u32string>> edges;
  const StructureNode* root = structure.ActiveRoot();
  if (!root) return edges;
  for (const auto& [key, child] : root->childMap)
    if (child->layout && child->layout->pageEdge != kNotPageEdge) edges.emplace_back(child, EdgeText(info, *child));
  return edges;
}

// For the flow: the heads and feet of the page that run on from the pages
// around it (a head or foot of theirs with the same text, page numbers
// aside) are left out of its numbered structure, as no part of what is
// read on; whether any was. A title or a closing line of the page's own
// stays, and so does everything of a page with nothing else to read.
bool LeaveOutRunningHeadsAndFeet(mvk::pdf::document& document, document::PageID page,
                                 PageStructure& structure) {
  document::DocumentCaches& caches = document.caches();
  StructureNode* root = structure.ActiveRootNode();
  if (!root || page.empty()) return false;
  const auto own = PageEdges(structure, *GetTextInfoCache(caches).GetTextInfo(caches, page));
  if (own.empty()) return false;
  bool bodyText = false;
  for (const auto& [key, child] : root->childMap)
    bodyText = bodyText || (child->layout && child->layout->pageEdge == kNotPageEdge &&
                            child->layout->kind == kParagraphOrHeading);
  if (!bodyText) return false;
  const document::PageMap& map = document::GetPageMap(caches, document.store());
  const std::int32_t index = map.GetPageIndex(page);
  std::vector<const StructureNode*> running;
  for (const std::int32_t other : {index - 1, index + 1, index - 2, index + 2}) {
    if (other < 0 || other >= map.GetPageCount() || running.size() == own.size()) continue;
    try {
      const document::PageID id = map.GetPageIDForIndex(other);
      const std::shared_ptr<PageStructure> theirs = GetUntaggedStructureCache(caches).GetPageStructure(document, id);
      if (!theirs) continue;
      for (const auto& [node, text] : PageEdges(*theirs, *GetTextInfoCache(caches).GetTextInfo(caches, id)))
        for (const auto& [mine, mineText] : own)
          if (mine->layout->pageEdge == node->layout->pageEdge && mineText == text &&
              std::find(running.begin(), running.end(), mine) == running.end())
            running.push_back(mine);
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const boost::thread_interrupted&) {
      throw;
    } catch (const std::exception&) {
      // A page around it that cannot be read says nothing of this one's.
    }
  }
  std::erase_if(root->childMap, [&](const auto& entry) {
    return std::find(running.begin(), running.end(), entry.second) != running.end();
  });
  return !running.empty();
}

}  // namespace

mvk::engine_unique_ptr<PageStructure> BuildPageStructure(mvk::pdf::document& document,
                                                         document::PageID page,
                                                         document::PageDisplayList& list,
                                                         bool tagged, bool fullAnalysis, bool forFlow) {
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
    BuildInferredStructure(document, page, list, setup, *structure, fullAnalysis, forFlow);
  }
  StructureNode* top = structure->ActiveRootNode();
  std::int64_t counter = 0;
  NumberStructureNodes(*top, counter);
  if (!tagged && forFlow && LeaveOutRunningHeadsAndFeet(document, page, *structure)) {
    counter = 0;
    NumberStructureNodes(*top, counter);
  }
  if (!top->childMap.empty() && structure->layouts.directionX.count > 0)
    structure->textDirection = DirectionOf(structure->layouts);
  CollectBlockRanges(*structure);
  return structure;
}

StructureCache::StructureCache(bool tagged, bool fullAnalysis, bool forFlow)
    : tagged_(tagged ? 1 : 0), fullAnalysis_(fullAnalysis ? 1 : 0), forFlow_(forFlow ? 1 : 0) {}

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
    return BuildPageStructure(document, page, *list, tagged_ != 0, fullAnalysis_ != 0, forFlow_ != 0);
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

StructureCache& GetFlowStructureCache(document::DocumentCaches& caches) {
  return caches.appendages().get_or_create<FlowStructureCacheKey>(
      [] { return std::make_unique<mvk::appendage_detail::node<FlowStructureCacheKey>>(); });
}

std::shared_ptr<PageStructure> GetPageStructure(mvk::pdf::document& document,
                                                document::PageID page) {
  StructureCache& cache = mvk::pdf::find_structure_tree_root(document)
                              ? GetTaggedStructureCache(document.caches())
                              : GetUntaggedStructureCache(document.caches());
  return cache.GetPageStructure(document, page);
}

}  // namespace morvane::pdf::textextract
