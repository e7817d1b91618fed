#include "app/shell/pkn_breadcrumb_cleaning.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace app {
namespace {

TEST(BreadcrumbCleaning, NamesPathsAddressesAndTokensAreTakenOut) {
  struct Row {
    const char* line;
    const char* cleaned;
  };
  const std::vector<Row> rows = {
      // What the app writes of itself stays.
      {"12/28/26 03:01: Application Launched", "12/28/26 03:01: Application Launched"},
      {"12/28/26 03:01: RAM (MB): 15872", "12/28/26 03:01: RAM (MB): 15872"},
      {"Device: x86_64", "Device: x86_64"},
      {"Locale: fr_FR", "Locale: fr_FR"},
      {"Presenting KNRootViewController at 10:04:33", "Presenting KNRootViewController at 10:04:33"},
      // Paths and names.
      {"Opening /home/ann/Documents/Tax 2026/return.pdf now", "Opening <path> now"},
      {"Opening /home/ann/My Tax Papers/2026/return.pdf now", "Opening <path> now"},
      {"Saved /home/ann/Salary review.pdf at 10:04", "Saved <path> <name> at 10:04"},
      {"Copied /tmp/a.pdf to /home/ann/Old files/", "Copied <path> to <path>"},
      {"moved ~/Documents/x to trash", "moved <path> to trash"},
      {"Opened \"Salary review.pdf\" from recents", "Opened \"<name>\" from recents"},
      {"Rename contract.docx failed", "Rename <name> failed"},
      // Addresses.
      {"Signed in as ann.smith@example.org", "Signed in as <address>"},
      {"GET https://api.example.com/v1/files?id=42 failed", "GET <address> failed"},
      {"Peer 192.168.1.20:8080 refused", "Peer <address> refused"},
      {"Peer fe80::1ff:fe23:4567:890a refused", "Peer <address> refused"},
      // Tokens.
      {"Authorization: Bearer eyJhbGciOiJIUzI1NiJ9.e30.abc", "Authorization: Bearer <token>"},
      {"refresh token=r1-XYZ, retry", "refresh token=<token>, retry"},
      {"device id 3f2a9c1e-77b0-4d51-9a0e-5c6d7e8f9a0b", "device id <token>"},
      {"api_key: AKIAIOSFODNN7EXAMPLE", "api_key: <token>"},
  };
  for (const Row& row : rows) EXPECT_EQ(cleanedBreadcrumbs(row.line), row.cleaned) << row.line;
}

TEST(BreadcrumbCleaning, LinesAndTheirEndsAreKept) {
  EXPECT_EQ(cleanedBreadcrumbs("a\nOpened /tmp/x.pdf\n\nb"), "a\nOpened <path>\n\nb");
  EXPECT_EQ(cleanedBreadcrumbs(""), "");
  // A long line of hostile text is cut, then cleaned.
  for (char c : {'/', 'a', '1', '@', '.'}) {
    const std::string cleaned = cleanedBreadcrumbs(" " + std::string(20000, c));
    EXPECT_LE(cleaned.size(), 1010u);
    EXPECT_EQ(cleaned.substr(cleaned.size() - 5), "<cut>");
  }
  // Many words after a path, none going on with a slash: the path ends
  // at its own word.
  std::string words = "/a";
  while (words.size() < 20000) words += " b";
  EXPECT_EQ(cleanedBreadcrumbs(words).substr(0, 9), "<path> b ");
}

}  // namespace
}  // namespace app
