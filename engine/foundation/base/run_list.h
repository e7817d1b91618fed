// mvk::run_list: a value for every non-negative 32-bit index, stored as runs
// of equal values. Run k covers the indices from the previous run's end
// (from 0 for the first) up to, not including, its own end; the last run
// ends at the largest 32-bit integer, so every index below it falls in a
// run, and neighbouring runs never hold equal values. The page geometry map
// keeps its per-page sizes and flags this way: a document whose pages share
// a size needs one or two runs.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace mvk {

template <class V>
class run_list {
 public:
  static constexpr std::int32_t kEnd = std::numeric_limits<std::int32_t>::max();

  struct run {
    std::int32_t end;
    V value;
    bool operator==(const run&) const = default;
  };

  explicit run_list(V initial = V()) { runs_.push_back({kEnd, std::move(initial)}); }

  // The run holding index (0 <= index < kEnd).
  std::size_t find_run(std::int32_t index) const {
    auto it = std::upper_bound(runs_.begin(), runs_.end(), index,
                               [](std::int32_t i, const run& r) { return i < r.end; });
    return static_cast<std::size_t>(it - runs_.begin());
  }
  const V& at(std::int32_t index) const { return runs_[find_run(index)].value; }
  // The first index of run k.
  std::int32_t run_start(std::size_t k) const { return k == 0 ? 0 : runs_[k - 1].end; }

  // Gives the indices [a, b) the value; nothing for a >= b.
  void assign(std::int32_t a, std::int32_t b, const V& value) {
    a = std::max<std::int32_t>(a, 0);
    if (a >= b) return;
    std::vector<run> next;
    next.reserve(runs_.size() + 2);
    std::size_t k = 0;
    // Runs wholly before a stay; the run holding a keeps its part before a.
    for (; k < runs_.size() && runs_[k].end <= a; ++k) push(next, runs_[k]);
    if (k < runs_.size() && run_start(k) < a) push(next, {a, runs_[k].value});
    push(next, {b, value});
    // Runs wholly inside [a, b) go; the run holding b keeps its part from b.
    for (; k < runs_.size(); ++k)
      if (runs_[k].end > b) push(next, runs_[k]);
    runs_ = std::move(next);
  }

  const std::vector<run>& runs() const { return runs_; }
  bool operator==(const run_list&) const = default;

 private:
  // Appends a run, merged into the last one when their values are equal.
  static void push(std::vector<run>& runs, run r) {
    if (!runs.empty() && runs.back().value == r.value) {
      runs.back().end = r.end;
    } else {
      runs.push_back(std::move(r));
    }
  }

  std::vector<run> runs_;
};

}  // namespace mvk
