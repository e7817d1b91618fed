// Store: the object store of one PDF document. Built over a file's data, it
// finds the header and the last cross-reference section (or, when the file's
// cross-reference data cannot be used, rebuilds them by scanning the whole
// file), and from then on loads any object by number: from its place in the
// file or out of an object stream, through the cache of loaded objects.
// Sections and objects live in the engine's caches, so that memory pressure
// can purge them; the next access reads them again.
//
// It also keeps the change logs of edits and the document's current
// version: the version every read of this store's values selects. The
// version belongs to the store, not to the process, so that documents
// edited at the same time on engine threads that hand the engine to each
// other mid-work each read their own state.
//
// A store made without file data holds only objects created in memory.
//
// Encrypted files: the open reads only what needs no key (the cross-reference
// data and the trailer). Objects read before the document's security handler
// is installed carry no decrypter; installing one drops them
// (DropObjectsReadFromFile), so that they are read again with it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/foundation/base/baton_aware_condition.h"
#include "engine/foundation/base/engine_pointers.h"
#include "engine/foundation/base/transient_heap.h"
#include "engine/foundation/base/versioned_store.h"
#include "engine/foundation/data_io/buffered_data_store.h"
#include "engine/foundation/data_io/data_store.h"
#include "engine/store/change_log.h"
#include "engine/store/dictionary.h"
#include "engine/store/hint_tables.h"
#include "engine/store/object.h"
#include "engine/store/object_cache.h"
#include "engine/store/object_reference.h"
#include "engine/store/object_value.h"
#include "engine/store/store_cache_traits.h"
#include "engine/store/xref_entry.h"
#include "engine/store/xref_section.h"

namespace morvane::pdf::security {
class Decrypter;
class SecurityHandler;
}  // namespace morvane::pdf::security

namespace morvane {
struct MorvaneAppTraits;
}
namespace morvane::pdf::permissions {
template <class AppTraits>
class PermissionHandler;
}  // namespace morvane::pdf::permissions

namespace morvane::pdf::store {

class IndirectObject;
enum class PageTreeKid;

// The version a file's header states, {major, minor}.
struct PdfVersion {
  std::int32_t major = 0;
  std::int32_t minor = 0;
  bool operator==(const PdfVersion&) const = default;
};

class Store : public transactions::VersionedStore {
 public:
  // Loads the object a reference names in a store without file data: what
  // a cache miss runs there.
  using ObjectLoader = std::function<std::shared_ptr<IndirectObject>(Store&, ObjectReference)>;

  // The header must start within this many bytes of the file's start.
  static constexpr std::uint64_t kHeaderSearchLength = 1024;
  // The window of the backward searches for "%%EOF" and "startxref".
  static constexpr std::uint64_t kTailSearchWindow = 1024;
  // The key of the repaired section in the section cache: no real offset.
  static constexpr std::uint64_t kRepairedSectionKey = ~std::uint64_t{0};

  // A store of objects made in memory.
  Store();
  // Opens the PDF file whose bytes the data source holds: finds the header
  // and the start section, repairing when the cross-reference data cannot be
  // used, and reads the trailer's Size. A file with neither "%PDF" in its
  // first 1024 bytes nor "startxref" and "%%EOF" at its end, or one that
  // repair cannot recover: mvk::corrupt_data. Errors of the data source (a
  // file that cannot be read) pass unchanged.
  explicit Store(std::shared_ptr<mvk::data_store> data);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // ---- Opening

  // The open sequence proper: header, version, the start section's offset
  // from the end of the file, and the check that the cross-reference data
  // read. It sets the repair flag when they cannot be used and returns true
  // whenever it returns (failures throw). The document layer runs it again
  // on an open store (after a save, say): sections already read are reused,
  // and the first start offset stays the first run's.
  bool Open();
  // Reads the start section and the sections its Prev chain leads to (a
  // chain that loops fails), checks the trailer's Size and, unless the file
  // is encrypted, resolves the catalog; false on any failure but
  // interruption and memory exhaustion, after dropping what was read from
  // the damaged data.
  bool ValidateStartSection();

