// The signature synchronisation: the cache over the delegate's store, the
// sync step (compare dates, then upload, download, delete or nothing),
// local updates and the fetch.
#include "pods/signature/signature_sync.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <random>

#include "platform/dispatch/main_loop.h"
#include "platform/files/files.h"
#include "platform/net/reachability.h"
#include "pods/signature/scribble_utils.h"
#include "pods/signature/signature_drawing.h"
#include "pods/signature/signature_helpers.h"

namespace pods {

namespace {

using platform::Error;
using Done = std::function<void(std::optional<Error>, bool)>;

// 2001-01-01 00:00:00 UTC: the date of a side that has no date.
constexpr double kReferenceDate = 978307200;

Error SyncError(long code) { return Error(ZFKSignatureSync::signatureSyncErrorDomain(), code); }

// Four 32-bit random numbers as 32 hex digits; with the closing zero that is 33 characters of the
// 40.
std::string UniqueName() {
  std::random_device device;
  char text[40];
  std::snprintf(text, sizeof text, "%08x%08x%08x%08x", device(), device(), device(), device());
  return text;
}

// Whether a stored record is one: a drawing with a usable area, or a
// stream with a box and text.
bool Sound(ZFSignatureVectorRenderData& render) { return ReadSignatureDrawing(render).has_value(); }
// A width or height that is not a number fails as well, since it does not compare greater than 0.
bool Sound(ZFSignaturePDFStreamData& stream) {
  return stream.width.get() > 0 && stream.height.get() > 0 && StringOf(stream.data.get()).has_value();
}

}  // namespace

// True only for a render whose "image" is a dictionary with a non-empty string "assetURI". A
// render of {"image": {"assetId": "x"}}, the form Upload sends, gives false, and Download would
// then try to read it as a drawing.
bool SignatureProfile::HasImage() const {
  auto image = render.find("image");
  if (image == render.end() || !image->second.dictionary()) return false;
  const auto& fields = **image->second.dictionary();
  auto uri = fields.find("assetURI");
  return uri != fields.end() && uri->second.string() && !uri->second.string()->empty();
}

std::shared_ptr<ZFKSignatureSync> ZFKSignatureSync::initWithAPI(std::shared_ptr<SignatureProfileClient> api, int mode,
                                                                double wait_timeout, WallClock wall_clock,
                                                                std::function<bool()> reachable) {
  // The object has to live in a shared pointer from the start, because the steps below call
  // shared_from_this.
  std::shared_ptr<ZFKSignatureSync> sync(new ZFKSignatureSync());
  sync->api_ = std::move(api);
  sync->mode_ = mode;
  sync->wait_timeout_ = wait_timeout;
  // Wall-clock seconds since 1970, the same scale as the service's updated_on, since Attempt
  // compares the two directly.
  sync->wall_clock_ = wall_clock ? std::move(wall_clock) : [] {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  };
  sync->reachable_ = reachable ? std::move(reachable) : [] { return platform::net::Reachability::Shared().IsReachable(); };
  // The observer holds a weak pointer; a strong one would keep the object alive for as long as it
  // is registered, and the destructor that removes it would never run.
  std::weak_ptr<ZFKSignatureSync> weak = sync;
  // The observer only posts. The restart runs later on the main loop, where lock gives nothing if
  // the object has gone in the meantime.
  sync->reachability_token_ = platform::net::Reachability::Shared().AddObserver([weak](bool) {
    platform::dispatch::MainLoop::Main().Post([weak] {
      if (auto self = weak.lock()) self->restartPendingSyncIfReachable();
    });
  });
  // A retry may already be pending while the network is up, with no change to wait for, so it is
  // checked once at the start.
  sync->restartPendingSyncIfReachable();
  return sync;
}

// The callbacks of a running sync hold shared pointers to this object, so it is not destroyed
// while they are still held.
ZFKSignatureSync::~ZFKSignatureSync() { platform::net::Reachability::Shared().RemoveObserver(reachability_token_); }

// ---- The cache

void ZFKSignatureSync::Store(const char* key, const std::optional<std::string>& bytes) {
  // No bytes means remove, so callers clear an item by storing nothing. Without a delegate there
  // is no store and the call does nothing.
  auto delegate = Delegate();
  if (!delegate) return;
  if (bytes)
    delegate->signatureStoreData(*bytes, key);
  else
    delegate->signatureRemoveDataForKey(key);
}

// Three outcomes: bytes, an error, or neither, which means nothing is cached. Callers test the
// error first, because an unreadable store must not pass for an empty one.
SignatureCacheRead<std::optional<std::string>> ZFKSignatureSync::Read(const char* key) {
  auto delegate = Delegate();
  if (!delegate) return {};
  SignatureStoreRead read = delegate->signatureDataForKey(key);
  if (read.error) return {std::nullopt, read.error};
  // An item of zero length counts as not cached.
  if (read.bytes && read.bytes->empty()) return {};
  return {std::move(read.bytes), std::nullopt};
}

// Reads an item and decodes it as a T, with the overload of Sound for that type deciding whether
// it is usable. Bytes that are present but do not decode to a usable record are an error, not a
// missing record, so Attempt stops on them and does not go on as if the signature had been
// deleted.
template <class T>
SignatureCacheRead<std::shared_ptr<T>> ZFKSignatureSync::ReadRecord(const char* key) {
  auto bytes = Read(key);
  if (bytes.error || !bytes.value) return {nullptr, bytes.error};
  auto record = BBDictionaryBackedProperties::initWithCoder<T>(*bytes.value);
  if (!record || !Sound(*record)) return {nullptr, SyncError(signatureSyncStoreUnreadableCode)};
  return {record, std::nullopt};
}

SignatureCacheRead<std::optional<platform::Image>> ZFKSignatureSync::cachedImage() {
  auto bytes = Read(cacheImageKey());
  if (bytes.error || !bytes.value) return {std::nullopt, bytes.error};
  // The pixel limit applies to cached bytes as it does to downloaded ones, and bytes that give no
  // image are reported as unreadable.
  auto image = DecodeSignatureImage(reinterpret_cast<const std::uint8_t*>(bytes.value->data()), bytes.value->size(),
                                    kMaxImagePixels);
  if (!image) return {std::nullopt, SyncError(signatureSyncStoreUnreadableCode)};
  return {std::move(image), std::nullopt};
}

SignatureCacheRead<std::shared_ptr<ZFSignatureVectorRenderData>> ZFKSignatureSync::cachedVector() {
  return ReadRecord<ZFSignatureVectorRenderData>(cacheVectorKey());
}
SignatureCacheRead<std::shared_ptr<ZFSignaturePDFStreamData>> ZFKSignatureSync::cachedPDFStream() {
  return ReadRecord<ZFSignaturePDFStreamData>(cachePDFStreamDataKey());
}
SignatureCacheRead<std::shared_ptr<ZFSignatureVectorRenderData>> ZFKSignatureSync::cachedTrimmedVector() {
  return ReadRecord<ZFSignatureVectorRenderData>(cacheTrimmedVectorKey());
}
SignatureCacheRead<std::shared_ptr<ZFSignaturePDFStreamData>> ZFKSignatureSync::cachedTrimmedPDFStream() {
  return ReadRecord<ZFSignaturePDFStreamData>(cacheTrimmedPDFStreamDataKey());
}

std::optional<double> ZFKSignatureSync::cachedTimestamp() {
  auto delegate = Delegate();
  return delegate ? delegate->signatureSyncCacheTimestamp() : std::nullopt;
}

void ZFKSignatureSync::setCachedImage(const std::optional<platform::Image>& image) {
  // Kept as PNG, which cachedImage decodes again. When there are no bytes to keep, Store removes
  // the item.
  std::optional<std::string> bytes;
  if (image)
    if (auto png = EncodeSignaturePng(*image)) bytes = std::string(png->begin(), png->end());
  Store(cacheImageKey(), bytes);
}

void ZFKSignatureSync::setCachedVector(const std::shared_ptr<ZFSignatureVectorRenderData>& vector) {
  // Written by encodeWithCoder, the counterpart of initWithCoder in ReadRecord; a null pointer
  // removes the item. The three setters below work the same way.
  Store(cacheVectorKey(), vector ? std::optional<std::string>(vector->encodeWithCoder()) : std::nullopt);
}
void ZFKSignatureSync::setCachedPDFStream(const std::shared_ptr<ZFSignaturePDFStreamData>& stream) {
  Store(cachePDFStreamDataKey(), stream ? std::optional<std::string>(stream->encodeWithCoder()) : std::nullopt);
}
void ZFKSignatureSync::setCachedTrimmedVector(const std::shared_ptr<ZFSignatureVectorRenderData>& vector) {
  Store(cacheTrimmedVectorKey(), vector ? std::optional<std::string>(vector->encodeWithCoder()) : std::nullopt);
}
void ZFKSignatureSync::setCachedTrimmedPDFStream(const std::shared_ptr<ZFSignaturePDFStreamData>& stream) {
  Store(cacheTrimmedPDFStreamDataKey(), stream ? std::optional<std::string>(stream->encodeWithCoder()) : std::nullopt);
}

void ZFKSignatureSync::setCachedTimestamp(std::optional<double> date) {
  if (auto delegate = Delegate()) delegate->setSignatureSyncCacheTimestamp(date);
}

// Clears the image and the full and trimmed records together, so that no trimmed copy outlives the
// signature it was made from. The date and the two marks stay; each caller sets those to suit its
// case.
void ZFKSignatureSync::clearCachedData() {
  setCachedImage(std::nullopt);
  setCachedVector(nullptr);
  setCachedPDFStream(nullptr);
  setCachedTrimmedVector(nullptr);
  setCachedTrimmedPDFStream(nullptr);
}

bool ZFKSignatureSync::forgetProfileSignature() {
  // The mark is set by Download and removed by LocalUpdate, so a signature made on this device is
  // left alone. An unreadable mark also leaves everything in place.
  const auto mark = Read(cacheFromProfileKey());
  if (mark.error || !mark.value) return false;
  clearCachedData();
  Store(cacheFromProfileKey(), std::nullopt);
  // Without a date this side counts as 2001 in the next sync, so a dated profile is newer and is
  // downloaded again. The result is true only when something was forgotten.
  setCachedTimestamp(std::nullopt);
  return true;
}

// ---- Synchronisation

void ZFKSignatureSync::synchronizeWithCompletion(Completion completion) {
  // With saving off nothing is sent or read: the completion runs inside this call, without an
  // error.
  if (!saveSignature()) {
    if (completion) completion(std::nullopt);
    return;
  }
  // A caller with nothing to be told has no reason to wait for a run already going. Otherwise the
  // completion joins the queue, and one run answers all who are in it.
  if (!completion && in_progress_) return;
  waiting_.push_back(std::move(completion));
  if (in_progress_) return;
  // Set before Access, because Access can finish within the call, for instance when nobody is
  // signed in. Set afterwards, it would undo the reset in EndAccess and block later runs.
  in_progress_ = true;
  Access();
}

void ZFKSignatureSync::restartPendingSyncIfReachable() {
  if (kSignatureSyncPendingRetry.get() && reachable_()) {
    // Cleared before the run starts, so that a run failing offline can set it again.
    kSignatureSyncPendingRetry.set(false);
    synchronizeWithCompletion(nullptr);
  }
}

void ZFKSignatureSync::EndAccess(std::optional<Error> error) {
  // The state is reset and the queue emptied before any completion runs, because a completion may
  // start the next sync, as forceSyncWithCompletion does. That adds to waiting_, which must not
  // change while it is being walked.
  in_progress_ = false;
  std::vector<Completion> waiting;
  waiting.swap(waiting_);
  for (Completion& completion : waiting)
    if (completion) completion(error);
}

void ZFKSignatureSync::Access() {
  auto self = shared_from_this();
  had_new_results_ = false;
  // Ends a run in a fixed order: the delegate hears the result, then of a changed signature if
  // there is one, and the waiting completions come last.
  Done finish = [self](std::optional<Error> error, bool updated) {
    if (auto delegate = self->Delegate()) {
      delegate->signatureSyncCompleteWithError(error);
      if (updated) delegate->signatureUpdatedFromSource(0);
    }
    self->EndAccess(error);
  };
  // Ends the first attempt. On an error the delegate may try to recover; the second attempt is
  // given finish and not this function, so a run makes two attempts at most.
  Done retry_once = [self, finish](std::optional<Error> error, bool updated) {
    auto delegate = self->Delegate();
    if (!error || !delegate) return finish(error, updated);
    delegate->signatureSyncAttemptRecoveryFromError(*error, [self, finish, error, updated](bool recovered) {
      if (recovered)
        self->Attempt(finish);
      else
        finish(error, updated);
    });
  };
  auto delegate = Delegate();
  if (!delegate) return Attempt(retry_once);
  // An error from the preflight ends the run before any attempt, and recovery is not asked for.
  delegate->signatureSyncPreflightSync([self, finish, retry_once](std::optional<Error> error) {
    if (error)
      finish(error, false);
    else
      self->Attempt(retry_once);
  });
}

void ZFKSignatureSync::Attempt(Done done) {
  // Ends through done and not marked, so being signed out never leaves a retry pending.
  if (!api_ || !api_->isSignedIn()) return done(SyncError(signatureSyncNotSignedInCode), false);
  auto image = cachedImage();
  auto vector = cachedVector();
  // A store that cannot be read says nothing about the signature: never
  // taken for a delete.
  if (image.error) return done(image.error, false);
  if (vector.error) return done(vector.error, false);
  // Dates decide the direction of the sync. A side without one counts as 2001, older than any real
  // signature.
  const double local_date = cachedTimestamp().value_or(kReferenceDate);
  auto self = shared_from_this();
  // Wraps the end of the steps below: an error while the network is away leaves a retry, which
  // restartPendingSyncIfReachable picks up once it is back.
  Done marked = [self, done](std::optional<Error> error, bool updated) {
    if (error && !self->reachable_()) kSignatureSyncPendingRetry.set(true);
    done(error, updated);
  };
  // The image and vector are carried along as read above, so a local change made while the request
  // is out is not part of this run. That is why forceSyncWithCompletion runs a second one.
  api_->getSignature([self, marked, local_date, image = image.value, vector = vector.value](
                         std::optional<SignatureProfile> profile, std::optional<SignatureProfileFailure> failure) {
    std::optional<double> server_date;
    const bool server_has = !failure && profile;
    if (failure) {
      // Not found is an answer and not a failure: the profile is empty, perhaps with the date it
      // became so. Other failures end the attempt.
      if (!failure->not_found) return marked(failure->error, false);
      server_date = failure->updated_on.value_or(kReferenceDate);
    } else if (profile) {
      server_date = profile->updated_on;
    }
    // Equal dates mean both sides agree. Two sides that never had a signature both stand at
    // 978307200 and end here, as does a profile that carries no date.
    if (!server_date || *server_date == local_date) return marked(std::nullopt, false);
    // A local date of 1800000000 against 1700000000 on the server uploads; the reverse downloads.
    if (*server_date < local_date) return self->Upload(image, vector, server_has, marked);
    self->had_new_results_ = true;
    // Passing no profile tells Download that the newer state of the server is an empty one, so the
    // local signature goes.
    self->Download(server_has ? profile : std::nullopt, server_date, marked);
  });
}

void ZFKSignatureSync::Upload(const std::optional<platform::Image>& image,
                              const std::shared_ptr<ZFSignatureVectorRenderData>& vector, bool server_has, Done marked) {
  auto self = shared_from_this();
  // The vector goes first, then the image; with neither, the newer local state may be a delete,
  // handled at the end.
  if (vector) {
    return api_->putSignature(*vector->dict(), [self, marked](std::optional<Error> error) {
      self->AfterUpload(error, marked);
    });
  }
  if (image) {
    auto png = EncodeSignaturePng(*image);
    const std::string folder = platform::files::TemporaryFolder();
    if (!png || folder.empty()) return marked(SyncError(signatureSyncStoreUnreadableCode), false);
    const std::string name = "upload_sig_image_" + UniqueName();
    const std::string path = folder + "/" + name;
    // Owner-only, in the private folder, never over an existing file.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    // A short write counts as a failure, so a cut-off image is never posted.
    bool written = fd >= 0 && ::write(fd, png->data(), png->size()) == static_cast<ssize_t>(png->size());
    // Closed whether or not the write worked, and close can itself report a failed write, so both
    // results count.
    if (fd >= 0) written = ::close(fd) == 0 && written;
    if (!written) {
      ::unlink(path.c_str());
      return marked(SyncError(signatureSyncStoreUnreadableCode), false);
    }
    // An image takes two requests: the file is posted as a transient document, then the profile is
    // pointed at the id that comes back. The file has to stay until the post has answered and is
    // removed first thing in the callback, on success and failure alike.
    return api_->postTransientDocument(
        path, name, "image/png", [self, marked, path](std::optional<std::string> id, std::optional<Error> error) {
          ::unlink(path.c_str());
          // An answer with neither an id nor an error is a failure too, since there would be
          // nothing to point the profile at.
          if (error || !id) return marked(error ? error : SyncError(signatureSyncStoreUnreadableCode), false);
          using platform::settings::Dictionary;
          using platform::settings::Value;
          Dictionary render{{"image", Value(Dictionary{{"assetId", Value(*id)}})}};
          self->api_->putSignature(render, [self, marked](std::optional<Error> put) { self->AfterUpload(put, marked); });
        });
  }
  if (server_has) {
    // Only a delete the user made here removes the server's signature.
    auto mark = Read(cacheLocalDeleteKey());
    if (mark.error) return marked(mark.error, false);
    // An empty cache without the mark, for example one that was lost, leaves the server's
    // signature where it is and is not an error.
    if (!mark.value) return marked(std::nullopt, false);
    return api_->deleteSignature([self, marked](std::optional<Error> error) {
      // The mark goes only once the server has confirmed; after a failed delete it stays, and the
      // next sync can try again.
      if (!error) {
        self->setCachedTimestamp(std::nullopt);
        self->Store(cacheLocalDeleteKey(), std::nullopt);
      }
      self->AfterUpload(error, marked);
    });
  }
  marked(std::nullopt, false);
}

// Reads the profile again to take over the server's own date. If the local clock said 1800000000
// and the server noted 1800000003, keeping the local date would make the next sync download what
// was just uploaded.
void ZFKSignatureSync::AfterUpload(std::optional<Error> error, Done marked) {
  if (error) return marked(error, false);
  auto self = shared_from_this();
  api_->getSignature([self, marked](std::optional<SignatureProfile> profile,
                                    std::optional<SignatureProfileFailure> failure) {
    if (failure && !failure->not_found) return marked(failure->error, false);
    if (failure) {
      // After a delete the profile is not found; its date is taken when the answer carries one.
      if (failure->updated_on) self->setCachedTimestamp(failure->updated_on);
    } else if (profile) {
      self->setCachedTimestamp(profile->updated_on);
    }
    // Not reported as an update, since the signature came from here.
    marked(std::nullopt, false);
  });
}

void ZFKSignatureSync::Download(const std::optional<SignatureProfile>& profile, std::optional<double> server_date,
                                Done marked) {
  auto self = shared_from_this();
  // Three cases: a profile with an image, one with a drawing, and none at all. In the first two
  // the new content is checked before the cache is cleared, so a bad answer leaves the old
  // signature in place.
  if (profile && profile->HasImage()) {
    const std::optional<double> date = profile->updated_on;
    return api_->getSignatureImage([self, marked, date](std::optional<std::vector<std::uint8_t>> bytes,
                                                        std::optional<Error> error) {
      if (error) return marked(error, false);
      std::optional<platform::Image> image;
      // The byte limit is checked before decoding, so an oversized answer is never decoded.
      if (bytes && bytes->size() <= kMaxProfileBytes)
        image = DecodeSignatureImage(bytes->data(), bytes->size(), kMaxImagePixels);
      if (!image) return marked(SyncError(signatureSyncStoreUnreadableCode), false);
      self->clearCachedData();
      self->Store(cacheLocalDeleteKey(), std::nullopt);
      self->setCachedImage(image);
      // Marks the signature as the profile's, which is what lets forgetProfileSignature drop it
      // later.
      self->Store(cacheFromProfileKey(), std::string("1"));
      // The date is written last. Had the run stopped before this, the old date would still be
      // older than the server's and the download would be made again.
      self->setCachedTimestamp(date);
      marked(std::nullopt, true);
    });
  }
  if (profile) {
    // The service's drawing is read with its numbers checked and bounded,
    // and its stream written again from the points.
    std::optional<SignatureDrawing> drawing;
    // The size is measured on the render's JSON text before the drawing is read; one over the
    // limit leaves drawing empty and ends as unreadable.
    if (platform::settings::ToJson(platform::settings::Value(profile->render)).size() <= kMaxProfileBytes) {
      auto render = BBDictionaryBackedProperties::Make<ZFSignatureVectorRenderData>(profile->render);
      drawing = ReadSignatureDrawing(*render);
    }
    if (!drawing) return marked(SyncError(signatureSyncStoreUnreadableCode), false);
    clearCachedData();
    Store(cacheLocalDeleteKey(), std::nullopt);
    setCachedVector(WriteSignatureRender(*drawing));
    setCachedPDFStream(WriteSignaturePDFStream(*drawing, 0, 0, 0));
    Store(cacheFromProfileKey(), std::string("1"));
    setCachedTimestamp(profile->updated_on);
    return marked(std::nullopt, true);
  }
  // The server's empty state is the newer one. Taking its date makes both sides equal, so the next
  // sync has nothing to do.
  clearCachedData();
  Store(cacheLocalDeleteKey(), std::nullopt);
  Store(cacheFromProfileKey(), std::nullopt);
  setCachedTimestamp(server_date);
  marked(std::nullopt, true);
}

// ---- Local updates and fetch

void ZFKSignatureSync::LocalUpdate(const std::shared_ptr<ZFSignatureVectorRenderData>& vector,
                                   const std::shared_ptr<ZFSignaturePDFStreamData>& pdf,
                                   const std::optional<platform::Image>& image, Completion completion) {
  // Common path of putting and deleting: a vector, an image, or neither for a delete. The old
  // items, trimmed copies included, go first, so a new image cannot sit beside an old vector,
  // which readers would prefer.
  clearCachedData();
  // Made (or deleted) here: the user's own, whatever the profile brought.
  Store(cacheFromProfileKey(), std::nullopt);
  if (saveSignature()) {
    if (vector) {
      setCachedVector(vector);
      setCachedPDFStream(pdf);
    } else if (image) {
      setCachedImage(image);
    }
    // Set only for a delete. Upload needs it before it removes the server's signature, and a new
    // signature takes it away again.
    Store(cacheLocalDeleteKey(), vector || image ? std::nullopt : std::optional<std::string>("1"));
    // Dated now, later than the server's last change, so that the sync started below uploads.
    setCachedTimestamp(wall_clock_());
  } else {
    // With saving off the signature lives in memory only, and a vector takes the place of an image
    // given with it.
    transient_vector_ = vector;
    transient_image_ = vector ? std::nullopt : image;
  }
  forceSyncWithCompletion(std::move(completion));
  if (auto delegate = Delegate()) delegate->signatureUpdatedFromSource(1);
}

void ZFKSignatureSync::putSignatureVectorData(const std::shared_ptr<ZFSignatureVectorRenderData>& vector,
                                              const std::shared_ptr<ZFSignaturePDFStreamData>& pdf,
                                              Completion completion) {
  LocalUpdate(vector, pdf, std::nullopt, std::move(completion));
}

void ZFKSignatureSync::putSignatureImageData(const platform::Image& image, Completion completion) {
  LocalUpdate(nullptr, nullptr, image, std::move(completion));
}

void ZFKSignatureSync::deleteSignatureWithCompletion(Completion completion) {
  // An update with neither vector nor image is a delete.
  LocalUpdate(nullptr, nullptr, std::nullopt, std::move(completion));
}

void ZFKSignatureSync::forceSyncWithCompletion(Completion completion) {
  // Read before the call below, which sets in_progress_ itself.
  const bool was_running = in_progress_;
  auto self = shared_from_this();
  synchronizeWithCompletion([self, was_running, completion](std::optional<Error> error) {
    // A run that was already going may have read the cache before the change, so its result is
    // dropped and a second run gives the completion its answer.
    if (was_running)
      self->synchronizeWithCompletion(completion ? completion : [](std::optional<Error>) {});
    else if (completion)
      completion(error);
  });
}

void ZFKSignatureSync::setSaveSignature(bool save) {
  // The delete has to come before the setting changes: with saving off, LocalUpdate would touch no
  // delete mark and the sync would return without a request.
  if (!save && saveSignature()) deleteSignatureWithCompletion(nullptr);
  kSignatureSyncSaveSignature.set(save);
}

void ZFKSignatureSync::Deliver(bool consume, FetchCompletion completion, std::optional<Error> error) {
  const bool save = saveSignature();
  // Every result passes through here, so a signature kept in memory is handed out once when
  // consume is set. The arguments are copies, so clearing the members does not empty them.
  auto out = [this, consume, save, completion](std::shared_ptr<ZFSignatureVectorRenderData> vector,
                                               std::shared_ptr<ZFSignaturePDFStreamData> pdf,
                                               std::optional<platform::Image> image, std::optional<Error> e) {
    if (!save && consume) {
      transient_vector_ = nullptr;
      transient_image_ = std::nullopt;
    }
    completion(std::move(vector), std::move(pdf), std::move(image), std::move(e));
  };
  std::shared_ptr<ZFSignatureVectorRenderData> vector = transient_vector_;
  // With saving on the store is the source and not memory, and a store that cannot be read ends
  // the delivery with its error.
  if (save) {
    auto read = cachedVector();
    if (read.error) return out(nullptr, nullptr, std::nullopt, read.error);
    vector = read.value;
  }
  if (!vector) {
    if (!save) return out(nullptr, nullptr, transient_image_, error);
    auto image = cachedImage();
    // An error from reading the image takes precedence over the one from the sync.
    return out(nullptr, nullptr, image.value, image.error ? image.error : error);
  }
  if (save) {
    auto trimmed = cachedTrimmedVector();
    auto stream = cachedTrimmedPDFStream();
    // Both trimmed parts must be there, since vector and stream are handed out as a pair;
    // otherwise they are made again below.
    if (trimmed.value && stream.value) return out(trimmed.value, stream.value, std::nullopt, error);
  }
  auto data = BBDictionaryBackedProperties::Make<ZFSignatureVectorData>();
  data->render.set(BBObject(BBModelPtr(vector)));
  auto vector_part = vector->vectorData();
  // The margin left around the trimmed drawing is its pen width ratio, or 0 when the render has no
  // vector part.
  const double padding = vector_part ? vector_part->penWidthRatio.get() : 0;
  // The callback refers to locals of this method, so it has to run before the method returns.
  ZFScribbleUtils::trimVectorData(
      data, ZFScribbleUtils::trimPolicyAll(), padding,
      [&](std::optional<Error> trim_error, std::shared_ptr<ZFSignatureVectorData> trimmed,
          std::shared_ptr<ZFSignaturePDFStreamData> pdf) {
        auto render = trimmed ? trimmed->renderData() : nullptr;
        // Kept for the next fetch only when the trim worked and saving is on.
        if (!trim_error && save) {
          setCachedTrimmedVector(render);
          setCachedTrimmedPDFStream(pdf);
        }
        out(render, pdf, std::nullopt, trim_error);
      });
}

void ZFKSignatureSync::fetchSignatureWithCompletion(FetchCompletion completion) { Fetch(true, std::move(completion)); }

void ZFKSignatureSync::Fetch(bool consume, FetchCompletion completion) {
  auto self = shared_from_this();
  // Shared by every copy of finish: the sync and the timer may both hold one, and whichever comes
  // first delivers while the other does nothing.
  auto delivered = std::make_shared<bool>(false);
  auto finish = [self, delivered, consume, completion](std::optional<Error> error) {
    if (*delivered) return;
    *delivered = true;
    self->Deliver(consume, completion, error);
  };
  const std::optional<double> stamp = cachedTimestamp();
  const double now = wall_clock_();
  // Fresh: dated within the last five seconds. A date in the future is a
  // clock that moved, not a fresh cache.
  if (stamp && *stamp <= now && now - *stamp < cacheRecentEnoughSeconds) return finish(std::nullopt);
  // This mode waits for a sync however long it takes, and delivers the cache along with any error
  // it gave.
  if (mode_ == kAccurate) return synchronizeWithCompletion(finish);
  // In the other modes a running sync is waited for, but only up to the time limit. After that the
  // cache is delivered with the timeout error while the sync itself goes on.
  if (in_progress_) {
    synchronizeWithCompletion(finish);
    platform::dispatch::MainLoop::Main().PostAfter(
        wait_timeout_, [finish] { finish(SyncError(signatureSyncTimeoutExpiredCode)); }, "signature wait");
    return;
  }
  // With no sync running the cache is delivered as it stands, and none is started.
  finish(std::nullopt);
}

void ZFKSignatureSync::hasSignature(std::function<void(bool, std::optional<Error>)> completion) {
  // Looks only: a signature kept in memory stays for the fetch that places it.
  Fetch(false,
        [completion](std::shared_ptr<ZFSignatureVectorRenderData> vector, std::shared_ptr<ZFSignaturePDFStreamData>,
                       std::optional<platform::Image> image,
                     std::optional<Error> error) { completion(vector != nullptr || image.has_value(), error); });
}

void ZFKSignatureSync::logDiagnostic(const std::string& text) {
  if (auto delegate = Delegate()) delegate->signatureSyncLogDiagnostic(text);
}

}  // namespace pods
