// The recent-documents grid's memory of photos already judged: for each
// photo (by its library identifier) whether it showed a document, and when
// it was taken. Kept as JSON in the app's caches folder ("evaluated_files"),
// so no photo is decoded and judged twice. Entries of photos taken before
// the search window are dropped when it is written, and it holds at most
// kMostEntries (the newest photos); a file that cannot be read or parsed
// counts as empty, and a failed write is no error (the next search judges
// again).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace pods {

class ZFKSEvaluatedPhotos {
 public:
  static constexpr std::size_t kMostEntries = 5000;
  // The file's largest size that is read.
  static constexpr std::uintmax_t kMostFileBytes = std::uintmax_t{8} << 20;

  struct Verdict {
    bool document = false;
    std::int64_t taken = 0;  // seconds since 1970
  };

  // caches-folder/evaluated_files.
  static std::string DefaultPath();
  static ZFKSEvaluatedPhotos Load(const std::string& path);
  // Drops what was taken before cutoff, keeps the newest kMostEntries,
  // then writes through a temporary file renamed over the old one.
  bool Save(const std::string& path, std::int64_t cutoff);

  const Verdict* find(const std::string& identifier) const;
  void set(const std::string& identifier, Verdict verdict) { entries_[identifier] = verdict; }
  std::size_t size() const { return entries_.size(); }

 private:
  std::map<std::string, Verdict> entries_;
};

}  // namespace pods
