#include "docapi/empdf/pdf_field_manager.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <set>
#include <utility>

#include "docapi/empdf/error_texts.h"
#include "docapi/empdf/pdf_document.h"
#include "docapi/empdf/pdf_field.h"
#include "engine/document/page_map.h"
#include "engine/foundation/base/cycle_guard.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/stack_guard.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/foundation/pdf/text_string_reader.h"
#include "engine/store/container_impl.h"
#include "engine/store/store.h"

namespace empdf {

namespace store = morvane::pdf::store;
using morvane::pdf::document::PageID;
using store::ObjectKind;

namespace {


std::optional<store::Dictionary> asDictionary(const store::Object& object) {
  if (object.GetKind() != ObjectKind::kDictionary) return std::nullopt;
  return object.AsDictionary();
}

// The /Subtype name, or nothing for a missing one or one of another kind.
std::optional<std::string_view> subtypeOf(const store::Dictionary& annotation) {
  const store::Object subtype = annotation.Get("Subtype");
  if (subtype.GetKind() != ObjectKind::kName) return std::nullopt;
  return subtype.GetBytes();
}

bool isWidget(const store::Object& element) {
  const std::optional<store::Dictionary> dictionary = asDictionary(element);
  return dictionary && subtypeOf(*dictionary) == std::string_view("Widget");
}

// The widget's normalised /Rect, nothing when it has no usable one.
std::optional<morvane::Rectangle> widgetRect(const store::Dictionary& widget) {
  const store::Object rect = widget.Get("Rect");
  if (rect.GetKind() != ObjectKind::kArray) return std::nullopt;
  const store::Array array = rect.AsArray();
  if (array.size() < 4) return std::nullopt;
  for (std::size_t i = 0; i < 4; ++i) {
    const ObjectKind kind = array.Get(i).GetKind();
    if (kind != ObjectKind::kInteger && kind != ObjectKind::kReal) return std::nullopt;
  }
  const morvane::Rectangle r = store::RectangleFromArray(array);
  if (!std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.width) ||
      !std::isfinite(r.height))
    return std::nullopt;
  return r;
}

// The page's widgets in /Annots order; anything else is passed over.
template <class Visit>
void forEachWidgetOf(const store::Dictionary& page, Visit visit) {
  const store::Object annots = page.Get("Annots");
  if (annots.GetKind() != ObjectKind::kArray) return;
  const store::Array array = annots.AsArray();
  for (std::size_t i = 0; i < array.size(); ++i) {
    const store::Object element = array.Get(i);
    if (!isWidget(element)) continue;
    if (!visit(element.AsDictionary())) return;
  }
}

template <class Result, class Body>
Result managerGuarded(PDFDocument& document, const char* context, Result fallback, Body body) {
  try {
    return body();
  } catch (...) {
    reportCurrentException(&document, nullptr, context, kSeverityFatal);
    return fallback;
  }
}

void writeFieldType(PDFField& field, nq::String* fieldType) {
  if (fieldType) *fieldType = field.getNameProperty("FT", true);
}

std::string trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return std::string(text);
}

// The partial name /T as UTF-8, or nothing.
std::optional<std::string> partialName(const store::Dictionary& dictionary) {
  const store::Object t = dictionary.Get("T");
  if (t.GetKind() != ObjectKind::kString) return std::nullopt;
  return mvk::pdf::text_string_to_utf8(t.GetBytes());
}

// Marks a node entered for the length of a descent; entering one that is
// already on the way down (a loop) is damage.
class DescentPath {
 public:
  explicit DescentPath(std::set<const void*>& path, const store::Object& node)
      : path_(path), node_(node.node()) {
    if (!path_.insert(node_).second) throw mvk::corrupt_data();
  }
  ~DescentPath() { path_.erase(node_); }
  DescentPath(const DescentPath&) = delete;
  DescentPath& operator=(const DescentPath&) = delete;

 private:
  std::set<const void*>& path_;
  const void* node_;
};

}  // namespace

