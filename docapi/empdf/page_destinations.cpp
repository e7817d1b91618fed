/*
 * Prunes destinations in two stages that share one object's state. It first records every page
 * reachable from the catalog's Pages, then removes named destinations whose target is not among
 * them, remembering the removed names and strings. Outline items and the link annotations of the
 * recorded pages are checked last, since they may refer to a destination by one of those names.
 * One visit counter and one set of seen references span the walks, so looping or oversized
 * structures end the work early instead of hanging it.
 */
#include "docapi/empdf/page_destinations.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/store/array.h"
#include "engine/store/dictionary.h"

namespace empdf {

namespace store = morvane::pdf::store;

namespace {

constexpr int kDestinationDepthLimit = 64;
// 1 << 20 is 1,048,576 visits, a budget shared by all the walks of one run rather than given to
// each.
constexpr std::size_t kDestinationNodeLimit = std::size_t{1} << 20;

using DestinationKey = std::pair<std::int32_t, std::int32_t>;
// Generation is part of the identity, so 5 0 and 5 1 are different pages. A pair also brings the
// ordering that std::set needs.
DestinationKey destinationKey(store::ObjectReference reference) { return {reference.number, reference.generation}; }

class DestinationPruning {
 public:
  explicit DestinationPruning(store::Store& store) : store_(store) {}

  // The order matters: outside() needs pages_ filled, and leadsOutside() needs the gone names and
  // strings that dropNamed() gathers. With outlines walked first, an item whose Dest is a name
  // would keep it after the name's entry was removed.
  void Run() {
    const store::Dictionary root = store_.GetRoot();
    collectPages(root.GetUnresolved("Pages"), 0);
    dropNamed(root);
    if (const std::optional<store::Dictionary> outlines = optionalDictionary(root.Get("Outlines")))
      walkOutline(outlines->GetUnresolved("First"), 0);
    for (const DestinationKey& page : pages_) dropLinks(page);
  }

 private:
  static std::optional<store::Dictionary> optionalDictionary(const store::Object& value) {
    if (value.GetKind() != store::ObjectKind::kDictionary) return std::nullopt;
    return value.AsDictionary();
  }
  // Whether the walk meets this node for the first time and may go on.
  bool firstVisit(const store::Object& node) {
    // Counted before the kind is looked at, so direct nodes, which have no reference to remember,
    // still use up the budget.
    if (++visits_ > kDestinationNodeLimit) return false;
    if (node.GetKind() != store::ObjectKind::kReference) return true;
    return seen_.insert(destinationKey(node.GetReference())).second;
  }

  void collectPages(const store::Object& node, int depth) {
    // A kid that is not a reference is skipped: it has no object number for a destination to
    // match.
    if (depth > kDestinationDepthLimit || node.GetKind() != store::ObjectKind::kReference || !firstVisit(node))
      return;
    const std::optional<store::Dictionary> dictionary =
        optionalDictionary(store_.GetObject(node.GetReference()));
    if (!dictionary) return;
    const store::Object kids = dictionary->Get("Kids");
    // Whatever has no Kids array counts as a page; Type is not consulted.
    if (kids.GetKind() != store::ObjectKind::kArray) {
      pages_.insert(destinationKey(node.GetReference()));
      return;
    }
    const store::Array array = kids.AsArray();
    for (std::size_t i = 0; i < array.size(); ++i) collectPages(array.GetUnresolved(i), depth + 1);
  }

  // The page object a destination array names, when it names one by
  // reference.
  static std::optional<DestinationKey> pageOfArray(const store::Object& destination) {
    if (destination.GetKind() != store::ObjectKind::kArray) return std::nullopt;
    const store::Array array = destination.AsArray();
    if (array.size() == 0) return std::nullopt;
    // Read unresolved because the reference itself is the page's identity. A page number in this
    // place is no reference, so the result is empty and the destination is kept.
    const store::Object page = array.GetUnresolved(0);
    if (page.GetKind() != store::ObjectKind::kReference) return std::nullopt;
    return destinationKey(page.GetReference());
  }
  // A named destination's value: an array, or a dictionary whose D is one.
  static store::Object arrayOfNamed(const store::Object& value) {
    if (value.GetKind() == store::ObjectKind::kDictionary) return value.AsDictionary().Get("D");
    return value;
  }
  // An empty page means "not known to be gone" and answers false, so destinations in forms not
  // understood here stay.
  bool outside(const std::optional<DestinationKey>& page) const { return page && !pages_.count(*page); }

  // The catalog's Dests and the Dests name tree of Names: entries to a
  // page that is gone are taken out, and their names remembered.
  void dropNamed(const store::Dictionary& root) {
    if (const std::optional<store::Dictionary> dests = optionalDictionary(root.Get("Dests"))) {
      // Names are gathered first and removed after the loop, so the dictionary is not changed
      // while it is being iterated.
      std::vector<std::string> gone;
      for (const auto& [name, value] : *dests)
        if (outside(pageOfArray(arrayOfNamed(value.GetKind() == store::ObjectKind::kReference
                                                 ? store_.GetObject(value.GetReference())
                                                 : value))))
          gone.emplace_back(name);
      for (const std::string& name : gone) {
        dests->Remove(name);
        gone_names_.insert(name);
      }
    }
    if (const std::optional<store::Dictionary> names = optionalDictionary(root.Get("Names")))
      if (const std::optional<store::Dictionary> tree = optionalDictionary(names->Get("Dests")))
        walkNameTree(*tree, 0);
  }

