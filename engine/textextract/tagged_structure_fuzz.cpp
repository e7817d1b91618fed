// libFuzzer harness of tagged structure over whole files: the input is a
// PDF file. For each of its first pages the page's view of the structure
// tree is built and walked (each element once, a bounded number of nodes),
// every node is asked the accessibility queries (heading level, link and
// figure ancestors), every marked content's items are extracted, and the
// page's tagged text structure is built. Hostile trees (P and K loops,
// deep nesting, looping ParentTree Kids, bad MCIDs) must end in the
// engine's exceptions or a structure, never in a crash, a hang or
// unbounded memory.
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/document/accessible.h"
#include "engine/document/document.h"
#include "engine/document/page_map.h"
#include "engine/document/page_structure.h"
#include "engine/foundation/base/engine_heap.h"
#include "engine/foundation/base/library.h"
#include "engine/store/test_pdf.h"
#include "engine/textextract/mcid_content_extractor.h"
#include "engine/textextract/page_structure.h"

namespace {

constexpr int kPages = 8;
constexpr int kNodes = 2000;
// Each extraction plays the page up to its sequence: a few per page reach
// every kind of item without making a page of many sequences quadratic.
constexpr int kExtractions = 16;

// Every query of one node; a failure loses only that query.
void AskNode(const mvk::aaa::make_accessible& roles, const mvk::pdf::structure_node& node,
             int& extractions) {
  try {
    (void)roles.find_heading_level(node);
    (void)roles.find_link_ancestor(node);
    (void)roles.find_figure_ancestor(node);
  } catch (const std::exception&) {
  }
  const mvk::pdf::structure_content* content = node.content();
  if (content && extractions-- > 0) {
    try {
      (void)content->extract_content();
    } catch (const std::exception&) {
    }
  }
}

void WalkPage(mvk::pdf::document& document, const mvk::aaa::make_accessible& roles,
              std::int32_t index) {
  const mvk::pdf::page_structure view(document, index);
  const std::optional<mvk::pdf::structure_tree_root> root = view.get_structure_tree_root();
  if (!root) return;
  std::vector<mvk::pdf::structure_node> pending;
  for (std::uint64_t i = 0; i < root->kid_count() && i < kNodes; ++i) {
    try {
      pending.emplace_back(root->kid(i));
    } catch (const std::exception&) {
    }
  }
  std::unordered_set<const void*> visited;
  int nodes = 0;
  int extractions = kExtractions;
  while (!pending.empty() && ++nodes < kNodes) {
    const mvk::pdf::structure_node node = std::move(pending.back());
    pending.pop_back();
    AskNode(roles, node, extractions);
    const mvk::pdf::structure_element* element = node.element();
    if (!element || !visited.insert(element->dictionary().node()).second) continue;
    try {
      (void)element->alt();
      const std::uint64_t count = element->kid_count();
      for (std::uint64_t i = 0; i < count && i < kNodes; ++i) {
        try {
          pending.push_back(element->kid(i));
        } catch (const std::exception&) {
        }
      }
    } catch (const std::exception&) {
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static mvk::library_scope library;
  static const bool limited = mvk::set_memory_limits(64ull << 20, 16ull << 20, 1ull << 30, ~0ull);
  (void)limited;
  using namespace morvane::pdf;
  textextract::InstallContentExtractor();
  try {
    mvk::pdf::document document(mvk::make_engine_unique<store::Store>(
        store::testing::MemoryData(std::string(reinterpret_cast<const char*>(data), size))));
    if (!document.store().Open()) return 0;
    const mvk::aaa::make_accessible roles(document);
    const document::PageMap& map = document::GetPageMap(document.caches(), document.store());
    for (std::int32_t index = 0; index < map.GetPageCount() && index < kPages; ++index) {
      try {
        WalkPage(document, roles, index);
      } catch (const std::exception&) {
      }
      try {
        (void)textextract::GetPageStructure(document, map.GetPageIDForIndex(index));
      } catch (const std::exception&) {
      }
    }
  } catch (const std::exception&) {
    // A file that does not open, or a structure tree root that cannot be.
  }
  return 0;
}
