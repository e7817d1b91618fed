/*
 * Reads a tagged document's structure tree on demand: a handle keeps one dictionary and a shared
 * kid map, and looks up its kids in K at each call. Counting and fetching kids both ask the map
 * first, keyed by the packed reference of the handle's dictionary, and fall back to K when nothing
 * is listed. The root gives elements, an element gives nodes of several sorts, and parent and
 * ancestry climb the other way through P. Marked content is extracted through one process-wide
 * function pointer, which must be installed before extract_content is called.
 */
#include "engine/document/structure_element.h"

#include <atomic>
#include <memory>
#include <stdexcept>
#include <unordered_set>

#include "engine/document/document.h"
#include "engine/document/structure_node.h"
#include "engine/document/structure_object_reference.h"
#include "engine/document/structure_role_map.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/store/array.h"
#include "engine/store/text_string_to_utf8.h"

namespace mvk::pdf {

using morvane::pdf::store::Array;
using morvane::pdf::store::Dictionary;
using morvane::pdf::store::Object;
using morvane::pdf::store::ObjectKind;
using morvane::pdf::store::ObjectReference;

namespace {

constexpr const char* kInconsistentKidMap =
    "Internal error encountered while processing the tree fragment.";

// Atomic because installing and extracting may happen on different threads. One pointer serves all
// documents, and it is null until something is installed.
std::atomic<content_extractor> installed_extractor{nullptr};

// The count of kids K holds: a dictionary (or, with integers, an integer)
// counts 1, an array its length.
std::uint64_t RawKidCount(const Dictionary& dictionary, bool integer_counts) {
  const Object k = dictionary.Get("K");
  switch (k.GetKind()) {
    case ObjectKind::kArray:
      // Entries are counted without a look at their kind, so a null or a string in K still takes
      // an index and fails only when kid() fetches it.
      return k.AsArray().size();
    case ObjectKind::kDictionary:
      return 1;
    case ObjectKind::kInteger:
      // An integer kid is marked content, which only an element may hold: K 3 counts 1 for an
      // element and 0 for the root.
      return integer_counts ? 1 : 0;
    default:
      return 0;
  }
}

// The positions the map lists for the handle's dictionary (asked only
// when the map is not empty: a direct dictionary then is corrupt data).
const std::vector<std::uint64_t>* MappedPositions(const shared_kid_map& map,
                                                  const Dictionary& dictionary) {
  if (map.map().empty()) return nullptr;
  return map.positions(pack_reference(structure_reference(dictionary)));
}

// The count through the map, when it has an entry for the handle.
std::optional<std::uint64_t> MappedCount(const shared_kid_map& map, const Dictionary& dictionary) {
  const std::vector<std::uint64_t>* positions = MappedPositions(map, dictionary);
  // Null means the element is not listed and K decides. A listed element with an empty set is
  // different: it counts 0.
  if (!positions) return std::nullopt;
  return positions->size();
}

// Kid position i of K after the map's restriction: the i-th listed
// position when the map lists the handle's kids.
std::uint64_t MappedPosition(const shared_kid_map& map, const Dictionary& dictionary,
                             std::uint64_t i) {
  const std::vector<std::uint64_t>* positions = MappedPositions(map, dictionary);
  if (!positions) return i;
  // With positions {2, 5} listed, i = 1 gives 5, and i = 2 ends here.
  if (i >= positions->size()) throw std::runtime_error(kInconsistentKidMap);
  return (*positions)[i];
}

// Element i of K (references resolved), or K itself when it is no array.
Object RawKid(const Dictionary& dictionary, std::uint64_t position) {
  const Object k = dictionary.Get("K");
  // A K that is no array is its own single kid, so the position is not looked at.
  if (k.GetKind() != ObjectKind::kArray) return k;
  const Array kids = k.AsArray();
  // Positions from a map are not checked against K until now. A map listing 9 for a K of six
  // entries passes the count check with i = 0 and fails here.
  if (position >= kids.size()) throw corrupt_data();
  return kids.Get(position);
}

}  // namespace

// The result is the key of the kid map, so both halves must come out the same for the same object.
// Reference {3, 0} becomes 3 shifted by 32 bits, 12884901888. The casts to 32 unsigned bits come
// before the widening; without them a negative generation would be sign-extended and overwrite the
// number in the high half.
std::uint64_t pack_reference(ObjectReference reference) {
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(reference.number)) << 32) |
         static_cast<std::uint32_t>(reference.generation);
}

ObjectReference unpack_reference(std::uint64_t packed) {
  // The narrowing cast cuts off the number's half and leaves the generation.
  return {static_cast<std::int32_t>(static_cast<std::uint32_t>(packed >> 32)),
          static_cast<std::int32_t>(static_cast<std::uint32_t>(packed))};
}

