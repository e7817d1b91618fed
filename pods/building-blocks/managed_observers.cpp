/*
 * Ties notification and key-value registrations to the life of a manager. The add forms funnel
 * into addForNames or addTo, which build an observer that registers in its constructor and hand it
 * to Adopt for the manager's list. Observers reach the manager only through a weak pointer to the
 * shared ManagerState, so one that a caller still holds after the manager is gone finds nothing to
 * do. Both remove and the destructor take observers off the list under the state's mutex and
 * unregister them after releasing it.
 */
#include "pods/building-blocks/managed_observers.h"

#include <algorithm>

#include "platform/dispatch/dispatch_queue.h"
#include "pods/building-blocks/invariant.h"

namespace pods {

using platform::dispatch::Executor;
using platform::dispatch::MainQueue;

void BBManagedObserver::remove() {
  // Fails to lock once the state is gone, or when the observer was never adopted by a manager.
  std::shared_ptr<ManagerState> state = manager_.lock();
  if (!state) return;
  BBObserverManager* manager;
  {
    std::lock_guard<std::mutex> lock(state->mutex);
    manager = state->manager;
  }
  // Called after the block above has released the mutex, because the manager's remove locks the
  // same non-recursive mutex and would deadlock.
  if (manager) manager->remove(this);
}

BBManagedObserverNC::BBManagedObserverNC(const std::vector<std::string>& names, const void* sender,
                                         Executor* queue, Block block)
    : block_(std::move(block)) {
  // Each name gets its own registration with its own copy of the block, so a name listed twice is
  // registered twice.
  for (const std::string& name : names)
    observers_.push_back(
        platform::dispatch::NotificationCenter::Default().AddObserver(name, sender, queue, block_));
}

// The registrations live in the Observation handles, so destroying the handles ends them.
void BBManagedObserverNC::unregister() { observers_.clear(); }

BBManagedObserverKVO::BBManagedObserverKVO(platform::dispatch::Observable& observee, std::recursive_mutex* lock,
                                           const std::vector<std::string>& key_paths, unsigned options,
                                           void* context, Block block)
    : lock_(lock), key_paths_(key_paths) {
  // All keys are checked before the first is observed, so a bad one is caught with nothing
  // registered.
  for (const std::string& key : key_paths_)
    CheckInvariant(key.find('.') == std::string::npos, "a key path of more than one key: " + key);
  // Stays empty when there is no lock; otherwise held until all keys are registered.
  std::unique_lock<std::recursive_mutex> guard;
  if (lock_) guard = std::unique_lock<std::recursive_mutex>(*lock_);
  const void* object = &observee;
  for (const std::string& key : key_paths_) {
    observations_.push_back(observee.Observe(
        key, [block, object, options, context, key](std::string_view, platform::dispatch::Change change) {
          const bool prior = change == platform::dispatch::Change::kWill;
          // With options 0 a kWill announcement stops here and the block hears only the change
          // itself, with prior false. With kBBObservingPrior it also gets the announcement, with
          // prior true.
          if (prior && !(options & kBBObservingPrior)) return;
          block(key, object, BBKeyValueChange{prior}, context);
        }));
  }
}

void BBManagedObserverKVO::unregister() {
  std::unique_lock<std::recursive_mutex> guard;
  // The same mutex as at registration, so it must outlive this call, including the one made from
  // the manager's destructor. Being recursive, it may already be held by the calling thread.
  if (lock_) guard = std::unique_lock<std::recursive_mutex>(*lock_);
  observations_.clear();
  key_paths_.clear();
}

BBObserverManager::BBObserverManager(void* owner, platform::dispatch::Observable* observable,
                                     std::recursive_mutex* lock)
    : owner_(owner), observable_(observable), lock_(lock),
      state_(std::make_shared<BBManagedObserver::ManagerState>()) {
  // The state points back at this manager, which is why the manager cannot be copied.
  state_->manager = this;
}

BBObserverManager::~BBObserverManager() {
  std::vector<std::shared_ptr<BBManagedObserver>> observers;
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    // From here an observer's remove finds a null manager and does nothing. Clearing the pointer
    // and taking the list under one lock leaves no moment when only one of them is done.
    state_->manager = nullptr;
    observers = std::move(state_->observers);
  }
  // The local list keeps each observer alive while it is unregistered, even if no caller holds it.
  for (const auto& observer : observers) observer->unregister();
}

