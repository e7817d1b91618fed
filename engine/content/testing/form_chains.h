// Test support only: pages of forms that draw forms, the shapes of content
// whose play must be bounded (a chain each drawing the next twice runs to
// 2^levels plays; a long chain nests past any stack), and the content
// budget set for a test.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "engine/content/content_nesting.h"
#include "engine/store/test_pdf.h"

namespace morvane::pdf::content::testing {

// The content budget while a test runs, the default again after it.
struct OperatorBudget {
  explicit OperatorBudget(std::int64_t operators) { SetContentOperatorBudget(operators); }
  ~OperatorBudget() { SetContentOperatorBudget(kDefaultContentOperatorBudget); }
  OperatorBudget(const OperatorBudget&) = delete;
  OperatorBudget& operator=(const OperatorBudget&) = delete;
};

// A page (3, content 4 given as page_content, which names the first form
// /F) and a chain of forms 5, 6, ...: each form but the last draws the next
// once, or twice with twice, the last fills a square; every form's box is
// box ("[0 0 0 0]" has no area).
inline std::map<std::int32_t, std::string> FormChain(int levels, const std::string& box,
                                                     bool twice,
                                                     const std::string& page_content = "/F Do") {
  std::map<std::int32_t, std::string> objects = {
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
      {3,
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources "
       "<< /XObject << /F 5 0 R >> >> >>"},
      {4, store::testing::StreamObject("", page_content)},
  };
  for (int i = 0; i < levels; ++i) {
    const std::int32_t number = 5 + i;
    const std::string form = "/Subtype /Form /BBox " + box;
    objects[number] =
        i + 1 < levels
            ? store::testing::StreamObject(
                  form + " /Resources << /XObject << /F " + std::to_string(number + 1) +
                      " 0 R >> >>",
                  twice ? "/F Do /F Do" : "/F Do")
            : store::testing::StreamObject(form, "0 0 10 10 re f");
  }
  return objects;
}

}  // namespace morvane::pdf::content::testing
