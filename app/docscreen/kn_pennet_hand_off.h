// Filling and signing handed to the sibling Pennet app: whether the open
// document may go there (the first failing check gives the reason), and
// the hand-off itself. A document with form fields stays here in the
// fill-and-sign form mode; any other is flattened into a private folder of
// the cache (0700, the user's only), given to the sibling app (the file
// itself when flattening fails), and the folder removed at once.
#pragma once

#include <optional>
#include <string>

#include "app/docscreen/kn_document_mode_signature_support.h"

namespace app {

// What the checks read of the open document.
struct KNPennetDocumentState {
  bool hasManagers = false;  // a loader manager and a view manager
  bool isXFAForm = false;
  bool isAttachment = false;
  bool passwordRequested = false;  // an open password was asked for
  bool copyPermitted = false;      // the document lets its content be copied
  bool hasRestrictedOperations = false;
};

// The document screen's side of the hand-off.
class KNPennetHandOffScreen {
 public:
  virtual ~KNPennetHandOffScreen() = default;
  virtual bool hasAcroFormFields() = 0;
  virtual void enterPennetFormMode() = 0;
  virtual std::string filePath() = 0;
  virtual std::string fileName() = 0;
  // Saves the document, then writes a copy with everything flattened.
  virtual bool createFlattenedCopy(const std::string& path) = 0;
};

// The sibling app (its controller copies the file to where the app takes
// it and opens the app).
class KNPennetSiblingApp {
 public:
  virtual ~KNPennetSiblingApp() = default;
  virtual void attemptToOpenPennetAppForDocumentPath(const std::string& path, const std::string& displayName) = 0;
  virtual bool pennetAppIsInstalled() = 0;
  // The app's promotion screen.
  virtual void showPromotion() = 0;
};

class KNPennetHandOff {
 public:
  KNPennetHandOff() = delete;
  // Nothing when the document may go; else the refusal (code 2, the
  // no-supported-document text and the first failing reason). No managers:
  // a refusal without texts.
  static std::optional<KNModeRefusal> pennetAllowed(const KNPennetDocumentState& state);
  static void switchToPennet(KNPennetHandOffScreen& screen, KNPennetSiblingApp& sibling);
};

}  // namespace app
