#include "engine/content/form_display_list.h"

#include "engine/content/content_record.h"
#include "engine/document/document_caches.h"
#include "engine/store/container_impl.h"
#include "engine/store/object_impl.h"

namespace morvane::pdf::document {

FormDisplayList::FormDisplayList(mvk::engine_unique_ptr<content::ContentRecord> record,
                                 DocumentCaches* caches)
    : list_(std::move(record)), caches_(caches) {}

FormDisplayListCache& GetFormDisplayListCache(DocumentCaches& caches) {
  return caches.appendages().get_or_create<FormDisplayListCache>([&caches] {
    return std::make_unique<mvk::appendage_detail::node<FormDisplayListCache>>(
        [&caches](const store::Dictionary& form) { return MakeFormDisplayList(form, &caches); });
  });
}

std::shared_ptr<FormDisplayList> GetFormDisplayList(FormDisplayListCache& cache,
                                                    const store::Dictionary& form) {
  const store::IdentityRecord identity = store::ObjectImpl::CurrentVersionSlot(form.payload());
  return cache.GetRepresentation({identity.position, identity.tag}, form);
}

mvk::engine_unique_ptr<FormDisplayList> MakeFormDisplayList(const store::Dictionary& form,
                                                            DocumentCaches* caches) {
  return mvk::make_engine_unique<FormDisplayList>(
      mvk::make_engine_unique<content::FormXObjectContentRecord>(std::nullopt, form), caches);
}

}  // namespace morvane::pdf::document
