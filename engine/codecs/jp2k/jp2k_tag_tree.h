// Tag trees of packet headers: per precinct-band, the layer in which each
// code-block is first included and its number of missing most significant
// bit-planes, coded as a quad-tree of lower bounds read a bit at a time.
#pragma once

#include <cstdint>

struct JP2KBlockArena;
struct JP2KDecDataMgr;

struct JP2KTagTreeNode {
  std::int32_t value;   // the node's value once known
  std::int32_t low;     // its lower bound so far
  std::int32_t parent;  // index of the parent node, -1 at the root
  std::uint8_t known;
};

struct JP2KTagTree {
  JP2KTagTreeNode* nodes = nullptr;  // the leaves first, row-major, then each level up
  std::int32_t width = 0, height = 0;
  std::int32_t levels = 0;  // above the leaves: 0 for a 1 x 1 grid
  std::int32_t nodeCount = 0;
};

// Builds the tree over width x height leaves from the arena (or the heap);
// 0, or 8 when memory is short.
int JP2KTagTreeCreate(JP2KTagTree* tree, std::int32_t width, std::int32_t height,
                      JP2KBlockArena* arena);
// Reads bits for leaf (column, row) until its value is known or is known to
// be at least threshold. Returns 1 when the value is known and below threshold.
int JP2KTagTreeDecode(JP2KTagTree* tree, std::int32_t column, std::int32_t row,
                      std::int32_t threshold, JP2KDecDataMgr* mgr);
// The leaf's value once known, else its lower bound.
std::int32_t JP2KTagTreeValue(const JP2KTagTree* tree, std::int32_t column, std::int32_t row);
void JP2KTagTreeDestroy(JP2KTagTree* tree, JP2KBlockArena* arena);
