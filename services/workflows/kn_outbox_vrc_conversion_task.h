// The outbox task that has the maker's conversion service convert a file
// it reads by reference (a file of another storage service): the job's
// request is kept with the task, the storage's credential is asked for
// when the task runs, and the job is posted with both. The result lands
// where the request says, beside the source, or where the service's answer
// puts it (the store, when it cannot write beside the source): the done
// row and the toast name the storage it is in and that storage's lists
// show it. The task is done when the service answers. Cancelling the run
// cancels the job's request.
//
// The two kinds of job are the subclasses': a creation of a PDF and an
// export of a PDF into another format.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "pods/vrc/zfk_vrc.h"
#include "services/workflows/kn_outbox_task_base.h"

namespace folivo {

struct KNOutboxVRCConversionTaskConstants {
  // Posted on the main loop when a job's result is in place (no sender):
  // the lists of the storage it went to list again.
  static std::string notificationResultLanded() { return "KNOutboxVRCConversionTask.notificationResultLanded"; }
  // The storage's unique id and the folder the request named (std::string each).
  static constexpr const char* userInfoFileSystemID = "file_system_id";
  static constexpr const char* userInfoFolderURI = "folder_uri";
};

class KNOutboxVRCConversionTask : public KNOutboxTaskBase {
 public:
  // How a job's end is told; the default a toast that takes the place of
  // the one that said the conversion started. Null: the default again.
  static void setAnnouncer(std::function<void(const std::string& text)> announce);
  // The result's name the service answered with (else the name asked for).
  const std::optional<std::string>& resultName() const { return result_name_; }
  // The folder of the cloud store the service put the result in when it
  // did not put it where the request asked (beside its source in the other
  // storage): the done row, the toast and the lists follow the answer.
  const std::optional<std::string>& storeFolderOfResult() const { return store_folder_; }
  // The client the tasks post with; null: the app's (KNVRC).
  static void setConversionClient(pods::ZFKVRC* client);
  static pods::ZFKVRC& conversionClient();

  const platform::settings::Dictionary& requestBody() const { return request_; }

  void executeTaskWithProgressMonitor(app::KNProgressBlock monitor) override;
  std::string statusText() const override;
  void encodeWithCoder(pods::BBKeyedArchiver& coder) const override;

 protected:
  KNOutboxVRCConversionTask(app::PKNFileInfoPtr file_info, platform::settings::Dictionary request);
  // For decoding.
  KNOutboxVRCConversionTask();
  // The archive key of the request, the subclass's.
  virtual const char* requestKey() const = 0;
  // The text of a failed row.
  virtual std::string failedText() const = 0;
  // The text of a done row and of the toast, with "$NEW_FILENAME$" and
  // "$CONNECTOR_NAME$" to fill in.
  virtual std::string completedText() const = 0;
  virtual std::shared_ptr<pods::ZFKDEXRequest> post(
      pods::ZFKVRC& client, const std::optional<pods::ZFKVRCThirdPartyAuthentication>& third_party,
      pods::ZFKVRC::Completion completion) const = 0;
  // Reads the base's fields and the request kept under requestKey.
  bool decodeConversionFields(pods::BBKeyedUnarchiver& coder);
  void copyConversionFieldsTo(KNOutboxVRCConversionTask& other) const;

 private:
  void Post(std::uint64_t run, const std::optional<pods::ZFKVRCThirdPartyAuthentication>& third_party);
  // Ends the run once; a cancelled run cancels its job's request.
  void Finish(std::uint64_t run, const std::optional<platform::Error>& error);

  // The done row's and the toast's words.
  std::string CompletedText() const;
  // The toast, and the word to the lists.
  void Announce();

  platform::settings::Dictionary request_;
  std::optional<std::string> result_name_;
  std::optional<std::string> store_folder_;
  std::shared_ptr<pods::ZFKDEXRequest> job_;
  // Counts runs and their ends: an answer of an ended run is dropped.
  std::uint64_t run_ = 0;
};

}  // namespace folivo