PDFFieldManager::PDFFieldManager(PDFDocument& document) : document_(document) {}

PDFFieldManager::~PDFFieldManager() = default;

std::optional<store::Dictionary> PDFFieldManager::formDictionary() const {
  store::Store* s = document_.store();
  if (!s) return std::nullopt;
  return s->GetRoot().GetOptionalDictionary("AcroForm");
}

std::shared_ptr<PDFField> PDFFieldManager::makeField(const PageID& page,
                                                     const store::Dictionary& dictionary) {
  return PDFField::create(&document_, this, page, dictionary);
}

// ---- Current field and the walks

void PDFFieldManager::setCurrentField(const PageID& page, std::shared_ptr<nqdoc::Field> field) {
  try {
    if (page.empty() || document_.getPageIndex(page) < 0) return;
    const auto pdfField = std::dynamic_pointer_cast<PDFField>(field);
    if (!pdfField) return;
    position_ = Position{};
    position_.page = page;
    currentField_ = pdfField;
    store::Store* s = document_.store();
    if (!s) return;
    const store::Dictionary dictionary = morvane::pdf::document::GetPageDictionary(*s, page);
    position_.annotations = dictionary.GetOptionalArray("Annots");
    if (!position_.annotations) return;
    position_.end = position_.annotations->size();
    position_.current = 0;
    while (position_.current < position_.end &&
           !sameDictionary(position_.annotations->Get(position_.current),
                           pdfField->getFieldDictionary()))
      ++position_.current;
  } catch (...) {
    reportCurrentException(&document_, nullptr, "PDFFieldManager::setCurrentField", kSeverityFatal);
  }
}

void PDFFieldManager::resetCurrentField(std::shared_ptr<nqdoc::Field> field) {
  if (!field || field.get() != currentField_.get()) return;
  position_ = Position{};
  currentField_.reset();
}

bool PDFFieldManager::loadPage(Position& position, const PageID& page) {
  position.page = page;
  position.annotations.reset();
  position.current = position.end = 0;
  store::Store* s = document_.store();
  if (!s || page.empty()) return false;
  const store::Dictionary dictionary = morvane::pdf::document::GetPageDictionary(*s, page);
  const store::Object annots = dictionary.Get("Annots");
  if (annots.GetKind() != ObjectKind::kArray || annots.AsArray().size() == 0) return false;
  position.annotations = annots.AsArray();
  position.end = position.annotations->size();
  return true;
}

PDFFieldManager::WalkResult PDFFieldManager::walk(bool forward, bool commit) {
  WalkResult result;
  Position at = position_;
  const std::int32_t pageCount = document_.getPageCount();
  morvane::pdf::document::PageMap* map = document_.getPageMap();
  if (pageCount <= 0 || !map) {
    result.wrapped = true;
    return result;
  }
  // Each page is loaded at most once a call, and the starting page once
  // more after wrapping: a document without widgets ends with none.
  std::int32_t loads = pageCount + 1;
  const auto turnPage = [&]() -> bool {
    for (;;) {
      if (loads-- <= 0) return false;
      PageID next = at.page.empty() ? morvane::pdf::document::kNoPage
                                    : (forward ? map->GetNextPage(at.page) : map->GetPreviousPage(at.page));
      if (next.empty()) {
        result.wrapped = true;
        next = document_.getPageIDForIndex(forward ? 0 : pageCount - 1);
      }
      if (loadPage(at, next)) {
        at.current = forward ? 0 : at.end;
        return true;
      }
    }
  };
  for (;;) {
    if (forward) {
      if (!at.annotations || at.current >= at.end || ++at.current >= at.end) {
        if (!turnPage()) return result;
      }
    } else {
      if (!at.annotations || at.current == 0) {
        if (!turnPage()) return result;
      }
      --at.current;
    }
    const store::Object element = at.annotations->Get(at.current);
    if (isWidget(element)) {
      if (commit) position_ = at;
      result.field = makeField(at.page, element.AsDictionary());
      return result;
    }
  }
}

