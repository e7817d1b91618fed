// Cross-reference tables and streams, trailers and file identifiers of a
// save; see xref_writer.h.
#include "engine/store/xref_writer.h"

#include <sys/time.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <limits>
#include <set>
#include <stdexcept>

#include "engine/foundation/base/exceptions.h"
#include "engine/store/array.h"
#include "engine/store/dictionary.h"
#include "engine/store/object_writer.h"
#include "engine/store/security/md5.h"
#include "engine/store/store.h"
#include "engine/store/xref_section.h"

namespace morvane::pdf::store {

namespace {

// Ends a saved file with its cross-reference data, as a classic table with a trailer or as one
// compressed stream object that does both jobs. Both serializers note where the section starts,
// write rows run by run from a map sorted by object number, and finish with a startxref that
// points back to that start. Shared helpers derive Size, Prev and ID from the store and the
// options. Entries must be complete before a serializer runs, though the stream form adds one for
// itself. Seeding from a repaired section comes earlier, and the references it returns still have
// to be written as objects.
constexpr std::int64_t kLargestTableOffset = 9999999999;

// Store offsets count from the file's first byte, written ones from the header: a section at 5100
// in a file whose header sits at 100 gives 5000. Without a recorded first section,
// use_first_section falls back to the current start.
std::int64_t PrevOffset(Store& store, const XRefWriteOptions& options) {
  const std::uint64_t start = options.use_first_section && store.first_start_offset()
                                  ? *store.first_start_offset()
                                  : store.start_offset();
  return static_cast<std::int64_t>(start) - store.header_offset();
}

// Both serializers ask here, so a full rewrite and a repaired store lose Prev in either form.
bool WritesPrev(Store& store, const XRefWriteOptions& options) {
  return !options.full_rewrite && !store.repaired();
}

// The second ID element: a digest of the moment, the path, the position
// and the Info dictionary's strings and names.
std::string FreshIdentifier(Store& store, const std::string& path, std::int64_t position) {
  // The digest is fed in a fixed order: time, path, position, then Info. The result is 16 raw
  // bytes, which the caller writes as hex.
  mvk::md5_context md5;
  mvk::md5_init(md5);
  timeval now{};
  ::gettimeofday(&now, nullptr);
  const std::int64_t time_words[2] = {static_cast<std::int64_t>(now.tv_sec),
                                      static_cast<std::int64_t>(now.tv_usec)};
  mvk::md5_update(md5, reinterpret_cast<const std::uint8_t*>(time_words), sizeof time_words);
  mvk::md5_update(md5, reinterpret_cast<const std::uint8_t*>(path.data()), path.size());
  std::uint8_t position_bytes[8];
  // The position is split by shifts, lowest byte first, so these eight bytes do not depend on the
  // machine's byte order.
  for (int i = 0; i < 8; ++i)
    position_bytes[i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(position) >> (8 * i));
  mvk::md5_update(md5, position_bytes, sizeof position_bytes);
  const Object info = store.GetTrailer().AsDictionary().Get("Info");
  // A trailer without a usable Info adds nothing here; time, path and position still feed the
  // digest.
  if (info.GetKind() == ObjectKind::kDictionary) {
    for (const auto& [key, value] : info.AsDictionary()) {
      const ObjectKind kind = value.GetKind();
      // Values of other kinds are skipped, since GetBytes is wanted for strings and names alone.
      if (kind != ObjectKind::kString && kind != ObjectKind::kName) continue;
      const std::string_view bytes = value.GetBytes();
      mvk::md5_update(md5, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    }
  }
  const std::vector<std::uint8_t> digest = mvk::md5_digest(md5);
  return std::string(digest.begin(), digest.end());
}

// "[<first><second>]": the trailer's ID with its second element
// refreshed; none when the trailer has none.
std::optional<std::string> IdentifierText(Store& store, const std::string& path,
                                          std::int64_t position) {
  const Object id = store.GetTrailer().AsDictionary().Get("ID");
  if (id.IsNull()) return std::nullopt;
  // The first element is carried over unchanged, because it identifies the document across its
  // saves while the second changes with each one. The bytes are copied into a string of their own
  // before the new text is built.
  const std::string first(id.AsArray().GetString(0).GetBytes());
  data_io::BufferedOutputStream text;
  text.Write("[");
  WriteHexString(text, first);
  WriteHexString(text, FreshIdentifier(store, path, position));
  text.Write("]");
  return std::string(text.view());
}

// One-shot MD5 as 16 raw bytes; the stream form uses it for its CheckSum, where the rows are
// already in memory.
std::string Digest(const std::uint8_t* bytes, std::size_t length) {
  mvk::md5_context md5;
  mvk::md5_init(md5);
  mvk::md5_update(md5, bytes, length);
  const std::vector<std::uint8_t> digest = mvk::md5_digest(md5);
  return std::string(digest.begin(), digest.end());
}

// Writes one fixed-width line. Readers find an entry by multiplying its index by 20, so a line of
// another length would shift all that follow it.
void WriteTableLine(OutputStream& out, const XRefInfoTuple& entry) {
  char line[32];
  int length;
  if (entry.kind == XRefInfoTuple::kInUse) {
    // Ten digits and five digits are the room a line has. The check comes before formatting
    // because printf widths are minimums: a larger value would lengthen the line instead of being
    // cut.
    if (entry.offset < 0 || entry.offset > kLargestTableOffset || entry.generation < 0 ||
        entry.generation > 65535)
      throw std::overflow_error("cross-reference table entry");
    // 10 digits, a space, 5 digits, a space, the letter, CR and LF make 20 bytes: offset 1234 with
    // generation 0 gives "0000001234 00000 n".
    length = std::snprintf(line, sizeof line, "%010" PRId64 " %05" PRId32 " n\r\n", entry.offset,
                           entry.generation);
  } else {
    // The generation the number takes when it is used again.
    std::int32_t generation = entry.number == 0 ? 65535 : entry.generation + 1;
    // 65535 marks a number that is not to be used again, so the count stops there: generation 3 is
    // written as 00004, while 65535 stays 65535 rather than becoming 65536.
    if (generation > 65535 || generation < 0) generation = 65535;
    const std::int64_t next = static_cast<std::uint32_t>(entry.offset);
    length = std::snprintf(line, sizeof line, "%010" PRId64 " %05" PRId32 " f\r\n", next,
                           generation);
  }
  // Catches what the range checks above do not cover, so that no line of the wrong length reaches
  // the output.
  if (length != 20) throw std::overflow_error("cross-reference table entry");
  out.Write(line, 20);
}

// Calls run(first, count) for each run of consecutive numbers.
template <class Run>
void ForEachRun(const XRefEntries& entries, Run run) {
  // The run also receives its iterators, from the first entry to one past the last. Numbers 0, 1,
  // 2, 7, 8 give the calls (0, 3) and (7, 2); an empty map gives none.
  auto it = entries.entries().begin();
  const auto end = entries.entries().end();
  while (it != end) {
    const std::int32_t first = it->first;
    std::int64_t count = 0;
    auto next = it;
    // The sum is taken in 64 bits, so a run that ends at the highest 32-bit number does not
    // overflow.
    while (next != end && static_cast<std::int64_t>(next->first) == first + count) {
      ++count;
      ++next;
    }
    run(first, count, it, next);
    it = next;
  }
}

// Writes a trailer-like dictionary: the store trailer's entries in their
// order, those named in replaced written as given there (and appended in
// the order given when the trailer lacks them), those in dropped left out.
// A key the trailer holds twice is written once, with the value this
// reader takes (the first).
void WriteTrailerDictionary(Store& store, OutputStream& out,
                            const std::vector<std::pair<std::string, std::string>>& replaced,
                            const std::vector<std::string>& dropped) {
  // Takes two passes: the first keeps the trailer's own order, the second appends replacements
  // that found no key there. An empty replacement text means the key is left out, which is how
  // Prev disappears.
  out.Write("<<");
  std::vector<bool> done(replaced.size(), false);
  std::set<std::string, std::less<>> written;
  for (const auto& [key, value] : store.GetTrailer().AsDictionary()) {
    if (std::find(dropped.begin(), dropped.end(), key) != dropped.end()) continue;
    // The set remembers keys already handled, so a second occurrence is skipped even when the
    // first was replaced by nothing.
    if (!written.emplace(key).second) continue;
    auto match = std::find_if(replaced.begin(), replaced.end(),
                              [&name = key](const auto& entry) { return entry.first == name; });
    if (match != replaced.end()) {
      const std::size_t index = static_cast<std::size_t>(match - replaced.begin());
      if (done[index]) continue;
      // Marked before the test for empty text; the second pass then knows this replacement has
      // been dealt with.
      done[index] = true;
      if (match->second.empty()) continue;
      WriteName(out, key);
      out.Write(match->second);
      continue;
    }
    WriteName(out, key);
    // Values that are not replaced go out as the trailer holds them.
    WriteObjectValue(value, out);
  }
  for (std::size_t i = 0; i < replaced.size(); ++i) {
    if (done[i] || replaced[i].second.empty()) continue;
    WriteName(out, replaced[i].first);
    out.Write(replaced[i].second);
  }
  out.Write(">>");
}

// The leading space separates the number from the name written just before it, as in "/Size 42".
std::string NumberText(std::int64_t value) { return " " + std::to_string(value); }

// The fewest bytes that hold the value (at least one).
int ByteWidth(std::uint64_t value) {
  // 255 needs 1 byte, 256 needs 2. The test for 8 comes first because shifting a 64-bit value by
  // 64 is undefined.
  int width = 1;
  while (width < 8 && (value >> (8 * width)) != 0) ++width;
  return width;
}

// The number of an update's cross-reference stream: past every number
// listed, and one no object of the file holds (a Size may understate the
// file). An ordinary save makes it the store's highest number; a copy
// takes it from the copy's temporary numbers, leaving the document's
// numbering alone.
std::int32_t NumberPastEntries(const XRefEntries& entries) {
  // Added in 64 bits so that a highest number of 2^31 - 1 reaches the check below instead of
  // wrapping to a negative number.
  const std::int64_t at_least = std::int64_t{entries.HighestNumber()} + 1;
  if (at_least > std::numeric_limits<std::int32_t>::max())
    throw std::overflow_error("object number past 2^31 - 1");
  return static_cast<std::int32_t>(at_least);
}

std::int32_t NumberTheStream(Store& store, const XRefEntries& entries) {
  const std::int64_t at_least = NumberPastEntries(entries);
  if (store.copy_mode()) return store.NewTemporaryNumber(at_least);
  // The store's counter is raised first, so the number handed out lies past the entries too. With
  // 40 as the highest entry and 12 as the store's highest, at_least is 41 and the counter is set
  // to 40 before the new number is drawn.
  if (store.GetHighestObjectNumber() < at_least - 1)
    store.SetHighestObjectNumber(static_cast<std::int32_t>(at_least - 1));
  return store.NewObjectNumber();
}

}  // namespace

std::int64_t SizeToWrite(Store& store, const XRefEntries& entries,
                         const XRefWriteOptions& options) {
  // A given Size is still raised when the entries reach further: 10 with a highest entry of 14
  // gives 15.
  if (options.size) return std::max<std::int64_t>(*options.size, entries.HighestNumber() + std::int64_t{1});
  // A copy's temporary objects are numbered past the document's.
  const std::int32_t highest =
      store.copy_mode() ? std::max(store.GetHighestObjectNumber(), store.temporary_counter())
                        : store.GetHighestObjectNumber();
  std::int64_t size =
      std::max<std::int64_t>(static_cast<std::int64_t>(highest) + 1,
                             static_cast<std::int64_t>(entries.HighestNumber()) + 1);
  // An update's Size covers every number the file lists, also where the
  // file's own Size was too small.
  if (!options.full_rewrite && store.data()) {
    const auto listed = store.GetListedObjectNumbers();
    // Listed ranges are half-open, so the last range's end is already one past its highest number:
    // ranges 0 to 10 and 20 to 25 give 25. No 1 is added here, unlike for the highest numbers
    // above.
    if (!listed.empty()) size = std::max<std::int64_t>(size, listed.back().second);
  }
  return size;
}

// Returns an empty list and leaves the entries alone for a store that was not repaired. Otherwise
// the caller must write the returned objects into the update, or the new section would not reach
// them.
std::vector<ObjectReference> SeedEntriesFromRepairedSection(Store& store, XRefEntries& entries) {
  std::vector<ObjectReference> unlisted;
  if (!store.repaired()) return unlisted;
  // Object 0 heads the free list, with generation 65535 and no further free number. The loop below
  // skips 0 so that a found entry cannot replace it.
  entries.Insert({0, XRefInfoTuple::kFree, 65535, 0});
  for (const auto& [first, end] : store.GetListedObjectNumbers()) {
    for (std::int32_t number = first; number < end; ++number) {
      if (number == 0) continue;
      const XRefEntry entry = store.FindXRefEntry(number);
      if (entry.type == XRefEntry::kInUse) {
        const std::int64_t offset =
            static_cast<std::int64_t>(entry.offset()) - store.header_offset();
        // Before the header no offset reaches it: written out, like the
        // objects of object streams.
        if (offset < 0)
          unlisted.push_back({number, entry.generation});
        else
          entries.Insert({number, XRefInfoTuple::kInUse, entry.generation, offset});
      } else if (entry.type == XRefEntry::kCompressed) {
        // Objects in object streams have generation 0 by definition.
        unlisted.push_back({number, 0});
      }
    }
  }
  return unlisted;
}

void WriteXRefSection(const XRefEntries& entries, OutputStream& out) {
  // Each run is headed by its first number and its count. With no entries the keyword stands
  // alone.
  out.Write("xref\n");
  ForEachRun(entries, [&](std::int32_t first, std::int64_t count, auto from, auto to) {
    WriteInteger(out, first);
    out.Write(" ");
    WriteInteger64(out, count);
    out.Write("\n");
    for (auto it = from; it != to; ++it) WriteTableLine(out, it->second);
  });
}

void SerializeXRefTable(Store& store, const XRefEntries& entries, OutputStream& out,
                        const XRefWriteOptions& options) {
  // Subtracting the header's position keeps startxref in the same measure as the entries' offsets.
  // A whole new file starts with its header, hence 0.
  const std::int64_t base = options.full_rewrite ? 0 : store.header_offset();
  const std::int64_t start = out.Tell();
  std::optional<std::string> checksum;
  if (options.with_checksum) {
    mvk::md5_context md5;
    mvk::md5_init(md5);
    // The observer digests the bytes as they pass to the output, from "xref" to the last entry
    // line. The trailer is written to out directly and stays outside the sum, since it has to
    // carry the result.
    data_io::OutputStreamWriteObserver tee(
        out, [&](const std::uint8_t* bytes, std::uint64_t count) {
          mvk::md5_update(md5, bytes, count);
        });
    WriteXRefSection(entries, tee);
    const std::vector<std::uint8_t> digest = mvk::md5_digest(md5);
    checksum = std::string(digest.begin(), digest.end());
  } else {
    WriteXRefSection(entries, out);
  }
  out.Write("trailer\n");

  std::vector<std::pair<std::string, std::string>> replaced;
  // These take the place of trailer values that describe the previous section; keys the trailer
  // lacks are appended in this order.
  replaced.emplace_back("Size", NumberText(SizeToWrite(store, entries, options)));
  // A rebuilt file's old sections are what was broken: nothing points back.
  replaced.emplace_back("Prev", WritesPrev(store, options)
                                    ? NumberText(PrevOffset(store, options))
                                    : std::string());
  if (checksum) {
    data_io::BufferedOutputStream text;
    WriteLiteralString(text, *checksum);
    replaced.emplace_back("CheckSum", std::string(text.view()));
  }
  if (std::optional<std::string> id = IdentifierText(store, options.path, out.Tell()))
    replaced.emplace_back("ID", *id);
  // XRefStm is an offset to a stream that supplements an older table, so it does not belong to the
  // section written here.
  WriteTrailerDictionary(store, out, replaced, {"XRefStm"});
  out.Write("\nstartxref\n");
  WriteOffset(out, static_cast<std::uint64_t>(start - base));
  out.Write("\n%%EOF\n");
}

void SerializeXRefStream(Store& store, XRefEntries& entries, OutputStream& out,
                         const XRefWriteOptions& options) {
  const std::int64_t base = options.full_rewrite ? 0 : store.header_offset();
  const std::int64_t start = out.Tell();
  const std::int32_t number = options.full_rewrite ? NumberPastEntries(entries)
                                                   : NumberTheStream(store, entries);
  // The stream lists itself, and must do so before the widths, the Index and the Size are worked
  // out, as all three depend on the full set of entries. This changes the caller's entries.
  entries.Insert({number, XRefInfoTuple::kInUse, 0, start - base});

  std::uint64_t largest_offset = 0;
  std::uint64_t largest_generation = 0;
  // One pass finds the largest fields, because W gives a single width per column for all rows.
  // Negative generations count as 0, here and in the rows.
  for (const auto& [n, entry] : entries.entries()) {
    largest_offset = std::max(largest_offset, static_cast<std::uint64_t>(entry.offset));
    largest_generation =
        std::max(largest_generation, static_cast<std::uint64_t>(std::max(entry.generation, 0)));
  }
  // An update keeps room for the file's growth; a whole file needs no more
  // than its largest field.
  const int offset_width = std::max(options.full_rewrite ? 1 : 4, ByteWidth(largest_offset));
  const int generation_width = std::max(options.full_rewrite ? 1 : 2, ByteWidth(largest_generation));

  std::string index = "[";
  std::string rows;
  ForEachRun(entries, [&](std::int32_t first, std::int64_t count, auto from, auto to) {
    index += " " + std::to_string(first) + " " + std::to_string(count);
    for (auto it = from; it != to; ++it) {
      const XRefInfoTuple& entry = it->second;
      // The first column is one byte, matching the fixed 1 in W: 0 for free, 1 for in use, 2 for
      // compressed.
      rows += static_cast<char>(entry.kind == XRefInfoTuple::kInUse        ? 1
                                : entry.kind == XRefInfoTuple::kCompressed ? 2
                                                                           : 0);
      const std::uint64_t field = static_cast<std::uint64_t>(entry.offset);
      // Fields are big-endian, highest byte first: offset 70000 in 4 bytes is 00 01 11 70.
      for (int b = offset_width - 1; b >= 0; --b) rows += static_cast<char>((field >> (8 * b)) & 0xFF);
      const std::uint64_t generation = static_cast<std::uint64_t>(std::max(entry.generation, 0));
      for (int b = generation_width - 1; b >= 0; --b)
        rows += static_cast<char>((generation >> (8 * b)) & 0xFF);
    }
  });
  index += "]";

  // Compressed before the dictionary is written, since Length must state the size of the
  // compressed bytes.
  const std::string data = FlateCompress(rows);

  const Dictionary trailer = store.GetTrailer().AsDictionary();
  WriteInteger64(out, number);
  out.Write(" 0 obj\n<</Type/XRef/Size");
  // The stream's own entry is in by now, so Size passes its number: a stream numbered 57 gives at
  // least 58.
  out.Write(NumberText(SizeToWrite(store, entries, options)));
  if (WritesPrev(store, options)) {
    out.Write("/Prev");
    out.Write(NumberText(PrevOffset(store, options)));
  }
  out.Write("/Root");
  // Taken unresolved, so an indirect Root stays a reference instead of being written out as a
  // whole catalog.
  WriteObjectValue(trailer.GetUnresolved("Root"), out);
  const Object info = trailer.GetUnresolved("Info");
  if (!info.IsNull()) {
    out.Write("/Info");
    WriteObjectValue(info, out);
  }
  // Readers take Encrypt from the newest section: without it an encrypted
  // file would read as plain.
  const Object encrypt = trailer.GetUnresolved("Encrypt");
  if (!encrypt.IsNull()) {
    out.Write("/Encrypt");
    WriteObjectValue(encrypt, out);
  }
  if (std::optional<std::string> id = IdentifierText(store, options.path, start)) {
    out.Write("/ID");
    out.Write(*id);
  }
  out.Write("/W[ 1 " + std::to_string(offset_width) + " " + std::to_string(generation_width) +
            "]/Index" + index);
  if (options.with_checksum) {
    out.Write("/CheckSum");
    // The sum covers the uncompressed rows, not the bytes that end up in the file.
    WriteLiteralString(out, Digest(reinterpret_cast<const std::uint8_t*>(rows.data()), rows.size()));
  }
  out.Write("/Filter/FlateDecode/Length ");
  WriteInteger64(out, static_cast<std::int64_t>(data.size()));
  out.Write(">>\nstream\n");
  out.Write(data);
  // The newline before endstream is not part of the data and not counted in Length.
  out.Write("\nendstream\nendobj\nstartxref\n");
  WriteOffset(out, static_cast<std::uint64_t>(start - base));
  out.Write("\n%%EOF\n");
}

}  // namespace morvane::pdf::store
