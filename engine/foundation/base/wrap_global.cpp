/*
 * Threads two linked lists through the holders: one of those registered, one of those whose
 * instance exists. Creation pushes at the head of the second list and teardown pops from that
 * head, which gives the reverse order. One recursive mutex covers both building and teardown.
 */
#include "engine/foundation/base/wrap_global.h"

#include <mutex>

namespace mvk {
namespace {

// Function-local so they exist before any holder registers.
wrap_global_base*& registration_head() {
  static wrap_global_base* head = nullptr;
  return head;
}

wrap_global_base*& creation_head() {
  static wrap_global_base* head = nullptr;
  return head;
}

std::recursive_mutex& creation_mutex() {
  static std::recursive_mutex* mutex = new std::recursive_mutex;  // outlives every holder
  return *mutex;
}

std::atomic<bool> g_tearing_down{false};
std::atomic<bool> g_initialising{false};

}  // namespace

wrap_global_base::wrap_global_base() : next_registered_(registration_head()) {
  registration_head() = this;
}

wrap_global_base::~wrap_global_base() {
  // Unlink from the registration list so that no later walk reaches a
  // destroyed holder.
  for (wrap_global_base** p = &registration_head(); *p; p = &(*p)->next_registered_) {
    // p points at the link, not at the holder, so removing the head needs no special case.
    if (*p == this) {
      *p = next_registered_;
      break;
    }
  }
}

void wrap_global_base::lock_creation() { creation_mutex().lock(); }
void wrap_global_base::unlock_creation() { creation_mutex().unlock(); }

void wrap_global_base::push_created() {
  next_created_ = creation_head();
  creation_head() = this;
}

void wrap_global_base::create_all() {
  // create() does nothing for a holder whose instance already exists.
  for (wrap_global_base* p = registration_head(); p; p = p->next_registered_) p->create();
}

void wrap_global_base::destroy_all() {
  std::lock_guard lock(creation_mutex());
  // While this is set, a holder's destructor does not start another teardown.
  g_tearing_down = true;
  // The head is read afresh on each pass, so a singleton created by a destructor during teardown
  // is destroyed too.
  while (wrap_global_base* newest = creation_head()) {
    creation_head() = newest->next_created_;
    newest->next_created_ = nullptr;
    newest->reset();
  }
  g_tearing_down = false;
}

bool wrap_global_base::tearing_down() { return g_tearing_down; }
bool wrap_global_base::initialising() { return g_initialising; }
void wrap_global_base::set_initialising(bool value) { g_initialising = value; }

}  // namespace mvk
