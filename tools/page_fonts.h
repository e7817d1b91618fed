// The font dictionaries a page uses, as `folivo fonts` lists them and
// `folivo check` builds them: those of the page's resources, of its
// annotations' shown appearances (the normal one, in the state AS names),
// and of every form XObject, tiling pattern and Type 3 font they reach, in
// the order they are met; each dictionary once, however many pages or
// resources name it.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/store/dictionary.h"

namespace folivo::cli {

struct PageFont {
  morvane::pdf::store::Dictionary font;
  // None for a font written inside its resource dictionary.
  std::optional<morvane::pdf::store::ObjectReference> object;
};

class PageFontWalker {
 public:
  // Appends the fonts of the page that no earlier walk of this walker met.
  // A resource that cannot be read is passed over.
  void Walk(const morvane::pdf::store::Dictionary& page, std::vector<PageFont>& fonts);

 private:
  void WalkResources(const morvane::pdf::store::Object& resources, std::vector<PageFont>& fonts,
                     int depth);
  void WalkStream(const morvane::pdf::store::Object& stream, std::vector<PageFont>& fonts,
                  int depth);
  // False when the dictionary was met before.
  bool FirstVisit(const morvane::pdf::store::Object& object);

  std::set<const void*> visited_;
};

}  // namespace folivo::cli
