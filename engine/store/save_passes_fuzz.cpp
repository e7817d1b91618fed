// libFuzzer harness of saving: the input is a file's bytes. A store opened
// over them first makes a copy (its catalog cloned with a key of its own:
// the copy must show it, the document must not), then gets two edits (a
// catalog key, and, with two pages or more, its first page detached from
// the tree) and is saved both ways, as an
// incremental update after the bytes and as a full rewrite; each saved
// file is opened again and must show the catalog key, and both must
// count the same pages. Whatever the bytes: exceptions, never a crash, a
// hang, unbounded memory or a saved file that lost the edit. (One
// allowance: when the opened file's page tree root was already lost, the
// reader distrusts any table of it, the saved one too, and rebuilds it by
// scanning, where the damaged bytes before the update may swallow it.)
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/foundation/base/engine_heap.h"
#include "engine/foundation/base/library.h"
#include "engine/foundation/data_io/output_stream.h"
#include "engine/foundation/data_io/owned_memory_data_store.h"
#include "engine/store/dictionary.h"
#include "engine/store/object_graph.h"
#include "engine/store/page_tree_edit.h"
#include "engine/store/save_passes.h"
#include "engine/store/store.h"

namespace {

using morvane::pdf::store::Store;

std::unique_ptr<Store> OpenStoreOver(const std::string& bytes) {
  auto store =
      std::make_unique<Store>(std::make_shared<mvk::owned_memory_data_store>(bytes.data(), bytes.size()));
  if (!store->AuthenticateSecurityHandler("Standard", "")) return nullptr;
  return store;
}

struct Reading {
  // The key's value, -1 where unreadable, -2 where absent.
  int key = -1;
  // -1 where unreadable.
  int pages = -1;
  bool repaired = false;
};

Reading Reopened(const std::string& bytes, const char* key = "FolivoFuzz") {
  Reading reading;
  try {
    std::unique_ptr<Store> store = OpenStoreOver(bytes);
    if (!store) return reading;
    reading.repaired = store->repaired();
    reading.key = store->GetRoot().GetInteger(key, -2);
    try {
      reading.pages = store->GetPageCount();
    } catch (const std::exception&) {
    }
  } catch (const std::exception&) {
  }
  return reading;
}

bool PagesRootLost(Store& store) {
  try {
    return store.GetRoot().Get("Pages").IsNull();
  } catch (const std::exception&) {
    return true;
  }
}

// A copy save: the catalog cloned in copy mode with a key of its own, the
// update of the copy's objects after the bytes; empty when it fails.
std::string CopySave(Store& store, const std::string& opened) {
  std::string saved;
  try {
    const auto root = store.GetTrailer().AsDictionary().GetOptionalReference("Root");
    if (!root) return saved;
    store.BeginCopyMode();
    try {
      store.CloneForCopy(store.GetObject(*root)).AsDictionary().SetInteger("FolivoCopy", 2);
      morvane::data_io::BufferedOutputStream out;
      out.Write(opened);
      morvane::pdf::store::XRefWriteOptions options;
      options.path = "copy.pdf";
      morvane::pdf::store::WriteIncrementalUpdate(store, out, store.temporary_objects(), options);
      saved = std::string(out.view());
    } catch (const std::exception&) {
    }
    store.EndCopyMode();
  } catch (const std::exception&) {
  }
  return saved;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static mvk::library_scope library;
  static const bool limited = mvk::set_memory_limits(64ull << 20, 16ull << 20, 1ull << 30, ~0ull);
  (void)limited;
  const std::string opened(reinterpret_cast<const char*>(data), size);
  std::string update, full, copy;
  bool pages_root_lost = false;
  try {
    std::unique_ptr<Store> store = OpenStoreOver(opened);
    if (!store) return 0;
    pages_root_lost = PagesRootLost(*store);
    copy = CopySave(*store, opened);
    // The copy changed nothing of the document.
    if (store->GetRoot().GetInteger("FolivoCopy", -2) != -2 || store->copy_mode()) std::abort();
    store->GetRoot().SetInteger("FolivoFuzz", 1);
    try {
      if (store->GetPageCount() > 1)
        morvane::pdf::store::RemovePageFromTree(*store, store->GetPageReference(0));
    } catch (const std::exception&) {
    }
    morvane::data_io::BufferedOutputStream incremental;
    incremental.Write(opened);
    morvane::pdf::store::XRefWriteOptions options;
    options.path = "fuzz.pdf";
    morvane::pdf::store::WriteIncrementalUpdate(
        *store, incremental,
        morvane::pdf::store::CollectChangedObjects(*store, store->GetCurrentVersion()), options);
    update = std::string(incremental.view());
    morvane::pdf::store::ObjectGraph graph;
    graph.Build(*store);
    morvane::data_io::BufferedOutputStream whole;
    morvane::pdf::store::WriteFullFile(*store, graph, whole, "fuzz.pdf");
    full = std::string(whole.view());
  } catch (const std::exception&) {
    return 0;
  }
  if (!copy.empty()) {
    const Reading copied = Reopened(copy, "FolivoCopy");
    if (copied.key == -2 && !(copied.repaired && pages_root_lost)) std::abort();
  }
  const Reading updated = Reopened(update);
  const Reading whole = Reopened(full);
  // A save that succeeded must not lose the edit.
  for (const Reading& reading : {updated, whole})
    if (reading.key == -2 && !(reading.repaired && pages_root_lost)) std::abort();
  if (updated.pages >= 0 && whole.pages >= 0 && updated.pages != whole.pages) std::abort();
  return 0;
}
