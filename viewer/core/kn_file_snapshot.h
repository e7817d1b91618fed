// The open document's own copy of its file's bytes: an unlinked file (no
// name anywhere) in the caches folder, taken when the document reads its
// file. Another program that writes the file in place, empties or
// truncates it while the document is open leaves the document as it
// opened: its pages still draw, and its copies and its save are made of
// the bytes it read, never of the other program's. Where the file system
// shares blocks between files (a reflink) the copy costs nothing; else the
// bytes are copied by the kernel, for a file up to kMostCopiedBytes.
#pragma once

#include <cstdint>
#include <string>

namespace folivo {

// A larger file is read where it lies (a copy would cost the open seconds
// and the disk as much again), as is one that cannot be copied.
inline constexpr std::uint64_t kMostCopiedBytes = std::uint64_t{256} << 20;

// A descriptor, open for reading, of a copy of the file at path as it is
// now, made in folder; -1 when none was made (then nothing is left).
int openFileSnapshot(const std::string& path, const std::string& folder);

}  // namespace folivo