std::shared_ptr<nqdoc::Field> PDFFieldManager::nextField(nq::String* fieldType) {
  std::shared_ptr<PDFField> field = managerGuarded(document_, "PDFFieldManager::nextField",
                                            std::shared_ptr<PDFField>(),
                                            [&] { return walk(true, true).field; });
  if (field) writeFieldType(*field, fieldType);
  return field;
}

std::shared_ptr<nqdoc::Field> PDFFieldManager::previousField(nq::String* fieldType) {
  std::shared_ptr<PDFField> field = managerGuarded(document_, "PDFFieldManager::previousField",
                                            std::shared_ptr<PDFField>(),
                                            [&] { return walk(false, true).field; });
  if (field) writeFieldType(*field, fieldType);
  return field;
}

bool PDFFieldManager::hasNextField() {
  return managerGuarded(document_, "PDFFieldManager::hasNextField", false, [&] {
    const WalkResult r = walk(true, false);
    return r.field && !r.wrapped;
  });
}

bool PDFFieldManager::hasPreviousField() {
  return managerGuarded(document_, "PDFFieldManager::hasPreviousField", false, [&] {
    const WalkResult r = walk(false, false);
    return r.field && !r.wrapped;
  });
}

// ---- Pages of widgets

std::int32_t PDFFieldManager::findPageIndexOfAnnotation(const store::Dictionary& annotation) {
  store::Store* s = document_.store();
  morvane::pdf::document::PageMap* map = document_.getPageMap();
  if (!s || !map) return -1;
  // The page map holds the page tree's pages once each: no tree walk, so
  // no loop or depth in a damaged tree reaches this search.
  for (std::int32_t i = 0; i < map->GetPageCount(); ++i) {
    const store::Dictionary page =
        morvane::pdf::document::GetPageDictionary(*s, map->GetPageIDForIndex(i));
    const store::Object annots = page.Get("Annots");
    if (annots.GetKind() != ObjectKind::kArray) continue;
    const store::Array array = annots.AsArray();
    for (std::size_t k = 0; k < array.size(); ++k)
      if (sameDictionary(array.Get(k), annotation)) return i;
  }
  return -1;
}

PageID PDFFieldManager::pageOfWidget(const store::Dictionary& widget) {
  std::int32_t index = -1;
  const store::Object p = widget.Get("P");
  if (p.GetKind() == ObjectKind::kDictionary && p.IsIndirect() && document_.store())
    index = document_.store()->GetPageIndex(p);
  else
    index = findPageIndexOfAnnotation(widget);
  return index < 0 ? morvane::pdf::document::kNoPage : document_.getPageIDForIndex(index);
}

std::shared_ptr<PDFField> PDFFieldManager::createFieldForDictionary(
    const store::Dictionary& dictionary, bool keepOtherTypes) {
  std::shared_ptr<PDFField> field = makeField(pageOfWidget(dictionary), dictionary);
  if (!keepOtherTypes && field->getFieldType() == nqdoc::kFieldOther) return nullptr;
  return field;
}

// ---- Lists and look-ups

namespace {

struct Collector {
  PDFFieldManager& manager;
  std::vector<std::shared_ptr<nqdoc::Field>>& out;
  bool withNonTerminal;
  std::function<std::shared_ptr<PDFField>(const store::Dictionary&, bool)> create;
  std::set<const void*> path;
  // Nodes whose kids were collected in this call: a node listed in several
  // Kids arrays (or twice in one) is walked once, or a tree of repeated
  // kids would cost two to the power of its depth.
  std::set<const void*> descended;