ObjectReference structure_reference(const Dictionary& dictionary) {
  if (!dictionary.IsIndirect()) throw corrupt_data();
  const std::optional<ObjectReference> reference =
      morvane::pdf::store::GetObjectReference(dictionary);
  if (!reference) throw corrupt_data();
  return *reference;
}

// ---- The shared map

shared_kid_map::shared_kid_map(element_kid_map map) {
  // An empty map leaves entries_ null, which map() and positions() both test for, and costs no
  // allocation.
  if (map.empty()) return;
  auto made = std::make_shared<entries>();
  made->positions.reserve(map.size());
  // The set is already ascending, so the vector copied from it is too, and index i means the i-th
  // listed kid.
  for (const auto& [reference, listed] : map)
    made->positions.emplace(reference, std::vector<std::uint64_t>(listed.begin(), listed.end()));
  // The move must follow the loop, which still reads map.
  made->map = std::move(map);
  entries_ = std::move(made);
}

const element_kid_map& shared_kid_map::map() const {
  // map() returns a reference, so the null case needs an object that outlives the call.
  static const element_kid_map empty;
  return entries_ ? entries_->map : empty;
}

const std::vector<std::uint64_t>* shared_kid_map::positions(std::uint64_t reference) const {
  if (!entries_) return nullptr;
  const auto found = entries_->positions.find(reference);
  // The pointer leads into the shared entries and holds only while some handle keeps them alive.
  return found == entries_->positions.end() ? nullptr : &found->second;
}

// ---- The root

ObjectReference structure_tree_root::reference() const { return structure_reference(dictionary_); }

std::uint64_t structure_tree_root::kid_count() const {
  if (const std::optional<std::uint64_t> mapped = MappedCount(kid_map_, dictionary_))
    return *mapped;
  return RawKidCount(dictionary_, false);
}

structure_element structure_tree_root::kid(std::uint64_t i) const {
  // The check uses the restricted count, before i is turned into a position in K. With two listed
  // kids, i = 2 is out of range even if K has six.
  if (i >= kid_count()) throw std::out_of_range("");
  const Object kid = RawKid(dictionary_, MappedPosition(kid_map_, dictionary_, i));
  if (kid.GetKind() != ObjectKind::kDictionary) throw corrupt_data();
  return structure_element(*document_, kid.AsDictionary(), kid_map_);
}

std::optional<structure_role_map> structure_tree_root::role_map() const {
  const std::optional<Dictionary> map = dictionary_.GetOptionalDictionary("RoleMap");
  if (!map) return std::nullopt;
  return make_structure_role_map(*document_, nullptr, *map);
}

// ---- Elements

std::string structure_element::type() const {
  return std::string(dictionary_.GetName("S").GetBytes());
}

std::optional<std::string> structure_element::alt() const {
  const std::optional<Object> alt = dictionary_.GetOptionalString("Alt");
  if (!alt) return std::nullopt;
  return text_string_to_utf8(*alt);
}

ObjectReference structure_element::reference() const { return structure_reference(dictionary_); }

std::uint64_t structure_element::kid_count() const {
  // The same lookup guides kid(), so count and index stay in step for a restricted element.
  if (const std::optional<std::uint64_t> mapped = MappedCount(kid_map_, dictionary_))
    return *mapped;
  return RawKidCount(dictionary_, true);
}

structure_node structure_element::kid(std::uint64_t i) const {
  if (i >= kid_count()) throw std::out_of_range("");
  const Object kid = RawKid(dictionary_, MappedPosition(kid_map_, dictionary_, i));
  morvane::pdf::store::Store& store = document_->store();
  switch (kid.GetKind()) {
    case ObjectKind::kInteger: {
      // A bare MCID lies on the element's own page, never an ancestor's.
      const Dictionary page = dictionary_.GetDictionary("Pg");
      return structure_node(
          structure_content(*document_, *this, store.GetPageIndex(page), kid.GetInteger()));
    }
    case ObjectKind::kDictionary: {
      const Dictionary dictionary = kid.AsDictionary();
      const std::optional<Object> type = dictionary.GetOptionalName("Type");
      // A kid without Type is taken as an element; a Type that is present must be one of the three
      // names below.
      const std::string_view name = type ? type->GetBytes() : std::string_view("StructElem");
      if (name == "StructElem")
        return structure_node(structure_element(*document_, dictionary, kid_map_));
      if (name == "OBJR")
        return structure_node(
            make_structure_object_reference(*document_, dictionary.GetDictionary("Obj")));
      if (name == "MCR") {
        std::optional<Dictionary> page = dictionary.GetOptionalDictionary("Pg");
        // The sequence's own page wins. The fallback goes no further than this element, as for a
        // bare integer.
        if (!page) page = dictionary_.GetOptionalDictionary("Pg");
        if (!page) throw corrupt_data();
        return structure_node(structure_content(*document_, *this, store.GetPageIndex(*page),
                                                dictionary.GetRequiredInteger("MCID")));
      }
      throw corrupt_data();
    }
    default:
      throw corrupt_data();
  }
}

