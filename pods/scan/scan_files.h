// The file steps of a scan folder: whole-file reads, writes through a
// temporary file renamed into place (a reader never sees half a file, a
// failed write leaves the old file), and modification times.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/image/image.h"
#include "pods/scan/scan_errors.h"

namespace pods {

// The file's bytes, or the error that stopped the read.
std::optional<std::string> ReadWholeFile(const std::string& path, ScanError* error);
// Writes bytes to a temporary file beside path and renames it over path;
// durable: synced to the disk first (what the scan's own description
// needs; the pipeline's files can be made again). The error says what
// failed (nothing is left behind then).
ScanError WriteFileAtomically(const std::string& path, const void* bytes, std::size_t size, bool durable = true);
inline ScanError WriteFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes,
                                     bool durable = true) {
  return WriteFileAtomically(path, bytes.data(), bytes.size(), durable);
}
// A copy of from at to (through a temporary file) with the current time as
// its modification time.
bool CopyFileFreshly(const std::string& from, const std::string& to);
bool FileExists(const std::string& path);
std::optional<std::filesystem::file_time_type> ModificationTime(const std::string& path);
// The decoded image, or null when the file is missing or no image.
std::shared_ptr<const platform::Image> ReadImageFile(const std::string& path);

}  // namespace pods