  void collect(const store::Array& array) {
    mvk::check_stack_depth();
    std::int64_t descents = PDFFieldManager::kArrayDescents;
    for (std::size_t i = 0; i < array.size(); ++i) {
      const std::optional<store::Dictionary> element = asDictionary(array.Get(i));
      if (!element) continue;
      DescentPath entered(path, *element);
      const store::Object type = element->Get("Type");
      const bool first = descended.insert(element->node()).second;
      if (type.GetKind() == ObjectKind::kName && type.GetBytes() == "Page" && first) {
        const store::Object annots = element->Get("Annots");
        if (annots.GetKind() == ObjectKind::kArray) collect(annots.AsArray());
      }
      const store::Object kids = element->Get("Kids");
      if (kids.GetKind() == ObjectKind::kArray) {
        if (!first) continue;
        if (withNonTerminal)
          if (std::shared_ptr<PDFField> field = create(*element, false)) out.push_back(field);
        mvk::decrement_cycle_guard(descents);
        collect(kids.AsArray());
      } else if (isWidget(*element)) {
        const std::shared_ptr<PDFField> current = manager.getCurrentField();
        if (current && sameDictionary(current->getFieldDictionary(), *element))
          out.push_back(current);
        else if (std::shared_ptr<PDFField> field = create(*element, false))
          out.push_back(field);
      }
    }
  }
};

}  // namespace

void PDFFieldManager::getFieldList(const uft::String& keyPath,
                                   std::vector<std::shared_ptr<nqdoc::Field>>* out,
                                   bool withNonTerminal) {
  if (!out) return;
  managerGuarded(document_, "PDFFieldManager::getFieldList", 0, [&] {
    store::Store* s = document_.store();
    if (!s) return 0;
    store::Object current = s->GetRoot();
    std::string_view path = keyPath.view();
    bool first = true;
    while (true) {
      const std::size_t cut = path.find_first_of("/\\");
      const std::string component = trimmed(path.substr(0, cut));
      const ObjectKind kind = current.GetKind();
      if (component.empty()) {
        // A leading or doubled separator names nothing.
      } else if (kind == ObjectKind::kDictionary) {
        current = current.AsDictionary().Get(component);
      } else if (kind == ObjectKind::kArray && !first) {
        // A signed decimal read up to the first non-digit; none is 0.
        std::size_t at = 0;
        bool negative = false;
        if (at < component.size() && (component[at] == '-' || component[at] == '+'))
          negative = component[at++] == '-';
        std::uint64_t index = 0;
        while (at < component.size() && std::isdigit(static_cast<unsigned char>(component[at])) &&
               index <= std::numeric_limits<std::uint32_t>::max())
          index = index * 10 + static_cast<unsigned>(component[at++] - '0');
        if (negative && index != 0) throw mvk::corrupt_data();
        current = current.AsArray().Get(static_cast<std::size_t>(index));
      } else {
        return 0;
      }
      first = false;
      if (cut == std::string_view::npos) break;
      path.remove_prefix(cut + 1);
    }
    if (current.GetKind() != ObjectKind::kArray) return 0;
    Collector collector{*this, *out, withNonTerminal,
                        [this](const store::Dictionary& d, bool keep) {
                          return createFieldForDictionary(d, keep);
                        },
                        {},
                        {}};
    collector.collect(current.AsArray());
    return 0;
  });
}

