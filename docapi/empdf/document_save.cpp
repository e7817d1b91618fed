// The document's save operations: updatePDF, saveAsPDF, saveAsCopy,
// fullSave, isModified, and the rewrite of a closed file.
#include "docapi/empdf/document_save.h"

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "docapi/empdf/document_metadata.h"
#include "docapi/empdf/error_texts.h"
#include "docapi/empdf/file_replacement.h"
#include "docapi/empdf/pdf_document.h"
#include "docapi/empdf/stream_receiver.h"
#include "docapi/writer/save_dl_consumer.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/transaction_manager.h"
#include "engine/foundation/data_io/file_data_store.h"
#include "engine/foundation/pdf/pdf_date.h"
#include "engine/store/array.h"
#include "engine/store/dictionary.h"
#include "engine/store/indirect_object.h"
#include "engine/store/object_graph.h"
#include "engine/store/page_tree_edit.h"
#include "engine/store/save_passes.h"
#include "engine/store/store.h"

namespace empdf {

namespace {

using morvane::data_io::OutputStream;
using morvane::pdf::store::Dictionary;
using morvane::pdf::store::IndirectObject;
using morvane::pdf::store::Object;
using morvane::pdf::store::ObjectKind;
using morvane::pdf::store::Store;
using morvane::pdf::store::UpdateResult;
using ObjectList = std::vector<std::shared_ptr<IndirectObject>>;

// The first length bytes of the store's data, as the document received
// them.
void copyData(Store& store, OutputStream& out, std::uint64_t length) {
  std::uint64_t at = 0;
  while (at < length) {
    mvk::data_block block;
    try {
      block = store.data()->get_block(at);
    } catch (const std::bad_alloc&) {
      throw;
    } catch (...) {
      block = {};
    }
    // The document's own file no longer holds what it was opened on.
    if (block.empty())
      throw SaveFailure(SaveFailure::Side::kSource,
                        "cannot be read to the end (it changed or was cut short since it was opened)");
    const std::uint64_t take = std::min<std::uint64_t>(block.length, length - at);
    out.Write(block.data, take);
    at += take;
  }
}

std::string currentPdfDate() {
  char date[32];
  mvk::pdf::format_current_pdf_date(date, sizeof date);
  return date;
}

// Sets Info's ModDate for a save of the document itself, creating an Info
// dictionary when there is none. An Info that cannot be read is left
// alone.
void updateModDate(Store& store) {
  const Dictionary trailer = store.GetTrailer().AsDictionary();
  Object info;
  try {
    info = trailer.Get("Info");
  } catch (const mvk::corrupt_data&) {
    return;
  }
  if (info.IsNull()) {
    const morvane::pdf::store::ObjectReference reference = store.AddNewDictionaryObject();
    trailer.SetReference("Info", reference);
    info = store.GetObject(reference);
  }
  if (info.GetKind() != ObjectKind::kDictionary) return;
  setInfoString(info.AsDictionary(), "ModDate", currentPdfDate());
}

// For a copy: Info's ModDate set on the copy's clone of an indirect Info;
// the document's Info stays as it is, and a direct Info, or none, is left
// alone.
void updateModDateForCopy(Store& store) {
  const Dictionary trailer = store.GetTrailer().AsDictionary();
  std::optional<morvane::pdf::store::ObjectReference> reference;
  try {
    reference = trailer.GetOptionalReference("Info");
  } catch (const mvk::corrupt_data&) {
    return;
  }
  if (!reference) return;
  const Object info = store.GetObject(*reference);
  if (info.GetKind() != ObjectKind::kDictionary) return;
  setInfoString(store.CloneForCopy(info).AsDictionary(), "ModDate", currentPdfDate());
}

// What a copy's update writes: the changed objects, each in the form of
// the copy's clone when it made one, and the copy's new objects, by
// number.
ObjectList withTemporaryObjects(const Store& store, ObjectList objects) {
  for (const std::shared_ptr<IndirectObject>& temporary : store.temporary_objects()) {
    auto same = std::find_if(objects.begin(), objects.end(), [&](const auto& object) {
      return object->number() == temporary->number();
    });
    if (same != objects.end())
      *same = temporary;
    else
      objects.push_back(temporary);
  }
  std::stable_sort(objects.begin(), objects.end(),
                   [](const auto& a, const auto& b) { return a->number() < b->number(); });
  return objects;
}

// The save failure in flight, in words: the file system's own reason
// for a failing call, what the engine's exceptions mean for the rest.
std::shared_ptr<const SaveFailure> currentSaveFailure() {
  using Side = SaveFailure::Side;
  try {
    throw;
  } catch (const SaveFailure& failure) {
    return std::make_shared<SaveFailure>(failure);
  } catch (const mvk::corrupt_data&) {
    return std::make_shared<SaveFailure>(Side::kSource, "the file is damaged");
  } catch (const mvk::unimplemented&) {
    return std::make_shared<SaveFailure>(Side::kSource,
                                         "uses something folivo cannot save (such as its encryption)");
  } catch (const std::bad_alloc&) {
    return std::make_shared<SaveFailure>(Side::kTarget, ENOMEM);
  } catch (const std::overflow_error&) {
    return std::make_shared<SaveFailure>(Side::kTarget, EFBIG);
  } catch (...) {
    return std::make_shared<SaveFailure>(Side::kTarget, "an unexpected failure");
  }
}

// Copy mode for the length of a copy save, ended also on failure.
class CopyMode {
 public:
  explicit CopyMode(Store& store) : store_(store) { store_.BeginCopyMode(); }
  ~CopyMode() { store_.EndCopyMode(); }
  CopyMode(const CopyMode&) = delete;
  CopyMode& operator=(const CopyMode&) = delete;

