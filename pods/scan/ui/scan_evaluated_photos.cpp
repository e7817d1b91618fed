/*
 * Reads and writes the verdicts as one JSON object keyed by photo identifier. Load skips entries
 * of the wrong shape one by one and keeps the rest. Save prunes the map in memory first and then
 * replaces the file, so after a false answer the pruned map is still usable and the old file still
 * stands.
 */
#include "pods/scan/ui/scan_evaluated_photos.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/files/files.h"
#include "platform/settings/value.h"

namespace pods {

namespace fs = std::filesystem;
using platform::settings::Value;

std::string ZFKSEvaluatedPhotos::DefaultPath() {
  const std::string caches = platform::files::CachesFolder();
  return caches.empty() ? "" : (fs::path(caches) / "evaluated_files").string();
}

ZFKSEvaluatedPhotos ZFKSEvaluatedPhotos::Load(const std::string& path) {
  ZFKSEvaluatedPhotos photos;
  std::error_code failed;
  // On an error file_size returns the largest value of its type, so a missing file already fails
  // the size test. A file of exactly 8388608 bytes is still read.
  if (path.empty() || fs::file_size(path, failed) > kMostFileBytes || failed) return photos;
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const auto parsed = platform::settings::ParseJson(text.str());
  const auto* root = parsed ? parsed->dictionary() : nullptr;
  if (!root) return photos;
  for (const auto& [identifier, value] : **root) {
    const auto* entry = value.dictionary();
    if (!entry) continue;
    const auto document = (*entry)->find("document");
    const auto taken = (*entry)->find("taken");
    if (document == (*entry)->end() || taken == (*entry)->end() || !taken->second.is_number()) continue;
    photos.entries_[identifier] = Verdict{document->second.AsBool(), taken->second.AsInteger()};
    if (photos.entries_.size() >= kMostEntries) break;
  }
  return photos;
}

bool ZFKSEvaluatedPhotos::Save(const std::string& path, std::int64_t cutoff) {
  std::erase_if(entries_, [cutoff](const auto& entry) { return entry.second.taken < cutoff; });
  if (entries_.size() > kMostEntries) {
    std::vector<std::pair<std::int64_t, std::string>> by_age;
    for (const auto& [identifier, verdict] : entries_) by_age.emplace_back(verdict.taken, identifier);
    // Newest first, equal times ordered by identifier. With 5010 entries the indexes 5000 to 5009
    // are erased, the ten oldest.
    std::sort(by_age.begin(), by_age.end(), std::greater<>());
    for (std::size_t i = kMostEntries; i < by_age.size(); ++i) entries_.erase(by_age[i].second);
  }
  if (path.empty()) return false;
  platform::settings::Dictionary root;
  for (const auto& [identifier, verdict] : entries_)
    root.emplace(identifier, Value(platform::settings::Dictionary{{"document", Value(verdict.document)},
                                                                  {"taken", Value(static_cast<long long>(verdict.taken))}}));
  const std::string temporary = path + ".tmp" + std::to_string(getpid());
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << platform::settings::ToJson(Value(std::move(root)));
    // Flushed before the rename so that a full disk or a file that never opened is noticed while
    // the old file is untouched.
    if (!out.flush()) {
      std::error_code ignored;
      fs::remove(temporary, ignored);
      return false;
    }
  }
  std::error_code failed;
  fs::rename(temporary, path, failed);
  if (!failed) return true;
  std::error_code ignored;
  fs::remove(temporary, ignored);
  return false;
}

const ZFKSEvaluatedPhotos::Verdict* ZFKSEvaluatedPhotos::find(const std::string& identifier) const {
  const auto found = entries_.find(identifier);
  // The pointer goes into the map and lasts until its entry is erased, which Save may do.
  return found == entries_.end() ? nullptr : &found->second;
}

}  // namespace pods