namespace {

// The dictionary the name's parts lead to from the node, or none.
std::optional<store::Dictionary> findFieldDictionary(const store::Dictionary& node,
                                                     const std::vector<std::string>& parts,
                                                     std::size_t part,
                                                     std::set<const void*>& path,
                                                     std::set<std::pair<const void*, std::size_t>>& searched) {
  mvk::check_stack_depth();
  DescentPath entered(path, node);
  store::Object children = node.Get("Fields");
  if (children.GetKind() != ObjectKind::kArray) children = node.Get("Kids");
  if (children.GetKind() != ObjectKind::kArray) return std::nullopt;
  const store::Array array = children.AsArray();
  std::int64_t descents = PDFFieldManager::kNodeDescents;
  for (std::size_t i = 0; i < array.size(); ++i) {
    const std::optional<store::Dictionary> child = asDictionary(array.Get(i));
    if (!child) continue;
    const std::optional<std::string> name = partialName(*child);
    if (!name || *name != parts[part]) continue;
    if (part + 1 == parts.size()) {
      if (child->Get("FT").GetKind() != ObjectKind::kNull) {
        const store::Object kids = child->Get("Kids");
        if (kids.GetKind() == ObjectKind::kArray) {
          const store::Array list = kids.AsArray();
          for (std::size_t k = 0; k < list.size(); ++k) {
            const std::optional<store::Dictionary> kid = asDictionary(list.Get(k));
            if (kid && kid->Get("Subtype").GetKind() != ObjectKind::kNull) return kid;
          }
        }
      }
      return child;
    }
    if (child->Get("Subtype").GetKind() != ObjectKind::kNull) return std::nullopt;
    // A node searched before for the rest of the name is not searched again.
    if (!searched.insert({child->node(), part + 1}).second) continue;
    mvk::decrement_cycle_guard(descents);
    if (std::optional<store::Dictionary> found = findFieldDictionary(*child, parts, part + 1, path, searched))
      return found;
  }
  return std::nullopt;
}

}  // namespace

std::shared_ptr<nqdoc::Field> PDFFieldManager::getFieldByName(const nq::String& name,
                                                              bool* isWidget) {
  if (name.isNull() || name.length() == 0) return nullptr;
  return managerGuarded(document_, "PDFFieldManager::getFieldByName", std::shared_ptr<nqdoc::Field>(), [&] {
    const std::optional<store::Dictionary> form = formDictionary();
    if (!form) return std::shared_ptr<nqdoc::Field>();
    std::vector<std::string> parts;
    std::string_view text = name.view();
    while (!text.empty()) {
      const std::size_t dot = text.find('.');
      if (dot != 0) parts.emplace_back(text.substr(0, dot));
      if (dot == std::string_view::npos) break;
      text.remove_prefix(dot + 1);
    }
    if (parts.empty()) return std::shared_ptr<nqdoc::Field>();
    std::set<const void*> path;
    std::set<std::pair<const void*, std::size_t>> searched;
    const std::optional<store::Dictionary> found = findFieldDictionary(*form, parts, 0, path, searched);
    if (!found) return std::shared_ptr<nqdoc::Field>();
    if (isWidget) {
      if (found->Get("Subtype").GetKind() != ObjectKind::kNull)
        *isWidget = true;
      else if (found->Get("Kids").GetKind() != ObjectKind::kNull)
        *isWidget = false;
    }
    return std::shared_ptr<nqdoc::Field>(createFieldForDictionary(*found, true));
  });
}

namespace {

void collectNames(PDFFieldManager& manager, const store::Dictionary& node, const std::string& prefix,
                  std::vector<nq::String>& names, std::set<const void*>& path,
                  std::set<const void*>& named,
                  const std::function<bool(const store::Dictionary&)>& namedWidget) {
  mvk::check_stack_depth();
  DescentPath entered(path, node);
  const store::Object kids = node.Get("Kids");
  if (kids.GetKind() != ObjectKind::kArray) return;
  const store::Array array = kids.AsArray();
  std::int64_t descents = PDFFieldManager::kNodeDescents;
  for (std::size_t i = 0; i < array.size(); ++i) {
    const std::optional<store::Dictionary> kid = asDictionary(array.Get(i));
    if (!kid) continue;
    const std::optional<std::string> t = partialName(*kid);
    if (!t) continue;
    const std::string name = prefix.empty() ? *t : prefix + "." + *t;
    if (kid->Get("Subtype").GetKind() != ObjectKind::kNull) {
      if (namedWidget(*kid)) names.emplace_back(name.data(), name.size());
    } else {
      // A node listed twice is named once (a tree of repeated kids would
      // otherwise cost two to the power of its depth).
      if (!named.insert(kid->node()).second) continue;
      mvk::decrement_cycle_guard(descents);
      collectNames(manager, *kid, name, names, path, named, namedWidget);
    }
  }
}

}  // namespace

