// Test support only (used by the *_test.cpp files of engine/fonts and
// above): small PDF files around font dictionaries, and the installed faces
// the font tests read.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "engine/fonts/pdf_font_cache.h"
#include "engine/store/testing/pdf_syntax.h"

namespace morvane::pdf::text::testing {

inline constexpr const char* kNimbusSansFace =
    "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";
inline constexpr const char* kDejaVuSansFace = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline constexpr const char* kNotoSansCjkFile =
    "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

inline bool HaveFace(const char* path) { return std::filesystem::exists(path); }

// A stream object of the bytes, with further dictionary entries.
inline std::string StreamObject(const std::string& bytes, const std::string& entries = "") {
  return "<< /Length " + std::to_string(bytes.size()) + " " + entries + " >>\nstream\n" + bytes +
         "\nendstream";
}

// A file of the objects (object 1, the catalog, is added) opened in a store.
class FontPdf {
 public:
  explicit FontPdf(std::map<std::int32_t, std::string> objects) {
    objects.emplace(1, "<< /Type /Catalog >>");
    store_ = store::testing::OpenStore(objects);
  }
  store::Store& store() { return *store_; }
  store::Dictionary Dict(std::int32_t number) {
    return store_->GetObject({number, 0}).AsDictionary();
  }
  // The font of a dictionary, built afresh.
  std::shared_ptr<PDFFont> Font(std::int32_t number = 2) {
    return MakePDFFont(GetMorvaneContext(), Dict(number));
  }

 private:
  std::unique_ptr<store::Store> store_;
};

}  // namespace morvane::pdf::text::testing
