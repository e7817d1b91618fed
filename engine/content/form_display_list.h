// FormDisplayList: the parsed content of a form XObject drawn over and over
// from one place (an annotation's appearance stream, on every repaint and
// every tile that shows it), built once per form version and shared from
// the document's cache by every thread that draws the document. The form
// is read as content of its own: its Resources, or none, never those of a
// page that happens to show it.
#pragma once

#include <memory>

#include "engine/content/content_dl.h"
#include "engine/foundation/base/engine_pointers.h"
#include "engine/foundation/pdf/representation_cache.h"
#include "engine/store/dictionary.h"

namespace morvane::pdf::document {

class DocumentCaches;

class FormDisplayList {
 public:
  // Takes the record over.
  FormDisplayList(mvk::engine_unique_ptr<content::ContentRecord> record, DocumentCaches* caches);
  FormDisplayList(const FormDisplayList&) = delete;
  FormDisplayList& operator=(const FormDisplayList&) = delete;

  content::ContentDL& content() { return list_; }
  const content::ContentRecord& content_record() const { return list_.content_record(); }
  DocumentCaches* caches() const { return caches_; }

  // The cache entry that holds the list: parse runs add their time to it.
  void set_cache_entry(std::weak_ptr<mvk::cache_detail::cache_entry_base> entry) {
    list_.set_cost_link(std::move(entry));
  }

 private:
  content::ContentDL list_;
  DocumentCaches* caches_;
};

using FormDisplayListCache = DLRepresentationCache<FormDisplayList, store::Dictionary>;

// The document's form display-list cache, made on first use.
FormDisplayListCache& GetFormDisplayListCache(DocumentCaches& caches);

// The form stream's display list for its current version: cached, or built
// now (a form whose Resources is neither a dictionary nor null is
// mvk::corrupt_data, and nothing is cached). The list stays valid while it
// is held, whatever the cache does meanwhile.
std::shared_ptr<FormDisplayList> GetFormDisplayList(FormDisplayListCache& cache,
                                                    const store::Dictionary& form);

// A fresh form display list, outside any cache.
mvk::engine_unique_ptr<FormDisplayList> MakeFormDisplayList(const store::Dictionary& form,
                                                            DocumentCaches* caches);

}  // namespace morvane::pdf::document
