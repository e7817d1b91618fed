// Incremental updates and full rewrites; see save_passes.h.
#include "engine/store/save_passes.h"

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

#include "engine/foundation/base/exceptions.h"
#include "engine/store/array.h"
#include "engine/store/change_log.h"
#include "engine/store/dictionary.h"
#include "engine/store/indirect_object.h"
#include "engine/store/object_graph.h"
#include "engine/store/object_writer.h"
#include "engine/store/security/write_encryption.h"
#include "engine/store/store.h"
#include "engine/store/xref_entry.h"

namespace morvane::pdf::store {

namespace {

// A CheckSum is asked for by a catalog with Alternates whose Kids is not
// empty.
bool WantsChecksum(Store& store) {
  const Dictionary root = store.GetRoot();
  const std::optional<Dictionary> alternates = root.GetOptionalDictionary("Alternates");
  if (!alternates) return false;
  const std::optional<Array> kids = alternates->GetOptionalArray("Kids");
  return kids && kids->size() > 0;
}

// The byte before the sink's end, when the sink holds the opened file.
bool EndsWithEndOfLine(Store& store, std::int64_t position) {
  if (position <= 0 || !store.data() || static_cast<std::uint64_t>(position) > store.file_length())
    return true;
  const std::uint64_t last = static_cast<std::uint64_t>(position) - 1;
  const mvk::data_block block = store.data()->get_block(last);
  if (block.empty()) return true;
  const unsigned char c = block.data[0];
  return c == '\n' || c == '\r';
}

// Whether any object the graph keeps was read from an object stream: the
// document's writer packed its objects, and a rewrite packs them again.
bool ReadFromObjectStreams(Store& store, const ObjectGraph& graph) {
  try {
    for (const auto& [key, node] : graph.nodes())
      if (key.number > 0 && !node.free &&
          store.FindXRefEntry(key.number).type == XRefEntry::kCompressed)
        return true;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    // Cross-reference data that cannot be read: written plainly.
  }
  return false;
}

// Objects packed into object streams of up to kPerStream objects each,
// numbered from first_number on, each stream Flate-compressed and written
// when full (and by Finish); the entries say where each object went.
class ObjectStreamPacker {
 public:
  static constexpr std::size_t kPerStream = 100;

  ObjectStreamPacker(Store& store, data_io::OutputStream& out, XRefEntries& entries,
                     std::int64_t first_number, WriteEncryption* encryption)
      : store_(store),
        out_(out),
        entries_(entries),
        next_number_(first_number),
        encryption_(encryption) {}

  void Add(const std::shared_ptr<IndirectObject>& object) {
    if (next_number_ > std::numeric_limits<std::int32_t>::max())
      throw std::overflow_error("object number past 2^31 - 1");
    header_ += std::to_string(object->number()) + " " + std::to_string(body_.Tell()) + " ";
    WriteObjectValue(Object::FromIndirectObject(&store_, object), body_);
    body_.Write("\n");
    entries_.Insert({object->number(), XRefInfoTuple::kCompressed,
                     static_cast<std::int32_t>(count_), next_number_});
    if (++count_ == kPerStream) Finish();
  }

  void Finish() {
    if (count_ == 0) return;
    header_.back() = '\n';
    std::string plain = header_;
    plain.append(body_.view());
    const auto number = static_cast<std::int32_t>(next_number_);
    // Strings inside are written in the clear: the stream as a whole is
    // encrypted, with its own object's key.
    std::string data = FlateCompress(plain);
    if (encryption_)
      if (const std::unique_ptr<ObjectCipher> cipher = encryption_->ForObject({number, 0}))
        data = cipher->EncryptObjectStream(std::move(data));
    entries_.Insert({number, XRefInfoTuple::kInUse, 0, out_.Tell()});
    WriteInteger(out_, number);
    out_.Write(" 0 obj\n<</Type/ObjStm/N ");
    WriteInteger64(out_, static_cast<std::int64_t>(count_));
    out_.Write("/First ");
    WriteInteger64(out_, static_cast<std::int64_t>(header_.size()));
    out_.Write("/Filter/FlateDecode/Length ");
    WriteInteger64(out_, static_cast<std::int64_t>(data.size()));
    out_.Write(">>\nstream\n");
    out_.Write(data);
    out_.Write("\nendstream\nendobj\n");
    ++next_number_;
    count_ = 0;
    header_.clear();
    body_ = data_io::BufferedOutputStream();
  }

