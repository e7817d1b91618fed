// folivo pages FILE [--pages RANGES | --page N] [--json]: per page, its
// object, MediaBox, CropBox and rotation; every page, or those the ranges
// name.
#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "engine/document/document.h"
#include "engine/document/page_boxes.h"
#include "engine/document/page_map.h"
#include "engine/store/dictionary.h"
#include "engine/store/indirect_object.h"
#include "engine/store/store.h"
#include "tools/cli.h"
#include "tools/command.h"
#include "tools/file_arguments.h"
#include "tools/json_output.h"
#include "tools/page_ranges.h"

namespace folivo::cli {
namespace {

using morvane::pdf::store::Dictionary;
using morvane::pdf::store::ObjectReference;

// Filled while the command line is parsed and read by RunPages afterwards. With neither pages nor
// page set, every page is listed.
struct PagesOptions {
  FileArguments file;
  std::optional<std::string> pages;
  std::optional<std::int32_t> page;
  bool json = false;
};

// A box coordinate rounded to four decimals.
double RoundCoordinate(double value) {
  const double rounded = std::round(value * 1e4) / 1e4;
  // A small negative value such as -0.00001 rounds to minus zero, which would print as "-0"; it
  // equals 0, so plain 0 is returned.
  return rounded == 0 ? 0 : rounded;
}

// A coordinate as the text prints it: at most four decimals, no trailing
// zeros.
std::string CoordinateText(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.4f", RoundCoordinate(value));
  // The decimal point stops the loop, so zeros before it are kept: "100.0000" becomes "100." and
  // then "100", "595.2760" becomes "595.276".
  std::string s = text;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s;
}

// One page as the command reports it.
struct PageReport {
  std::optional<ObjectReference> object;  // none for a page inside its parent's Kids
  morvane::Rectangle media, crop;
  std::int32_t rotate = 0;
};

// Takes an index from 0, unlike the page numbers the command prints. It lets exceptions through;
// RunPages decides whether they cost one page or the run.
PageReport ReadPage(morvane::pdf::store::Store& store, const morvane::pdf::document::PageMap& map,
                    std::int32_t index) {
  const Dictionary page =
      morvane::pdf::document::GetPageDictionary(store, map.GetPageIDForIndex(index));
  PageReport report;
  // A stand-in for a page that cannot be read is an object of no number.
  if (page.indirect_object() && page.node() == page.indirect_object()->GetValueNode() &&
      !page.indirect_object()->outside_cache())
    report.object = page.indirect_object()->reference();
  report.media = morvane::pdf::document::GetPageMediaBox(page);
  report.crop = morvane::pdf::document::GetPageCropBox(page);
  // The rotation comes as quarter turns: 1 is reported as 90, 3 as 270.
  report.rotate = 90 * morvane::pdf::document::GetPageRotation(page);
  return report;
}

// The rectangle holds a corner and a size, the report gives two corners: x 10, y 20, width 100,
// height 50 become 10 20 110 70. Rounding follows the addition, so the sum's own error is rounded
// away too.
std::vector<double> Corners(const morvane::Rectangle& box) {
  return {RoundCoordinate(box.x), RoundCoordinate(box.y), RoundCoordinate(box.x + box.width),
          RoundCoordinate(box.y + box.height)};
}

std::string BoxText(const morvane::Rectangle& box) {
  std::string text = "[";
  // The text is longer than its "[" from the second corner on, so a space goes between corners but
  // not before the first.
  for (const double corner : Corners(box)) text += (text.size() > 1 ? " " : "") + CoordinateText(corner);
  return text + "]";
}

// Whole coordinates as JSON integers, others as numbers with their decimals.
Json BoxJson(const morvane::Rectangle& box) {
  Json corners = Json::array();
  for (const double corner : Corners(box)) {
    // The limit keeps the cast within 64 bits; a larger whole number stays a double. 612.0 is
    // written as 612, 595.276 as it is.
    if (corner == std::floor(corner) && std::abs(corner) < 1e15)
      corners.push_back(static_cast<std::int64_t>(corner));
    else
      corners.push_back(corner);
  }
  return corners;
}

int RunPages(const PagesOptions& options, std::ostream& out, std::ostream& err) {
  const std::string& file = options.file.file;
  std::string error;
  std::optional<PageRanges> ranges;
  if (options.pages) {
    ranges = PageRanges::Parse(*options.pages, error);
    if (!ranges) return UsageError(err, "pages", error);
  } else if (options.page) {
    // A single page goes through the same parser as a one-item list, 3 as "3", so Resolve checks
    // it against the page count like any range.
    ranges = PageRanges::Parse(std::to_string(*options.page), error);
    if (!ranges) return UsageError(err, "pages", error);
  }

  StorePointer store;
  if (const int code = OpenFile(options.file, store, err); code != kExitOk) return code;
  bool problems = false;
  Json json = {{"pages", Json::array()}};
  try {
    // The document takes the store over, so from here on it is reached through document.store().
    mvk::pdf::document document(std::move(store));
    morvane::pdf::document::PageMap& map =
        morvane::pdf::document::GetPageMap(document.caches(), document.store());
    const std::int32_t count = map.GetPageCount();
    std::vector<std::int32_t> numbers;
    if (ranges) {
      const auto resolved = ranges->Resolve(count, error);
      // Returns past both WriteJson calls, so a range outside the document leaves nothing on out,
      // not even an empty list.
      if (!resolved) return UsageError(err, "pages", error);
      numbers = *resolved;
    } else {
      for (std::int32_t number = 1; number <= count; ++number) numbers.push_back(number);
    }
    // Follows the order of the ranges, repeats included: "3,1,3" reports page 3 twice.
    for (const std::int32_t number : numbers) {
      PageReport page;
      try {
        page = ReadPage(document.store(), map, number - 1);
      } catch (const std::bad_alloc&) {
        // Running out of memory concerns the whole run, so it goes to the outer handler; other
        // failures are noted for this page and the loop goes on.
        throw;
      } catch (...) {
        const std::string what = DescribeFailure(false);
        problems = true;
        err << "folivo: " << file << ": page " << number << ": " << what << "\n";
        // The failed page keeps its place in the list, with an error member instead of its object
        // and boxes.
        json["pages"].push_back({{"page", number}, {"error", what}});
        continue;
      }
      // JSON is gathered until the end, but text goes out page by page, so lines already written
      // stay when a later failure ends the run.
      if (options.json) {
        // The object is an array of number and generation, such as [12, 0], or null for a page
        // without a reference.
        json["pages"].push_back(
            {{"page", number},
             {"object",
              page.object ? Json({page.object->number, page.object->generation}) : Json()},
             {"mediabox", BoxJson(page.media)},
             {"cropbox", BoxJson(page.crop)},
             {"rotate", page.rotate}});
      } else {
        out << "page " << number << ": object "
            << (page.object ? std::to_string(page.object->number) + " " +
                                  std::to_string(page.object->generation)
                            : "none")
            << ", MediaBox " << BoxText(page.media) << ", CropBox " << BoxText(page.crop)
            << ", rotate " << page.rotate << "\n";
      }
    }
  } catch (...) {
    // The pages gathered so far are still written, so out holds a complete JSON document even when
    // the run fails; if the page count could not be read, its list is empty.
    if (options.json) WriteJson(out, json);
    return Fail(err, file, DescribeFailure(false));
  }
  if (options.json) WriteJson(out, json);
  // One unreadable page is enough for the failure code, though the others were listed.
  return problems ? kExitFailure : kExitOk;
}

}  // namespace

// The options are shared because parsing writes to them after this function has returned. The
// option callbacks hold bare pointers, and the returned function is what keeps the options alive,
// so it must be kept until parsing is over.
CommandRun SetUpPagesCommand(CLI::App& command) {
  auto options = std::make_shared<PagesOptions>();
  AddFileArguments(command, options->file);
  CLI::Option* pages =
      command
          .add_option_function<std::string>(
              "--pages",
              [options = options.get()](const std::string& value) { options->pages = value; },
              "only these pages: ranges such as 2-4,7; z is the last page, r1 the last, r2 the "
              "one before")
          ->type_name("RANGES");
  CLI::Option* page = AddPageOption(
      command, [options = options.get()](std::int32_t value) { options->page = value; },
      "only this page, from 1");
  // Giving both is refused while parsing, so RunPages need not choose between them.
  pages->excludes(page);
  command.add_flag("--json", options->json, "write the list as JSON");
  return [options](std::ostream& out, std::ostream& err) { return RunPages(*options, out, err); };
}

}  // namespace folivo::cli
