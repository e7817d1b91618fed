// Test support only: a document opened from objects given as PDF syntax,
// with its caches, and a graphics-state consumer that reports the state
// wherever the content says "/name sh": the test decides what to report.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/content/gstate_consumer.h"
#include "engine/content/page_display_list.h"
#include "engine/document/document_caches.h"
#include "engine/store/store.h"
#include "engine/store/testing/pdf_syntax.h"

namespace morvane::pdf::content::testing {

// Objects 1 (the catalog) on; the caches go before the store.
class TestDocument {
 public:
  explicit TestDocument(const std::map<std::int32_t, std::string>& objects)
      : store_(store::testing::OpenStore(objects)), caches_(*store_) {}

  store::Store& store() { return *store_; }
  document::DocumentCaches& caches() { return caches_; }
  store::Dictionary Dict(std::int32_t number) {
    return store_->GetObject({number, 0}).AsDictionary();
  }

 private:
  std::unique_ptr<store::Store> store_;
  document::DocumentCaches caches_;
};

// Reports through describe at every sh; logs hidden forms.
class StateProbe : public render::GStateConsumer {
 public:
  using Describe = std::function<std::string(StateProbe&)>;

  StateProbe(document::DocumentCaches* caches, render::GStateConsumerContext& context,
             const ContentRecord* record, Describe describe)
      : GStateConsumer(caches, context, record), describe_(std::move(describe)) {}

  void DoShading(std::string_view name) override {
    log += std::string(name) + ":";
    try {
      log += describe_(*this);
    } catch (...) {
      log += "throws";
    }
    log += " ";
  }
  void HiddenForm(std::string_view name) override { log += "hidden " + std::string(name) + " "; }

  using GStateConsumer::IsMarkedContentVisible;

  std::string log;

 private:
  Describe describe_;
};

// Plays page number `page` of the document into a probe (a StateProbe, or
// a test's own that logs more); the log, with "failure" when the probe kept
// one and "throws" when the play threw.
template <class Probe = StateProbe>
std::string ProbePage(TestDocument& document, std::int32_t page,
                      const StateProbe::Describe& describe) {
  mvk::transient_heap_scope scope;
  auto list = document::MakePageDisplayList(document.Dict(page), &document.caches());
  render::GStateConsumerContextImpl<render::GState> context(
      pdfcolor::GetColorSpaceCache(document.caches()));
  Probe probe(&document.caches(), context, &list->content_record(), describe);
  try {
    probe.PlayDisplayList(*list);
  } catch (...) {
    probe.log += "throws ";
  }
  if (probe.first_failure()) probe.log += "failure ";
  return probe.log;
}

}  // namespace morvane::pdf::content::testing