  const std::shared_ptr<mvk::data_store>& data() const { return data_; }
  // The data source's length when the store was built.
  std::uint64_t file_length() const { return file_length_; }
  // Absolute position of "%PDF": every offset in the file counts from it.
  std::int64_t header_offset() const { return header_offset_; }
  const std::optional<PdfVersion>& header_version() const { return header_version_; }
  // Absolute offset of the start section.
  std::uint64_t start_offset() const { return start_offset_; }
  // The start offset the first open found; empty when it repaired before
  // finding one.
  const std::optional<std::uint64_t>& first_start_offset() const { return first_start_offset_; }
  // Set while the repaired section stands in for the file's sections.
  bool repaired() const { return repair_; }
  // The linearization dictionary, when the file was opened as linearized.
  const std::optional<Object>& linearization_dictionary() const {
    return linearization_dictionary_;
  }

  // ---- Cross-reference data

  // The section at an offset, read on a miss (with repair, the repaired
  // section whatever the offset). Read failures propagate; nothing is
  // cached then.
  std::shared_ptr<XRefSection> GetXRefSection(std::uint64_t offset, bool repair);
  // The entry of a number along the chain from the start section: the
  // newest section that knows the number wins. A Prev chain that loops ends
  // the walk; unknown numbers are absent.
  XRefEntry FindXRefEntry(std::int32_t number);
  // The object numbers the cross-reference data list along the chain from
  // the start section (or the repaired section lists), as sorted, disjoint
  // runs [first, end) of non-negative numbers: the numbers a walk over every
  // object visits, however large the trailer's Size claims.
  std::vector<std::pair<std::int32_t, std::int32_t>> GetListedObjectNumbers();
  // The document's trailer: the start section's.
  std::shared_ptr<IndirectObject> GetTrailerIndirectObject();
  Object GetTrailer();
  // The trailer's Root (mvk::corrupt_data when it is not a dictionary).
  Dictionary GetRoot();
  // The linearization dictionary's N, else the Count of the catalog's
  // Pages (mvk::corrupt_data when missing or mistyped).
  std::int32_t GetPageCount();
  // How the start section is written.
  XRefForm GetXRefForm();

  // ---- Pages (the page tree's walks live in page_tree.cpp)

  // The reference of the page at a zero-based index: from the hint tables
  // of a store opened as linearized when they can answer, else through the
  // catalog's page tree by Count. An index outside the pages is
  // mvk::corrupt_data.
  ObjectReference GetPageReference(std::int32_t index);
  // That page's dictionary (mvk::corrupt_data when it is none).
  Dictionary GetPageDictionary(std::int32_t index);
  // The index of a page object, which must be the value of an indirect
  // object (else mvk::corrupt_data): from the hint tables the same way, else
  // by its Parent chain.
  std::int32_t GetPageIndex(const Object& page);
  std::int32_t GetPageIndexOfReference(ObjectReference page);
  // What a page-tree kid nobody has loaded is, read from its bytes by the
  // light scan of page_tree_kid_scan.h where that is sure to agree with
  // loading it; empty otherwise, and the caller loads it. Reads no more of
  // the file than loading the kid would. A caller that scans many kids may
  // keep the file block and the object stream the last one was read from,
  // which the next are most often in too.
  struct KidScanSources {
    std::uint64_t block_offset = 0;
    mvk::data_block block;
    std::int32_t stream_number = -1;
    std::shared_ptr<ObjectStreamContents> stream;
  };
  std::optional<PageTreeKid> ClassifyUnloadedPageTreeKid(ObjectReference reference,
                                                         KidScanSources* last = nullptr);

  // ---- Linearization
  //
  // A store opened as linearized (over a data source that takes that path)
  // finds pages and the bytes a page needs from its linearization dictionary
  // and hint tables, without walking the page tree.

  // The linearization dictionary the file begins with, when its Linearized
  // version is 1.x and its L is the file's length: the one the store was
  // opened with, else read afresh, whichever way the store was opened.
  // Empty for a file that is not linearized (or was changed since).
  std::optional<Object> FindLinearizationDictionary();
  // The object number of the page object at an index: O of the
  // linearization dictionary for the first page (P), else counted from the
  // hint tables (the objects of the other pages are numbered from 1 in page
  // order). -1 when the hints cannot answer (also for a store not opened as
  // linearized); an index outside 0 to N - 1 is mvk::corrupt_data.
  std::int32_t GetPageObjectNumberFromHints(std::int32_t page);
  // The index of a page object the same way; -1 when the hints cannot
  // answer. A generation other than 0, or a number no page starts with, is
  // mvk::corrupt_data.
  std::int32_t GetPageIndexFromHints(ObjectReference page);
  // Whether the hint tables can be used, loading them on the first
  // question. Tables that cannot be read make them unusable for good (the
  // page tree answers then); memory exhaustion and interruption pass and the
  // next question tries again.
  bool HintTablesAvailable();
  // Reads the hint tables once; failures throw.
  void LoadHintTables();
  // The loaded tables; null before they are loaded.
  const HintTables* hint_tables() const { return hint_tables_.get(); }
  // Tells the data source which bytes a page will need (a hint; nothing
  // waits): for a page other than the first also the hint data.
  void PrefetchPageData(std::int32_t page);
  // Asks the data source for what reading the hint tables needs: the hint
  // streams, the start of the main cross-reference section and the tail of
  // the file. Nothing for a store not opened as linearized.
  void RequestHintData();
  // The byte ranges a page needs, sorted and merged, within the file: the
  // whole file for a store not opened as linearized or without usable hint
  // tables.
  std::vector<mvk::byte_range> GetPageByteRanges(std::int32_t page);
  // The bytes of the first page of a linearization dictionary: the file up
  // to E, without the primary hint stream when that ends before E; empty
  // when E is not an integer. A negative E or H[0] is std::overflow_error.
  std::vector<mvk::byte_range> GetFirstPageByteRanges(const Dictionary& linearization) const;

