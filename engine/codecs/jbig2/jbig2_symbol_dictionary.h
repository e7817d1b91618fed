// Symbol dictionaries: the segment that decodes a set of small bitmaps
// (symbols) for text regions to place, importing the exports of the
// dictionaries it refers to, decoding new symbols height class by height
// class (arithmetic or Huffman coded, plain, refined or aggregated) and
// exporting a chosen subset. Also the symbol lists through which text regions
// find symbols by index.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/codecs/jbig2/jbig2_bitmap.h"
#include "engine/codecs/jbig2/jbig2_memory.h"
#include "engine/codecs/jbig2/jbig2_segment.h"

namespace jbig2 {

// A list of symbols; it owns the entries from first_owned on (the others
// belong to the dictionaries they were imported from).
class JBIG2BitmapList : public HeapObject {
 public:
  JBIG2BitmapList() = default;
  ~JBIG2BitmapList();
  JBIG2BitmapList(const JBIG2BitmapList&) = delete;
  JBIG2BitmapList& operator=(const JBIG2BitmapList&) = delete;

  Vector<JBIG2Bitmap*> bitmaps;
  std::size_t first_owned = static_cast<std::size_t>(-1);
};

// The symbols one decode can use: lists in order; indices run through them.
class JBIG2SymbolSet {
 public:
  void add(const Vector<JBIG2Bitmap*>* list) { lists_.push_back(list); }
  std::uint64_t total() const;
  // Null when the index is not below the total.
  JBIG2Bitmap* find(std::uint64_t index) const;

 private:
  Vector<const Vector<JBIG2Bitmap*>*> lists_;
};

inline JBIG2Bitmap* JBIG2FindSymbol(const JBIG2SymbolSet& set, std::uint64_t index) {
  return set.find(index);
}

// What a decoded symbol dictionary segment keeps for later segments.
class JBIG2SymbolDictionary : public HeapObject {
 public:
  JBIG2BitmapList exported;
  bool has_retained_contexts = false;
  Vector<std::uint8_t> retained_contexts;
};

// The whole symbol dictionary segment (type 0).
int JBIG2DecodeSymbolDictionary(JBIG2Segment& segment);

// Frees the segment's exported symbols it owns and its retained contexts.
void JBIG2FreeSymbolDictionary(JBIG2Segment& segment);

}  // namespace jbig2