 private:
  Store& store_;
};

// The opened bytes, then an update of the objects, into target.
UpdateResult writeUpdate(Store& store, const std::string& target, const ObjectList& objects) {
  UpdateResult result = UpdateResult::kNothingWritten;
  replaceFile(target, [&](OutputStream& out) {
    copyData(store, out, store.opened_length());
    morvane::pdf::store::XRefWriteOptions options;
    options.path = target;
    options.use_first_section = true;
    result = morvane::pdf::store::WriteIncrementalUpdate(store, out, objects, options);
  });
  return result;
}

// Writes the document's changes into target: the opened bytes and an
// update, or the opened bytes alone when every edit was undone. Marks the
// document as saved in the store (not the transaction manager).
void writeChangesInto(Store& store, const std::string& target) {
  if (store.GetCurrentVersion() == 0 &&
      morvane::pdf::store::CollectChangedObjects(store, 0).empty()) {
    replaceFile(target, [&](OutputStream& out) { copyData(store, out, store.opened_length()); });
    return;
  }
  updateModDate(store);
  const ObjectList changed =
      morvane::pdf::store::CollectChangedObjects(store, store.GetCurrentVersion());
  if (changed.empty()) {
    replaceFile(target, [&](OutputStream& out) { copyData(store, out, store.opened_length()); });
    return;
  }
  writeUpdate(store, target, changed);
}

void writeWholeFile(Store& store, const std::string& target) {
  morvane::pdf::store::ObjectGraph graph;
  graph.Build(store);
  replaceFile(target, [&](OutputStream& out) {
    morvane::pdf::store::WriteFullFile(store, graph, out, target);
  });
}

// A page whose content was written afresh for a save, with what its
// Contents held before and the forms written again for it.
struct RegeneratedPage {
  morvane::pdf::store::ObjectReference page;
  std::vector<morvane::pdf::store::ObjectReference> former;
  std::vector<morvane::pdf::writer::AddedForm> forms;
  // The stream written for the save.
  std::optional<morvane::pdf::store::ObjectReference> written;
};

// Puts back the Contents a page had before its regeneration (none, one
// reference, or an array of them in their order) and its resources.
void restoreContents(Store& store, const RegeneratedPage& regenerated) {
  const Dictionary page = store.GetObject(regenerated.page).AsDictionary();
  page.Remove("Contents");
  if (regenerated.former.size() == 1) {
    page.SetReference("Contents", regenerated.former[0]);
  } else if (regenerated.former.size() > 1) {
    const morvane::pdf::store::Array array = page.GetOrCreateArray("Contents");
    for (std::size_t i = 0; i < regenerated.former.size(); ++i)
      array.SetReference(i, regenerated.former[i], false);
  }
  // The forms written again for the file alone: kept, each save would add
  // another copy under another name.
  morvane::pdf::writer::RemoveAddedForms(regenerated.forms);
  morvane::pdf::store::RenewIdentity(page);
  // Nothing in memory names the written stream any more, and every later
  // save writes the page afresh: written again it would be an unreferenced
  // copy of the page as it was (with text edited since, or undone).
  if (regenerated.written) {
    if (const std::shared_ptr<IndirectObject> stream =
            store.GetIndirectObject(*regenerated.written, false))
      stream->set_not_written();
  }
}

// While a save writes the file, pages whose paragraphs were edited hold
// content written from their display lists (the file's only: in memory
// they keep their streams and layers, put back when the save ends). Each
// save writes them again, since the page objects in memory never change.
class EditedPagesWritten {
 public:
  EditedPagesWritten(PDFDocument& document, Store& store, const char* context)
      : document_(document), store_(store), context_(context) {
    std::shared_ptr<mvk::pdf::document>* engine = document.getEngineDocument();
    morvane::pdf::document::DocumentCaches* caches =
        engine && *engine ? &(*engine)->caches() : nullptr;
    for (const morvane::pdf::store::ObjectReference page : store.TakeEditedPages()) {
      try {
        const Dictionary dictionary = store.GetObject(page).AsDictionary();
        RegeneratedPage written{page, {}, {}, std::nullopt};
        written.former =
            morvane::pdf::writer::RegeneratePageContents(store, dictionary, caches, &written.forms);
        const Object contents = dictionary.GetUnresolved("Contents");
        if (contents.GetKind() == ObjectKind::kReference) written.written = contents.GetReference();
        regenerated_.push_back(std::move(written));
      } catch (...) {
        // Saved without the edit of this page: said, and the document stays
        // modified.
        reportCurrentException(&document, nullptr, context, kSeverityError);
        failed_.push_back(page);
      }
    }
  }
  ~EditedPagesWritten() {
    for (const RegeneratedPage& page : regenerated_) {
      try {
        restoreContents(store_, page);
      } catch (...) {
        reportCurrentException(&document_, nullptr, context_, kSeverityError);
      }
      store_.MarkPageEdited(page.page);
    }
    for (const morvane::pdf::store::ObjectReference page : failed_) store_.MarkPageEdited(page);
  }
  EditedPagesWritten(const EditedPagesWritten&) = delete;
  EditedPagesWritten& operator=(const EditedPagesWritten&) = delete;