  // ---- What reading the file had to mend

  // One fault of the file that a read passed over: an object not where the
  // cross-reference data put it, found by scanning the file; a stream whose
  // Length is wrong, read up to its "endstream". `folivo check` lists them.
  struct RepairNote {
    std::int32_t number = 0;
    std::int32_t generation = 0;
    std::string what;
    auto operator<=>(const RepairNote&) const = default;
  };
  // Each note once, by object number.
  std::vector<RepairNote> GetRepairNotes() const;
  void NoteRepair(ObjectReference object, std::string what);

  // ---- Objects

  // The version reads of this store select: the newest value not above it.
  std::uint64_t GetCurrentVersion() const {
    return current_version_.load(std::memory_order_acquire);
  }
  // Set by the document's transaction manager (undo, redo, new edits).
  void SetCurrentVersion(std::uint64_t version) override {
    current_version_.store(version, std::memory_order_release);
  }
  // Forgets what edits wrote for versions at or above the given one: the
  // values, element lists and stream data of undone transactions that a
  // new transaction replaces.
  void DiscardVersionsFrom(std::uint64_t version) override;
  // The values, element lists and stream data of the undone transactions
  // kept while a new transaction's edit may still be refused.
  void SetAsideVersionsFrom(std::uint64_t version) override;
  void RestoreVersionsSetAside() override;
  void DiscardVersionsSetAside() override;

  // The value of the referenced object, or the shared null node when the
  // generation does not match. Load failures propagate and cache nothing;
  // deep recursion ends in mvk::stack_too_deep_exception.
  ObjectImplPtr ResolveReference(ObjectReference reference);
  // The same with the engine context attached.
  Object GetObject(ObjectReference reference);

  // The cached object of a number, loaded on a miss.
  std::shared_ptr<IndirectObject> GetIndirectObject(ObjectReference reference, bool touch);
  // The shared pointer under which the cache holds this very object; empty
  // when it is outside the cache or another object has its number.
  std::shared_ptr<IndirectObject> GetCachedIndirectObject(const IndirectObject* object);

  // Parses the object a reference names: at its file offset, or out of its
  // object stream; the null object for a number that is absent or free. An
  // object that is not at its offset (another object there, no object, the
  // end of the file) is taken from where a scan of the whole file finds it,
  // as a note says; the scan runs once. Negative numbers are
  // std::overflow_error; syntax errors mvk::corrupt_data.
  std::shared_ptr<IndirectObject> LoadIndirectObject(ObjectReference reference);
  // The "n g obj" header at an absolute offset of the file, when one starts
  // there (after white space).
  std::optional<ObjectReference> ReadObjectHeaderAt(std::uint64_t offset);
  // How objects load in a store without file data. Without a loader every
  // number not created in memory is absent and loads as null.
  void SetObjectLoader(ObjectLoader loader) { loader_ = std::move(loader); }

  // The object of that number, created with an empty value of the kind when
  // the cache holds no object for it. A new object is marked created and the
  // store modified.
  std::shared_ptr<IndirectObject> CreateIndirectObject(ObjectReference reference, ObjectKind kind);
  // Caches a new object built in memory under its number, marked created,
  // with its values logged; answers the object the cache then holds.
  std::shared_ptr<IndirectObject> AddCreatedObject(std::shared_ptr<IndirectObject> object);

