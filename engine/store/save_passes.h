// The two ways a save writes a PDF file from the store. An incremental
// update appends the changed objects and a new cross-reference section
// after the bytes already in the sink (the opened file's); a full rewrite
// writes a complete new file holding only the objects the object graph
// keeps, numbers and generations unchanged. The sinks are the caller's:
// which file they write, and how it replaces the target, is the save
// driver's business.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/data_io/output_stream.h"
#include "engine/store/xref_writer.h"

namespace morvane::pdf::store {

class IndirectObject;
class ObjectGraph;
class Store;

// The objects changed in versions up to the given one, one per object
// number (the one recorded in the lowest version), by object number.
std::vector<std::shared_ptr<IndirectObject>> CollectChangedObjects(Store& store,
                                                                   std::uint64_t version);

// Objects no save writes as ordinary objects: those flagged so, the
// trailers and cross-reference streams the sections read. An object
// loaded by its number is written whatever it holds (a catalog that is a
// cross-reference stream's dictionary keeps its edit).
bool IsNotWritten(const std::shared_ptr<IndirectObject>& object);

enum class UpdateResult { kNothingWritten = 1, kWritten = 2 };

// Appends the objects (in their order; a repaired file's objects found in
// object streams too) and the cross-reference data to the sink, which must
// hold exactly the document's bytes up to where the update goes. An update
// after a last byte other than an end of line starts with one. Nothing is
// written for an empty list. An encrypted document's strings and new
// stream data are encrypted (a document this system cannot encrypt for is
// mvk::unimplemented before anything is written).
UpdateResult WriteIncrementalUpdate(Store& store, data_io::OutputStream& out,
                                    const std::vector<std::shared_ptr<IndirectObject>>& objects,
                                    XRefWriteOptions options);

// Writes a whole new file from the graph built for this store: "%PDF-1.6"
// (or the document's newer version) and a newline, every node by object
// number (the later generation of a number wins; freed nodes as free
// entries chained in ascending order), then the cross-reference data. A
// document read from object streams (and not encrypted) has its objects
// other than streams packed into object streams again, and a
// cross-reference stream; one read from a cross-reference stream gets one
// too; any other a classic table and trailer. Stream data unchanged since
// the file was read are copied, never held whole.
void WriteFullFile(Store& store, const ObjectGraph& graph, data_io::OutputStream& out,
                   const std::string& path);

}  // namespace morvane::pdf::store