  bool incomplete() const { return !failed_.empty(); }
  bool any() const { return !regenerated_.empty(); }

 private:
  PDFDocument& document_;
  Store& store_;
  const char* context_;
  std::vector<RegeneratedPage> regenerated_;
  std::vector<morvane::pdf::store::ObjectReference> failed_;
};

// A save that leaves the document as unsaved as it was: the modified flag
// is put back when the scope ends, after the edited pages' content.
class ModifiedFlagKept {
 public:
  explicit ModifiedFlagKept(Store& store) : store_(store), modified_(store.IsModified()) {}
  ~ModifiedFlagKept() { store_.SetModified(modified_); }
  ModifiedFlagKept(const ModifiedFlagKept&) = delete;
  ModifiedFlagKept& operator=(const ModifiedFlagKept&) = delete;

 private:
  Store& store_;
  bool modified_;
};

}  // namespace

bool PDFDocument::isModified() {
  Store* store = this->store();
  return store && store->IsModified();
}

bool PDFDocument::updatePDF() {
  Store* store = this->store();
  if (!store || !loaded_ || !url_) return false;
  // Put back (by its destructor) before the modified flag is set.
  std::optional<EditedPagesWritten> edited;
  edited.emplace(*this, *store, "PDFDocument::updatePDF");
  if (!store->IsModified()) {
    edited.reset();
    return false;
  }
  const bool incomplete = edited->incomplete();
  try {
    const std::string path = documentPathOfURL(*url_);
    writeChangesInto(*store, path);
    // The document reads the new file from now on: the same bytes up to
    // the opened length, then the update.
    if (receiver_) {
      nqio::Stream* stream = client_ ? client_->getResourceStream(nq::String(url_->data(), url_->size()), 3) : nullptr;
      if (stream) receiver_->swapStream(stream, true);
      receiver_->totalLengthChanged();
    }
    store->ReloadFileStructure();
    edited.reset();
    store->SetModified(incomplete);
    if (transactionManager_ && !incomplete) transactionManager_->MarkSaved();
    lastSaveFailure_.reset();
    return true;
  } catch (...) {
    // The file is as it was; the changes stay unsaved.
    lastSaveFailure_ = currentSaveFailure();
    reportCurrentException(this, nullptr, "PDFDocument::updatePDF", kSeverityError);
    edited.reset();
    store->SetModified(true);
    return false;
  }
}

bool PDFDocument::saveAsPDF(const char* path) {
  Store* store = this->store();
  if (!store || !loaded_ || !path) return false;
  try {
    std::optional<EditedPagesWritten> edited;
    edited.emplace(*this, *store, "PDFDocument::saveAsPDF");
    if (!store->IsModified()) {
      edited.reset();
      // A byte-for-byte copy of the document's file as it now stands.
      replaceFile(path, [&](OutputStream& out) { copyData(*store, out, store->data()->length()); });
      lastSaveFailure_.reset();
      return true;
    }
    const bool incomplete = edited->incomplete();
    writeChangesInto(*store, path);
    edited.reset();
    store->SetModified(incomplete);
    lastSaveFailure_.reset();
    return true;
  } catch (...) {
    lastSaveFailure_ = currentSaveFailure();
    reportCurrentException(this, nullptr, "PDFDocument::saveAsPDF", kSeverityError);
    return false;
  }
}

void writeCopyUpdate(Store& store, const char* path) {
  const ObjectList changed =
      morvane::pdf::store::CollectChangedObjects(store, store.GetCurrentVersion());
  updateModDateForCopy(store);
  writeUpdate(store, path, withTemporaryObjects(store, changed));
}

void inCopyMode(PDFDocument& document, const char* context, const std::function<void()>& make) {
  Store* store = document.store();
  if (!store || !document.loaded()) throw mvk::unknown();
  // The pages' written content is the document's for the length of the
  // copy (put back after it, with the modified flag as it was).
  const ModifiedFlagKept keep(*store);
  const EditedPagesWritten edited(document, *store, context);
  const CopyMode copy(*store);
  make();
}

void writeDocumentCopy(PDFDocument& document, const char* path) {
  if (!path) throw mvk::unknown();
  inCopyMode(document, "PDFDocument::saveAsCopy", [&] {
    Store& store = *document.store();
    const ObjectList changed =
        morvane::pdf::store::CollectChangedObjects(store, store.GetCurrentVersion());
    if (changed.empty()) {
      replaceFile(path, [&](OutputStream& out) { copyData(store, out, store.opened_length()); });
      return;
    }
    updateModDateForCopy(store);
    writeUpdate(store, path, withTemporaryObjects(store, changed));
  });
}

void PDFDocument::saveAsCopy(const char* path) {
  if (!store() || !loaded_ || !path) return;
  try {
    writeDocumentCopy(*this, path);
    lastSaveFailure_.reset();
  } catch (...) {
    lastSaveFailure_ = currentSaveFailure();
    reportCurrentException(this, nullptr, "PDFDocument::saveAsCopy", kSeverityError);
  }
}

bool PDFDocument::fullSave(const nq::String& path) {
  Store* store = this->store();
  if (!store || !loaded_ || path.isNull()) return false;
  try {
    const ModifiedFlagKept keep(*store);
    const EditedPagesWritten edited(*this, *store, "PDFDocument::fullSave");
    writeWholeFile(*store, std::string(path.view()));
    lastSaveFailure_.reset();
    return true;
  } catch (...) {
    lastSaveFailure_ = currentSaveFailure();
    reportCurrentException(this, nullptr, "PDFDocument::fullSave", kSeverityError);
    return false;
  }
}

bool rewritePDFFile(const nq::String& source, const nq::String& destination) {
  if (source.isNull() || destination.isNull()) return false;
  try {
    Store store(mvk::make_shared_file_data_store(std::string(source.view()).c_str()));
    writeWholeFile(store, std::string(destination.view()));
    return true;
  } catch (...) {
    return false;
  }
}

namespace {

// Whether a field of the tree, or one of its descendants, is a signature
// with a value (within a bounded walk: the tree is the file's).
bool hasSignedField(const morvane::pdf::store::Array& fields, int depth, int& budget) {
  if (depth > 32) return false;
  for (std::size_t i = 0; i < fields.size() && budget > 0; ++i, --budget) {
    const morvane::pdf::store::Object field = fields.Get(i);
    if (field.GetKind() != morvane::pdf::store::ObjectKind::kDictionary) continue;
    const Dictionary d = field.AsDictionary();
    const auto type = d.GetOptionalName("FT");
    if (type && type->GetBytes() == "Sig" && !d.Get("V").IsNull()) return true;
    if (const auto kids = d.GetOptionalArray("Kids"); kids && hasSignedField(*kids, depth + 1, budget))
      return true;
  }
  return false;
}

bool isEncryptedOrSigned(Store& store) {
  const morvane::pdf::store::Object trailer = store.GetTrailer();
  if (trailer.GetKind() == morvane::pdf::store::ObjectKind::kDictionary &&
      !trailer.AsDictionary().Get("Encrypt").IsNull())
    return true;
  const Dictionary root = store.GetRoot();
  if (!root.Get("Perms").IsNull()) return true;
  const auto form = root.GetOptionalDictionary("AcroForm");
  if (!form) return false;
  if (form->GetInteger("SigFlags", 0) & 1) return true;
  int budget = 100000;
  const auto fields = form->GetOptionalArray("Fields");
  return fields && hasSignedField(*fields, 0, budget);
}

}  // namespace

bool optimisePDF(const nq::String& source, const nq::String& destination) {
  if (source.isNull() || destination.isNull()) return false;
  try {
    Store store(mvk::make_shared_file_data_store(std::string(source.view()).c_str()));
    if (isEncryptedOrSigned(store)) return false;
    writeWholeFile(store, std::string(destination.view()));
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace empdf