void PDFFieldManager::getFieldNames(std::shared_ptr<nqdoc::Field> field, const nq::String& prefix,
                                    std::vector<nq::String>* names) {
  const auto pdfField = std::dynamic_pointer_cast<PDFField>(field);
  if (!pdfField || !names) return;
  managerGuarded(document_, "PDFFieldManager::getFieldNames", 0, [&] {
    std::set<const void*> path;
    std::set<const void*> named;
    collectNames(*this, pdfField->getFieldDictionary(), std::string(prefix.view()), *names, path, named,
                 [this](const store::Dictionary& kid) {
                   return createFieldForDictionary(kid, false) != nullptr;
                 });
    return 0;
  });
}

void PDFFieldManager::forEachWidgetField(
    const std::function<bool(const std::shared_ptr<PDFField>&)>& visit) {
  store::Store* s = document_.store();
  if (!s) return;
  for (const PageID& page : document_.getPageList()) {
    bool goOn = true;
    forEachWidgetOf(morvane::pdf::document::GetPageDictionary(*s, page),
                    [&](const store::Dictionary& widget) {
                      const std::shared_ptr<PDFField> field = makeField(page, widget);
                      if (field->getFieldType() == nqdoc::kFieldOther) return true;
                      goOn = visit(field);
                      return goOn;
                    });
    if (!goOn) return;
  }
}

unsigned PDFFieldManager::getNumberOfFields() {
  unsigned count = 0;
  managerGuarded(document_, "PDFFieldManager::getNumberOfFields", 0, [&] {
    forEachWidgetField([&](const std::shared_ptr<PDFField>&) {
      ++count;
      return true;
    });
    return 0;
  });
  return count;
}

std::string PDFFieldManager::getNthFieldName(unsigned long n) {
  if (n >= getNumberOfFields()) return {};
  std::string name;
  managerGuarded(document_, "PDFFieldManager::getNthFieldName", 0, [&] {
    unsigned long counter = 0;
    forEachWidgetField([&](const std::shared_ptr<PDFField>& field) {
      if (counter++ != n) return true;
      name = field->getFullyQualifiedName();
      return false;
    });
    return 0;
  });
  return name;
}

std::shared_ptr<nqdoc::Field> PDFFieldManager::findRequiredFieldViolation(nq::String* fieldType,
                                                                          PageID* page) {
  return managerGuarded(document_, "PDFFieldManager::findRequiredFieldViolation",
                 std::shared_ptr<nqdoc::Field>(), [&] {
                   std::shared_ptr<PDFField> found;
                   forEachWidgetField([&](const std::shared_ptr<PDFField>& field) {
                     if (!field->isRequired() || field->hasValue()) return true;
                     found = field;
                     return false;
                   });
                   if (found) {
                     writeFieldType(*found, fieldType);
                     if (page) *page = found->getPageID();
                   }
                   return std::shared_ptr<nqdoc::Field>(found);
                 });
}

void PDFFieldManager::deleteFieldsForPages(const std::vector<PageID>& pages) {
  managerGuarded(document_, "PDFFieldManager::deleteFieldsForPages", 0, [&] {
    std::vector<std::shared_ptr<nqdoc::Field>> fields;
    getFieldList(uft::String("AcroForm/Fields"), &fields, false);
    store::Store* s = document_.store();
    if (!s) return 0;
    for (const PageID& page : pages) {
      if (page.empty() || document_.getPageIndex(page) < 0) continue;
      forEachWidgetOf(morvane::pdf::document::GetPageDictionary(*s, page),
                      [&](const store::Dictionary& widget) {
                        for (const auto& field : fields) {
                          auto* pdfField = static_cast<PDFField*>(field.get());
                          if (sameDictionary(pdfField->getFieldDictionary(), widget)) {
                            pdfField->removeFromForm();
                            break;
                          }
                        }
                        return true;
                      });
    }
    return 0;
  });
}

// ---- XFA packets

