/*
 * Lets requests for the same resource share one running access. A request becomes a waiter that
 * File puts on the resource's list; the first waiter also starts the accessor on the task queue.
 * When the access ends, End takes the list off the map and has the task queue serve it, while
 * Cancelled serves a single waiter early. File, End and Cancelled run on one serial queue, which
 * settles their order, and Take makes sure that a waiter's task is run by only one of them.
 */
#include "pods/networking/zfk_resource_access_serializer.h"

#include "pods/building-blocks/categories.h"

namespace pods {
namespace {

// Never deleted, so a late task or serializer does not find the queue destroyed at process exit.
platform::dispatch::DispatchQueue& ResourceAccessQueue() {
  static auto* queue = new platform::dispatch::DispatchQueue("org.folivo.networking.resourceaccess");
  return *queue;
}

}  // namespace

bool ZFKResourceRequestTask::cancelled() const {
  const std::lock_guard lock(mutex_);
  return cancelled_;
}

void ZFKResourceRequestTask::setCancelled(bool cancelled) {
  std::shared_ptr<ZFKResourceAccessSerializer> serializer;
  {
    const std::lock_guard lock(mutex_);
    if (cancelled_ == cancelled) return;
    cancelled_ = cancelled;
    // The waiter holds its serializer weakly and does not keep it alive. The strong pointer is
    // taken under the lock, but used only after the lock is released.
    if (cancelled) serializer = serializer_.lock();
  }
  if (serializer) serializer->Cancelled(resource_, shared_from_this());
}

ZFKResourceRequestTask::Task ZFKResourceRequestTask::Take() {
  const std::lock_guard lock(mutex_);
  Task task;
  // The swap leaves the member empty, so a second taker gets an empty function and knows the
  // waiter was served. The caller runs the task outside this lock.
  task.swap(task_);
  return task;
}

std::shared_ptr<ZFKResourceAccessSerializer> ZFKResourceAccessSerializer::initWithAccessor(
    Accessor accessor, platform::dispatch::Executor* task_queue, ResourceCallback cancel_block) {
  // The constructor is private, out of reach of make_shared. The object must be held by a
  // shared_ptr because its methods call shared_from_this.
  return std::shared_ptr<ZFKResourceAccessSerializer>(
      new ZFKResourceAccessSerializer(std::move(accessor), task_queue, std::move(cancel_block)));
}

ZFKResourceAccessSerializer::ZFKResourceAccessSerializer(Accessor accessor, platform::dispatch::Executor* task_queue,
                                                         ResourceCallback cancel)
    : accessor_(std::move(accessor)),
      task_queue_(task_queue ? task_queue : &platform::dispatch::MainQueue()),
      cancel_block_(std::move(cancel)),
      serial_queue_(ResourceAccessQueue()) {}

void ZFKResourceAccessSerializer::setAccessCompleteForResource(ResourceCallback callback) {
  const std::lock_guard lock(mutex_);
  access_complete_ = std::move(callback);
}

bool ZFKResourceAccessSerializer::accessInProgressForResource(const Resource& resource) {
  const std::lock_guard lock(mutex_);
  return pending_resources_.contains(resource.get()) || being_filed_.contains(resource.get());
}

std::shared_ptr<ZFKResourceRequestTask> ZFKResourceAccessSerializer::serializeAccessForResource(
    const Resource& resource, ZFKResourceRequestTask::Task task) {
  if (const auto* declaring = dynamic_cast<const ZFKResourceProtocol*>(resource.get());
      declaring && declaring->resourceAvailable()) {
    // Runs on the caller's thread before the call returns, not on the task queue.
    if (task) task(std::nullopt);
    return nullptr;
  }
  auto waiter = std::make_shared<ZFKResourceRequestTask>();
  waiter->task_ = std::move(task);
  waiter->serializer_ = weak_from_this();
  waiter->resource_ = resource;
  {
    const std::lock_guard lock(mutex_);
    // Counted before File is queued, so that accessInProgressForResource already says true in the
    // gap before the serial queue gets to it.
    ++being_filed_[resource.get()];
  }
  auto self = shared_from_this();
  serial_queue_.Async([self, resource, waiter] { self->File(resource, waiter); }, "file resource waiter");
  return waiter;
}

void ZFKResourceAccessSerializer::File(const Resource& resource,
                                       const std::shared_ptr<ZFKResourceRequestTask>& waiter) {
  std::shared_ptr<Waiters> waiters;
  bool first = false;
  {
    const std::lock_guard lock(mutex_);
    // The count goes down and the waiter joins the list under one lock; otherwise a reader in
    // between could see no access at all.
    if (--being_filed_[resource.get()] == 0) being_filed_.erase(resource.get());
    // A new key gets a null pointer, which marks the first waiter. Later waiters find a list, join
    // it and start nothing.
    auto& entry = pending_resources_[resource.get()];
    first = !entry;
    if (first) entry = std::make_shared<Waiters>();
    entry->list.push_back(waiter);
    waiters = entry;
  }
  if (!first) return;
  auto self = shared_from_this();
  task_queue_->Async(
      [self, resource, waiters] {
        // The end holds the serializer: it lives until its waiters are served.
        self->accessor_(resource, [self, resource, waiters](const std::optional<platform::Error>& error) {
          // The accessor may end on any thread. Going through the serial queue decides who belongs
          // to this access: a waiter filed before End shares its outcome, one filed after it
          // starts a new access.
          self->serial_queue_.Async([self, resource, waiters, error] { self->End(resource, waiters, error); },
                                    "end resource access");
        });
      },
      "resource accessor");
}

void ZFKResourceAccessSerializer::End(const Resource& resource, const std::shared_ptr<Waiters>& waiters,
                                      const std::optional<platform::Error>& error) {
  ResourceCallback complete;
  {
    const std::lock_guard lock(mutex_);
    const auto it = pending_resources_.find(resource.get());
    // Only the list this access began with is removed; another list for the same resource stays.
    if (it != pending_resources_.end() && it->second == waiters) pending_resources_.erase(it);
    complete = access_complete_;
  }
  // Off the map, the list can no longer be found by File or Cancelled, so the task queue can walk
  // it without the lock.
  task_queue_->Async(
      [resource, waiters, error, complete] {
        for (const auto& waiter : waiters->list) {
          ZFKResourceRequestTask::Task task = waiter->Take();
          if (!task) continue;  // already served with the cancelled error
          // Cancelled after the access ended but before this turn: still told.
          task(waiter->cancelled() ? std::optional(ErrorForUserCancelled()) : error);
        }
        if (complete) complete(resource);
      },
      "serve resource waiters");
}

void ZFKResourceAccessSerializer::Cancelled(const Resource& resource,
                                            const std::shared_ptr<ZFKResourceRequestTask>& waiter) {
  auto self = shared_from_this();
  serial_queue_.Async(
      [self, resource, waiter] {
        std::shared_ptr<Waiters> waiters;
        {
          const std::lock_guard lock(self->mutex_);
          // The caller receives its waiter only after File was queued on this same queue, so the
          // waiter has been filed by now.
          const auto it = self->pending_resources_.find(resource.get());
          if (it != self->pending_resources_.end()) waiters = it->second;
        }
        // No list: the access ended; the delivery serves the waiter with the cancelled error.
        if (!waiters) return;
        // Empty when the delivery or an earlier cancellation took the task first; the waiter is
        // then not counted again.
        ZFKResourceRequestTask::Task task = waiter->Take();
        if (!task) return;
        // The callback comes once, with the last waiter's cancellation.
        const bool all_cancelled = ++waiters->cancelled == waiters->list.size();
        // With two waiters, the first cancellation counts 1 of 2 and the second 2 of 2, which sets
        // the flag. The waiter hears of its cancellation before the cancel callback runs.
        self->task_queue_->Async([task, self, resource, all_cancelled] {
          task(ErrorForUserCancelled());
          if (all_cancelled && self->cancel_block_) self->cancel_block_(resource);
        }, "cancel resource waiter");
      },
      "resource waiter cancelled");
}

}  // namespace pods