 private:
  Store& store_;
  data_io::OutputStream& out_;
  XRefEntries& entries_;
  std::int64_t next_number_;
  WriteEncryption* encryption_;
  std::size_t count_ = 0;
  std::string header_;
  data_io::BufferedOutputStream body_;
};

}  // namespace

std::vector<std::shared_ptr<IndirectObject>> CollectChangedObjects(Store& store,
                                                                   std::uint64_t version) {
  std::map<std::int32_t, std::shared_ptr<IndirectObject>> by_number;
  for (const ChangeLog::Change& change : store.GetChangeLog().Changes()) {
    if (change.version > version) break;
    if (!change.owner || change.owner->store() != &store || change.owner->number() <= 0) continue;
    by_number.emplace(change.owner->number(), change.owner);
  }
  std::vector<std::shared_ptr<IndirectObject>> objects;
  objects.reserve(by_number.size());
  for (auto& [number, object] : by_number) objects.push_back(std::move(object));
  return objects;
}

bool IsNotWritten(const std::shared_ptr<IndirectObject>& object) {
  return !object || object->not_written();
}

UpdateResult WriteIncrementalUpdate(Store& store, data_io::OutputStream& out,
                                    const std::vector<std::shared_ptr<IndirectObject>>& objects,
                                    XRefWriteOptions options) {
  if (objects.empty()) return UpdateResult::kNothingWritten;
  std::unique_ptr<WriteEncryption> encryption = WriteEncryption::ForStore(store);
  options.with_checksum = WantsChecksum(store);
  const bool as_stream = store.CurrentSectionIsStream();

  if (!EndsWithEndOfLine(store, out.Tell())) out.Write("\n");
  XRefEntries entries;
  std::vector<std::shared_ptr<IndirectObject>> to_write = objects;
  // A rebuilt file is listed whole; what it found inside object streams or
  // before the header cannot be listed by offset and is written out.
  for (const ObjectReference found : SeedEntriesFromRepairedSection(store, entries)) {
    if (std::any_of(objects.begin(), objects.end(),
                    [&](const auto& object) { return object->number() == found.number; }))
      continue;
    std::shared_ptr<IndirectObject> object = store.GetIndirectObject(found, true);
    if (object && object->store() == &store) to_write.push_back(std::move(object));
  }
  const std::int64_t base = store.header_offset();
  for (const std::shared_ptr<IndirectObject>& object : to_write) {
    if (IsNotWritten(object)) continue;
    entries.Insert({object->number(), XRefInfoTuple::kInUse, object->generation(),
                    out.Tell() - base});
    WriteIndirectObject(object, out, store, encryption.get());
  }
  if (as_stream)
    SerializeXRefStream(store, entries, out, options);
  else
    SerializeXRefTable(store, entries, out, options);
  out.Flush();
  return UpdateResult::kWritten;
}

void WriteFullFile(Store& store, const ObjectGraph& graph, data_io::OutputStream& out,
                   const std::string& path) {
  std::unique_ptr<WriteEncryption> encryption = WriteEncryption::ForStore(store);
  std::string header = "%PDF-1.6\n";
  if (const std::optional<PdfVersion>& version = store.header_version();
      version && (version->major > 1 || (version->major == 1 && version->minor > 6)))
    header = "%PDF-" + std::to_string(version->major) + "." + std::to_string(version->minor) + "\n";
  out.Write(header);
  XRefEntries entries;
  entries.Insert({0, XRefInfoTuple::kFree, 65535, 0});
  // A document whose objects were packed is packed again; the streams are
  // numbered past every number the file held, so that none takes the
  // number of an object left out. The Encrypt dictionary stays outside:
  // a reader needs it before it can read any stream.
  const bool packed = ReadFromObjectStreams(store, graph);
  const Object encrypt = store.GetTrailer().AsDictionary().GetUnresolved("Encrypt");
  const std::int32_t encrypt_number =
      encrypt.GetKind() == ObjectKind::kReference ? encrypt.GetReference().number : 0;
  const bool as_stream = packed || store.CurrentSectionIsStream();
  std::optional<ObjectStreamPacker> packer;
  if (packed && !graph.nodes().empty())
    packer.emplace(store, out, entries,
                   std::max<std::int64_t>(graph.nodes().rbegin()->first.number,
                                          store.GetHighestObjectNumber()) +
                       1,
                   encryption.get());
  for (const auto& [key, node] : graph.nodes()) {
    if (key.number <= 0 || key == graph.trailer_key()) continue;
    if (node.free) {
      entries.Insert({key.number, XRefInfoTuple::kFree, key.generation, 0});
      continue;
    }
    const ObjectReference reference{key.number, key.generation};
    std::shared_ptr<IndirectObject> object = store.GetIndirectObject(reference, true);
    if (!object || object->generation() != key.generation || IsNotWritten(object)) continue;
    if (packer && key.generation == 0 && key.number != encrypt_number &&
        !IsStreamObject(object, store)) {
      packer->Add(object);
      continue;
    }
    entries.Insert({key.number, XRefInfoTuple::kInUse, key.generation, out.Tell()});
    WriteIndirectObject(object, out, store, encryption.get());
  }
  if (packer) packer->Finish();
  // Each free entry names the next free number above it; object 0 the
  // lowest, the highest 0.
  std::int64_t next_free = 0;
  for (auto it = entries.entries().rbegin(); it != entries.entries().rend(); ++it) {
    if (it->second.kind != XRefInfoTuple::kFree) continue;
    it->second.offset = next_free;
    next_free = it->first;
  }
  XRefWriteOptions options;
  options.path = path;
  options.full_rewrite = true;
  // Past the highest number written, not the old file's Size: readers
  // check that Size is one past the highest entry.
  options.size = entries.HighestNumber() + 1;
  if (as_stream)
    SerializeXRefStream(store, entries, out, options);
  else
    SerializeXRefTable(store, entries, out, options);
  out.Flush();
}

}  // namespace morvane::pdf::store
