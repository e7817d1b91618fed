// The screens of the services the share menu hands over to: the choice of
// the document as saved or a flattened copy, the desktop's share sheet of
// one file, and a public link to a file. The service screens install
// theirs at start; until they do, a recorder notes each request and keeps
// its answer for the caller (a test) to give.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/files/pkn_file_info.h"

namespace platform::ui {
class View;
}

namespace app {

class PKNShareScreens {
 public:
  // chosen: false when cancelled; option 0 the document as saved, 1 a flattened copy.
  using OptionChosen = std::function<void(bool chosen, int option)>;
  using Shared = std::function<void(bool success)>;

  virtual ~PKNShareScreens() = default;
  static PKNShareScreens& shared();
  static std::shared_ptr<PKNShareScreens> install(std::shared_ptr<PKNShareScreens> screens);

  virtual void presentShareOptions(OptionChosen chosen) = 0;
  // The file (a path) under the title; file_type and url_type as analytics
  // names them; held: the files a copy saved from the sheet must never
  // replace (the document open).
  virtual void presentShareSheet(const std::string& path, const std::string& title, const std::string& file_type,
                                 const std::string& url_type, const std::vector<std::string>& held, Shared done) = 0;
  // A public link to the file, made by its storage back end and offered in
  // the share sheet from the view; done(false) when none was shared. The
  // screens that make none share nothing.
  virtual void presentPublicLink(const PKNFileInfoPtr& file, const std::shared_ptr<platform::ui::View>& from,
                                 Shared done);
};

class PKNShareScreensRecorder final : public PKNShareScreens {
 public:
  void presentShareOptions(OptionChosen chosen) override;
  void presentShareSheet(const std::string& path, const std::string& title, const std::string& file_type,
                         const std::string& url_type, const std::vector<std::string>& held, Shared done) override;
  void presentPublicLink(const PKNFileInfoPtr& file, const std::shared_ptr<platform::ui::View>& from,
                         Shared done) override;
  // "options", "share PATH TITLE FILE_TYPE URL_TYPE", "link NAME", in order.
  const std::vector<std::string>& requests() const { return requests_; }
  // The held files of the last share sheet.
  const std::vector<std::string>& heldFiles() const { return held_; }
  // The last request's answer, given once (a link's as a share sheet's).
  void answerOptions(bool chosen, int option);
  void answerShareSheet(bool success);

 private:
  std::vector<std::string> requests_;
  std::vector<std::string> held_;
  OptionChosen options_;
  Shared shared_;
};

}  // namespace app
