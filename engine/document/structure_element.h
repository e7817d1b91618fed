// Positions in a tagged document's logical structure, as the structure
// walkers hold them: the structure tree root, a structure element, and a
// marked-content sequence on a page that belongs to an element.
//
// A root or element handle may carry an element-kid map: for each element
// (and the root) that leads to one page's content, the positions in its K
// of the kids that do. Through a handle with a non-empty map an element
// counts and returns only those kids, and every handle reached from it
// carries the same map, so a walk from a restricted root sees exactly one
// page's part of the tree. An empty map restricts nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "engine/store/dictionary.h"
#include "engine/store/object_reference.h"

namespace mvk::pdf {

class document;
class structure_node;
class structure_role_map;

// {object number, generation} packed into one word: the number in the high
// half, the generation in the low half.
std::uint64_t pack_reference(morvane::pdf::store::ObjectReference reference);
morvane::pdf::store::ObjectReference unpack_reference(std::uint64_t packed);

// Element (or root) reference -> ascending positions in its K.
using element_kid_map = std::unordered_map<std::uint64_t, std::set<std::uint64_t>>;

// The element-kid map a handle carries. Handles reached from one another
// carry the same map, and no map changes once a root is opened with it, so
// they share one copy: a walk over a root of many kids copies no map. Each
// entry's positions are also kept in a vector, so that kid i of a
// restricted element is found without walking its set.
class shared_kid_map {
 public:
  shared_kid_map() = default;
  explicit shared_kid_map(element_kid_map map);

  const element_kid_map& map() const;
  // The positions listed for the element (or root) with the packed
  // reference, ascending; null when the map lists nothing for it.
  const std::vector<std::uint64_t>* positions(std::uint64_t reference) const;

 private:
  struct entries {
    element_kid_map map;
    std::unordered_map<std::uint64_t, std::vector<std::uint64_t>> positions;
  };
  std::shared_ptr<const entries> entries_;  // null for the empty map
};

// The {number, generation} of the indirect object whose value the
// dictionary is; a direct dictionary (inside another object) is
// mvk::corrupt_data.
morvane::pdf::store::ObjectReference structure_reference(
    const morvane::pdf::store::Dictionary& dictionary);

class structure_element;

class structure_tree_root {
 public:
  structure_tree_root(document& owner, morvane::pdf::store::Dictionary dictionary,
                      element_kid_map kid_map = {})
      : structure_tree_root(owner, std::move(dictionary), shared_kid_map(std::move(kid_map))) {}
  structure_tree_root(document& owner, morvane::pdf::store::Dictionary dictionary,
                      shared_kid_map kid_map)
      : document_(&owner), dictionary_(std::move(dictionary)), kid_map_(std::move(kid_map)) {}

  document& owner() const { return *document_; }
  const morvane::pdf::store::Dictionary& dictionary() const { return dictionary_; }
  const element_kid_map& kid_map() const { return kid_map_.map(); }

  // The root dictionary's reference (mvk::corrupt_data for a direct one).
  morvane::pdf::store::ObjectReference reference() const;
  // The top-level elements: those the map lists for the root, else K's
  // length (a dictionary counts 1, anything else 0).
  std::uint64_t kid_count() const;
  // Kid i as an element carrying the root's map. std::out_of_range at or
  // past the count; std::runtime_error for a map entry shorter than i;
  // mvk::corrupt_data for a kid that is no dictionary.
  structure_element kid(std::uint64_t i) const;
  // The root's RoleMap, when it has one (another kind than a dictionary is
  // mvk::corrupt_data).
  std::optional<structure_role_map> role_map() const;

 private:
  document* document_;
  morvane::pdf::store::Dictionary dictionary_;
  shared_kid_map kid_map_;
};

class structure_element {
 public:
  structure_element(document& owner, morvane::pdf::store::Dictionary dictionary,
                    element_kid_map kid_map = {})
      : structure_element(owner, std::move(dictionary), shared_kid_map(std::move(kid_map))) {}
  structure_element(document& owner, morvane::pdf::store::Dictionary dictionary,
                    shared_kid_map kid_map)
      : document_(&owner), dictionary_(std::move(dictionary)), kid_map_(std::move(kid_map)) {}

  document& owner() const { return *document_; }
  const morvane::pdf::store::Dictionary& dictionary() const { return dictionary_; }
  const element_kid_map& kid_map() const { return kid_map_.map(); }