std::optional<store::Dictionary> PDFFieldManager::xfaPacketStream(const std::string& packet) const {
  const std::optional<store::Dictionary> form = formDictionary();
  if (!form) return std::nullopt;
  const std::optional<store::Array> xfa = form->GetOptionalArray("XFA");
  if (!xfa) return std::nullopt;
  for (std::size_t i = 0; i < xfa->size(); ++i) {
    const store::Object element = xfa->Get(i);
    if (element.GetKind() != ObjectKind::kString || element.GetBytes() != packet) continue;
    if (i + 1 >= xfa->size()) return std::nullopt;
    const std::optional<store::Dictionary> stream = asDictionary(xfa->Get(i + 1));
    if (!stream || !isStreamDictionary(*stream)) return std::nullopt;
    return stream;
  }
  return std::nullopt;
}

std::vector<char> PDFFieldManager::getXFAStream(const std::string& packet) {
  return managerGuarded(document_, "PDFFieldManager::getXFAStream", std::vector<char>(), [&] {
    std::vector<char> bytes;
    const std::optional<store::Dictionary> stream = xfaPacketStream(packet);
    if (!stream) return bytes;
    mvk::transient_heap_scope scope;
    const mvk::owned_data_block_stream data = stream->payload().HasReplacedData()
                                                  ? stream->OpenReplacedStream()
                                                  : stream->OpenStream(true, nullptr);
    if (!data) return bytes;
    for (mvk::data_block block = data->next_block(); !block.empty(); block = data->next_block())
      bytes.insert(bytes.end(), block.data, block.data + block.length);
    return bytes;
  });
}

bool PDFFieldManager::setXFAStream(const std::string& packet, const std::vector<char>& bytes) {
  return managerGuarded(document_, "PDFFieldManager::setXFAStream", false, [&] {
    const std::optional<store::Dictionary> stream = xfaPacketStream(packet);
    if (!stream) return false;
    stream->SetStreamData(bytes.data(), bytes.size());
    return true;
  });
}

// ---- Painting and hit testing

bool PDFFieldManager::isFillable(PDFField& field) {
  const int kind = field.getFieldType();
  return kind != nqdoc::kFieldOther && kind != nqdoc::kFieldPushButton && !field.isReadOnly() &&
         !field.isHidden() && !field.isNoView();
}

void PDFFieldManager::setFieldHighlightColors(std::int32_t field, std::int32_t required,
                                              std::int32_t border, std::int32_t requiredBorder,
                                              std::int32_t violator) {
  colors_[0] = field;
  colors_[1] = required;
  colors_[2] = border;
  colors_[3] = requiredBorder;
  colors_[4] = violator;
}

std::shared_ptr<PDFField> PDFFieldManager::hitTestForField(const PageID& page, double x, double y,
                                                           nq::String* fieldType,
                                                           double tolerance) {
  if (isXFAForm()) return nullptr;
  store::Store* s = document_.store();
  if (!s || page.empty()) return nullptr;
  std::optional<store::Dictionary> hit;
  std::optional<store::Dictionary> candidate;
  double nearest = std::numeric_limits<double>::infinity();
  forEachWidgetOf(morvane::pdf::document::GetPageDictionary(*s, page),
                  [&](const store::Dictionary& widget) {
                    const std::optional<morvane::Rectangle> r = widgetRect(widget);
                    if (!r) return true;
                    if (x >= r->x && x <= r->x + r->width && y >= r->y && y <= r->y + r->height) {
                      hit = widget;
                      return false;
                    }
                    if (tolerance > 0) {
                      morvane::Rectangle grown = *r;
                      if (grown.width < tolerance) {
                        grown.x -= (tolerance - grown.width) / 2;
                        grown.width = tolerance;
                      }
                      if (grown.height < tolerance) {
                        grown.y -= (tolerance - grown.height) / 2;
                        grown.height = tolerance;
                      }
                      if (x >= grown.x && x <= grown.x + grown.width && y >= grown.y &&
                          y <= grown.y + grown.height) {
                        const double d = std::hypot(r->x + r->width / 2 - x, r->y + r->height / 2 - y);
                        if (d < nearest) {
                          nearest = d;
                          candidate = widget;
                        }
                      }
                    }
                    return true;
                  });
  if (!hit) hit = candidate;
  if (!hit) return nullptr;
  std::shared_ptr<PDFField> field = makeField(page, *hit);
  writeFieldType(*field, fieldType);
  return field;
}

