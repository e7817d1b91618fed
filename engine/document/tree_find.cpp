#include "engine/document/tree_find.h"

#include <stdexcept>
#include <unordered_set>

#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/stack_guard.h"

namespace morvane::pdf::document {
namespace detail {

int StandardNameTreeLookup::tree_traits::Compare(const store::Array& array, std::size_t index,
                                                 const param_key_type& key) {
  // std::string_view compares its bytes as unsigned char.
  const int order = array.GetString(index).GetBytes().compare(key);
  return order < 0 ? -1 : order > 0 ? 1 : 0;
}

int NumberTreeLookup::tree_traits::Compare(const store::Array& array, std::size_t index,
                                           const param_key_type& key) {
  const std::int32_t value = array.Get(index).GetInteger();
  return value < key ? -1 : value > key ? 1 : 0;
}

namespace {

template <class Traits>
class TreeSearch {
 public:
  // Thrown to leave the descent once a leaf was reached.
  struct ex {};

  explicit TreeSearch(const typename Traits::param_key_type& key) : key_(key) {}

  void Step(const store::Dictionary& node) {
    mvk::check_stack_depth();
    if (!visited_.insert(node.node()).second) return;
    // Keeps every visited node alive, so no other node can reuse its address.
    held_.push_back(node);

    const std::optional<store::Array> kids = node.GetOptionalArray("Kids");
    if (!kids) {
      const store::Array entries = node.GetArray(Traits::kLeafKey);
      const std::size_t count = entries.size();
      if (count % 2 != 0) throw mvk::corrupt_data();
      std::size_t lo = 0, hi = count / 2;
      while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        const int order = Traits::Compare(entries, 2 * mid, key_);
        if (order < 0) {
          lo = mid + 1;
        } else if (order > 0) {
          hi = mid;
        } else {
          working_.leaf = typename tree_pos<Traits>::leaf_pos{entries, 2 * mid};
          result_ = working_;
          break;
        }
      }
      throw ex();
    }

    if (!node.Get(Traits::kLeafKey).IsNull()) throw mvk::corrupt_data();
    working_.path.push_back({*kids, std::nullopt});
    const std::size_t level = working_.path.size() - 1;
    for (std::size_t i = 0; i < kids->size(); ++i) {
      const store::Dictionary child = kids->GetDictionary(i);
      const store::Array limits = child.GetArray("Limits");
      if (Traits::Compare(limits, 0, key_) <= 0 && Traits::Compare(limits, 1, key_) >= 0) {
        working_.path[level].index = i;
        Step(child);
      }
    }
    working_.path.pop_back();
  }

  std::optional<tree_pos<Traits>>& result() { return result_; }

 private:
  const typename Traits::param_key_type& key_;
  tree_pos<Traits> working_;
  std::optional<tree_pos<Traits>> result_;
  std::unordered_set<const void*> visited_;
  std::vector<store::Dictionary> held_;
};

}  // namespace

template <class Lookup>
std::optional<tree_pos<typename Lookup::tree_traits>> TreeFindFast(
    const store::Dictionary& root, const typename Lookup::tree_traits::param_key_type& key) {
  TreeSearch<typename Lookup::tree_traits> search(key);
  try {
    search.Step(root);
  } catch (const typename TreeSearch<typename Lookup::tree_traits>::ex&) {
  }
  return std::move(search.result());
}

template std::optional<tree_pos<StandardNameTreeLookup::tree_traits>>
TreeFindFast<StandardNameTreeLookup>(const store::Dictionary&, const std::string_view&);
template std::optional<tree_pos<NumberTreeLookup::tree_traits>> TreeFindFast<NumberTreeLookup>(
    const store::Dictionary&, const std::int32_t&);

}  // namespace detail

namespace {

template <class Traits>
std::optional<store::Object> ValueAt(const std::optional<detail::tree_pos<Traits>>& position) {
  if (!position) return std::nullopt;
  if (!position->leaf || !position->leaf->index) throw std::invalid_argument("");
  return position->leaf->entries.Get(*position->leaf->index + 1);
}

}  // namespace

std::optional<store::Object> NameTreeFind(const store::Dictionary& root, std::string_view key) {
  return ValueAt(detail::TreeFindFast<detail::StandardNameTreeLookup>(root, key));
}

std::optional<store::Object> NumberTreeFind(const store::Dictionary& root, std::int32_t key) {
  return ValueAt(detail::TreeFindFast<detail::NumberTreeLookup>(root, key));
}

}  // namespace morvane::pdf::document
