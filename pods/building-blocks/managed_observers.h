// Observers that end with the object that adds them. An object keeps a
// BBObserverManager as a member; the observers it adds (of notifications,
// through the default notification centre, or of keys of the object itself)
// belong to the manager and are unregistered when the manager, and so the
// object, is freed, or earlier through the observer's remove.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dispatch/dispatch_queue.h"
#include "platform/dispatch/executor.h"
#include "platform/dispatch/notification_center.h"
#include "platform/dispatch/observable.h"

namespace pods {

class BBObserverManager;

class BBManagedObserver {
 public:
  virtual ~BBManagedObserver() = default;
  // Takes this observer away through its manager; nothing when it is
  // already gone.
  void remove();
  // Ends the registrations; called once, by the manager.
  virtual void unregister() = 0;

 private:
  friend class BBObserverManager;
  struct ManagerState;
  std::weak_ptr<ManagerState> manager_;
};

// One registration per notification name.
class BBManagedObserverNC final : public BBManagedObserver {
 public:
  using Block = platform::dispatch::NotificationCenter::Block;
  BBManagedObserverNC(const std::vector<std::string>& names, const void* sender,
                      platform::dispatch::Executor* queue, Block block);
  void unregister() override;

 private:
  std::vector<platform::dispatch::Observation> observers_;
  Block block_;
};

// Key-value observing options: by default only the change that happened
// is delivered; with kPrior the announcement before it too.
enum BBObservingOptions : unsigned { kBBObservingNone = 0, kBBObservingPrior = 1 };

// What a key-value observer hears: no values (observers read the key
// again), only whether the change is about to happen.
struct BBKeyValueChange {
  bool prior = false;
};

class BBManagedObserverKVO final : public BBManagedObserver {
 public:
  using Block = std::function<void(const std::string& key_path, const void* object,
                                   const BBKeyValueChange& change, void* context)>;
  // Each key path a single key (a "." stops the program). lock, when
  // given, guards the observee's observer list.
  BBManagedObserverKVO(platform::dispatch::Observable& observee, std::recursive_mutex* lock,
                       const std::vector<std::string>& key_paths, unsigned options, void* context,
                       Block block);
  void unregister() override;

 private:
  std::recursive_mutex* lock_;
  std::vector<std::string> key_paths_;
  std::vector<platform::dispatch::Observation> observations_;
};

class BBObserverManager {
 public:
  using NotificationBlock = platform::dispatch::NotificationCenter::Block;
  using KeyValueBlock = BBManagedObserverKVO::Block;

  // owner: the object the manager belongs to (the target of the selector
  // forms); observable: the owner as an observable object, for the
  // key-value forms; lock: what guards its observer list, if anything.
  explicit BBObserverManager(void* owner, platform::dispatch::Observable* observable = nullptr,
                             std::recursive_mutex* lock = nullptr);
  ~BBObserverManager();
  BBObserverManager(const BBObserverManager&) = delete;
  BBObserverManager& operator=(const BBObserverManager&) = delete;

  // Notifications: a name (or names) from any sender or the given one (null:
  // any), delivered on the main queue unless a queue is given.
  std::shared_ptr<BBManagedObserver> addManagedObserverForName(std::string name, NotificationBlock block);
  std::shared_ptr<BBManagedObserver> addManagedObserverForName(std::string name, const void* object,
                                                               NotificationBlock block);
  std::shared_ptr<BBManagedObserver> addManagedObserverForName(std::string name, const void* object,
                                                               platform::dispatch::Executor* queue,
                                                               NotificationBlock block);
  std::shared_ptr<BBManagedObserver> addManagedObserverForNames(std::vector<std::string> names,
                                                                NotificationBlock block);
  std::shared_ptr<BBManagedObserver> addManagedObserverForNames(std::vector<std::string> names,
                                                                const void* object, NotificationBlock block);
  std::shared_ptr<BBManagedObserver> addManagedObserverForNames(std::vector<std::string> names,
                                                                const void* object,
                                                                platform::dispatch::Executor* queue,
                                                                NotificationBlock block);
  // The selector forms: the owner's member function, on the main queue,
  // as long as the manager lives. T is the owner's class.
  template <class T>
  std::shared_ptr<BBManagedObserver> addManagedObserverForNames(std::vector<std::string> names,
                                                                const void* object,
                                                                void (T::*selector)(const platform::dispatch::Notification&)) {
    return addForNames(std::move(names), object, static_cast<T*>(owner_), selector);
  }
  template <class T>
  std::shared_ptr<BBManagedObserver> addManagedObserverForName(std::string name, const void* object,
                                                               void (T::*selector)(const platform::dispatch::Notification&)) {
    return addManagedObserverForNames<T>({std::move(name)}, object, selector);
  }

  // Keys of the owner itself, delivered on the thread of the change.
  std::shared_ptr<BBManagedObserver> addManagedObserverForKeyPath(std::string key_path, unsigned options,
                                                                  void* context, KeyValueBlock block);
  std::shared_ptr<BBManagedObserver> addManagedObserverForKeyPaths(std::vector<std::string> key_paths,
                                                                   unsigned options, void* context,
                                                                   KeyValueBlock block);

  // The underlying forms.
  std::shared_ptr<BBManagedObserver> addForNames(std::vector<std::string> names, const void* object,
                                                 platform::dispatch::Executor* queue, NotificationBlock block);
  std::shared_ptr<BBManagedObserver> addTo(platform::dispatch::Observable& observee,
                                           std::vector<std::string> key_paths, unsigned options,
                                           void* context, KeyValueBlock block);
  // Unregisters the observer and drops it; an observer not in the list
  // (or null) is ignored.
  void remove(BBManagedObserver* observer);

  std::size_t count() const;
  void* owner() const { return owner_; }

 private:
  template <class T>
  std::shared_ptr<BBManagedObserver> addForNames(std::vector<std::string> names, const void* object, T* target,
                                                 void (T::*selector)(const platform::dispatch::Notification&)) {
    return addForNames(std::move(names), object, &platform::dispatch::MainQueue(),
                       [weak = std::weak_ptr<BBManagedObserver::ManagerState>(state_), target,
                        selector](const platform::dispatch::Notification& note) {
                         if (weak.lock()) (target->*selector)(note);
                       });
  }
  std::shared_ptr<BBManagedObserver> Adopt(std::shared_ptr<BBManagedObserver> observer);

  void* owner_;
  platform::dispatch::Observable* observable_;
  std::recursive_mutex* lock_;
  std::shared_ptr<BBManagedObserver::ManagerState> state_;
};

struct BBManagedObserver::ManagerState {
  // Guards the list: a shared object's manager (the preferences') gains
  // observers from any thread.
  std::mutex mutex;
  BBObserverManager* manager = nullptr;
  std::vector<std::shared_ptr<BBManagedObserver>> observers;
};

}  // namespace pods