structure_node structure_element::parent() const {
  const Dictionary p = dictionary_.GetDictionary("P");
  const std::optional<Object> type = p.GetOptionalName("Type");
  if (type && type->GetBytes() == "StructTreeRoot") {
    // Read without regard to MarkInfo, so that the way up also works in a document not marked as
    // tagged.
    const std::optional<structure_tree_root> root = read_structure_tree_root(*document_);
    if (!root) throw corrupt_data();
    // The root was read with an empty map, so it is built anew around the same dictionary to carry
    // this handle's map.
    return structure_node(structure_tree_root(*document_, root->dictionary(), kid_map_));
  }
  return structure_node(structure_element(*document_, p, kid_map_));
}

// Follows P alone; the kid map plays no part, and neither does the K of the parents.
std::vector<std::uint64_t> structure_element::ancestry() const {
  // Gathered from this element up, then turned round.
  std::vector<std::uint64_t> path{pack_reference(reference())};
  // A P chain that comes back on itself is damage; one of any length that
  // reaches the root is a tree (no step count: a valid tree may be deeper
  // than any such bound), and a file holds only so many objects.
  std::unordered_set<std::uint64_t> seen{path.front()};
  Dictionary current = dictionary_;
  for (;;) {
    const Dictionary p = current.GetDictionary("P");
    const std::optional<Object> type = p.GetOptionalName("Type");
    if (type && type->GetBytes() == "StructTreeRoot") {
      const std::optional<structure_tree_root> root = read_structure_tree_root(*document_);
      // The Type name is not enough: the dictionary must be the very node the catalog points to,
      // or the path would start at a foreign root.
      if (!root || root->dictionary().node() != p.node()) throw corrupt_data();
      path.push_back(pack_reference(root->reference()));
      break;
    }
    // A direct parent has no reference to record, so structure_reference ends the climb with an
    // error.
    path.push_back(pack_reference(structure_reference(p)));
    // If 20 has parent 21 and 21 has parent 20, the climb adds 21, then meets 20 again, which was
    // in the set from the start, and throws.
    if (!seen.insert(path.back()).second) throw corrupt_data();
    current = p;
  }
  return {path.rbegin(), path.rend()};
}

// ---- Marked content

structure_content::structure_content(document& owner, structure_element element,
                                     std::int32_t page_index, std::int32_t mcid)
    : document_(&owner), element_(std::move(element)), page_index_(page_index), mcid_(mcid) {
  // Both ways of reading an MCID in structure_element::kid pass through here, so neither has to
  // test for a negative value itself.
  if (page_index < 0 || mcid < 0) throw corrupt_data();
}

std::vector<marked_content_item> structure_content::extract_content() const {
  // Loaded once into a local, so the null test and the call use the same pointer even if another
  // thread installs a new one in between.
  const content_extractor extractor = installed_extractor.load();
  if (!extractor) throw std::logic_error("no marked-content extractor installed");
  return extractor(*this);
}

void install_content_extractor(content_extractor extractor) {
  // The last call wins, and null takes the extractor away again.
  installed_extractor.store(extractor);
}

// ---- The tree

bool is_tagged(document& owner) {
  const std::optional<Dictionary> mark_info =
      owner.store().GetRoot().GetOptionalDictionary("MarkInfo");
  // A missing MarkInfo and a missing Marked both count as not tagged.
  return mark_info && mark_info->GetBool("Marked", false);
}

structure_tree_root make_structure_tree_root(document& owner, Dictionary dictionary,
                                             const element_kid_map& kid_map) {
  // The check is made on opening, so a mistyped root fails before a kid is counted.
  if (dictionary.GetName("Type").GetBytes() != "StructTreeRoot") throw corrupt_data();
  return structure_tree_root(owner, std::move(dictionary), kid_map);
}

std::optional<structure_tree_root> read_structure_tree_root(document& owner,
                                                            const element_kid_map& kid_map) {
  std::optional<Dictionary> root = owner.store().GetRoot().GetOptionalDictionary("StructTreeRoot");
  if (!root) return std::nullopt;
  return make_structure_tree_root(owner, std::move(*root), kid_map);
}

std::optional<structure_tree_root> find_structure_tree_root(document& owner,
                                                            const element_kid_map& kid_map) {
  if (!is_tagged(owner)) return std::nullopt;
  return read_structure_tree_root(owner, kid_map);
}

}  // namespace mvk::pdf
