// The cross-reference data, trailer, "startxref" and "%%EOF" that end every
// save. An incremental update is written in the form of the section the
// document was opened with (a stream when that is one, else a classic
// table); a full rewrite writes a stream when the document was read from
// one or from object streams, else a table. All offsets written count
// from the "%PDF" header the store found (0 for a full rewrite).
//
// The store's trailer is not changed: the trailer written is built from it
// with Size, Prev, CheckSum and the second ID element replaced in place
// (appended when absent) and XRefStm left out; after a save the document
// layer reads the new file's structure again.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/foundation/data_io/output_stream.h"
#include "engine/store/object_reference.h"

namespace morvane::pdf::store {

class Store;
using data_io::OutputStream;

// One entry being written.
struct XRefInfoTuple {
  // kCompressed: held in an object stream (a cross-reference stream's
  // entries only).
  enum Kind : std::int32_t { kFree = 1, kInUse = 2, kCompressed = 3 };
  std::int32_t number = 0;
  std::int32_t kind = kInUse;
  // Compressed: the index in the object stream.
  std::int32_t generation = 0;
  // In use: offset from the header. Free: the next free object number.
  // Compressed: the object stream's number.
  std::int64_t offset = 0;
  bool operator==(const XRefInfoTuple&) const = default;
};

// The entries of one save, sorted by object number, one per number: a
// later entry of a number replaces the earlier one. Insertion is by
// ordered look-up, so a million entries go in n log n.
class XRefEntries {
 public:
  void Insert(const XRefInfoTuple& entry) { entries_[entry.number] = entry; }
  bool empty() const { return entries_.empty(); }
  std::size_t size() const { return entries_.size(); }
  const std::map<std::int32_t, XRefInfoTuple>& entries() const { return entries_; }
  std::map<std::int32_t, XRefInfoTuple>& entries() { return entries_; }
  // The highest number listed; -1 when empty.
  std::int32_t HighestNumber() const { return entries_.empty() ? -1 : entries_.rbegin()->first; }

 private:
  std::map<std::int32_t, XRefInfoTuple> entries_;
};

// What a section is written for.
struct XRefWriteOptions {
  // The file the save writes: an input of the file identifier.
  std::string path;
  // Prev names the section first seen at open, not the current one (the
  // save that cuts the file back to its length at open).
  bool use_first_section = false;
  // A CheckSum over the section's bytes (a catalog with Alternates).
  bool with_checksum = false;
  // A whole new file: no Prev, offsets from 0.
  bool full_rewrite = false;
  // A Size to write in place of the store's (a copy save's counter).
  std::optional<std::int64_t> size;
};

// For a store whose cross-reference data were rebuilt: object 0 free and
// every in-use object of the repaired section at its offset from the
// header, so that the update's section lists the whole file. Objects the
// repaired section found inside object streams, or before the header,
// cannot be listed by offset; their references are answered so that the
// save writes them into the update.
std::vector<ObjectReference> SeedEntriesFromRepairedSection(Store& store, XRefEntries& entries);

// "xref", runs of consecutive numbers, 20-byte lines. An offset of ten
// digits or more, or a generation past 65535, cannot be written in a line:
// std::overflow_error.
void WriteXRefSection(const XRefEntries& entries, OutputStream& out);

// The classic section, the trailer, "startxref" and "%%EOF".
void SerializeXRefTable(Store& store, const XRefEntries& entries, OutputStream& out,
                        const XRefWriteOptions& options);

// A cross-reference stream object numbered past every number (its own
// entry included) and the tail. W is wide enough for the largest offset
// and generation. A new number past 2^31 - 1 is std::overflow_error. The
// store's highest object number takes the stream's number; a copy save's
// stream is numbered from the copy's temporary numbers instead, and a full
// rewrite's is one past the entries' (the store is left as it is).
void SerializeXRefStream(Store& store, XRefEntries& entries, OutputStream& out,
                         const XRefWriteOptions& options);

// The Size a save writes: past the store's highest number (a copy's
// temporary numbers included) and every number the entries list, as a
// 64-bit number (2^31 when the highest number is 2^31 - 1: never a wrap).
std::int64_t SizeToWrite(Store& store, const XRefEntries& entries,
                         const XRefWriteOptions& options);

}  // namespace morvane::pdf::store
