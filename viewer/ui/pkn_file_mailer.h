// How the viewer mails a document's file (a form's mail submit, the share
// menu): the application installs the mailer that saves the document and
// hands it to the mail composer; until one is installed a recorder takes
// the requests and mails nothing.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace folivo {

class KNDocument;

class PKNFileMailer {
 public:
  virtual ~PKNFileMailer() = default;
  // The installed mailer, else the recorder.
  static PKNFileMailer& shared();
  // Installs it (null: the recorder again); answers the previous one.
  static std::shared_ptr<PKNFileMailer> install(std::shared_ptr<PKNFileMailer> mailer);

  // Mails the document's file; mailto: a mailto: URL with the recipients
  // and fields (may be empty).
  virtual void emailFile(KNDocument* document, const std::string& mailto) = 0;
};

class PKNFileMailerRecorder final : public PKNFileMailer {
 public:
  void emailFile(KNDocument* document, const std::string& mailto) override {
    requests.push_back({document, mailto});
  }
  struct Request {
    KNDocument* document;
    std::string mailto;
  };
  std::vector<Request> requests;
};

}  // namespace folivo
