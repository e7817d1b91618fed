// The viewer's open document, as far as the engine thread and its facade
// need it: its DocID and state in the process-wide state table, its view
// manager, the flags the pre-emption test reads, its transaction list.
//
// The state table holds one entry per document ever made in the run;
// entries are never removed, so a DocID is never reused and work of a
// closed document can always be recognised as such.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "engine/foundation/base/transaction_manager.h"
#include "viewer/core/kn_runnable.h"
#include "viewer/core/pv_file.h"

namespace nqdoc {
class Document;
}

namespace folivo {

class KNDocViewManager;

enum class DocumentState : std::int32_t { Active = 1, Inactive = 2, Closed = 3 };

// The process's table of document states. Thread-safe: the main loop
// appends, the engine thread sets, every thread reads.
class DocumentStateTable {
 public:
  // Appends an entry of state Active; its index.
  static DocID append();
  // The state of id; none for an id the table does not hold (kNoDocument
  // included).
  static std::optional<DocumentState> stateOf(DocID id);
  static void set(DocID id, DocumentState state);
  static std::uint64_t size();
};

class KNDocument {
 public:
  using DocID = folivo::DocID;

  // Appends the document's entry, Active, to the state table.
  explicit KNDocument(std::shared_ptr<PVFile> file = nullptr);
  // The entry stays, Closed.
  virtual ~KNDocument();
  KNDocument(const KNDocument&) = delete;
  KNDocument& operator=(const KNDocument&) = delete;

  DocID getDocID() const { return doc_id_; }
  DocumentState getState() const;
  void setState(DocumentState state);

  KNDocViewManager* getViewManager() const { return view_manager_.load(); }
  void setViewManager(KNDocViewManager* manager) { view_manager_.store(manager); }

  // Whether the engine document is open (its renderer client exists): the
  // engine thread then publishes its transaction version before each of its
  // runnables.
  virtual bool hasRendererClient() const { return false; }
  // Whether the painting in progress should stop. No paint is recorded here
  // yet, so only busy decides.
  virtual bool shouldPreemptCurrentRendering() { return busy.load(); }

  morvane::pdf::transactions::TransactionManager& transactions() { return transactions_; }

  const std::shared_ptr<PVFile>& getFile() const { return file_; }
  // The engine's document once opened; null before.
  nqdoc::Document* getEngineDocument() const { return engine_document_; }
  void setEngineDocument(nqdoc::Document* document) { engine_document_ = document; }

  // A thread other than the engine thread wants the engine now.
  std::atomic<bool> busy{false};
  // Set when posted work cancels tile pre-caching with interruption;
  // cleared once no such cancel is pending.
  std::atomic<bool> interruptPreCaching{false};

 private:
  DocID doc_id_;
  std::shared_ptr<PVFile> file_;
  nqdoc::Document* engine_document_ = nullptr;
  std::atomic<KNDocViewManager*> view_manager_{nullptr};
  morvane::pdf::transactions::TransactionManager transactions_;
};

}  // namespace folivo
