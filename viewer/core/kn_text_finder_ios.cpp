// The find bar's text finder and its one waiting receiver.
#include "viewer/core/kn_text_finder_ios.h"

#include <utility>

namespace folivo {

KNTextFinderIOS::~KNTextFinderIOS() {
  if (auto waiting = std::move(delegate_)) waiting->onSearchComplete(kCancelled);
}

void KNTextFinderIOS::setSearchDelegate(std::shared_ptr<KNTextFinderSearchDelegate> delegate) {
  // Taken out first: the old receiver may install another from its answer.
  if (auto waiting = std::move(delegate_)) waiting->onSearchComplete(kCancelled);
  delegate_ = std::move(delegate);
}

void KNTextFinderIOS::onFindComplete(int result) {
  if (auto waiting = std::move(delegate_)) waiting->onSearchComplete(result);
}

}  // namespace folivo
