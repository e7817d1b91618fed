// Saving a PDF document: its changes appended as an incremental update
// (to its own file, or to a copy at another path), or the whole document
// rewritten without what nothing uses any more. Every save replaces its
// target through a temporary file (file_replacement.h): an incremental
// save writes the bytes the document was opened on, then the update, so
// the target ends exactly as if the update had been appended to it.
#pragma once

#include <functional>

#include "docapi/nq/string.h"

namespace morvane::pdf::store {
class Store;
}

namespace empdf {

class PDFDocument;

// Opens the file at source in a store of its own and writes it whole to
// destination (which may be source); true when no exception occurred.
bool rewritePDFFile(const nq::String& source, const nq::String& destination);

// The compact form of the file at source written to destination: every
// object still reachable from its trailer, written whole. Encrypted and
// signed files are refused (a rewrite would drop the encryption or break
// the signatures). True when the copy was written; a failure leaves
// destination as it was.
bool optimisePDF(const nq::String& source, const nq::String& destination);

// Runs make in copy mode (see Store) with the document's edited pages
// written for it, so that a copy has their edits: their content is the
// document's for the length of the copy, and put back after it, with the
// modified flag as it was. Failures throw.
void inCopyMode(PDFDocument& document, const char* context, const std::function<void()>& make);

// Writes the document as it stands, unsaved edits included, to path (the
// opened bytes and an update), leaving the document, its modified flag
// and its edited pages as they were. Failures throw.
void writeDocumentCopy(PDFDocument& document, const char* path);

// In copy mode: writes the opened bytes and an update of the changed
// objects, with the copy's clones and temporary objects in their place, to
// path (Info's ModDate set on the copy's clone). Failures throw.
void writeCopyUpdate(morvane::pdf::store::Store& store, const char* path);

}  // namespace empdf
