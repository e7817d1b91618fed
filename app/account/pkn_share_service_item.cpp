#include "app/account/pkn_share_service_item.h"

#include <filesystem>
#include <utility>

#include "app/strings/kn_string.h"

namespace app {

namespace {

constexpr std::string_view kFileScheme = "file://";

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percentDecoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

}  // namespace

PKNShareServiceItem::PKNShareServiceItem(std::string url, std::optional<std::string> user_display_name,
                                         std::vector<std::string> held_files)
    : url_(std::move(url)), user_display_name_(std::move(user_display_name)), held_files_(std::move(held_files)) {}

bool PKNShareServiceItem::isFileURL() const {
  return url_.starts_with(kFileScheme) || url_.starts_with('/');
}

std::string PKNShareServiceItem::filePath() const {
  if (url_.starts_with('/')) return url_;
  if (!url_.starts_with(kFileScheme)) return "";
  std::string_view rest = std::string_view(url_).substr(kFileScheme.size());
  // "file://localhost/path" and "file:///path" name the same file.
  if (rest.starts_with("localhost/")) rest.remove_prefix(std::string_view("localhost").size());
  if (!rest.starts_with('/')) return "";
  return percentDecoded(rest);
}

std::string PKNShareServiceItem::subjectForActivityType(const std::string& activity_type) const {
  if (activity_type != PKNShareActivityType::mail) return "";
  if (isFileURL()) {
    const std::string name = std::filesystem::path(filePath()).filename().string();
    return formatWithTokens(KNString::IDS_EMAILING_STR(), {}, name);
  }
  if (user_display_name_ && !user_display_name_->empty())
    return replacingTokens(KNString::IDS_SUBJECT_SEND_FILE_STR(), {{"$USERNAME$", *user_display_name_}});
  return "";
}

}  // namespace app
