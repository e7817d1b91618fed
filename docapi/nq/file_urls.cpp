/*
 * Turns file URLs into paths and paths into media types, the latter through a table built once,
 * and makes missing folders by recursion.
 */
#include "docapi/nq/file_urls.h"

#include <sys/stat.h>

#include "docapi/uft/atoms.h"
#include "docapi/uft/dict.h"
#include "docapi/uft/url.h"

namespace nqio {
namespace {

const uft::Dict& mediaTypes() {
  static const uft::Dict table = [] {
    using namespace uft::atom;
    const std::uint32_t pairs[][2] = {
        {kXhtml, kApplicationXhtmlXml}, {kEpub, kApplicationEpubZip}, {kPdf, kApplicationPdf},
        {kHtml, kTextHtml},             {kSvg, kImageSvgXml},         {kJpeg, kImageJpeg},
        {kJpg, kImageJpeg},             {kPng, kImagePng},            {kGif, kImageGif},
    };
    uft::Dict dict = uft::Dict::create(std::size(pairs));
    for (const auto& pair : pairs) dict.set(get(pair[0]), get(pair[1]));
    return dict;
  }();
  return table;
}

}  // namespace

uft::String fileURLToPath(const uft::String& url) {
  if (!url.startsWith("file://")) return uft::String();
  return uft::URL::decode(uft::String(url.view().substr(7)));
}

uft::String mediaTypeForPath(const uft::String& path) {
  const std::ptrdiff_t dot = path.rfind('.');
  if (dot >= 0) {
    // For "h.tar.gz" this is "gz", which the table lacks; "ends." gives empty text, which it lacks
    // too.
    const uft::String extension =
        uft::String(path.view().substr(static_cast<std::size_t>(dot) + 1)).toLowerASCII().atom();
    const uft::Value& type = mediaTypes().get(extension);
    if (!type.isNull()) return uft::String(type);
  }
  return uft::atom::get(uft::atom::kApplicationOctetStream);
}

uft::String folderMediaType() { return uft::atom::get(uft::atom::kApplicationXFolder); }

int makeParentDirectories(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  // No folder part, or the root as the folder: nothing to make, and the recursion stops here.
  if (slash == std::string::npos || slash == 0) return 0;
  const std::string folder = path.substr(0, slash);
  struct stat info;
  if (::stat(folder.c_str(), &info) == 0) return 0;
  // The result is not needed: if a higher folder could not be made, the mkdir below fails too.
  makeParentDirectories(folder);
  return ::mkdir(folder.c_str(), 0777);
}

}  // namespace nqio
