/*
 * Reads form data straight from the PDF object store, for questions the field classes don't answer
 * themselves. Each public function posts its work to the document's background thread and waits,
 * filling a local result that it then returns. Paths are split into components and followed from
 * the widget's dictionary through nested dictionaries and arrays. Exceptions are caught inside the
 * posted work, so a damaged file gives null, no name or a shorter list of scripts.
 */
#include "viewer/forms/kn_form_store.h"

#include <cstdint>
#include <functional>

#include "docapi/empdf/document_metadata.h"
#include "docapi/empdf/form_queries.h"
#include "docapi/empdf/name_tree_entries.h"
#include "docapi/empdf/pdf_document.h"
#include "docapi/empdf/pdf_field.h"
#include "engine/store/array.h"
#include "engine/store/dictionary.h"
#include "engine/store/store.h"
#include "viewer/core/kn_document.h"
#include "viewer/core/kn_thread_manager.h"

namespace folivo::forms {
namespace {

namespace store = morvane::pdf::store;

void onEngine(KNDocument* document, const std::function<void()>& fn) {
  // Waiting for the end is what lets callers capture their locals by reference; a call that
  // returned early would leave the lambda writing to a dead stack frame.
  KNThreadManager::postFunctionToBackgroundThreadAndWait(document, fn);
}

std::vector<std::string_view> componentsOf(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t at = 0;
  while (at < path.size()) {
    while (at < path.size() && (path[at] == ' ' || path[at] == '/')) ++at;
    std::size_t end = at;
    while (end < path.size() && path[end] != ' ' && path[end] != '/') ++end;
    // Runs of separators and a trailing one produce no empty component: "/AA /V/JS " gives AA, V
    // and JS.
    if (end > at) parts.push_back(path.substr(at, end - at));
    at = end;
  }
  return parts;
}

// The object at the path from the widget's dictionary; none when a step
// fails. Engine thread.
std::optional<store::Object> objectAt(const std::shared_ptr<nqdoc::Field>& field, std::string_view path) {
  auto* pdf = dynamic_cast<empdf::PDFField*>(field.get());
  if (!pdf) return std::nullopt;
  // With an empty path the loop below doesn't run and the field's own dictionary is the answer.
  store::Object current = pdf->getFieldDictionary();
  for (std::string_view part : componentsOf(path)) {
    if (current.GetKind() == store::ObjectKind::kDictionary) {
      current = current.AsDictionary().Get(part);
    } else if (current.GetKind() == store::ObjectKind::kArray) {
      std::size_t index = 0;
      // Nine digits reach at most 999999999, which fits a 32-bit size_t, so the sum below can't
      // overflow. The component "12" becomes 1, then 1 * 10 + 2 = 12.
      if (part.empty() || part.size() > 9) return std::nullopt;
      for (char c : part) {
        if (c < '0' || c > '9') return std::nullopt;
        index = index * 10 + static_cast<std::size_t>(c - '0');
      }
      const store::Array array = current.AsArray();
      if (index >= array.size()) return std::nullopt;
      current = array.Get(index);
    } else {
      // A number, string or other plain value has nothing to step into, so a path that goes on
      // past it fails.
      return std::nullopt;
    }
  }
  return current;
}

}  // namespace

const void* dictionaryIdentityAt(KNDocument* document, const std::shared_ptr<nqdoc::Field>& field,
                                 std::string_view keyPath) {
  const void* identity = nullptr;
  onEngine(document, [&] {
    try {
      const std::optional<store::Object> object = objectAt(field, keyPath);
      // The node's address serves as the identity, to be compared and not read through; anything
      // but a dictionary leaves it null.
      if (object && object->GetKind() == store::ObjectKind::kDictionary) identity = object->node();
    } catch (...) {
      identity = nullptr;
    }
  });
  return identity;
}

std::optional<std::string> fieldNameAt(KNDocument* document, const std::shared_ptr<nqdoc::Field>& field,
                                       std::string_view keyPath) {
  std::optional<std::string> name;
  onEngine(document, [&] {
    try {
      auto* pdf = dynamic_cast<empdf::PDFField*>(field.get());
      const std::optional<store::Object> object = objectAt(field, keyPath);
      if (!pdf || !object || object->GetKind() != store::ObjectKind::kDictionary) return;
      // Wraps the dictionary in a temporary field object, so that the name is built by the same
      // getFullyQualifiedName that ordinary fields use.
      name = empdf::PDFField::create(pdf->document(), nullptr, {}, object->AsDictionary())->getFullyQualifiedName();
    } catch (...) {
      name.reset();
    }
  });
  return name;
}

std::vector<std::string> documentLevelScripts(KNDocument* document) {
  std::vector<std::string> scripts;
  if (!document) return scripts;
  onEngine(document, [&] {
    auto* pdf = dynamic_cast<empdf::PDFDocument*>(document->GetDocument());
    // Leaves just the lambda; the function still returns its empty list.
    if (!pdf || !pdf->store()) return;
    try {
      const std::optional<store::Dictionary> names = pdf->store()->GetRoot().GetOptionalDictionary("Names");
      const std::optional<store::Dictionary> tree = names ? names->GetOptionalDictionary("JavaScript") : std::nullopt;
      if (!tree) return;
      empdf::forEachNameTreeEntry(*tree, [&](const store::Object&, const store::Object& action) {
        if (action.GetKind() != store::ObjectKind::kDictionary) return true;
        const store::Object js = action.AsDictionary().Get("JS");
        // A script is stored either as a text string or as a stream, and the stream shows up here
        // as a dictionary. Both are converted to UTF-8; a JS entry of another kind adds nothing.
        if (js.GetKind() == store::ObjectKind::kString) {
          scripts.push_back(empdf::textStringToUTF8(js));
        } else if (js.GetKind() == store::ObjectKind::kDictionary) {
          std::vector<std::uint8_t> bytes;
          empdf::readStreamBytes(*pdf, js.AsDictionary(), bytes);
          scripts.push_back(empdf::pdfTextBytesToUTF8(
              std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
        }
        return true;
      });
    } catch (...) {
      // A malformed tree: the scripts read before the fault run.
    }
  });
  return scripts;
}

}  // namespace folivo::forms
