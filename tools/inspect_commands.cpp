#include "tools/inspect_commands.h"

#include <boost/filesystem/exception.hpp>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <ios>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "engine/document/document.h"
#include "engine/document/page_boxes.h"
#include "engine/document/page_map.h"
#include "engine/foundation/base/engine_pointers.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/data_io/file_data_store.h"
#include "engine/store/array.h"
#include "engine/store/dictionary.h"
#include "engine/store/indirect_object.h"
#include "engine/store/store.h"
#include "tools/cli.h"
#include "tools/pdf_syntax_writer.h"

namespace folivo::cli {
namespace {

using morvane::pdf::store::Array;
using morvane::pdf::store::Dictionary;
using morvane::pdf::store::Object;
using morvane::pdf::store::ObjectKind;
using morvane::pdf::store::ObjectReference;
using morvane::pdf::store::PdfVersion;
using morvane::pdf::store::Store;
using morvane::pdf::store::XRefForm;

using StorePointer = mvk::engine_unique_ptr<Store>;

// What went wrong, in words, for the exception in flight. opening tells a
// failure to open the file from one met reading an object.
std::string DescribeFailure(bool opening) {
  try {
    throw;
  } catch (const boost::filesystem::filesystem_error& e) {
    return "cannot open the file (" + e.code().message() + ")";
  } catch (const std::ios_base::failure&) {
    return "cannot read the file";
  } catch (const std::bad_alloc&) {
    return "out of memory";
  } catch (const mvk::stack_too_deep_exception&) {
    return "the file is damaged (objects nest too deeply)";
  } catch (const mvk::corrupt_data&) {
    return opening ? "not a PDF file, or damaged beyond repair" : "the file is damaged";
  } catch (const std::overflow_error&) {
    return opening ? "not a PDF file, or damaged beyond repair"
                   : "the file is damaged (a number out of range)";
  } catch (const mvk::unimplemented&) {
    return "the file uses a feature folivo does not support";
  } catch (const std::exception&) {
    return "unexpected failure";
  }
}

int Fail(std::ostream& err, const std::string& file, const std::string& what) {
  err << "folivo: " << file << ": " << what << "\n";
  return kExitFailure;
}

int Usage(std::ostream& err, const char* usage) {
  err << "folivo: usage: folivo " << usage << "\n";
  return kExitUsage;
}

StorePointer OpenStore(const std::string& file) {
  return mvk::make_engine_unique<Store>(mvk::make_shared_file_data_store(file.c_str()));
}

std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (unsigned char c : bytes) {
    text += kDigits[c >> 4];
    text += kDigits[c & 15];
  }
  return text;
}

// The trailer's ID strings, when it has a well-formed ID.
std::optional<std::vector<std::string>> FileId(Store& store) {
  const Object id = store.GetTrailer().AsDictionary().Get("ID");
  if (id.GetKind() != ObjectKind::kArray) return std::nullopt;
  std::vector<std::string> parts;
  for (const Object& part : id.AsArray()) {
    if (part.GetKind() != ObjectKind::kString) return std::nullopt;
    parts.push_back(Hex(part.GetBytes()));
  }
  return parts;
}

const char* FormName(XRefForm form) {
  switch (form) {
    case XRefForm::kStream:
      return "stream";
    case XRefForm::kHybrid:
      return "hybrid";
    default:
      return "table";
  }
}

bool Encrypted(Store& store) {
  return !store.GetTrailer().AsDictionary().GetUnresolved("Encrypt").IsNull();
}

bool ParseNumber(const std::string& text, std::int32_t& value) {
  const char* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, value);
  return result.ec == std::errc() && result.ptr == end && value >= 0;
}

// The page count of the page map: the pages the tree really holds. Empty
// when it cannot be read.
std::optional<std::int32_t> PageCount(Store& store) {
  try {
    return morvane::pdf::document::PageMap(store).GetPageCount();
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
    return std::nullopt;
  }
}

// A box coordinate as the command prints it: at most four decimals, no
// trailing zeros.
std::string FormatCoordinate(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.4f", value);
  std::string s = text;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s == "-0" ? "0" : s;
}

// [x0 y0 x1 y1] with the separator given.
std::string FormatBox(const morvane::Rectangle& box, const char* separator) {
  return "[" + FormatCoordinate(box.x) + separator + FormatCoordinate(box.y) + separator +
         FormatCoordinate(box.x + box.width) + separator + FormatCoordinate(box.y + box.height) +
         "]";
}

}  // namespace

