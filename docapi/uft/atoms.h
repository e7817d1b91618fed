// The compiled-in atoms that code refers to by id. The table itself
// (compiled_in_atoms.inc) holds 1,439 names with ids fixed for a build;
// runtime.cpp checks at compile time that each id below names the text its
// comment gives. An atom is compared by its word: sameWord(value,
// uft::atom::get(uft::atom::kValue)) asks whether a value is the atom
// "Value" without reading bytes; value.word() == uft::atom::word(kValue)
// asks the same without touching the count.
#pragma once

#include <cstdint>

namespace uft {

class String;

namespace atom {

inline constexpr std::uint32_t kCompiledInCount = 1439;

enum Id : std::uint32_t {
  kEmpty = 1,                           // ""
  kFile = 2,                            // "file"
  kData = 3,                            // "data"
  kHtml = 4,                            // "html"
  kXhtml = 5,                           // "xhtml"
  kSvg = 6,                             // "svg"
  kTokenWord = 7,                       // "token"
  kValue = 8,                           // "Value"
  kValueRef = 9,                        // "ValueRef"
  kMutableRefAccessor = 10,             // "MutableRef::accessor"
  kXPathExpression = 11,                // "xpath::XPathExpression"
  kXPathExpressionOrSimpleType = 12,    // "xpath::XPathExpressionOrSimpleType"
  kDigit0 = 13,                         // "0" ... "9" are 13 ... 22
  kAny = 23,                            // "Any"
  kBuffer = 24,                         // "Buffer"
  kCacheRef = 25,                       // "CacheRef"
  kDate = 26,                           // "Date"
  kDict = 27,                           // "Dict"
  kDouble = 28,                         // "Double"
  kLazyCacheRef = 29,                   // "LazyCacheRef"
  kLazyRef = 30,                        // "LazyRef"
  kLong = 31,                           // "Long"
  kMutableCacheRef = 32,                // "MutableCacheRef"
  kMutableRef = 33,                     // "MutableRef"
  kQName = 34,                          // "QName"
  kSet = 35,                            // "Set"
  kStringBuffer = 36,                   // "StringBuffer"
  kToken = 37,                          // "Token"
  kURL = 38,                            // "URL"
  kVector = 39,                         // "Vector"
  kWeakRef = 40,                        // "WeakRef"
  kBufferStruct = 41,                   // "BufferStruct"
  kDoubleType = 42,                     // "double"
  kInt64Type = 43,                      // "int64"
  kIntRectStruct = 44,                  // "uft::IntRectStruct"
  kBitmapImageStruct = 45,              // "uft::BitmapImageStruct"
  kOpaqueStruct = 46,                   // "uft::OpaqueStruct"
  kNull = 47,                           // "null"
  kTrue = 48,                           // "true"
  kFalse = 49,                          // "false"
  kNqioPartition = 50,                  // "nqio::Partition"
  kContentType = 51,                    // "Content-Type"
  kApplicationXhtmlXml = 52,            // "application/xhtml+xml"
  kApplicationEpubZip = 53,             // "application/epub+zip"
  kApplicationPdf = 54,                 // "application/pdf"
  kTextHtml = 55,                       // "text/html"
  kImageSvgXml = 56,                    // "image/svg+xml"
  kImageJpeg = 57,                      // "image/jpeg"
  kImagePng = 58,                       // "image/png"
  kImageGif = 59,                       // "image/gif"
  kApplicationOctetStream = 60,         // "application/octet-stream"
  kApplicationXFolder = 61,             // "application/x-folder"
  kTextPlainUSASCII = 62,               // "text/plain;charset=US-ASCII"
  kTextPlain = 63,                      // "text/plain"
  kEpub = 64,                           // "epub"
  kPdf = 65,                            // "pdf"
  kJpeg = 66,                           // "jpeg"
  kJpg = 67,                            // "jpg"
  kPng = 68,                            // "png"
  kGif = 69,                            // "gif"
  kFixed = 70,                          // "Fixed"
  kRemovable = 71,                      // "Removable"
  kProduct = 72,                        // "product"
  kPrimary = 73,                        // "primary"
  kLeafbook = 74,                       // "Leafbook"
};

// The compiled-in atom with that id (1 to kCompiledInCount), retained. It
// lives for the whole run; its count never falls below 1000.
String get(std::uint32_t id) noexcept;
// Its word, for comparisons by identity (no count taken).
std::uint64_t word(std::uint32_t id) noexcept;

}  // namespace atom
}  // namespace uft