void PDFFieldManager::getFieldHighlights(std::vector<FieldOverlayRecord>& out, const PageID& page) {
  if (isXFAForm()) return;
  store::Store* s = document_.store();
  if (!s || page.empty()) return;
  forEachWidgetOf(morvane::pdf::document::GetPageDictionary(*s, page),
                  [&](const store::Dictionary& widget) {
                    if (currentField_ && sameDictionary(currentField_->getFieldDictionary(), widget))
                      return true;
                    const std::optional<morvane::Rectangle> r = widgetRect(widget);
                    if (!r) return true;
                    const std::shared_ptr<PDFField> field = makeField(page, widget);
                    if (!isFillable(*field)) return true;
                    std::int32_t colour = colors_[0];
                    if (colors_[1] >= 0 && field->isRequired()) colour = colors_[1];
                    if (colors_[4] >= 0 && isValidationViolator(widget)) colour = colors_[4];
                    if (colour >= 0)
                      out.push_back({*r, FieldOverlayRecord::kMultiply |
                                             static_cast<std::uint64_t>(colour & 0xFFFFFF)});
                    return true;
                  });
}

bool PDFFieldManager::hasHighlightableField(const PageID& page,
                                            const store::Dictionary& pageDictionary, double x0,
                                            double y0, double x1, double y1) {
  if (isXFAForm()) return false;
  const morvane::Rectangle area{x0, y0, x1 - x0, y1 - y0};
  bool found = false;
  forEachWidgetOf(pageDictionary, [&](const store::Dictionary& widget) {
    const std::optional<morvane::Rectangle> r = widgetRect(widget);
    if (!r || !morvane::RectsIntersect(*r, area)) return true;
    const std::shared_ptr<PDFField> field = makeField(page, widget);
    found = isFillable(*field);
    return !found;
  });
  return found;
}

std::size_t PDFFieldManager::addValidationViolator(const store::Dictionary& field) {
  return managerGuarded(document_, "PDFFieldManager::addValidationViolator", std::size_t{0}, [&] {
    violators_.emplace(field.node(), field);
    return violators_.size();
  });
}

std::size_t PDFFieldManager::removeValidationViolator(const store::Dictionary& field) {
  return managerGuarded(document_, "PDFFieldManager::removeValidationViolator", std::size_t{0}, [&] {
    violators_.erase(field.node());
    return violators_.size();
  });
}

bool PDFFieldManager::isValidationViolator(const store::Dictionary& field) const {
  return violators_.count(field.node()) != 0;
}

void PDFFieldManager::setTemporaryAppearance(std::shared_ptr<PDFField> field,
                                             std::optional<store::Dictionary> stream) {
  temporaryField_ = std::move(field);
  temporaryStream_ = std::move(stream);
}

void PDFFieldManager::resetTemporaryAppearance(const std::shared_ptr<PDFField>& field) {
  if (!field || field != temporaryField_) return;
  temporaryField_.reset();
  temporaryStream_.reset();
}

std::optional<store::Dictionary> PDFFieldManager::getTemporaryAppearance(
    const store::Dictionary& widget) const {
  if (!temporaryField_ || !sameDictionary(temporaryField_->getFieldDictionary(), widget))
    return std::nullopt;
  return temporaryStream_;
}

bool PDFFieldManager::isAppearanceGenerated(store::ObjectReference reference) const {
  return generatedAppearances_.count({reference.number, reference.generation}) != 0;
}

void PDFFieldManager::setAppearanceGenerated(store::ObjectReference reference) {
  generatedAppearances_.insert({reference.number, reference.generation});
}

}  // namespace empdf