int Info(Arguments args, std::ostream& out, std::ostream& err) {
  static constexpr char kUsage[] = "info FILE [--json]";
  std::optional<std::string> file;
  bool json = false;
  for (const std::string& arg : args) {
    if (arg == "--json")
      json = true;
    else if (!file && !arg.starts_with("--"))
      file = arg;
    else
      return Usage(err, kUsage);
  }
  if (!file) return Usage(err, kUsage);

  StorePointer store;
  try {
    store = OpenStore(*file);
  } catch (...) {
    return Fail(err, *file, DescribeFailure(true));
  }
  try {
    const std::optional<PdfVersion>& version = store->header_version();
    const std::string version_text =
        version ? std::to_string(version->major) + "." + std::to_string(version->minor) : "";
    const char* form = FormName(store->GetXRefForm());
    const std::int64_t objects = std::int64_t{store->GetHighestObjectNumber()} + 1;
    const std::optional<std::vector<std::string>> id = FileId(*store);
    const std::optional<std::int32_t> pages = PageCount(*store);
    if (json) {
      out << "{\"version\": " << (version ? "\"" + version_text + "\"" : "null") << ", \"xref\": \""
          << form << "\", \"repaired\": " << (store->repaired() ? "true" : "false")
          << ", \"objects\": " << objects
          << ", \"pages\": " << (pages ? std::to_string(*pages) : "null") << ", \"id\": ";
      if (id) {
        out << '[';
        for (std::size_t i = 0; i < id->size(); ++i)
          out << (i ? ", " : "") << '"' << (*id)[i] << '"';
        out << ']';
      } else {
        out << "null";
      }
      out << "}\n";
    } else {
      out << "version: " << (version ? version_text : "none") << "\n"
          << "xref: " << form << "\n"
          << "repaired: " << (store->repaired() ? "yes" : "no") << "\n"
          << "objects: " << objects << "\n"
          << "pages: " << (pages ? std::to_string(*pages) : "unknown") << "\n"
          << "id:";
      if (id) {
        for (const std::string& part : *id) out << " <" << part << '>';
      } else {
        out << " none";
      }
      out << "\n";
    }
  } catch (...) {
    return Fail(err, *file, DescribeFailure(false));
  }
  return kExitOk;
}

int Show(Arguments args, std::ostream& out, std::ostream& err) {
  static constexpr char kUsage[] = "show FILE OBJ [GEN] | show FILE trailer";
  if (args.size() < 2 || args.size() > 3) return Usage(err, kUsage);
  const std::string& file = args[0];
  const bool trailer = args[1] == "trailer";
  ObjectReference reference;
  if (trailer ? args.size() != 2
              : !ParseNumber(args[1], reference.number) ||
                    (args.size() == 3 && !ParseNumber(args[2], reference.generation)))
    return Usage(err, kUsage);

  StorePointer store;
  try {
    store = OpenStore(file);
  } catch (...) {
    return Fail(err, file, DescribeFailure(true));
  }
  try {
    if (trailer) {
      WriteObject(out, store->GetTrailer());
      return kExitOk;
    }
    // Strings and streams of an encrypted file cannot be read without its
    // security handler; printing them undecrypted would mislead.
    if (Encrypted(*store)) return Fail(err, file, "encrypted files cannot be read yet");
    // Without a generation, the object's own.
    if (args.size() == 2)
      reference.generation = store->GetIndirectObject(reference, true)->generation();
    WriteObject(out, store->GetObject(reference));
  } catch (...) {
    return Fail(err, file, DescribeFailure(false));
  }
  return kExitOk;
}

int Pages(Arguments args, std::ostream& out, std::ostream& err) {
  static constexpr char kUsage[] = "pages FILE [--json]";
  std::optional<std::string> file;
  bool json = false;
  for (const std::string& arg : args) {
    if (arg == "--json")
      json = true;
    else if (!file && !arg.starts_with("--"))
      file = arg;
    else
      return Usage(err, kUsage);
  }
  if (!file) return Usage(err, kUsage);

  StorePointer store;
  try {
    store = OpenStore(*file);
  } catch (...) {
    return Fail(err, *file, DescribeFailure(true));
  }
  bool problems = false;
  try {
    mvk::pdf::document document(std::move(store));
    morvane::pdf::document::PageMap& map =
        morvane::pdf::document::GetPageMap(document.caches(), document.store());
    if (json) out << "{\"pages\": [";
    for (std::int32_t index = 0; index < map.GetPageCount(); ++index) {
      const std::string number = std::to_string(index + 1);
      std::string object = json ? "null" : "none", media, crop, rotate;
      try {
        const Dictionary page = morvane::pdf::document::GetPageDictionary(
            document.store(), map.GetPageIDForIndex(index));
        // A page written inside its parent's Kids has no object of its own.
        if (page.indirect_object() && page.node() == page.indirect_object()->GetValueNode()) {
          const ObjectReference reference = page.indirect_object()->reference();
          object =
              json ? "[" + std::to_string(reference.number) + ", " +
                         std::to_string(reference.generation) + "]"
                   : std::to_string(reference.number) + " " + std::to_string(reference.generation);
        }
        media = FormatBox(morvane::pdf::document::GetPageMediaBox(page), json ? ", " : " ");
        crop = FormatBox(morvane::pdf::document::GetPageCropBox(page), json ? ", " : " ");
        rotate = std::to_string(90 * morvane::pdf::document::GetPageRotation(page));
      } catch (const std::bad_alloc&) {
        throw;
      } catch (...) {
        const std::string what = DescribeFailure(false);
        problems = true;
        err << "folivo: " << *file << ": page " << number << ": " << what << "\n";
        if (json)
          out << (index ? ", " : "") << "{\"page\": " << number << ", \"error\": \"" << what
              << "\"}";
        continue;
      }
      if (json) {
        out << (index ? ", " : "") << "{\"page\": " << number << ", \"object\": " << object
            << ", \"mediabox\": " << media << ", \"cropbox\": " << crop
            << ", \"rotate\": " << rotate << "}";
      } else {
        out << "page " << number << ": object " << object << ", MediaBox " << media << ", CropBox "
            << crop << ", rotate " << rotate << "\n";
      }
    }
    if (json) out << "]}\n";
  } catch (...) {
    if (json) out << "]}\n";
    return Fail(err, *file, DescribeFailure(false));
  }
  return problems ? kExitFailure : kExitOk;
}

}  // namespace folivo::cli
