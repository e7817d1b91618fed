// The paragraph editor made for a document's view manager: its services
// wired to the manager, the document's threads and its renderer.
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "docapi/empdf/pdf_renderer.h"
#include "docapi/nq/document.h"
#include "viewer/core/kn_doc_loader_manager.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_document.h"
#include "viewer/core/kn_renderer_client.h"
#include "viewer/core/kn_thread_manager.h"
#include "viewer/core/kn_tile_key.h"
#include "viewer/core/localized_string.h"
#include "viewer/textedit/pv_pdf_edit_tool_handler.h"

namespace folivo {

namespace {

// A function-local static is built on first use and its construction is thread-safe, so a factory
// may be installed before this file's own globals would have been set up. It guards
// InstalledPlatformFactory.
std::mutex& PlatformFactoryMutex() {
  static std::mutex mutex;
  return mutex;
}

// Hands out a reference to the one shared factory; hold PlatformFactoryMutex while reading or
// assigning through it.
PVPDFEditToolHandler::PlatformFactory& InstalledPlatformFactory() {
  static PVPDFEditToolHandler::PlatformFactory factory;
  return factory;
}

// Pairs each rectangle with its page, the form the view manager's tile calls take, and keeps the
// order.
std::vector<KNDocRect> OnPage(const nqdoc::PageID& page, const std::vector<nq::DocRect>& rects) {
  std::vector<KNDocRect> out;
  out.reserve(rects.size());
  for (const nq::DocRect& rect : rects) out.emplace_back(rect, page);
  return out;
}

// One object fills both places of the pair, as the editor and as a general view handler. Both are
// null when create refuses. A plain function, so that its address can be registered in
// installFactory.
std::pair<PVPDFEditToolHandler*, KNDocViewHandler*> MakeForViewManager(KNDocViewManager& manager) {
  PVPDFEditToolHandler* handler = PVPDFEditToolHandler::create(manager);
  return {handler, handler};
}

}  // namespace

// The closures hold plain pointers to the manager and its document, so the services must not be
// used after either is gone. Finding the renderer may block the caller until the background thread
// has answered.
PDFEditViewServices MakePDFEditViewServices(KNDocViewManager& manager) {
  PDFEditViewServices services;
  KNDocument* const document = manager.getDocument();
  KNDocViewManager* const view = &manager;
  services.viewManager = view;
  services.postToEngine = [document](std::function<void()> work) {
    KNThreadManager::postFunctionToBackgroundThread(document, std::move(work),
                                                    RunnableType::Default, false);
  };
  // Returns only after the work has run, which is what lets the handler pass lambdas that capture
  // its locals by reference.
  services.postToEngineAndWait = [document](std::function<void()> work) {
    KNThreadManager::postFunctionToBackgroundThreadAndWait(document, work);
  };
  services.postToUI = [document](std::function<void()> work) {
    KNThreadManager::postFunctionToUIThread(document, std::move(work));
  };
  services.canvasToPage = [view](const nqdoc::PageID& page, nq::RealPoint canvas) {
    nq::RealPoint out;
    view->convertCanvasToPage(out.x, out.y, page, canvas.x, canvas.y);
    return out;
  };
  services.pageToScreen = [view](const nqdoc::PageID& page, nq::RealPoint point) {
    nq::RealPoint out;
    view->convertPageToScreen(out.x, out.y, page, point.x, point.y);
    return out;
  };
  // Converts two opposite corners singly. On a turned page a minimum can come out larger than its
  // maximum, so the caller has to put the edges in order again.
  services.screenRectToPage = [view](const nqdoc::PageID& page, nq::RealRect screen) {
    nq::RealRect out;
    view->convertScreenToPage(out.xMin, out.yMin, page, screen.xMin, screen.yMin);
    view->convertScreenToPage(out.xMax, out.yMax, page, screen.xMax, screen.yMax);
    return out;
  };
  services.scrollOffset = [view] {
    const nq::IntegralPoint offset = view->getScrollOffset();
    return nq::RealPoint{double(offset.x), double(offset.y)};
  };
  services.displayedPageSize = [view](const nqdoc::PageID& page) {
    return nq::RealPoint{double(view->getPageDisplayWidth(page)),
                         double(view->getPageDisplayHeight(page))};
  };
  services.pageAtOffset = [view](std::int32_t y) { return view->getPageIDAtOffset(y); };
  services.pageRotation = [view](const nqdoc::PageID& page) {
    return view->getPageGeometry(page).rotation;
  };
  services.updateTiles = [view](const nqdoc::PageID& page, const std::vector<nq::DocRect>& rects) {
    return view->updateTilesForRects(OnPage(page, rects));
  };
  services.recreateTiles = [view](const nqdoc::PageID& page,
                                  const std::vector<nq::DocRect>& rects) {
    view->recreateTiles(OnPage(page, rects));
  };
  services.setActiveHandler = [view](KNDocViewHandler* handler) {
    view->setActiveHandler(handler);
  };
  services.canDeactivateActiveHandler = [view] { return view->canDeactivateActiveHandler(); };
  services.deactivateActiveHandler = [view] { view->deactivateActiveHandler(); };
  services.updateUndoRedoStateForEdit = [view](const std::string& undo) {
    view->updateUndoRedoStateForEdit(undo);
  };
  // The undo sheet's and the messages' texts, in the user's language.
  services.localizedString = [](const std::string& key) { return localizedStringOrEnglish(key); };
  services.saveDocument = [view, document] {
    // A closing document was saved for the last time already.
    if (document && document->getState() == DocumentState::Closed) return;
    // Without a loader manager the request is dropped silently.
    if (KNDocLoaderManager* loader = view->getDocLoaderManager()) loader->saveDocument(false);
  };
  // Without a renderer client the renderer and transactions keep their defaults, and create then
  // makes no handler.
  if (document && document->hasRendererClient()) {
    // The renderer is the engine thread's to hand out.
    empdf::PDFRenderer* renderer = nullptr;
    const auto find = [document, &renderer] {
      // The client can be null, and the cast gives null for a renderer of another kind; either way
      // the renderer stays null.
      if (KNRendererClient* client = document->getRendererClient())
        renderer = dynamic_cast<empdf::PDFRenderer*>(client->getRenderer());
    };
    // A caller already on the background thread looks directly, since posting there and waiting
    // would make the thread wait for itself.
    if (KNThreadManager::isBackgroundThread())
      find();
    else
      KNThreadManager::postFunctionToBackgroundThreadAndWait(document, find);
    services.renderer = renderer;
    services.transactions = &document->transactions();
  }
  return services;
}

void PVPDFEditToolHandler::installFactory(PlatformFactory factory) {
  // Read before the move below, after which the parameter's state is unspecified.
  const bool any = static_cast<bool>(factory);
  {
    const std::lock_guard lock(PlatformFactoryMutex());
    InstalledPlatformFactory() = std::move(factory);
  }
  // Called after the lock is released. An empty factory also takes the hook away from the view
  // managers, so they stop asking for an editor.
  KNDocViewManager::setPDFEditToolHandlerFactory(any ? &MakeForViewManager : nullptr);
}

// Makes and registers the editor for one view manager, or returns null when the document may not
// be modified, has no PDF renderer, no factory is installed, or the factory itself declines.
// Nothing has been registered in any of those cases.
PVPDFEditToolHandler* PVPDFEditToolHandler::create(KNDocViewManager& manager) {
  if (!manager.IsOperationPermitted(nqdoc::kPermObjDocument, nqdoc::kPermOprModify, true))
    return nullptr;
  PDFEditViewServices services = MakePDFEditViewServices(manager);
  if (!services.renderer) return nullptr;
  // The factory is copied under the lock and called outside it, so one that takes long, or that
  // itself calls installFactory, does not block on this mutex.
  PlatformFactory factory;
  {
    const std::lock_guard lock(PlatformFactoryMutex());
    factory = InstalledPlatformFactory();
  }
  if (!factory) return nullptr;
  std::unique_ptr<PVPDFEditToolHandler> handler = factory(std::move(services));
  if (!handler) return nullptr;
  manager.addHandler(handler.get());
  // The handler is given up to the manager here; the caller gets a plain pointer and must not
  // delete it.
  return handler.release();
}

}  // namespace folivo
