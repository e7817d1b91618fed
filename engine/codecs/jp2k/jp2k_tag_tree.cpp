/*
 * Builds and decodes quad-trees of lower bounds held in one flat node array linked by parent
 * indices. Create sizes and links the array, Decode refines the nodes between the root and one
 * leaf from the bit reader, and Value reports what is known of a leaf. Bounds persist in the nodes
 * between calls, so bits shared by neighbouring leaves are read once, and the result depends on
 * the order of the Decode calls.
 */
#include "engine/codecs/jp2k/jp2k_tag_tree.h"

#include "engine/codecs/jp2k/jp2k_dec_data_mgr.h"
#include "engine/codecs/jp2k/jp2k_exception.h"
#include "engine/codecs/jp2k/jp2k_memory.h"

namespace {

constexpr std::int32_t kUnknown = 0x7FFFFFFF;
// A path from a leaf to the root is at most this long (grids of 2^31 leaves).
constexpr int kMaxTreeDepth = 34;

}  // namespace

int JP2KTagTreeCreate(JP2KTagTree* tree, std::int32_t width, std::int32_t height,
                      JP2KBlockArena* arena) {
  *tree = JP2KTagTree{};
  // An empty grid succeeds with null nodes, for which Decode returns 0 without reading bits.
  if (width <= 0 || height <= 0) return kJP2KSuccess;
  // Count the nodes of every level.
  std::int64_t count = 0;
  std::int32_t levels = 0;
  // Halving rounds up: a 5 x 3 grid has 15 + 6 + 2 + 1 = 24 nodes and levels = 3.
  for (std::int64_t w = width, h = height;; w = (w + 1) / 2, h = (h + 1) / 2) {
    count += w * h;
    if (w == 1 && h == 1) break;
    ++levels;
  }
  try {
    tree->nodes =
        static_cast<JP2KTagTreeNode*>(JP2KArenaOrHeapCalloc(count, sizeof(JP2KTagTreeNode), arena));
  } catch (const IJP2KException&) {
    return kJP2KOutOfMemory;
  }
  tree->width = width;
  tree->height = height;
  tree->levels = levels;
  tree->nodeCount = static_cast<std::int32_t>(count);
  // Link each node to its parent, level by level.
  std::int64_t base = 0;
  for (std::int64_t w = width, h = height;; w = (w + 1) / 2, h = (h + 1) / 2) {
    const std::int64_t up = base + w * h;
    const std::int64_t upWidth = (w + 1) / 2;
    for (std::int64_t y = 0; y < h; ++y) {
      for (std::int64_t x = 0; x < w; ++x) {
        JP2KTagTreeNode& n = tree->nodes[base + y * w + x];
        n.value = kUnknown;
        n.low = 0;
        n.known = 0;
        // In a 5 x 3 grid, leaf (4, 2) is node 14 and its parent is 15 + 1 * 3 + 2 = 20.
        n.parent =
            (w == 1 && h == 1) ? -1 : static_cast<std::int32_t>(up + (y / 2) * upWidth + x / 2);
      }
    }
    if (w == 1 && h == 1) break;
    base = up;
  }
  return kJP2KSuccess;
}

int JP2KTagTreeDecode(JP2KTagTree* tree, std::int32_t column, std::int32_t row,
                      std::int32_t threshold, JP2KDecDataMgr* mgr) {
  if (!tree->nodes || column < 0 || row < 0 || column >= tree->width || row >= tree->height)
    return 0;
  std::int32_t path[kMaxTreeDepth];
  int depth = 0;
  // The path is gathered leaf first, so path[0] is the leaf and the decoding loop runs backwards.
  for (std::int32_t n = row * tree->width + column; n >= 0 && depth < kMaxTreeDepth;
       n = tree->nodes[n].parent)
    path[depth++] = n;
  // From the root down, each node's bound starts at its parent's.
  std::int32_t low = 0;
  for (int i = depth - 1; i >= 0; --i) {
    JP2KTagTreeNode& node = tree->nodes[path[i]];
    // The higher bound wins, as the parent may have risen while another leaf was decoded.
    if (low > node.low)
      node.low = low;
    else
      low = node.low;
    // With low 0 and threshold 3, bits 0, 1 fix the value at 1; bits 0, 0, 0 stop at low 3, still
    // unknown.
    while (low < threshold && !node.known) {
      if (mgr->ReadBit(nullptr)) {
        node.value = low;
        node.known = 1;
      } else {
        ++low;
      }
    }
    node.low = low;
  }
  const JP2KTagTreeNode& leaf = tree->nodes[path[0]];
  return leaf.known && leaf.value < threshold ? 1 : 0;
}

std::int32_t JP2KTagTreeValue(const JP2KTagTree* tree, std::int32_t column, std::int32_t row) {
  // Indexes without checks, so the tree must be non-empty and the leaf inside the grid.
  const JP2KTagTreeNode& leaf = tree->nodes[row * tree->width + column];
  return leaf.known ? leaf.value : leaf.low;
}

void JP2KTagTreeDestroy(JP2KTagTree* tree, JP2KBlockArena* arena) {
  JP2KArenaOrHeapFree(tree->nodes, arena);
  *tree = JP2KTagTree{};
}
