// Flattening: each annotation's normal appearance drawn into its page's
// content as a form XObject, and the annotation taken off the page, in the
// open document (flattenPDFInPlace) or into a copy written elsewhere
// (createFlattenedCopy), which changes nothing of the open document: there
// every change is made on the store's copy-mode clones and temporary
// objects, which only the copy's update holds.
//
// With flags 1 only the marked ink comments the comment manager holds are
// flattened; with any other value every annotation of every page is, and
// the interactive form is emptied. A form that asks for new appearances
// (NeedAppearances) first has them made from the fields' values by the
// form's own appearance generator: its stored appearances are stale, and
// readers show the values. The generator writes into the document it
// works on, so a copy of such a form is flattened in a working copy of
// the document, opened on its own, and the open document is left alone.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "docapi/empdf/document_save.h"
#include "docapi/empdf/error_texts.h"
#include "docapi/empdf/field_layout.h"
#include "docapi/empdf/pdf_comment.h"
#include "docapi/empdf/pdf_comment_manager.h"
#include "docapi/empdf/pdf_document.h"
#include "docapi/empdf/pdf_field.h"
#include "docapi/empdf/pdf_field_manager.h"
#include "docapi/nq/appearance_generator.h"
#include "docapi/nq/data_stream.h"
#include "docapi/nq/error_list.h"
#include "docapi/uft/buffer.h"
#include "engine/document/page_boxes.h"
#include "engine/document/page_map.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/format_pdf_real.h"
#include "engine/store/array.h"
#include "engine/store/indirect_object.h"
#include "engine/store/page_tree_edit.h"
#include "engine/store/store.h"
#include "engine/store/value_copy.h"