  // New numbered objects, each under a number no object of the store has
  // had: {n, 0} of an empty dictionary; n of an empty stream (in-memory
  // data, Length 0).
  ObjectReference AddNewDictionaryObject();
  std::int32_t NewStreamObject();
  // The next such number: past the highest number known, and held by no
  // object of the cache or the file.
  std::int32_t NewObjectNumber();
  // A free-standing object (not numbered, not versioned, never marked)
  // holding a deep copy of the value (see ObjectCopier); its handle.
  Object NewIndirectObject(const Object& value);
  // A free-standing empty dictionary: scratch dictionaries of painting.
  Dictionary NewUncachedDictionary();

  // Objects kept loaded while containers of theirs hold in-memory objects.
  void Pin(const std::shared_ptr<IndirectObject>& object);
  // Drops one count of the object's pin; the last releases it. Nothing for
  // free-standing objects and objects not pinned.
  void ReleasePin(const IndirectObject& object);
  std::size_t PinCount(std::int32_t number) const;

  // ---- Security

  // Makes sure a security handler is installed and answers whether it
  // lets the document be read: an installed handler that is authorised
  // stays; otherwise a new one is built for the credential (for "Standard",
  // the password's bytes; empty for none) and installs in place of the old
  // one, dropping every object read before. The handler follows the
  // trailer's Encrypt dictionary; one this system cannot decrypt, or of
  // another family than the name asks for, is never authorised.
  bool AuthenticateSecurityHandler(std::string_view name, std::string_view credential);
  // The handler the Encrypt dictionary calls for, not installed.
  mvk::engine_unique_ptr<security::SecurityHandler> CreateSecurityHandler(
      std::string_view name, std::string_view credential);
  // The bytes a handler needs, announced to the data source before one is
  // built: up to the first hint stream of a linearized file, else the file.
  std::set<mvk::byte_range> GetSecurityHandlerRanges();
  // The installed handler; null before the first authentication.
  security::SecurityHandler* security_handler() const { return security_handler_.get(); }
  // The Encrypt dictionary's Filter, once a handler was made for one.
  const std::optional<std::string>& security_filter_name() const { return security_filter_; }
  // Set when a handler this system can use was chosen.
  bool security_handler_chosen() const { return security_handler_chosen_; }
  // Set when the trailer's Encrypt entry could not be read (an object that
  // does not parse, or no dictionary): the file was opened as unencrypted.
  bool encrypt_unreadable() const { return encrypt_unreadable_; }

  // The decrypter of an object read from the file, placed in its arena;
  // null while the store has no security handler, and for the objects of
  // the Encrypt dictionary and of the trailer's ID, which are never
  // encrypted.
  security::Decrypter* MakeDecrypter(ObjectReference reference, mvk::transient_heap& arena);
  // Forgets every cached object read from the file as it stands (objects
  // created or changed in memory stay): the security handler's installation
  // calls it, since objects read before carry no decrypter. Holders of such
  // objects keep theirs.
  void DropObjectsReadFromFile();

  ChangeLog& GetChangeLog() { return change_log_; }
  ObjectCache& GetObjectCache() { return object_cache_; }

  // Set by every marked change; the document layer tells unsaved changes
  // by it.
  bool IsModified() const { return modified_; }
  void SetModified(bool modified) override { modified_ = modified; }
  // A write of an object: the modified flag, and one more write counted.
  void NoteWrite() {
    modified_ = true;
    write_count_.fetch_add(1, std::memory_order_relaxed);
  }
  std::uint64_t WriteCount() const override { return write_count_.load(std::memory_order_relaxed); }

  // New objects take the numbers above it (skipping any number the file or
  // the cache turns out to hold). The open sets it from the trailer's Size.
  std::int32_t GetHighestObjectNumber() const { return highest_object_number_; }
  void SetHighestObjectNumber(std::int32_t number) { highest_object_number_ = number; }
  void NoteObjectNumber(std::int32_t number) {
    if (number > highest_object_number_) highest_object_number_ = number;
  }
  // The identity serial of the next container made in memory.
  std::int64_t NextSerial() { return ++serial_; }

  // ---- Saving (store_save.cpp)

