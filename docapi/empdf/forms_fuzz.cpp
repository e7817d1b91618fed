// libFuzzer harness of the form fields: the input is a whole PDF file. Its
// form is listed (the field tree, with and without nodes, and the
// calculation order), every field's name looked up and its names below it
// collected, the widgets walked 2n + 2 steps forwards and backwards, the
// first page hit-tested on a grid and highlighted, and every field's kind,
// name, flags and value read; nothing may crash, hang or grow without
// bound, and every failure is caught inside the form code.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "docapi/empdf/pdf_field.h"
#include "docapi/empdf/pdf_field_manager.h"
#include "docapi/empdf/testing/recording_client.h"
#include "engine/foundation/base/engine_heap.h"
#include "engine/foundation/base/library.h"

// The harness's body; the seeds' test calls it inside a test program
// that shares one entry point name with other harnesses.
int formsFuzzOneInput(const std::uint8_t* data, std::size_t size) {
  empdf::testing::RecordingClient client;
  client.bytes = std::string(reinterpret_cast<const char*>(data), size);
  empdf::testing::DocumentPointer document = empdf::testing::OpenDocument(client, "file:///f.pdf");
  auto& pdf = static_cast<empdf::PDFDocument&>(*document);
  if (!pdf.loaded() || pdf.getIntPageCount() < 1) return 0;
  auto& manager = *static_cast<empdf::PDFFieldManager*>(pdf.getFieldManager());
  manager.setFieldHighlightColors(0xDDE4FF, 0xFFD3D9, 0x000000, 0xFF0000, 0x00FF00);

  std::vector<std::shared_ptr<nqdoc::Field>> fields, nodes, order;
  manager.getFieldList(uft::String("AcroForm/Fields"), &fields, false);
  manager.getFieldList(uft::String("AcroForm/Fields"), &nodes, true);
  manager.getFieldList(uft::String("AcroForm/CO"), &order, false);
  for (const auto& field : nodes) {
    auto& f = static_cast<empdf::PDFField&>(*field);
    const std::string name = f.getFullyQualifiedName();
    bool widget = false;
    (void)manager.getFieldByName(name.c_str(), &widget);
    std::vector<nq::String> names;
    manager.getFieldNames(field, name.c_str(), &names);
    (void)f.getFieldType();
    (void)f.isRequired();
    (void)f.isReadOnly();
    (void)f.isHidden();
    (void)f.hasValue();
    (void)f.getStringProperty("V", true);
    (void)f.getNameProperty("V", true);
    (void)f.getPropertyType("/Catalog /AcroForm /DA", false);
    (void)f.getPropertyKey("MK", 0, true);
    (void)f.getFieldProperty("Parent /Kids /0", false);
  }
  const unsigned count = manager.getNumberOfFields();
  for (unsigned n = 0; n <= count && n < 64; ++n) (void)manager.getNthFieldName(n);
  (void)manager.findRequiredFieldViolation(nullptr, nullptr);
  for (unsigned step = 0; step < 2 * count + 2 && step < 256; ++step) {
    nq::String type;
    (void)manager.nextField(&type);
    (void)manager.hasNextField();
  }
  for (unsigned step = 0; step < 2 * count + 2 && step < 256; ++step) {
    (void)manager.previousField(nullptr);
    (void)manager.hasPreviousField();
  }
  (void)manager.getXFAStream("template");
  const nqdoc::PageID page = pdf.getPageIDForIndex(0);
  try {
    for (double x = 0; x <= 600; x += 60)
      for (double y = 0; y <= 800; y += 80) (void)manager.hitTestForField(page, x, y, nullptr, 18);
    std::vector<empdf::FieldOverlayRecord> records;
    manager.getFieldHighlights(records, page);
  } catch (...) {
    // The renderer reports what the painter's calls raise.
  }
  return 0;
}

#ifndef FOLIVO_FORMS_FUZZ_SEEDS
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static mvk::library_scope library;
  static const bool limited = mvk::set_memory_limits(64ull << 20, 16ull << 20, 1ull << 30, ~0ull);
  (void)limited;
  return formsFuzzOneInput(data, size);
}
#endif
