// What a share carries: one URL, a local file ("file://" or an absolute
// path) or a web link, and the name of the storage account's user for
// the mail subject of a link. Every activity gets the URL itself; only
// the mail activity gets a subject. A file shared from an open document
// (a copy of it) names the files a saved copy must never replace: the
// document's own, and the one it was opened from.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace app {

// The share sheet's activities, named as the share report sends them.
struct PKNShareActivityType {
  static constexpr const char* mail = "org.folivo.View.activity.Mail";
  static constexpr const char* openWith = "org.folivo.View.activity.OpenWith";
  static constexpr const char* print = "org.folivo.View.activity.Print";
  static constexpr const char* copy = "org.folivo.View.activity.Copy";
  static constexpr const char* saveCopy = "org.folivo.View.activity.SaveCopy";
  static constexpr const char* openLink = "org.folivo.View.activity.OpenLink";
};

class PKNShareServiceItem {
 public:
  PKNShareServiceItem(std::string url, std::optional<std::string> user_display_name,
                      std::vector<std::string> held_files = {});

  const std::string& url() const { return url_; }
  const std::optional<std::string>& userDisplayName() const { return user_display_name_; }
  bool isFileURL() const;
  // The local path of a file URL (percent escapes decoded); empty otherwise.
  std::string filePath() const;

  std::string placeholderItem() const { return url_; }
  std::string itemForActivityType(const std::string&) const { return url_; }
  std::string subjectForActivityType(const std::string& activity_type) const;
  // The files a saved copy of the item may never be written over.
  const std::vector<std::string>& heldFiles() const { return held_files_; }

 private:
  std::string url_;
  std::optional<std::string> user_display_name_;
  std::vector<std::string> held_files_;
};

}  // namespace app
