// For the list pictures on both back ends: the documents they show (two
// folders, thirteen files over several letters, one with an accent) and
// the share of pixels in which two pictures part.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "app/browser/testing/list_file_info.h"
#include "platform/image/image.h"

namespace app::testing {

inline std::vector<PKNFileInfoPtr> SnapshotDocuments() {
  std::vector<PKNFileInfoPtr> out;
  const char* folders[] = {"Contracts", "Receipts"};
  for (const char* f : folders) out.push_back(ListFileInfo::Folder(f));
  const char* files[] = {"Annual report 2025.pdf", "Bank statement.pdf", "Boarding pass.pdf", "Car insurance.pdf",
                         "École inscription.pdf", "Electricity bill.pdf", "Invoice 1042.pdf", "Lease agreement.pdf",
                         "Manual.pdf", "Meeting notes.txt", "Payslip March.pdf", "Tax return.pdf", "Warranty.pdf"};
  double day = 1767225600;  // 2026-01-01 UTC
  std::uint64_t size = 48000;
  for (const char* f : files) {
    auto file = ListFileInfo::File(f);
    file->date = {day};
    file->bytes = size;
    file->can_delete = file->can_rename = file->can_mail = file->can_print = file->can_duplicate = true;
    day += 86400 * 3;
    size = size * 7 / 5;
    out.push_back(file);
  }
  return out;
}

// The share of pixels (of those inside keep, when given) whose channels
// part by more than 48 of 255; all when the sizes differ.
inline double DifferingShare(const platform::Image& a, const platform::Image& b,
                             const std::function<bool(int, int)>& keep = nullptr) {
  if (a.width() != b.width() || a.height() != b.height() || a.empty()) return 1;
  std::size_t differing = 0, compared = 0;
  const auto& pa = a.rgba();
  const auto& pb = b.rgba();
  for (std::uint32_t y = 0; y < a.height(); ++y)
    for (std::uint32_t x = 0; x < a.width(); ++x) {
      if (keep && !keep(static_cast<int>(x), static_cast<int>(y))) continue;
      const std::size_t i = 4 * (static_cast<std::size_t>(y) * a.width() + x);
      int worst = 0;
      for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(int(pa[i + c]) - int(pb[i + c])));
      differing += worst > 48;
      ++compared;
    }
  return compared ? static_cast<double>(differing) / compared : 1;
}

}  // namespace app::testing