namespace empdf {

namespace store = morvane::pdf::store;

namespace {

// Names of the XObjects flattening adds, numbered across the process.
std::atomic<std::uint64_t> flattenedNameCounter{0};

struct FlatteningRun {
  store::Store& store;
  PDFDocument& document;
  bool markedInkOnly;
  bool copyMode;
  bool changed = false;
};

// In copy mode the clone that takes the changes of an indirect object;
// else (or for a direct value) the value itself.
store::Object writable(FlatteningRun& run, const store::Object& value) {
  if (run.copyMode && value.IsIndirect()) return run.store.CloneForCopy(value);
  return value;
}

// The entry as a writable dictionary: an indirect one cloned in copy
// mode, a direct one part of its (already writable) container.
store::Dictionary writableDictionary(FlatteningRun& run, const store::Dictionary& owner,
                                     std::string_view key) {
  const store::Object raw = owner.GetUnresolved(key);
  if (raw.GetKind() == store::ObjectKind::kReference) {
    const store::Object target = owner.Get(key);
    if (target.GetKind() != store::ObjectKind::kDictionary) throw mvk::corrupt_data();
    return writable(run, target).AsDictionary();
  }
  return owner.GetOrCreateDictionary(key);
}

store::Dictionary newStream(FlatteningRun& run, const std::string& data,
                            store::ObjectReference& reference) {
  store::Dictionary stream;
  if (run.copyMode) {
    stream = run.store.NewTemporaryObject().AsDictionary();
    reference = stream.indirect_object()->reference();
  } else {
    reference = {run.store.NewStreamObject(), 0};
    stream = run.store.GetObject(reference).AsDictionary();
  }
  stream.SetStreamData(data.data(), data.size());
  stream.SetName("Filter", "FlateDecode");
  return stream;
}

// The bounding box of the BBox transformed by the Matrix.
struct PlacedBox {
  double x0, y0, x1, y1;
};
PlacedBox transformedBox(const store::Dictionary& form) {
  const store::Array bbox = form.GetArray("BBox");
  if (bbox.size() < 4) throw mvk::corrupt_data();
  double m[6] = {1, 0, 0, 1, 0, 0};
  if (const std::optional<store::Array> matrix = form.GetOptionalArray("Matrix")) {
    if (matrix->size() < 6) throw mvk::corrupt_data();
    for (std::size_t i = 0; i < 6; ++i) m[i] = matrix->GetNumber(i);
  }
  const double xs[2] = {bbox.GetNumber(0), bbox.GetNumber(2)};
  const double ys[2] = {bbox.GetNumber(1), bbox.GetNumber(3)};
  PlacedBox box{INFINITY, INFINITY, -INFINITY, -INFINITY};
  for (const double x : xs) {
    for (const double y : ys) {
      const double tx = m[0] * x + m[2] * y + m[4];
      const double ty = m[1] * x + m[3] * y + m[5];
      box.x0 = std::min(box.x0, tx);
      box.y0 = std::min(box.y0, ty);
      box.x1 = std::max(box.x1, tx);
      box.y1 = std::max(box.y1, ty);
    }
  }
  return box;
}

// Appends the drawing of the annotation's normal appearance to the
// buffer; nothing for an annotation without one. Damaged entries are
// mvk::corrupt_data.
void drawAnnotation(FlatteningRun& run, const store::Dictionary& annotation,
                    const store::Dictionary& xobjects, std::string& buffer) {
  const std::optional<store::Dictionary> ap = annotation.GetOptionalDictionary("AP");
  if (!ap) return;
  const store::Object as = annotation.Get("AS");
  store::Object entry;
  if (as.GetKind() == store::ObjectKind::kName) {
    const store::Object normal = ap->Get("N");
    if (normal.GetKind() != store::ObjectKind::kDictionary) return;
    // A single stream has no states: its dictionary holds no such key.
    entry = normal.AsDictionary().GetUnresolved(as.GetBytes());
  } else {
    entry = ap->GetUnresolved("N");
  }
  if (entry.GetKind() != store::ObjectKind::kReference) return;
  const store::ObjectReference reference = entry.GetReference();
  const store::Object target = run.store.GetObject(reference);
  if (target.GetKind() != store::ObjectKind::kDictionary) return;
  store::Dictionary form = target.AsDictionary();
  if (form.Get("Subtype").IsNull()) {
    form = writable(run, form).AsDictionary();
    form.SetName("Subtype", "Form");
    form.SetInteger("FormType", 1);
  }
  std::string name;
  do {
    name = "CprRpt" + std::to_string(flattenedNameCounter.fetch_add(1));
  } while (!xobjects.GetUnresolved(name).IsNull());

  double sx = 1, sy = 1, tx = 0, ty = 0;
  if (const std::optional<store::Array> rect = annotation.GetOptionalArray("Rect")) {
    if (rect->size() < 4) throw mvk::corrupt_data();
    const double x0 = std::min(rect->GetNumber(0), rect->GetNumber(2));
    const double y0 = std::min(rect->GetNumber(1), rect->GetNumber(3));
    const double width = std::fabs(rect->GetNumber(2) - rect->GetNumber(0));
    const double height = std::fabs(rect->GetNumber(3) - rect->GetNumber(1));
    double bx = 0, by = 0;
    if (!form.Get("BBox").IsNull()) {
      const PlacedBox box = transformedBox(form);
      const double ax = std::fabs(width / (box.x1 - box.x0));
      const double ay = std::fabs(height / (box.y1 - box.y0));
      if (std::isfinite(ax) && std::isfinite(ay)) {
        sx = ax;
        sy = ay;
      }
      bx = box.x0;
      by = box.y0;
    }
    // The box's lower-left corner lands on the Rect's.
    tx = x0 - sx * bx;
    ty = y0 - sy * by;
  }
  xobjects.SetReference(name, reference);
  buffer += " q " + mvk::format_pdf_real(sx) + " 0 0 " + mvk::format_pdf_real(sy) + " " +
            mvk::format_pdf_real(tx) + " " + mvk::format_pdf_real(ty) + " cm /" + name + " Do Q \n";
}

// Removes the first element of the array that is the object.
void removeFromArray(const store::Array& array, const store::Dictionary& object) {
  const std::optional<store::ObjectReference> wanted = store::GetObjectReference(object);
  for (std::size_t i = 0; i < array.size(); ++i) {
    const store::Object raw = array.GetUnresolved(i);
    const bool same = raw.GetKind() == store::ObjectKind::kReference
                          ? wanted && raw.GetReference() == *wanted
                          : raw.node() == object.node();
    if (same) {
      array.Remove(i);
      return;
    }
  }
}

void removeFromPage(FlatteningRun& run, const store::Dictionary& page,
                    const morvane::pdf::document::PageID& id,
                    const std::vector<store::Dictionary>& flattened) {
  PDFCommentManager* manager = run.document.commentManager();
  std::optional<store::Array> annots;
  const auto pageAnnots = [&]() -> store::Array {
    if (!annots) {
      const store::Object raw = page.GetUnresolved("Annots");
      annots = raw.GetKind() == store::ObjectKind::kReference
                   ? writable(run, page.Get("Annots")).AsArray()
                   : page.GetArray("Annots");
    }
    return *annots;
  };
  for (const store::Dictionary& annotation : flattened) {
    if (!run.copyMode && manager) {
      if (PDFComment* comment = manager->getPDFComment(annotation, id)) {
        const std::array<double, 4> box = getCommentBounds(*comment);
        manager->removeReplies(*comment);
        manager->removeCommentAnnotation(*comment);
        run.document.requestReRender(id, {box[0], box[1], box[2], box[3]});
        continue;
      }
    }
    // Not a comment the manager holds: out of Annots directly, with its
    // popup, in place as in a copy.
    if (const std::optional<store::Dictionary> popup = annotation.GetOptionalDictionary("Popup"))
      removeFromArray(pageAnnots(), *popup);
    removeFromArray(pageAnnots(), annotation);
  }
  // Flattening every annotation leaves no entry: nulls and references to
  // nothing, which no reader draws, go too.
  if (run.markedInkOnly || page.GetUnresolved("Annots").IsNull()) return;
  const store::Array left = pageAnnots();
  for (std::size_t i = left.size(); i-- > 0;)
    if (left.Get(i).IsNull()) left.Remove(i);
}

void flattenPage(FlatteningRun& run, const morvane::pdf::document::PageID& id) {
  const store::Dictionary original = morvane::pdf::document::GetPageDictionary(run.store, id);
  if (!original.indirect_object()) return;

  std::vector<store::Dictionary> collected;
  if (run.markedInkOnly) {
    PDFCommentManager* manager = run.document.commentManager();
    if (manager && manager->isPageLoaded(id)) manager->getMarkedInkAnnots(collected, id);
  } else if (const std::optional<store::Array> annots = original.GetOptionalArray("Annots")) {
    for (std::size_t i = 0; i < annots->size(); ++i) {
      const store::Object annotation = annots->Get(i);
      if (annotation.GetKind() == store::ObjectKind::kDictionary)
        collected.push_back(annotation.AsDictionary());
    }
  }
  if (collected.empty()) return;

  const store::Dictionary page = writable(run, original).AsDictionary();
  // The earlier content, as a list of references.
  std::vector<store::ObjectReference> earlier;
  const store::Object contents = page.GetUnresolved("Contents");
  if (contents.GetKind() == store::ObjectKind::kReference) {
    const store::Object target = page.Get("Contents");
    if (target.GetKind() == store::ObjectKind::kArray) {
      const store::Array array = target.AsArray();
      for (std::size_t i = 0; i < array.size(); ++i) {
        const store::Object element = array.GetUnresolved(i);
        if (element.GetKind() != store::ObjectKind::kReference) throw mvk::corrupt_data();
        earlier.push_back(element.GetReference());
      }
    } else if (target.GetKind() == store::ObjectKind::kDictionary) {
      earlier.push_back(contents.GetReference());
    } else if (!target.IsNull()) {
      throw mvk::corrupt_data();
    }
  } else if (contents.GetKind() == store::ObjectKind::kArray) {
    const store::Array array = contents.AsArray();
    for (std::size_t i = 0; i < array.size(); ++i) {
      const store::Object element = array.GetUnresolved(i);
      if (element.GetKind() != store::ObjectKind::kReference) throw mvk::corrupt_data();
      earlier.push_back(element.GetReference());
    }
  } else if (!contents.IsNull()) {
    throw mvk::corrupt_data();
  }

  // The page's own Resources: an inherited one is copied onto the page
  // first, as a page leaving its branch would get it.
  if (page.GetUnresolved("Resources").IsNull()) {
    store::Dictionary walk = page;
    const store::Object inherited =
        morvane::pdf::document::GetInheritedAttribute(walk, "Resources", true);
    if (inherited.GetKind() == store::ObjectKind::kReference)
      page.SetReference("Resources", inherited.GetReference());
    else if (inherited.GetKind() == store::ObjectKind::kDictionary)
      store::SetDictionaryCopy(page, "Resources", inherited.AsDictionary());
    else if (!inherited.IsNull())
      throw mvk::corrupt_data();
  }
  const store::Dictionary resources = writableDictionary(run, page, "Resources");
  const store::Dictionary xobjects = writableDictionary(run, resources, "XObject");

  std::string drawing;
  for (const store::Dictionary& annotation : collected) {
    try {
      drawAnnotation(run, annotation, xobjects, drawing);
    } catch (const mvk::corrupt_data&) {
      // Only this annotation is left undrawn; it still leaves the page.
    }
  }

  store::ObjectReference open, close, annotations;
  newStream(run, "q\n", open);
  newStream(run, "\nQ\n", close);
  newStream(run, drawing, annotations);
  page.Remove("Contents");
  const store::Array list = page.GetOrCreateArray("Contents");
  list.SetReference(0, open, false);
  for (const store::ObjectReference reference : earlier)
    list.SetReference(list.size(), reference, false);
  list.SetReference(list.size(), close, false);
  list.SetReference(list.size(), annotations, false);

  removeFromPage(run, page, id, collected);
  if (!run.copyMode) store::RenewIdentity(page);
  run.changed = true;
}

// What a widget's new appearance is made from: the text a text field or
// combo box shows (none for a password), the selection of a list box;
// nothing for a button or a widget without a value, whose stored
// appearance stays.
std::optional<std::string> valueToShow(PDFField& field) {
  const int kind = field.getFieldType();
  if (kind != nqdoc::kFieldText && kind != nqdoc::kFieldComboBox && kind != nqdoc::kFieldListBox)
    return std::nullopt;
  if (!field.hasValue()) return std::nullopt;
  if (kind == nqdoc::kFieldListBox) return listBoxSelection(field);
  constexpr int kPasswordFlag = 0x2000;
  if (kind == nqdoc::kFieldText && (field.getIntegerProperty("Ff", 0, true) & kPasswordFlag))
    return std::string();
  switch (field.getPropertyType("V", true)) {
    case nqdoc::kPropertyString: return std::string(field.getStringProperty("V", true).view());
    case nqdoc::kPropertyDictionary: {
      // A text field's value may be a stream of text.
      std::vector<char> text;
      if (!field.getCharacterStreamProperty("V", text, true)) return std::nullopt;
      return std::string(text.data(), text.size());
    }
    default: return std::nullopt;
  }
}

bool asksForNewAppearances(store::Store& store) {
  const store::Object form = store.GetRoot().Get("AcroForm");
  return form.GetKind() == store::ObjectKind::kDictionary &&
         form.AsDictionary().GetBool("NeedAppearances", false);
}

// A check box's or radio button's widget shows the state its field's
// value names: AS set to the value where the widget has an appearance of
// that state, else to Off (a radio group's other buttons).
void showButtonValue(PDFField& widget) {
  if (widget.getFieldType() != nqdoc::kFieldCheckBox && widget.getFieldType() != nqdoc::kFieldRadioButton)
    return;
  const nq::String value = widget.getNameProperty("V", true);
  const morvane::pdf::store::Dictionary& dictionary = widget.getFieldDictionary();
  const std::optional<store::Dictionary> ap = dictionary.GetOptionalDictionary("AP");
  if (!ap) return;
  const std::optional<store::Dictionary> normal = ap->GetOptionalDictionary("N");
  if (!normal) return;
  const std::string state = !value.isNull() && !normal->Get(value.view()).IsNull()
                                ? std::string(value.view())
                                : std::string("Off");
  const store::Object shown = dictionary.Get("AS");
  if (shown.GetKind() == store::ObjectKind::kName && shown.GetBytes() == state) return;
  if (!shown.IsNull() && shown.GetKind() != store::ObjectKind::kName) dictionary.Remove("AS");
  dictionary.SetName("AS", state.c_str());
}

// Every widget with a value gets its appearance made anew, as the viewer
// gives a form asking for it at open (buttons show their field's value);
// the form asks no more.
void makeRequestedAppearances(PDFDocument& document) {
  if (!asksForNewAppearances(*document.store())) return;
  auto* manager = dynamic_cast<PDFFieldManager*>(document.getFieldManager());
  if (!manager) return;
  // Text the form's fonts cannot show becomes an image of it.
  const std::unique_ptr<nqdoc::BitmapAppearanceGenerator> generator =
      nqdoc::createBitmapAppearanceGenerator();
  manager->forEachWidgetField([&generator](const std::shared_ptr<PDFField>& field) {
    try {
      showButtonValue(*field);
    } catch (const mvk::corrupt_data&) {
      // A damaged widget keeps the state it has.
    }
    if (const std::optional<std::string> value = valueToShow(*field))
      field->generateAppearance(nq::String(value->data(), value->size()), generator.get());
    return true;
  });
  document.deleteNeedAppearancesKey();
}

void cleanUpCatalog(FlatteningRun& run) {
  const store::Dictionary catalog = writable(run, run.store.GetRoot()).AsDictionary();
  if (catalog.GetOptionalDictionary("AcroForm")) {
    const store::Dictionary form = writableDictionary(run, catalog, "AcroForm");
    if (form.GetOptionalArray("Fields")) {
      const store::Object raw = form.GetUnresolved("Fields");
      const store::Array fields = raw.GetKind() == store::ObjectKind::kReference
                                      ? writable(run, form.Get("Fields")).AsArray()
                                      : form.GetArray("Fields");
      for (std::size_t i = fields.size(); i-- > 0;) fields.Remove(i);
    }
  }
  if (run.copyMode && catalog.GetOptionalDictionary("Perms")) {
    const store::Dictionary perms = writableDictionary(run, catalog, "Perms");
    if (!perms.GetUnresolved("UR3").IsNull())
      perms.Remove("UR3");
    else
      perms.Remove("UR");
  }
}

bool runFlattening(PDFDocument& document, std::int32_t flags, bool copyMode) {
  store::Store* current = document.store();
  morvane::pdf::document::PageMap* map = document.getPageMap();
  if (!current || !map) return false;
  FlatteningRun run{*current, document, flags == 1, copyMode};
  try {
    // A copy of such a form is made in a working copy (below): in copy
    // mode the stored appearances are what there is.
    if (!run.markedInkOnly && !copyMode) {
      try {
        makeRequestedAppearances(document);
      } catch (...) {
        // The stored appearances are flattened then.
        reportCurrentException(&document, nullptr, "PDFDocument::flattenInternal", kSeverityError);
      }
    }
    const std::int32_t count = map->GetPageCount();
    if (count <= 0) throw mvk::corrupt_data();
    // The pages the page map lists, each page object once: a tree that
    // names a page twice, or loops, flattens it once.
    std::set<std::pair<std::int32_t, std::int32_t>> seen;
    for (std::int32_t i = 0; i < count; ++i) {
      const morvane::pdf::document::PageID id = map->GetPageIDForIndex(i);
      const store::Dictionary page = morvane::pdf::document::GetPageDictionary(*current, id);
      if (const std::optional<store::ObjectReference> self = store::GetObjectReference(page))
        if (!seen.insert({self->number, self->generation}).second) continue;
      flattenPage(run, id);
    }
    if (run.changed && flags != 1) cleanUpCatalog(run);
    return run.changed;
  } catch (...) {
    reportCurrentException(&document, nullptr, "PDFDocument::flattenInternal", kSeverityError);
    return false;
  }
}

// The client of a working copy: it serves the copy's bytes and refuses a
// password (the document keeps none to give).
class WorkingCopyClient final : public nqdoc::DocumentClient {
 public:
  explicit WorkingCopyClient(const std::string& bytes)
      : bytes_(uft::Buffer::fromBytes(bytes.data(), bytes.size())) {}
  nqdoc::Document* document = nullptr;

