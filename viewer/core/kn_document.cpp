#include "viewer/core/kn_document.h"

#include <deque>
#include <mutex>
#include <shared_mutex>
#include <utility>

namespace folivo {
namespace {

struct StateTable {
  std::shared_mutex mutex;
  // A deque never moves its elements when it grows; the lock covers its
  // own bookkeeping, which an append changes.
  std::deque<DocumentState> states;
};

StateTable& Table() {
  static StateTable* table = new StateTable;  // outlives every document
  return *table;
}

}  // namespace

DocID DocumentStateTable::append() {
  StateTable& table = Table();
  std::unique_lock lock(table.mutex);
  table.states.push_back(DocumentState::Active);
  return table.states.size() - 1;
}

std::optional<DocumentState> DocumentStateTable::stateOf(DocID id) {
  StateTable& table = Table();
  std::shared_lock lock(table.mutex);
  if (id >= table.states.size()) return std::nullopt;
  return table.states[id];
}

void DocumentStateTable::set(DocID id, DocumentState state) {
  StateTable& table = Table();
  std::unique_lock lock(table.mutex);
  if (id < table.states.size()) table.states[id] = state;
}

std::uint64_t DocumentStateTable::size() {
  StateTable& table = Table();
  std::shared_lock lock(table.mutex);
  return table.states.size();
}

KNRunnable::KNRunnable(KNDocument* document)
    : doc_id_(document ? document->getDocID() : kNoDocument), document_(document) {}

KNDocument::KNDocument(std::shared_ptr<PVFile> file)
    : doc_id_(DocumentStateTable::append()), file_(std::move(file)) {}

KNDocument::~KNDocument() { DocumentStateTable::set(doc_id_, DocumentState::Closed); }

DocumentState KNDocument::getState() const {
  return DocumentStateTable::stateOf(doc_id_).value_or(DocumentState::Closed);
}

void KNDocument::setState(DocumentState state) { DocumentStateTable::set(doc_id_, state); }

}  // namespace folivo
