// The app's one way to share a file or a link: the desktop's share sheet,
// anchored to a rectangle of a view. For a file it offers mail with the
// file attached, open with another application, print (a PDF), copy (its
// address) and save a copy where the desktop's save chooser says (the
// user's documents folder proposed), a toast saying where; for a link,
// mail with the link, open it in the browser and copy it. Whatever ends
// the sheet (an activity done or failed, the sheet dismissed) sends the
// share report with the kinds of file and address and the activity (none
// when dismissed), then the caller's completion with whether something
// was shared. Main loop only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/account/pkn_share_service_item.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/view.h"

namespace app {

// An activity of the caller's own, offered after the sheet's.
struct PKNShareCustomActivity {
  std::string type;
  std::string title;
  // Runs the activity; done(completed) once when it ends.
  std::function<void(std::function<void(bool completed)> done)> perform;
};

class PKNShareAction {
 public:
  using Completion = std::function<void(bool completed)>;
  static PKNShareAction& shared();

  void shareItems(const std::vector<PKNShareServiceItem>& items,
                  const std::vector<PKNShareCustomActivity>& custom_activities,
                  const std::set<std::string>& excluded_activity_types, const platform::ui::Rect& rect,
                  platform::ui::View* view, const std::string& file_type_analytics,
                  const std::string& url_type_analytics, Completion completion);

  // One of the sheet's activities for the item, run without the sheet (a
  // window's key for it); completion(false) when the item has none such.
  void performActivity(const PKNShareServiceItem& item, const std::string& activity_type, Completion completion);

  // The sheet shown last, while it is up (tests).
  std::shared_ptr<platform::ui::AlertController> presentedSheet() const { return sheet_.lock(); }

 private:
  struct Activity {
    std::string type;
    std::string title;
    std::function<void(std::function<void(bool)> done)> perform;
  };
  std::vector<Activity> activitiesFor(const PKNShareServiceItem& item);
  std::weak_ptr<platform::ui::AlertController> sheet_;
};

}  // namespace app
