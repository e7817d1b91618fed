// The rows waiting in the client's four SQLite files, read without opening
// the queues (opening one starts its sending loop): for status reports.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace pods {

struct QNLQueuedCounts {
  std::int64_t analytics = 0;
  std::int64_t callbacks = 0;
  std::int64_t pii = 0;
  std::int64_t timed = 0;
};

// The rows of the table in the file: 0 when the file does not exist,
// nothing when it cannot be read.
std::optional<std::int64_t> QNLCountRows(const std::string& path, const char* table);
QNLQueuedCounts QNLCountQueuedRows();

}  // namespace pods