  nqio::Stream* getResourceStream(const nq::String&, std::int32_t) override {
    return new nqio::DataStream(nullptr, nullptr, nq::String("application/pdf"), bytes_);
  }
  bool shouldContinueOperation(std::int32_t) override { return true; }
  void reportLoadingState(std::int32_t) override {}
  void reportDocumentError(const nq::String&) override {}
  void errorListChanged() override {}
  void undoRedoStateChanged(std::uint64_t, std::uint64_t, const nq::String&,
                            const nq::String&) override {}
  void requestDocumentPassword() override {
    if (document) document->setDocumentPassword(nq::String());
  }
  void portfolioFileDataBegin(const nq::String&) override {}
  void portfolioFileDataReceived(const std::uint8_t*, std::size_t) override {}
  void portfolioFileDataEnd() override {}
  void requestReRender(const nqdoc::PageID&, const nq::DocRect&) override {}

 private:
  nq::Data bytes_;
};

// The document as it stands (unsaved edits included), as a file's bytes.
std::string workingCopyBytes(PDFDocument& document) {
  std::string name =
      (std::filesystem::temp_directory_path() / "folivo-flatten-XXXXXX").string();
  const int descriptor = ::mkstemp(name.data());
  if (descriptor < 0) throw mvk::unknown();
  ::close(descriptor);
  std::string bytes;
  try {
    writeDocumentCopy(document, name.c_str());
    std::ifstream in(name, std::ios::binary);
    if (!in) throw mvk::unknown();
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) throw mvk::unknown();
  } catch (...) {
    std::remove(name.c_str());
    throw;
  }
  std::remove(name.c_str());
  return bytes;
}

// A flattened copy of a form asking for new appearances: the working copy
// is flattened in place, appearances first, and saved to path. Empty when
// the working copy does not open (a document opened with a password):
// the caller flattens the stored appearances then.
std::optional<bool> flattenWorkingCopy(PDFDocument& document, const char* path,
                                       std::int32_t flags) {
  WorkingCopyClient client(workingCopyBytes(document));
  PDFProvider provider;
  const std::unique_ptr<nqdoc::Document, void (*)(nqdoc::Document*)> copy(
      provider.createDocument(&client, nq::String("application/pdf")),
      [](nqdoc::Document* made) {
        if (made) made->release();
      });
  if (!copy) throw mvk::unknown();
  client.document = copy.get();
  copy->setURL(nq::String(document.url() ? document.url() : "file:///working-copy.pdf"));
  auto& working = static_cast<PDFDocument&>(*copy);
  std::optional<bool> written;
  if (working.loaded() && working.store())
    written = working.flattenPDFInPlace(flags) && working.saveAsPDF(path);
  // What went wrong in the copy is the document's to tell.
  nq::ErrorList* errors = working.getErrorList();
  for (std::size_t i = 0; i < errors->getCount(); ++i)
    document.addError(std::string(errors->getString(i).view()).c_str());
  errors->release();
  return written;
}

}  // namespace

bool PDFDocument::flattenPDFInPlace(std::int32_t flags) {
  try {
    if (!loaded_ || !store()) throw mvk::unknown();
    return runFlattening(*this, flags, false);
  } catch (...) {
    reportCurrentException(this, nullptr, "PDFDocument::flattenPDFInPlace", kSeverityError);
    return false;
  }
}

bool PDFDocument::createFlattenedCopy(const char* path, std::int32_t flags) {
  try {
    store::Store* current = store();
    if (!loaded_ || !current || !path) throw mvk::unknown();
    if (flags != 1 && asksForNewAppearances(*current))
      if (const std::optional<bool> made = flattenWorkingCopy(*this, path, flags)) return *made;
    bool written = false;
    inCopyMode(*this, "PDFDocument::createFlattenedCopy", [&] {
      if (!runFlattening(*this, flags, true)) return;
      try {
        writeCopyUpdate(*current, path);
        written = true;
      } catch (...) {
        reportCurrentException(this, nullptr, "PDFDocument::saveFlattenedPDF", kSeverityError);
      }
    });
    return written;
  } catch (...) {
    reportCurrentException(this, nullptr, "PDFDocument::createFlattenedCopy", kSeverityError);
    return false;
  }
}

}  // namespace empdf