  void walkNameTree(const store::Dictionary& node, int depth) {
    if (depth > kDestinationDepthLimit) return;
    const store::Object entries = node.Get("Names");
    if (entries.GetKind() == store::ObjectKind::kArray) {
      const store::Array array = entries.AsArray();
      // Pairs from the end, so that a removal leaves the ones still to see
      // where they were.
      for (std::size_t i = array.size() / 2; i-- > 0;) {
        if (++visits_ > kDestinationNodeLimit) return;
        const store::Object key = array.Get(2 * i);
        if (key.GetKind() != store::ObjectKind::kString) continue;
        if (!outside(pageOfArray(arrayOfNamed(array.Get(2 * i + 1))))) continue;
        // Copied into a string of its own before the entry is removed, for leadsOutside() to look
        // up later.
        gone_strings_.insert(std::string(key.GetBytes()));
        // The value goes before its key; removing the key first would shift the value down to
        // index 2 * i.
        array.Remove(2 * i + 1);
        array.Remove(2 * i);
      }
    }
    const store::Object kids = node.Get("Kids");
    if (kids.GetKind() != store::ObjectKind::kArray) return;
    const store::Array array = kids.AsArray();
    for (std::size_t i = 0; i < array.size(); ++i) {
      // The unresolved kid is what firstVisit() can recognise as a repeat; the resolved one is
      // fetched only once it passes.
      const store::Object kid = array.GetUnresolved(i);
      if (!firstVisit(kid)) continue;
      if (const std::optional<store::Dictionary> child = optionalDictionary(array.Get(i)))
        walkNameTree(*child, depth + 1);
    }
  }

  // Whether a destination (an array, a name or a string) leads to a page
  // that is gone.
  bool leadsOutside(const store::Object& destination) const {
    // Names and strings are looked up in separate sets because they come from separate tables: /a
    // from the catalog's Dests, (a) from the name tree. A name found in neither removal set is
    // left alone, even if it was never defined.
    switch (destination.GetKind()) {
      case store::ObjectKind::kName:
        return gone_names_.count(std::string(destination.GetBytes())) != 0;
      case store::ObjectKind::kString:
        return gone_strings_.count(std::string(destination.GetBytes())) != 0;
      default:
        return outside(pageOfArray(destination));
    }
  }
  // Takes a Dest, or an A going to a destination in this file, that leads
  // to a page that is gone out of the dictionary.
  void dropDestinationOf(const store::Dictionary& holder) {
    if (leadsOutside(holder.Get("Dest"))) holder.Remove("Dest");
    if (const std::optional<store::Dictionary> action = optionalDictionary(holder.Get("A"))) {
      const store::Object kind = action->Get("S");
      // Only GoTo actions are examined; an action of another kind keeps its D whatever that holds.
      // The whole A entry is removed, not just its D.
      if (kind.GetKind() == store::ObjectKind::kName && kind.GetBytes() == "GoTo" &&
          leadsOutside(action->Get("D")))
        holder.Remove("A");
    }
  }

  // Siblings are followed by the loop and only children recurse, so a long flat outline does not
  // deepen the stack. The item is taken by value because the loop moves it along.
  void walkOutline(store::Object item, int depth) {
    // Siblings by Next, children by First, each item once.
    while (depth <= kDestinationDepthLimit && item.GetKind() == store::ObjectKind::kReference &&
           firstVisit(item)) {
      const std::optional<store::Dictionary> dictionary =
          optionalDictionary(store_.GetObject(item.GetReference()));
      if (!dictionary) return;
      dropDestinationOf(*dictionary);
      // Children are walked whether or not the item lost its own destination.
      walkOutline(dictionary->GetUnresolved("First"), depth + 1);
      item = dictionary->GetUnresolved("Next");
    }
  }

  // Runs for pages still in the tree only; annotations of deleted pages are not visited.
  void dropLinks(const DestinationKey& page) {
    const std::optional<store::Dictionary> dictionary =
        optionalDictionary(store_.GetObject({page.first, page.second}));
    if (!dictionary) return;
    const store::Object annots = dictionary->Get("Annots");
    if (annots.GetKind() != store::ObjectKind::kArray) return;
    const store::Array array = annots.AsArray();
    for (std::size_t i = 0; i < array.size(); ++i) {
      // Annotations are counted but not checked against seen_. One listed by two pages is examined
      // twice, and the second pass finds nothing left to remove.
      if (++visits_ > kDestinationNodeLimit) return;
      const std::optional<store::Dictionary> annot = optionalDictionary(array.Get(i));
      if (!annot) continue;
      const store::Object subtype = annot->Get("Subtype");
      if (subtype.GetKind() == store::ObjectKind::kName && subtype.GetBytes() == "Link")
        dropDestinationOf(*annot);
    }
  }

  store::Store& store_;
  std::set<DestinationKey> pages_;
  std::set<DestinationKey> seen_;
  // Never reset during a run: once past the limit, each later walk stops at its next counted node.
  std::size_t visits_ = 0;
  std::set<std::string> gone_names_;
  std::set<std::string> gone_strings_;
};

}  // namespace

// The state lives in a temporary, so each call starts from the page tree as it stands. Call it
// after the pages have left the tree; before that they still count as present and nothing leading
// to them is dropped. Exceptions pass to the caller, with removals already made left in place.
void dropDestinationsOutsidePageTree(store::Store& store) { DestinationPruning(store).Run(); }

}  // namespace empdf