  // Whether the start section is a cross-reference stream: an incremental
  // update is written in the same form. Classic and rebuilt sections: false.
  bool CurrentSectionIsStream();
  // The file's data grew or changed under the store (a save replaced it):
  // takes the data source's new length and reads the trailer, the
  // cross-reference data and the linearization dictionary again. Objects
  // already loaded stay.
  void ReloadFileStructure();
  // The length of the data the document was opened on: where an
  // incremental save's update starts, however often the file was saved.
  std::uint64_t opened_length() const { return opened_length_.value_or(file_length_); }
  // Pages whose display list was edited (their text), waiting for their
  // content to be written from it at the next save; each once.
  void MarkPageEdited(ObjectReference page);
  // The page's edits were all undone: nothing to write for it.
  void UnmarkPageEdited(ObjectReference page);
  std::vector<ObjectReference> TakeEditedPages();
  // The page tree was edited (pages deleted or moved): the linearization
  // hints describe the file's old page order, so page look-ups walk the
  // tree from now on.
  void NotePageTreeEdited() { page_tree_edited_ = true; }
  // The document's permission handler, made on the first query
  // (permission_handler.cpp).
  permissions::PermissionHandler<MorvaneAppTraits>& GetPermissionHandler();

  // ---- Copy saves (store_save.cpp)
  //
  // A copy of the document written to another file (a save as copy, a
  // flattened copy) changes nothing of the open document. While one is
  // made, the store is in copy mode: an object the copy changes is first
  // cloned (same number, a copy of the value) and the clone edited; new
  // objects of the copy are temporary objects numbered past every number
  // of the document. Clones and temporary objects are free-standing: they
  // are not versioned, never marked modified, and the document's reads
  // never see them; the copy's update writes them in place of the
  // objects of their numbers. They live until copy mode ends.

  // Enters copy mode for a new copy generation (1, 2, ... over the
  // store's life), which it answers; temporary numbers start past the
  // highest object number. A store already in copy mode: mvk::unknown.
  std::int32_t BeginCopyMode();
  // Leaves copy mode and drops the clones and temporary objects.
  void EndCopyMode();
  bool copy_mode() const { return copy_generation_ > 0; }
  // The current copy's generation; -1 outside copy mode.
  std::int32_t copy_generation() const { return copy_generation_ > 0 ? copy_generation_ : -1; }
  // The clone of an indirect object's value for the copy: the one made
  // before in this copy, else a new one registered in the temporary list.
  // A value that is not an indirect object's own is mvk::unimplemented;
  // outside copy mode, mvk::unknown.
  Object CloneForCopy(const Object& value);
  // A new temporary object of the copy holding an empty dictionary (or
  // array), numbered from the temporary counter; outside copy mode,
  // mvk::unknown. Numbers past 2^31 - 1 are std::overflow_error.
  Object NewTemporaryObject(ObjectKind kind = ObjectKind::kDictionary);
  // Takes the next temporary number, at least `at_least` (the copy's own
  // cross-reference stream); outside copy mode, mvk::unknown.
  std::int32_t NewTemporaryNumber(std::int64_t at_least = 0);
  // The highest number the copy has given out: what its Size counts from.
  std::int32_t temporary_counter() const { return temporary_counter_; }
  // The clones and temporary objects of the copy, in the order made.
  const std::vector<std::shared_ptr<IndirectObject>>& temporary_objects() const {
    return temporary_objects_;
  }

 private:
  bool IsNumberInUse(std::int32_t number);

  // Reads the version after "%PDF" at the stream's cursor.
  void ReadHeaderVersion(data_io::BufferedDataStore& stream);
  // The linearized path, for data sources that take it; sets the start
  // offset and the linearization object.
  bool DetectLinearization(std::uint64_t& start, data_io::BufferedDataStore& stream);
  // The linearization dictionary's object at the start of the file when it
  // passes the checks of FindLinearizationDictionary, else null; *end is
  // set to the position after its "endobj".
  std::shared_ptr<IndirectObject> ReadLinearizationObject(std::uint64_t* end);
  // The start section's offset from "startxref" at the stream's cursor;
  // empty when it cannot be read.
  std::optional<std::uint64_t> ReadStartXRef(data_io::BufferedDataStore& stream);
  // Builds the section at an offset: the create step of the section cache.
  mvk::engine_unique_ptr<XRefSection> ReadXRefSection(std::uint64_t offset, bool repair);
  // Parses the indirect object whose header is at an absolute offset.
  std::shared_ptr<IndirectObject> ParseObjectAt(std::uint64_t offset, std::int32_t number);
  // The object of a number from where the repair scan found it, when that
  // is elsewhere than listed; null when the scan cannot help.
  std::shared_ptr<IndirectObject> LoadFoundByScan(std::int32_t number, std::uint64_t listed);
  std::shared_ptr<IndirectObject> LoadFromObjectStream(std::int32_t stream_number,
                                                       ObjectReference reference);
  // The object stream's dictionary, parsed outside the object cache.
  Dictionary ParseObjectStreamObject(std::int32_t stream_number, std::uint64_t offset);
  // The decoded data and header of the object stream at offset, read once
  // for all the objects it holds.
  std::shared_ptr<ObjectStreamContents> GetObjectStreamContents(std::int32_t stream_number,
                                                                std::uint64_t offset);
  // The object stream's data decoded and its header's pairs read: the
  // create step of the object-stream cache.
  ObjectStreamContents ReadObjectStreamContents(const Dictionary& dictionary);
  // Drops what was read through damaged cross-reference data.
  void ForgetDamagedReads();