// The observer has already registered in its constructor, so its block can run before it is in the
// list or returned to the caller. manager_ is set before the observer is listed.
std::shared_ptr<BBManagedObserver> BBObserverManager::Adopt(std::shared_ptr<BBManagedObserver> observer) {
  observer->manager_ = state_;
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->observers.push_back(observer);
  return observer;
}

std::shared_ptr<BBManagedObserver> BBObserverManager::addForNames(std::vector<std::string> names,
                                                                  const void* object, Executor* queue,
                                                                  NotificationBlock block) {
  return Adopt(std::make_shared<BBManagedObserverNC>(names, object, queue, std::move(block)));
}

std::shared_ptr<BBManagedObserver> BBObserverManager::addTo(platform::dispatch::Observable& observee,
                                                            std::vector<std::string> key_paths,
                                                            unsigned options, void* context,
                                                            KeyValueBlock block) {
  // The manager's lock guards only its own observable. Any other observee is registered without a
  // lock from here.
  std::recursive_mutex* lock = &observee == observable_ ? lock_ : nullptr;
  return Adopt(std::make_shared<BBManagedObserverKVO>(observee, lock, key_paths, options, context,
                                                      std::move(block)));
}

void BBObserverManager::remove(BBManagedObserver* observer) {
  if (!observer) return;
  std::shared_ptr<BBManagedObserver> keep;
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    auto& list = state_->observers;
    // Matched by address only; the pointer is not dereferenced before it is found, so an unknown
    // one is simply ignored.
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& o) { return o.get() == observer; });
    if (it == list.end()) return;
    // The list may hold the last reference, so this one keeps the observer alive until unregister
    // returns. As it is erased under the mutex, a second remove of the same observer finds nothing
    // and unregister runs once.
    keep = *it;
    list.erase(it);
  }
  // Outside the lock: unregistering takes the observee's or centre's own.
  keep->unregister();
}

std::size_t BBObserverManager::count() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->observers.size();
}

std::shared_ptr<BBManagedObserver> BBObserverManager::addManagedObserverForName(std::string name,
                                                                                NotificationBlock block) {
  // The shorter forms fill in defaults, here any sender and the main queue, and wrap a single name
  // into a list of one.
  return addManagedObserverForNames({std::move(name)}, nullptr, &MainQueue(), std::move(block));
}

std::shared_ptr<BBManagedObserver> BBObserverManager::addManagedObserverForName(std::string name,
                                                                                const void* object,
                                                                                NotificationBlock block) {
  return addManagedObserverForNames({std::move(name)}, object, &MainQueue(), std::move(block));
}

std::shared_ptr<BBManagedObserver> BBObserverManager::addManagedObserverForName(std::string name,
                                                                                const void* object,
                                                                                Executor* queue,
                                                                                NotificationBlock block) {
  // The queue is passed on as given; a null one is not replaced by the main queue.
  return addManagedObserverForNames({std::move(name)}, object, queue, std::move(block));
}

std::shared_ptr<BBManagedObserver> BBObserverManager::addManagedObserverForNames(std::vector<std::string> names,
                                                                                 NotificationBlock block) {
  return addManagedObserverForNames(std::move(names), nullptr, &MainQueue(), std::move(block));
}

std::shared_ptr<BBManagedObserver> BBObserverManager::addManagedObserverForNames(std::vector<std::string> names,
                                                                                 const void* object,
                                                                                 NotificationBlock block) {
  return addManagedObserverForNames(std::move(names), object, &MainQueue(), std::move(block));
}

std::shared_ptr<BBManagedObserver> BBObserverManager::addManagedObserverForNames(std::vector<std::string> names,
                                                                                 const void* object,
                                                                                 Executor* queue,
                                                                                 NotificationBlock block) {
  return addForNames(std::move(names), object, queue, std::move(block));
}

std::shared_ptr<BBManagedObserver> BBObserverManager::addManagedObserverForKeyPath(std::string key_path,
                                                                                   unsigned options,
                                                                                   void* context,
                                                                                   KeyValueBlock block) {
  return addManagedObserverForKeyPaths({std::move(key_path)}, options, context, std::move(block));
}

std::shared_ptr<BBManagedObserver> BBObserverManager::addManagedObserverForKeyPaths(
    std::vector<std::string> key_paths, unsigned options, void* context, KeyValueBlock block) {
  // The constructor's observable defaults to null, so this must come before the dereference below.
  // Managers without an observable can still use addTo with an explicit observee.
  CheckInvariant(observable_ != nullptr, "key-value observers of an owner that is not observable");
  return addTo(*observable_, std::move(key_paths), options, context, std::move(block));
}

}  // namespace pods
