// One access at a time per shared resource (a token refresh, a discovery of
// base URLs): the first request that needs the resource starts the access,
// requests that come while it runs join it, and when it ends every one of
// them goes on with its outcome, in the order they came. A resource that
// says it is available is passed through at once.
//
// A waiter that is cancelled gets the user-cancelled error exactly once,
// whenever it is cancelled before it was served (also after its access
// ended and before the waiters were served); when every waiter of a running
// access is cancelled, the cancel callback may stop the access.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/dispatch/dispatch_queue.h"
#include "platform/error.h"

namespace pods {

// Anything a serializer can guard; compared by identity.
class ZFKResource {
 public:
  virtual ~ZFKResource() = default;
};

// A resource that can tell it needs no access.
class ZFKResourceProtocol : public virtual ZFKResource {
 public:
  virtual bool resourceAvailable() const = 0;
};

class ZFKResourceAccessSerializer;

class ZFKResourceRequestTask : public std::enable_shared_from_this<ZFKResourceRequestTask> {
 public:
  using Task = std::function<void(const std::optional<platform::Error>&)>;

  bool cancelled() const;
  // Withdraws the waiter; setting it again changes nothing.
  void setCancelled(bool cancelled);

 private:
  friend class ZFKResourceAccessSerializer;
  // The task, taken once: by the delivery or by the cancellation.
  Task Take();

  mutable std::mutex mutex_;
  Task task_;
  bool cancelled_ = false;
  std::weak_ptr<ZFKResourceAccessSerializer> serializer_;
  std::shared_ptr<ZFKResource> resource_;
};

class ZFKResourceAccessSerializer : public std::enable_shared_from_this<ZFKResourceAccessSerializer> {
 public:
  using Resource = std::shared_ptr<ZFKResource>;
  using AccessEnd = std::function<void(const std::optional<platform::Error>&)>;
  // Performs the access; calls its end exactly once, on any thread.
  using Accessor = std::function<void(const Resource&, AccessEnd)>;
  using ResourceCallback = std::function<void(const Resource&)>;

  // task_queue: where the accessor starts and waiters are served (the main
  // queue when none is given).
  static std::shared_ptr<ZFKResourceAccessSerializer> initWithAccessor(
      Accessor accessor, platform::dispatch::Executor* task_queue = nullptr, ResourceCallback cancel_block = {});

  // The waiter; null when the resource was available and task already ran.
  std::shared_ptr<ZFKResourceRequestTask> serializeAccessForResource(const Resource& resource,
                                                                     ZFKResourceRequestTask::Task task);
  void serializeResourceAccess(const Resource& resource, ZFKResourceRequestTask::Task task) {
    serializeAccessForResource(resource, std::move(task));
  }
  void cancelRequest(const std::shared_ptr<ZFKResourceRequestTask>& request) { request->setCancelled(true); }
  // Whether an access of this resource runs or a waiter for it is being filed.
  bool accessInProgressForResource(const Resource& resource);

  // Called after the waiters of an ended access were served.
  void setAccessCompleteForResource(ResourceCallback callback);

 private:
  friend class ZFKResourceRequestTask;
  // One running access's waiters, in the order they came; touched on the serial queue only.
  struct Waiters {
    std::vector<std::shared_ptr<ZFKResourceRequestTask>> list;
    std::size_t cancelled = 0;  // served with the cancelled error
  };
  ZFKResourceAccessSerializer(Accessor accessor, platform::dispatch::Executor* task_queue, ResourceCallback cancel);
  void File(const Resource& resource, const std::shared_ptr<ZFKResourceRequestTask>& waiter);
  void End(const Resource& resource, const std::shared_ptr<Waiters>& waiters,
           const std::optional<platform::Error>& error);
  void Cancelled(const Resource& resource, const std::shared_ptr<ZFKResourceRequestTask>& waiter);

  Accessor accessor_;
  platform::dispatch::Executor* task_queue_;
  ResourceCallback cancel_block_;
  ResourceCallback access_complete_;
  // One serial queue for every serializer, of the process: a serializer's last
  // holder may be a task of that queue, which could not end a queue of its own.
  platform::dispatch::DispatchQueue& serial_queue_;
  std::mutex mutex_;  // the two maps, read by accessInProgressForResource from any thread
  std::map<const ZFKResource*, std::shared_ptr<Waiters>> pending_resources_;
  std::map<const ZFKResource*, int> being_filed_;
};

}  // namespace pods
