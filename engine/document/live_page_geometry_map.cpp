#include "engine/document/live_page_geometry_map.h"

#include "engine/document/document.h"
#include "engine/document/page_boxes.h"
#include "engine/document/page_map.h"
#include "engine/foundation/base/context_lock.h"
#include "engine/foundation/base/exceptions.h"

namespace mvk::pdf {

live_page_geometry_map::live_page_geometry_map(document& owner) : document_(owner) {}

page_geometry live_page_geometry_map::get(std::int32_t p) {
  if (p < 0 || p >= confirmed_runs::kEnd) throw corrupt_data();
  page_geometry guess;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    guess = geometry_.at(p);
    if (confirmed_.at(p)) return guess;
  }

  page_geometry computed;
  {
    morvane::ContextLock lock;
    morvane::pdf::store::Store& store = document_.store();
    morvane::pdf::document::PageMap& map =
        morvane::pdf::document::GetPageMap(document_.caches(), store);
    const morvane::pdf::store::Dictionary page =
        morvane::pdf::document::GetPageDictionary(store, map.GetPageIDForIndex(p));
    morvane::pdf::document::GetPageBoxAndRotation(page, computed.box, computed.rotation);
  }

  {
    std::lock_guard<std::mutex> lock(mutex_);
    record(p, computed);
  }
  // A page that looks as guessed is confirmed all the same, but nobody
  // needs telling.
  if (!(computed == guess)) broadcaster_->broadcast(p, computed);
  return computed;
}

void live_page_geometry_map::record(std::int32_t p, const page_geometry& g) {
  // Page p and the unconfirmed pages after it, up to the next confirmed
  // one, are guessed to look like p.
  std::int32_t e = p + 1;
  if (e < confirmed_runs::kEnd) {
    const std::size_t k = confirmed_.find_run(e);
    if (!confirmed_.runs()[k].value) e = confirmed_.runs()[k].end;
  }
  geometry_.assign(p, e, g);
  // So are the pages before it while none of them is confirmed.
  const confirmed_runs::run& first = confirmed_.runs().front();
  if (!first.value && first.end >= p) geometry_.assign(0, p, g);
  confirmed_.assign(p, p + 1, 1);
}

live_page_geometry_map::snapshot_type live_page_geometry_map::snapshot() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return {confirmed_, geometry_};
}

live_page_geometry_map::broadcaster::listener live_page_geometry_map::connect(
    broadcaster::callable listener) {
  return broadcaster_->connect(std::move(listener));
}

void live_page_geometry_map::invalidate(std::int32_t p) {
  if (p < 0 || p >= confirmed_runs::kEnd) return;
  std::lock_guard<std::mutex> lock(mutex_);
  confirmed_.assign(p, p + 1, 0);
}

void live_page_geometry_map::rekey(std::span<const std::int32_t> old_positions) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto valid = [](std::int32_t old) { return old >= 0 && old < confirmed_runs::kEnd; };
  page_geometry tail = kInitialGuess;
  if (!old_positions.empty() && valid(old_positions.back()))
    tail = geometry_.at(old_positions.back());
  confirmed_runs confirmed(0);
  geometry_runs geometry(tail);
  const std::size_t count =
      std::min<std::size_t>(old_positions.size(), static_cast<std::size_t>(confirmed_runs::kEnd));
  for (std::size_t k = 0; k < count; ++k) {
    const std::int32_t old = old_positions[k];
    const auto at = static_cast<std::int32_t>(k);
    if (!valid(old)) {
      geometry.assign(at, at + 1, kInitialGuess);
      continue;
    }
    confirmed.assign(at, at + 1, confirmed_.at(old));
    geometry.assign(at, at + 1, geometry_.at(old));
  }
  confirmed_ = std::move(confirmed);
  geometry_ = std::move(geometry);
}

void live_page_geometry_map::reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  confirmed_ = confirmed_runs(0);
  geometry_ = geometry_runs(kInitialGuess);
}

}  // namespace mvk::pdf
