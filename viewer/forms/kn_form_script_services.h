// The form scripts' answers to the form fields and the widget handler
// (KNFormScripts, installed once at start-up), the document-level scripts
// run at open, the scripts' own submission of the form, and the order in
// which a document's script objects are made and deleted.
#pragma once

#include <string>

#include "docapi/uft/string.h"
#include "viewer/forms/kn_form_scripts.h"

namespace folivo {
class KNDocument;

// Installs the scripts' answers (main loop, once; again is harmless).
void installFormScripts();

// A document with form fields, once its widget handler is registered: its
// script host, then its field cache, then its forms event handler. Deleted
// in the opposite order.
void createFormScriptObjects(KNDocument* document);
void deleteFormScriptObjects(KNDocument* document);

// The document-level scripts, each evaluated alone in name-tree order for
// the document-open event (a script that fails costs only itself).
void runDocOpenJS(KNDocument* document);
// All of them as one text, joined by line breaks ("" without any).
uft::String getDocOpenJS(KNDocument* document);

}  // namespace folivo

class KNJSEvent;

// A script's submission: a push button's script checks the required
// fields; an empty one is announced and made current. Nothing is sent.
class KNHostedForm {
 public:
  static void submitForm(KNJSEvent* event, const uft::String& url, const uft::String& submitAs,
                         const uft::String& charset);
};
