// The GLib driver: the main loop as a source of a GLib main context. The
// source is ready when a task is due; its timeout is the wait to the next
// timed task; posting from another thread wakes the context. Run and Quit
// run a GMainLoop of the context, so a GTK program's own iterations
// dispatch our tasks as well. GLib is opened by the first driver (a GTK
// program has it loaded already): programs without a GLib loop never map it.
#include <cmath>
#include <stdexcept>

#include "platform/dispatch/glib_loop_library.h"
#include "platform/dispatch/main_loop.h"

namespace platform::dispatch {
namespace {

const GLibLoopLibrary& GLibLoop() {
  const GLibLoopLibrary* loaded = GLibLoopLibraryTable().get();
  if (!loaded)
    throw std::runtime_error("GLib's main loop not available: " + GLibLoopLibraryTable().error());
  return *loaded;
}

struct LoopSource {
  GSource source;
  MainLoop* loop;
};

gboolean PrepareLoopSource(GSource* source, gint* timeout) {
  MainLoop& loop = *reinterpret_cast<LoopSource*>(source)->loop;
  const double next = loop.NextDueTime();
  const double wait = next - loop.Now();
  if (wait <= 0) {
    *timeout = 0;
    return TRUE;
  }
  *timeout = next == MainLoop::kNever ? -1 : static_cast<gint>(std::min(std::ceil(wait * 1000), 3.6e6));
  return FALSE;
}

gboolean CheckLoopSource(GSource* source) {
  return reinterpret_cast<LoopSource*>(source)->loop->HasDueTask();
}

gboolean DispatchLoopSource(GSource* source, GSourceFunc, gpointer) {
  reinterpret_cast<LoopSource*>(source)->loop->DispatchDue();
  return G_SOURCE_CONTINUE;
}

GSourceFuncs kLoopSourceFuncs = {PrepareLoopSource, CheckLoopSource, DispatchLoopSource, nullptr,
                                 nullptr, nullptr};

class GLibDriver final : public LoopDriver {
 public:
  GLibDriver(GMainContext* context, std::shared_ptr<MonotonicClock> clock)
      : glib_(GLibLoop()),
        context_(context ? glib_.g_main_context_ref(context)
                         : glib_.g_main_context_ref_thread_default()),
        clock_(clock ? std::move(clock) : SteadyClock()) {}
  ~GLibDriver() override {
    if (source_) {
      glib_.g_source_destroy(source_);
      glib_.g_source_unref(source_);
    }
    if (glib_loop_) glib_.g_main_loop_unref(glib_loop_);
    glib_.g_main_context_unref(context_);
  }
  double Now() const override { return clock_->Now(); }
  void Attach(MainLoop& loop) override {
    source_ = glib_.g_source_new(&kLoopSourceFuncs, sizeof(LoopSource));
    reinterpret_cast<LoopSource*>(source_)->loop = &loop;
    glib_.g_source_set_name(source_, "folivo main loop");
    glib_.g_source_attach(source_, context_);
    glib_loop_ = glib_.g_main_loop_new(context_, FALSE);
  }
  void Run(MainLoop&) override { glib_.g_main_loop_run(glib_loop_); }
  void Quit() override { glib_.g_main_loop_quit(glib_loop_); }
  void Wake() override { glib_.g_main_context_wakeup(context_); }

 private:
  const GLibLoopLibrary& glib_;
  GMainContext* context_;
  std::shared_ptr<MonotonicClock> clock_;
  GSource* source_ = nullptr;
  GMainLoop* glib_loop_ = nullptr;
};

}  // namespace

#ifdef FOLIVO_LINKED_AT_START
// Makes the library needed at start (see folivo_runtime_library).
extern const void* const kGLibLinkedAtStart;
[[gnu::used]] const void* const kGLibLinkedAtStart = reinterpret_cast<const void*>(&::g_main_loop_new);
#endif

bool BindGLibLoopLibrary(const SharedLibrary& library, GLibLoopLibrary& table, std::string& error) {
  bool complete = true;
#define FOLIVO_GLIB_LOOP_BIND(name) complete = library.bind(table.name, #name, error) && complete;
  FOLIVO_GLIB_LOOP_FUNCTIONS(FOLIVO_GLIB_LOOP_BIND)
#undef FOLIVO_GLIB_LOOP_BIND
  return complete;
}

LibraryTable<GLibLoopLibrary>& GLibLoopLibraryTable() {
  static auto* table = new LibraryTable<GLibLoopLibrary>(kGLibSoname, &BindGLibLoopLibrary);
  return *table;
}

std::unique_ptr<LoopDriver> MakeGLibDriver(void* context, std::shared_ptr<MonotonicClock> clock) {
  return std::make_unique<GLibDriver>(static_cast<GMainContext*>(context), std::move(clock));
}

}  // namespace platform::dispatch
