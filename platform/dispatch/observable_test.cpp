/*
 * Checks what an observer hears around a change, and that a handle can be cancelled after its
 * object is gone.
 */
#include "platform/dispatch/observable.h"

#include <gtest/gtest.h>

namespace platform::dispatch {
namespace {

class Zoomable : public Observable {
 public:
  void set_zoom(double zoom) { SetObserved("zoom", zoom_, zoom); }
  void set_offset(double offset) { SetObserved("offset", offset_, offset); }
  double zoom() const { return zoom_; }

 private:
  double zoom_ = 1;
  double offset_ = 0;
};

TEST(Observable, ObserversOfAKeyHearWillThenDidAroundTheChange) {
  Zoomable object;
  std::vector<std::string> heard;
  auto observation = object.Observe("zoom", [&](std::string_view key, Change change) {
    heard.push_back(std::string(change == Change::kWill ? "will " : "did ") + std::string(key) +
                    " " + std::to_string(object.zoom()));
  });
  object.set_offset(4);
  object.set_zoom(2);
  // The zoom starts at 1, and the observer reads it once before the assignment and once after; the
  // offset change announced another key and added nothing.
  EXPECT_EQ(heard, (std::vector<std::string>{"will zoom 1.000000", "did zoom 2.000000"}));
  observation.Cancel();
  object.set_zoom(3);
  EXPECT_EQ(heard.size(), 2u);
}

TEST(Observable, AnObservationMayOutliveTheObject) {
  Observation observation;
  {
    Zoomable object;
    observation = object.Observe("zoom", [](std::string_view, Change) {});
  }
  // The object's list held the last reference to the entry, so the cancel function finds it
  // expired and returns at once.
  observation.Cancel();  // no use of the freed object
  EXPECT_FALSE(observation.active());
}

}  // namespace
}  // namespace platform::dispatch