  // Forgets what was written for versions in [first, last).
  void DiscardVersions(std::uint64_t first, std::uint64_t last);
  // Moves what was written for every version v at or above from to
  // v - from + to.
  void RenumberVersions(std::uint64_t from, std::uint64_t to);

  std::atomic<std::uint64_t> current_version_{0};
  // The first version set aside, while some are; they wait at
  // kSetAsideBase and above, far past any version a transaction list
  // reaches, so that no read selects them.
  static constexpr std::uint64_t kSetAsideBase = std::uint64_t{1} << 62;
  std::optional<std::uint64_t> set_aside_from_;
  std::shared_ptr<mvk::data_store> data_;
  std::uint64_t start_offset_ = 0;
  std::int64_t header_offset_ = 0;
  mvk::cache_detail::cache_map_owner<xref_cache_traits> xref_cache_;
  mvk::cache_detail::cache_map_owner<object_stream_cache_traits> object_stream_cache_;
  // The linearization dictionary's object, while the file is open as
  // linearized.
  std::shared_ptr<IndirectObject> linearization_object_;
  bool repair_ = false;
  // Set while the start section is validated.
  bool validating_ = false;
  // Set when the scan for misplaced objects found no trailer nor catalog:
  // it is not run again until the next open.
  bool scan_failed_ = false;
  std::optional<std::uint64_t> first_start_offset_;
  std::optional<PdfVersion> header_version_;
  ObjectCache object_cache_;
  std::optional<Object> linearization_dictionary_;
  // The hint tables, loaded on first use and dropped by every open, and
  // whether they can be used: undecided until the first question.
  enum class HintState { kUndecided, kUsable, kUnusable };
  mvk::engine_unique_ptr<HintTables> hint_tables_;
  HintState hint_state_ = HintState::kUndecided;
  // Set while a thread loads the tables (under the engine's lock); others
  // wait on the condition.
  bool hint_loading_ = false;
  morvane::detail::BatonAwareCondition hint_loaded_;
  // Whether the main cross-reference section (the one at the end of a
  // linearized file) is a stream; set with the tables.
  bool main_xref_is_stream_ = false;
  ObjectLoader loader_;
  std::int32_t highest_object_number_ = 0;
  std::uint64_t file_length_ = 0;
  // Set once the file structure was reloaded after a save.
  std::optional<std::uint64_t> opened_length_;
  std::vector<ObjectReference> edited_pages_;
  bool page_tree_edited_ = false;
  std::shared_ptr<permissions::PermissionHandler<MorvaneAppTraits>> permission_handler_;
  // Copy mode: the generation of the copy being made (0 outside), how
  // many copies were begun, the temporary counter and the objects.
  std::int32_t copy_generation_ = 0;
  std::int32_t copy_saves_ = 0;
  std::int32_t temporary_counter_ = 0;
  std::vector<std::shared_ptr<IndirectObject>> temporary_objects_;
  std::map<std::int32_t, std::shared_ptr<IndirectObject>> clones_;
  std::int64_t serial_ = 0;
  bool modified_ = false;
  std::atomic<std::uint64_t> write_count_{0};
  std::map<std::int32_t, std::pair<std::shared_ptr<IndirectObject>, std::size_t>> pins_;
  mutable std::mutex repair_notes_mutex_;
  std::set<RepairNote> repair_notes_;
  std::optional<std::string> security_filter_;
  bool security_handler_chosen_ = false;
  bool encrypt_unreadable_ = false;
  // The objects that make up the Encrypt dictionary and the trailer's ID,
  // whose strings are never encrypted.
  std::set<std::int32_t> unencrypted_objects_;
  // Destroyed before the cache: it holds the Encrypt dictionary.
  mvk::engine_unique_ptr<security::SecurityHandler> security_handler_;
  // Declared last, destroyed first: its records hold cached objects.
  ChangeLog change_log_;
};

}  // namespace morvane::pdf::store
