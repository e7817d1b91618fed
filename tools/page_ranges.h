// Page ranges as users of qpdf and pdfinfo type them: "2-4,7" (pages 2, 3,
// 4 and 7), "z" for the last page, "r1" for the last and "r2" for the one
// before it, "5-z", and backwards ranges such as "z-1". Read before the
// file is opened; checked against its page count after.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace folivo::cli {

class PageRanges {
 public:
  // Empty, with what is wrong in error, for text that is no such list.
  static std::optional<PageRanges> Parse(std::string_view text, std::string& error);

  // The page numbers from 1, in the order the ranges give them (repeats
  // kept); empty, with error, when one of them is not a page of a document
  // of count pages.
  std::optional<std::vector<std::int32_t>> Resolve(std::int32_t count, std::string& error) const;

  // A page counted from the first (1 is the first) or from the last (1 is
  // the last).
  struct Bound {
    std::int64_t number = 0;
    bool from_end = false;
  };

 private:
  struct Range {
    std::string text;  // as the user typed it
    Bound first, last;
  };
  std::vector<Range> ranges_;
};

}  // namespace folivo::cli
