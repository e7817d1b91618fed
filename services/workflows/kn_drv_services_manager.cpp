/*
 * Takes an outbox entry through a conversion by the service: upload the file unless the store has
 * it, post the job, download the result and tell the outbox. Each attempt is a Run, and its late
 * answers are dropped once the manager is gone or the run has finished. The entry's intermediate
 * state is committed as it moves on, so a later start resumes from there, or
 * finishInterruptedConversionForFileInfo searches for the result by name. While a job is out, a
 * timed ping watches the connection and fails the entry when it gets an error.
 */
#include "services/workflows/kn_drv_services_manager.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/analytics/kn_zfk_analytics.h"
#include "app/files/file_open_utils.h"
#include "app/strings/kn_string.h"
#include "platform/dispatch/notification_center.h"
#include "platform/net/net_error.h"
#include "pods/building-blocks/categories.h"
#include "services/cloud/sv_lanthor_rest_support.h"
#include "services/cloud/sv_services.h"
#include "services/cloud/sv_services_constants.h"
#include "services/workflows/kn_connector_labels.h"
#include "services/workflows/kn_file_transfer.h"
#include "services/workflows/kn_workflows_log.h"
#include "viewer/ui/pkn_toast.h"

namespace folivo {

using app::KNString;
using platform::settings::Array;
using platform::settings::Dictionary;
using platform::settings::Value;

// One run of an entry: it ends once, by its first outcome.
struct KNDRVServicesManager::Run {
  KNOutboxEntryPtr entry;
  // Set before the outbox hears of the end, so an answer that arrives during that call finds the
  // run closed.
  bool finished = false;
  // The pending watch timer; 0 when none is pending.
  platform::dispatch::MainLoop::TaskId watch = 0;
};

namespace {

// Failures found on this side carry the services domain too, so conversionFailedForFileInfo gives
// them a reason and counts them like the service's own.
platform::Error ServicesError(long code) { return platform::Error(SVServicesConstants::servicesErrorDomain, code); }

bool IsExport(const KNServicesOutboxQueueFileInfo& entry) {
  return entry.fileTransferType() == KNFileTransferTypeExport;
}

std::string LastComponent(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string WithoutExtension(const std::string& name) {
  // Only the last extension goes: "a.tar.gz" gives "a.tar". A leading dot is part of the name, so
  // ".profile" stays whole.
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// The service's failure code an error carries ("error"."code").
std::optional<std::string> FailureCode(const platform::Error& error) {
  const Value* detail = error.UserInfoEntry<Value>("error");
  return lanthor_rest::StringMember(lanthor_rest::AsDictionary(detail), "code");
}

}  // namespace

KNDRVServicesManager::KNDRVServicesManager(SVServicesAuthManager& auth, SVServicesManager& facade,
                                           std::string master_uri, Options options)
    : SVDRVServicesManager(auth, std::make_shared<SVServicesManagerRenamer>(facade), std::move(master_uri),
                           options.manager),
      facade_(facade),
      options_(std::move(options)) {
  // Hooks left empty get a default here, so show_toast, track_event and set_last_page are called
  // unchecked afterwards. The outbox, cache and active_connectors have no default and are tested
  // at each use.
  if (!options_.show_toast)
    options_.show_toast = [](const std::string& text) {
      // The conversion's end takes the place of its start: one toast at a
      // time at the foot of the screen, the last the result's.
      PKNToast::dismissActiveToastsPassingTest([](const PKNToast& toast, std::size_t, bool&) {
        return toast.text() == KNString::IDS_CONVERT_SERVICE_STARTED() ||
               toast.text() == KNString::IDS_MULTIPLE_CONVERT_SERVICE_STARTED();
      });
      PKNToast::initWithText(text)->show();
    };
  if (!options_.track_event) options_.track_event = [](const std::string& event) { app::KNZFKAnalytics::Track(event); };
  SVDocumentsStreaming::Options streaming;
  // Read from options_, since the parameter has been moved from by now.
  streaming.now = options_.manager.now;
  streaming_ = std::make_unique<SVDocumentsStreaming>(auth, *this, streaming);
  if (!options_.set_last_page)
    options_.set_last_page = [](std::int64_t page, const std::string& path) {
      app::FileOpenUtils::shared().setLastViewedPageIndex(static_cast<std::int32_t>(page), path);
    };
}

KNDRVServicesManager::~KNDRVServicesManager() {
  // Stops the timer of the current run. Answers still under way are stopped by their weak hold on
  // alive_.
  if (current_ && current_->watch) Loop().Cancel(current_->watch);
}

platform::dispatch::MainLoop& KNDRVServicesManager::Loop() const {
  return options_.loop ? *options_.loop : platform::dispatch::MainLoop::Main();
}

void KNDRVServicesManager::showToast(const std::string& text) { options_.show_toast(text); }

// For "/in/Report 1.docx" and asset id "A7", a creation gives "Report 1.A7.pdf". The id in the
// name lets finishInterruptedConversionForFileInfo find this result among files of the same title.
std::string KNDRVServicesManager::convertedFilenameForFileInfo(const KNServicesOutboxQueueFileInfo& entry,
                                                               const std::string& asset_id) {
  const std::string base = WithoutExtension(LastComponent(entry.path()));
  // A file of the store converted again gets a new name each time.
  const std::string tag = entry.fileConversionIntermediateState == KNConversionStateInStore
                              ? pods::StringByAppendingCurrentIntegralTimeStamp(asset_id)
                              : asset_id;
  const std::string extension = IsExport(entry) ? entry.exportFormat.value_or("") : "pdf";
  return base + "." + tag + "." + extension;
}

// Makes a new run the current one and stops the earlier run's timer. The earlier run is not marked
// finished, so its pending answers still reach its own entry.
KNDRVServicesManager::RunPtr KNDRVServicesManager::Begin(const KNOutboxEntryPtr& entry) {
  if (current_ && current_->watch) Loop().Cancel(current_->watch);
  current_ = std::make_shared<Run>();
  current_->entry = entry;
  return current_;
}

// Picks the step to start from by what the entry already holds: a finished result is downloaded, a
// stored file is converted, anything else is uploaded first.
void KNDRVServicesManager::startConversionForFileInfo(const KNOutboxEntryPtr& entry) {
  if (!entry) return;
  const RunPtr run = Begin(entry);
  const bool known = entry->fileTransferType() == KNFileTransferTypeExport ||
                     entry->fileTransferType() == KNFileTransferTypeCreate;
  // An entry read back from an archive may be of any shape: it fails, it
  // does not stop the app.
  if (!known || (IsExport(*entry) && (!entry->exportFormat || !entry->exportLanguage))) {
    Failed(run, ServicesError(0));
    return;
  }
  // The job finished before: the result is fetched, no second job posted.
  if (entry->fileConversionIntermediateState == KNConversionStateConverted && entry->metadata()) {
    Download(run);
    return;
  }
  const std::string asset_id = entry->assetID();
  if (!asset_id.empty()) {
    // This state gives the result a time-stamped name, and it keeps a 404 from being read as a
    // lost upload in FailureStep.
    entry->fileConversionIntermediateState = KNConversionStateInStore;
    if (options_.outbox) options_.outbox->commit();
    ConversionStep(run, asset_id);
    return;
  }
  std::weak_ptr<bool> alive = alive_;
  facade_.postUnmanagedFile(
      entry->path(),
      [this, alive, run](const std::string& new_id) {
        if (alive.expired() || run->finished) return;
        // A changed copy replaces the entry's metadata, so whoever holds the old record sees no
        // change.
        auto metadata = run->entry->metadata() ? std::make_shared<SVLanthorFileMetadata>(*run->entry->metadata())
                                               : std::make_shared<SVLanthorFileMetadata>();
        metadata->assetID = new_id;
        run->entry->setMetadata(metadata);
        run->entry->fileConversionIntermediateState = KNConversionStateUploaded;
        // Committed before the job is posted: if the app stops now, the next start finds the asset
        // id and does not upload again.
        if (options_.outbox) options_.outbox->commit();
        ConversionStep(run, new_id);
      },
      [this, alive, run](const platform::Error& error) {
        if (!alive.expired()) FailureStep(run, error);
      });
}

// Posts the job for a file the store holds and starts the watch over it.
void KNDRVServicesManager::ConversionStep(const RunPtr& run, const std::string& asset_id) {
  const KNOutboxEntryPtr& entry = run->entry;
  const std::string name = convertedFilenameForFileInfo(*entry, asset_id);
  // Name and time are committed before the job goes out, because an interrupted conversion is
  // later searched for by this name and given up by this time.
  entry->timestamp = platform::settings::Date{Now()};
  entry->convertedFilename = name;
  if (options_.outbox) options_.outbox->commit();
  std::weak_ptr<bool> alive = alive_;
  auto success = [this, alive, run](const SVLanthorFileMetadata& metadata) {
    if (!alive.expired()) Succeeded(run, metadata);
  };
  auto failure = [this, alive, run](const platform::Error& error) {
    if (!alive.expired()) FailureStep(run, error);
  };
  const std::optional<std::string> source = entry->serviceConnector();
  if (IsExport(*entry))
    postOlvexWithAssetID(asset_id, name, *entry->exportFormat, *entry->exportLanguage, source, success, failure);
  else
    postDravoWithAssetID(asset_id, name, source, success, failure);
  // Clears a timer this run may still have, as ScheduleWatch overwrites its id and it could no
  // longer be cancelled.
  cancelNetworkTimeoutTest(run);
  ScheduleWatch(run);
}

void KNDRVServicesManager::ScheduleWatch(const RunPtr& run) {
  std::weak_ptr<bool> alive = alive_;
  // The timer holds the run weakly, so waiting for the next check does not keep a dropped run or
  // its entry alive.
  std::weak_ptr<Run> weak = run;
  run->watch = Loop().PostAfter(
      KNDRVServicesManagerConstants::timeoutTestInterval,
      [this, alive, weak] {
        const RunPtr strong = weak.lock();
        if (alive.expired() || !strong) return;
        // The timer has fired, so its id must not be cancelled later.
        strong->watch = 0;
        testNetworkTimeout(strong);
      },
      "conversion network watch");
}

// Sends a light request to see whether the service can still be reached while the job runs. An
// answer books the next check; an error ends the run, without waiting for the job's own timeout.
void KNDRVServicesManager::testNetworkTimeout(const RunPtr& run) {
  if (run->finished) return;
  // The flag belongs to the manager, not to the run. It is cleared for this ping, and
  // cancelNetworkTimeoutTest sets it again to make the ping's answer void.
  network_timeout_test_canceled_ = false;
  std::weak_ptr<bool> alive = alive_;
  drvRestClient().dummyGetBaseURLsWithSuccess(
      [this, alive, run](const std::optional<Value>&) {
        if (alive.expired() || network_timeout_test_canceled_ || run->finished) return;
        ScheduleWatch(run);
      },
      [this, alive, run](const platform::Error& error) {
        if (alive.expired() || network_timeout_test_canceled_ || run->finished) return;
        // The job is given up before the entry fails: a late answer of it
        // must not complete the entry a second time.
        run->finished = true;
        drvRestClient().cancelAllRequests();
        conversionFailedForFileInfo(run->entry, error);
      });
}

void KNDRVServicesManager::cancelNetworkTimeoutTest(const RunPtr& run) {
  // The timer below covers a ping not yet sent; this flag covers one whose answer is already on
  // its way.
  network_timeout_test_canceled_ = true;
  if (run->watch) {
    Loop().Cancel(run->watch);
    run->watch = 0;
  }
  drvRestClient().cancelBaseURIRequests();
}

// Handles an error from the upload or the job. A 404 for a copy uploaded in this run puts the
// entry back in the queue; any other error fails it.
void KNDRVServicesManager::FailureStep(const RunPtr& run, const platform::Error& error) {
  if (run->finished) return;
  cancelNetworkTimeoutTest(run);
  const KNOutboxEntryPtr& entry = run->entry;
  // Only the Uploaded state qualifies. An entry that came with an asset id is InStore, and a 404
  // for it is a plain failure.
  if (error.domain() == SVServicesConstants::servicesErrorDomain && error.code() == 404 &&
      entry->fileConversionIntermediateState == KNConversionStateUploaded) {
    const bool reset_before = std::any_of(reset_once_.begin(), reset_once_.end(), [&entry](const auto& weak) {
      return weak.lock() == entry;
    });
    // Entries are remembered weakly, so the list does not keep them alive, and the dead ones are
    // cleared out here.
    std::erase_if(reset_once_, [](const auto& weak) { return weak.expired(); });
    if (!reset_before) {
      // The uploaded copy is gone: the entry starts again from the upload, once.
      reset_once_.push_back(entry);
      run->finished = true;
      if (entry->metadata()) {
        auto metadata = std::make_shared<SVLanthorFileMetadata>(*entry->metadata());
        // The empty id is what makes the next startConversionForFileInfo upload again; with the
        // old id it would go straight to the missing copy.
        metadata->assetID.clear();
        entry->setMetadata(metadata);
      }
      entry->fileConversionIntermediateState = KNConversionStateNone;
      entry->setAutoRetryAttempts(0);
      // Back to pending with no attempts counted, and the outbox is not told of a failure.
      entry->setFileTransferStatus(KNFileTransferStatusPending);
      if (options_.outbox) options_.outbox->commit();
      return;
    }
  }
  Failed(run, error);
}

void KNDRVServicesManager::Failed(const RunPtr& run, const platform::Error& error) {
  if (run->finished) return;
  run->finished = true;
  conversionFailedForFileInfo(run->entry, error);
}

void KNDRVServicesManager::conversionFailedForFileInfo(const KNOutboxEntryPtr& entry, const platform::Error& error) {
  const bool cancelled = error.domain() == platform::net::kNetErrorDomain && error.code() == platform::net::kNetCancelled;
  // Only errors of the services domain get a conversion reason and a failure event. A network
  // error or a cancellation goes to the outbox as it is.
  if (!cancelled && error.domain() == SVServicesConstants::servicesErrorDomain) {
    const std::optional<std::string> code = FailureCode(error);
    if (IsExport(*entry)) {
      entry->fileTransferErrorReason = olvexErrorReasonFromCode(code);
      options_.track_event(app::KNZFKAnalytics::OLVEX_CONVERSION_FAILURE());
    } else {
      entry->fileTransferErrorReason = dravoErrorReasonFromCode(code);
      options_.track_event(app::KNZFKAnalytics::DRAVO_CONVERSION_FAILURE());
    }
  }
  if (options_.outbox) options_.outbox->transferFailedForFile(entry, error);
}

void KNDRVServicesManager::conversionSuccessfulForFileInfo(const KNOutboxEntryPtr& entry,
                                                           const SVLanthorFileMetadata& metadata) {
  // Joins the current run if it is this entry's, so its timer is stopped too. If that run has
  // already finished, Succeeded ignores the call.
  RunPtr run = current_ && current_->entry == entry ? current_ : Begin(entry);
  Succeeded(run, metadata);
}

void KNDRVServicesManager::Succeeded(const RunPtr& run, const SVLanthorFileMetadata& metadata) {
  if (run->finished) return;
  options_.track_event(IsExport(*run->entry) ? app::KNZFKAnalytics::OLVEX_CONVERSION_SUCCESS()
                                             : app::KNZFKAnalytics::DRAVO_CONVERSION_SUCCESS());
  cancelNetworkTimeoutTest(run);
  const KNOutboxEntryPtr& entry = run->entry;
  entry->fileConversionIntermediateState = KNConversionStateConverted;
  entry->setMetadata(std::make_shared<SVLanthorFileMetadata>(metadata));
  // The Converted state is stored before the download, so if that fails the next start fetches the
  // result without a second job.
  if (options_.outbox) options_.outbox->commit();
  Download(run);
}

// Fetches the converted file and closes the run. The entry must have metadata: the callers have
// tested for it or just set it. An error here goes to Failed and not to FailureStep, so a 404 does
// not cause a new upload.
void KNDRVServicesManager::Download(const RunPtr& run) {
  const KNOutboxEntryPtr& entry = run->entry;
  const SVLanthorFileMetadata metadata = *entry->metadata();
  // The id and name come from the service: the copy lands inside the cache, or nowhere.
  const std::optional<std::string> path = SVServices::lanthorCachedPathForAssetID(metadata.assetID, metadata.name, true);
  if (!path) {
    Failed(run, ServicesError(SVServicesConstants::servicesErrorCode_JSONParsingFailure));
    return;
  }
  // From here on the entry's path is the result's, no longer the source file's.
  entry->setPath(*path);
  entry->updateIcon();
  if (options_.outbox) options_.outbox->commit();
  std::weak_ptr<bool> alive = alive_;
  // Done only once the file is here: a toast for a file that never came
  // would tell the user something false.
  facade_.downloadAsset(
      metadata.assetID, *path, false, {},
      [this, alive, run] {
        if (alive.expired() || run->finished) return;
        run->finished = true;
        const KNOutboxEntryPtr& done = run->entry;
        const std::string name = done->metadata()->name;
        const std::string text = IsExport(*done) ? KNString::IDS_EXPORT_SERVICE_COMPLETED()
                                                 : KNString::IDS_CREATE_SERVICE_COMPLETED();
        showToast(app::replacingTokens(
            KNInstalledConnectorLabels().stringReplacingLabelForConnector(text, done->serviceConnector()),
            {{"$NEW_FILENAME$", name}}));
        if (options_.outbox) options_.outbox->successfulTransferForFile(done);
        ReadCloudMetadata(done);
        // The list of the result's folder shows it without being left.
        platform::dispatch::Notification::UserInfo info;
        info[KNDRVServicesManagerConstants::userInfoAssetID] = done->metadata()->assetID;
        if (const std::optional<std::string>& parent = done->metadata()->parentID; parent && !parent->empty()) {
          std::vector<std::string> ids{*parent};
          // A result in the root folder is announced under the placeholder id as well, so a list
          // that knows the root only by that id also matches.
          if (facade_.rootID() == parent) ids.push_back(SVServicesManagerConstants::lanthorPlaceholderRootID);
          info[KNDRVServicesManagerConstants::userInfoFolderIDs] = std::move(ids);
        }
        platform::dispatch::NotificationCenter::Default().Post(
            KNDRVServicesManagerConstants::notificationConversionResultLanded(), nullptr, std::move(info));
      },
      [this, alive, run](const platform::Error& error) {
        if (!alive.expired()) Failed(run, error);
      });
}

// Asks for the result's details in the store to record its last page, modified date and cache
// entry. The entry is marked Downloaded without waiting for the answer.
void KNDRVServicesManager::ReadCloudMetadata(const KNOutboxEntryPtr& entry) {
  // Name, id and path are copied now, because the entry may have changed by the time the answer
  // comes.
  const SVLanthorFileMetadata metadata = *entry->metadata();
  const std::string path = entry->path();
  const Array fields = {SVLanthorFileMetadataConstants::lastPageIndex, SVLanthorFileMetadataConstants::modified,
                        SVLanthorFileMetadataConstants::source, SVLanthorFileMetadataConstants::parentID};
  std::optional<std::vector<std::string>> sources;
  // No connector known yet: every source, not none.
  if (options_.active_connectors) sources = options_.active_connectors();
  // An empty list is turned into no list, which asks every source.
  if (sources && sources->empty()) sources.reset();
  std::weak_ptr<bool> alive = alive_;
  facade_.getMetadata(
      fields, {metadata.assetID}, sources,
      [this, alive, metadata, path](const Array& results, const std::optional<std::string>&) {
        if (alive.expired() || results.empty()) return;
        const Dictionary* first = lanthor_rest::AsDictionary(&results.front());
        if (!first) return;
        if (const Value* page = lanthor_rest::Member(first, SVLanthorFileMetadataConstants::lastPageIndex);
            page && page->is_number())
          options_.set_last_page(page->AsInteger(), path);
        std::optional<platform::settings::Date> modified;
        if (auto text = lanthor_rest::StringMember(first, SVLanthorFileMetadataConstants::modified)) {
          modified = pods::DateWithUTCDateString(*text);
          SVServices::setCloudModifiedDateForFile(modified ? std::optional(modified->seconds) : std::nullopt, path,
                                                  auth_.isSignedIn());
        }
        const auto source = lanthor_rest::StringMember(first, SVLanthorFileMetadataConstants::source);
        const auto parent = lanthor_rest::StringMember(first, SVLanthorFileMetadataConstants::parentID);
        // True only when the answer names a parent and it is not the auto-upload folder.
        const bool rooted = parent && parent != facade_.autoUploadID();
        if (options_.cache)
          options_.cache->addFileToCacheWithFilename(metadata.name, metadata.assetID, modified, false, false, false,
                                                     rooted, source);
      },
      [this, alive, metadata, path](const platform::Error&) {
        if (alive.expired()) return;
        // Without an answer, the local file's own modified date stands in for the cloud's, and the
        // source comes from the conversion's metadata.
        const std::optional<platform::settings::Date> modified = app::FileOpenUtils::shared().fileModifiedDateForPath(path);
        SVServices::setCloudModifiedDateForFile(modified ? std::optional(modified->seconds) : std::nullopt, path,
                                                auth_.isSignedIn());
        if (options_.cache)
          options_.cache->addFileToCacheWithFilename(metadata.name, metadata.assetID, modified, false, false, false,
                                                     true, metadata.source);
      });
  entry->fileConversionIntermediateState = KNConversionStateDownloaded;
  if (options_.outbox) options_.outbox->commit();
}

// Picks up an entry whose job was posted but whose answer was never seen. It looks for the result
// by its stored name, then finishes, fails or reports the entry as still interrupted.
void KNDRVServicesManager::finishInterruptedConversionForFileInfo(const KNOutboxEntryPtr& entry) {
  if (!entry) return;
  const RunPtr run = Begin(entry);
  if (entry->fileConversionIntermediateState == KNConversionStateConverted && entry->metadata()) {
    Download(run);
    return;
  }
  // Without a stored name there is nothing to search for, so the entry fails.
  if (!entry->convertedFilename) {
    Failed(run, ServicesError(0));
    return;
  }
  std::string pattern = *entry->convertedFilename;
  // Spaces go into the query as asterisks: "my file.A7.pdf" is asked for as "my*file.A7.pdf". The
  // results are compared with the unchanged name.
  std::replace(pattern.begin(), pattern.end(), ' ', '*');
  const Value query(Dictionary{{"q", Value(Dictionary{{"name", pattern}})},
                               {"metadata", Value(Array{"name", "size", "modified", "source"})}});
  std::weak_ptr<bool> alive = alive_;
  facade_.searchWithJSONQuery(
      query,
      [this, alive, run](const Array& results, const std::optional<std::string>&) {
        if (alive.expired() || run->finished) return;
        const KNOutboxEntryPtr& entry = run->entry;
        for (const Value& result : results) {
          const Dictionary* attributes = lanthor_rest::AsDictionary(&result);
          // Only an exact match of the name counts; other hits are passed over.
          if (!attributes || lanthor_rest::StringMember(attributes, "name") != entry->convertedFilename) continue;
          const SVLanthorFileMetadata found = SVLanthorFileMetadata::initWithAttributes(*attributes, Now());
          std::weak_ptr<bool> still = alive_;
          renameFileWithOldFilename(found.name, found.assetID, found.parentID, found.size, entry->serviceConnector(),
                                    [this, still, run](const SVLanthorFileMetadata& metadata) {
                                      if (!still.expired()) Succeeded(run, metadata);
                                    });
          return;
        }
        // An entry without a timestamp counts from 0, so its elapsed time is the whole clock
        // value.
        const double elapsed = Now() - (entry->timestamp ? entry->timestamp->seconds : 0);
        const double limit = IsExport(*entry) ? SVDRVRestClientConstants::kOLXTimeoutValue
                                              : SVDRVRestClientConstants::kDRVTimeoutValue;
        // Past the job's time limit no result is expected any more and the entry fails. Within it
        // the job may still be running, so the outbox is told of an interruption instead.
        if (elapsed > limit) {
          Failed(run, ServicesError(0));
          return;
        }
        run->finished = true;
        if (options_.outbox) options_.outbox->fileTransferInterruptedForFileInfo(entry);
      },
      [this, alive, run](const platform::Error& error) {
        if (alive.expired() || run->finished) return;
        // A network error says the search could not be made and fails the entry. Any other error
        // leaves the result unknown, so the entry is reported as interrupted.
        if (error.domain() == platform::net::kNetErrorDomain ||
            error.domain() == SVServicesConstants::servicesNetworkErrorDomain) {
          Failed(run, error);
          return;
        }
        run->finished = true;
        if (options_.outbox) options_.outbox->fileTransferInterruptedForFileInfo(run->entry);
      });
}

void KNDRVServicesManager::fetchUsersRFEPrefs(std::function<void()> success,
                                              std::function<void(const platform::Error&)> failure) {
  streaming_->fetchUsersRFEPrefsWithSuccess(std::move(success), std::move(failure));
}

void KNDRVServicesManager::signOut() {
  SVDRVServicesManager::signOut();
  streaming_->signOut();
}

}  // namespace folivo
