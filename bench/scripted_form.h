// A form opened as the viewer opens it, for the form benchmarks: the
// document through the loader, a view manager at page 1, the real widget
// handler and the form's script objects; closed again in the viewer's
// order (the scripts' objects go after the last editing ends).
#pragma once

#include <memory>
#include <string>

#include "platform/dispatch/main_loop.h"
#include "viewer/core/kn_app.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_document.h"
#include "viewer/core/kn_thread_manager.h"
#include "viewer/core/testing/viewer_testing.h"
#include "viewer/forms/kn_form_script_services.h"
#include "viewer/forms/kn_js_field_services.h"
#include "viewer/forms/kn_widget_handler.h"
#include "viewer/forms/testing/stand_in_fields.h"

namespace folivo::bench {

struct ScriptedForm {
  explicit ScriptedForm(const std::string& path) {
    if (!folivo::KNApp::IsRegistered()) folivo::KNApp::Register(new folivo::testing::TestApp(72));
    loader = std::make_unique<folivo::testing::FormLoader>(std::make_shared<folivo::testing::FormFile>(path, true));
    loader->openDocument();
    settle();
    if (!loader->loaded) return;
    view = std::make_unique<folivo::KNDocViewManager>(loader->getDocument(), loader.get(), nq::IntegralSize{1024, 768});
    view->applyLastViewedPosition({0, {0, 0}, 0, 0, 1});
    handler = new folivo::KNWidgetHandler(view.get());
    view->addHandler(handler);
    folivo::installFormScripts();
    folivo::createFormScriptObjects(loader->getDocument());
    view->didOpen();
    settle();
  }
  ~ScriptedForm() {
    if (view) {
      view->willClose();
      settle();
      folivo::deleteFormScriptObjects(loader->getDocument());
      KNJSFieldServices::deleteInstance(loader->getDocument());
      view.reset();
    }
    loader.reset();
    settle();
  }
  ScriptedForm(const ScriptedForm&) = delete;
  ScriptedForm& operator=(const ScriptedForm&) = delete;
  // The engine thread's work, then the main loop's, twice over.
  void settle() {
    for (int round = 0; round < 2; ++round) {
      folivo::KNThreadManager::postFunctionToBackgroundThreadAndWait(nullptr, [] {});
      loop.RunUntilIdle();
    }
  }
  platform::dispatch::MainLoop& loop = platform::dispatch::MainLoop::Main();
  std::unique_ptr<folivo::testing::FormLoader> loader;
  std::unique_ptr<folivo::KNDocViewManager> view;
  folivo::KNWidgetHandler* handler = nullptr;  // owned by the view
};

}  // namespace folivo::bench
