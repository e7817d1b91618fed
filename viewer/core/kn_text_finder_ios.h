// The find bar's text finder: the finder with one waiting receiver of the
// outcome. Each search reports once; a receiver replaced, or still waiting
// when the finder goes, hears "cancelled".
#pragma once

#include <memory>

#include "viewer/core/kn_text_finder.h"

namespace folivo {

// Who waits for a search's outcome (main loop).
class KNTextFinderSearchDelegate {
 public:
  virtual ~KNTextFinderSearchDelegate() = default;
  virtual void onSearchComplete(int result) = 0;
};

class KNTextFinderIOS : public KNTextFinder {
 public:
  explicit KNTextFinderIOS(KNDocument* document) : KNTextFinder(document) {}
  ~KNTextFinderIOS() override;

  // The receiver of the next outcome; one still waiting hears cancelled
  // first (null: none).
  void setSearchDelegate(std::shared_ptr<KNTextFinderSearchDelegate> delegate);
  bool hasSearchDelegate() const { return delegate_ != nullptr; }
  // Hands the outcome to the receiver, which is then dropped.
  void onFindComplete(int result) override;

 private:
  std::shared_ptr<KNTextFinderSearchDelegate> delegate_;
};

}  // namespace folivo
