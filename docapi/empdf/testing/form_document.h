// Test support only: a form document opened from bytes through the
// recording client, with the field manager, fields made from object
// numbers, and whether a report named a context.
#pragma once

#include <memory>
#include <string>

#include "docapi/empdf/pdf_document.h"
#include "docapi/empdf/pdf_field.h"
#include "docapi/empdf/pdf_field_manager.h"
#include "docapi/empdf/testing/recording_client.h"
#include "engine/store/object.h"
#include "engine/store/store.h"

namespace empdf::testing {

struct FormDocument {
  RecordingClient client;
  DocumentPointer document;

  explicit FormDocument(const std::string& bytes) {
    client.bytes = bytes;
    document = OpenDocument(client, "file:///form.pdf");
  }
  PDFDocument& pdf() { return static_cast<PDFDocument&>(*document); }
  PDFFieldManager& manager() { return *static_cast<PDFFieldManager*>(pdf().getFieldManager()); }
  morvane::pdf::store::Dictionary object(int number) {
    return pdf().store()->GetObject({number, 0}).AsDictionary();
  }
  nqdoc::PageID page(int index) { return pdf().getPageIDForIndex(index); }
  std::shared_ptr<PDFField> field(int number, int page = -1) {
    return PDFField::create(&pdf(), &manager(), page < 0 ? nqdoc::PageID{} : this->page(page),
                            object(number));
  }
  // The object number of a field's dictionary (0 for none).
  static int number(const std::shared_ptr<nqdoc::Field>& field) {
    if (!field) return 0;
    const auto reference = morvane::pdf::store::GetObjectReference(
        static_cast<PDFField&>(*field).getFieldDictionary());
    return reference ? reference->number : -1;
  }
  // Whether a report, the client's or the document's, names the context.
  bool reported(const std::string& context) {
    for (const std::string& text : client.documentErrors)
      if (text.find(context) != std::string::npos) return true;
    for (const std::string& text : RecordingClient::errorTexts(*document))
      if (text.find(context) != std::string::npos) return true;
    return false;
  }
};

}  // namespace empdf::testing