  // Same element object; the maps are not compared.
  bool operator==(const structure_element& other) const {
    return dictionary_.node() == other.dictionary_.node();
  }

  // S, a required name.
  std::string type() const;
  // Alt as UTF-8, when present (another kind than a string is
  // mvk::corrupt_data).
  std::optional<std::string> alt() const;
  // The element's reference (mvk::corrupt_data for a direct element).
  morvane::pdf::store::ObjectReference reference() const;
  // The kids the map lists for this element, else from K: an integer or a
  // dictionary counts 1, an array its length, anything else 0.
  std::uint64_t kid_count() const;
  // Kid i: an element (a dictionary without Type or of Type StructElem),
  // marked content (an integer, on the element's own Pg; an MCR, on its
  // Pg or the element's), or an object reference (OBJR). Errors as
  // structure_tree_root::kid, and mvk::corrupt_data for a kid of another
  // kind or type, or content without a page.
  structure_node kid(std::uint64_t i) const;

  // The element's parent, from its required P dictionary: the tree root when
  // P's Type is "StructTreeRoot" (mvk::corrupt_data when the document has
  // no structure tree), else the element P. Both carry this handle's map.
  structure_node parent() const;

  // References from the structure tree root down to this element, its own
  // last. The climb must end at the root within 999 steps (a P chain that
  // loops, or leads elsewhere, is mvk::corrupt_data).
  std::vector<std::uint64_t> ancestry() const;

 private:
  document* document_;
  morvane::pdf::store::Dictionary dictionary_;
  shared_kid_map kid_map_;
};

// The characters of a text item, as Unicode code points.
struct text_content {
  std::vector<std::uint32_t> code_points;
};

// An image item: the image XObject (none for an inline image), its pixel
// size and the whole units it covers on the page.
struct image_content {
  std::optional<morvane::pdf::store::Dictionary> image;
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  std::uint64_t placed_width = 0;
  std::uint64_t placed_height = 0;
};

// Where an item lies on its page, in page space; all zero when it covers
// nothing that can be measured.
struct content_bounds {
  double x = 0, y = 0, width = 0, height = 0;
};

// One thing a marked-content sequence shows: a run of text, an image whose
// data must be decoded (handed out as PNG) or can be handed out as JPEG, an
// inline image, or consecutive paths.
struct marked_content_item {
  enum kind_type : std::int32_t {
    kNone = 0,
    kText = 1,
    kImage = 2,
    kJpeg = 3,
    kInline = 4,
    kPath = 5
  };
  std::int32_t kind = kNone;
  std::variant<std::monostate, text_content, image_content> content;
  content_bounds bounds;
};

class structure_content {
 public:
  // A negative page index or marked-content identifier is mvk::corrupt_data.
  structure_content(document& owner, structure_element element, std::int32_t page_index,
                    std::int32_t mcid);

  document& owner() const { return *document_; }
  // The element the marked content belongs to.
  const structure_element& element() const { return element_; }
  std::int32_t page_index() const { return page_index_; }
  std::int32_t mcid() const { return mcid_; }

  // What the marked-content sequence shows, in the order it is drawn: runs
  // of text, images, inline images, paths. Needs the text-extraction
  // layer's extractor installed (std::logic_error otherwise).
  std::vector<marked_content_item> extract_content() const;

 private:
  document* document_;
  structure_element element_;
  std::int32_t page_index_;
  std::int32_t mcid_;
};

// The extractor the text-extraction layer installs (it plays the page).
using content_extractor = std::vector<marked_content_item> (*)(const structure_content& content);
void install_content_extractor(content_extractor extractor);

// Whether the catalog's MarkInfo says Marked true.
bool is_tagged(document& owner);

// The root over a StructTreeRoot dictionary, whose Type must be the name
// StructTreeRoot (mvk::corrupt_data otherwise).
structure_tree_root make_structure_tree_root(document& owner,
                                             morvane::pdf::store::Dictionary dictionary,
                                             const element_kid_map& kid_map);

// The document's structure tree root, present only when the catalog's
// MarkInfo has Marked true and a StructTreeRoot exists; it carries a copy
// of the map. Reading order and copying go by it.
std::optional<structure_tree_root> find_structure_tree_root(document& owner,
                                                            const element_kid_map& kid_map = {});
// The same whatever MarkInfo says: the tree a file holds, for printing it
// and for the way up from one of its elements.
std::optional<structure_tree_root> read_structure_tree_root(document& owner,
                                                            const element_kid_map& kid_map = {});

}  // namespace mvk::pdf
