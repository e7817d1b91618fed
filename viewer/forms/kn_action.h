// Field actions: the mouse-up action "A" and the trigger actions of "AA"
// (mouse down, focus, blur) of a form field, each made from its action
// dictionary and run once: JavaScriptAction runs its script in the
// document's script host, SubmitFormAction mails the whole document to a
// "mailto:" address once the required fields are filled and the user has
// confirmed the recipients, ResetFormAction resets all or the listed
// fields. Every other kind is ignored. After its own work an action runs
// its "Next" chain, depth first; a chain runs each action dictionary at
// most once and goes at most 32 actions deep.
//
// Main loop only. create answers a heap object that execute deletes.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "docapi/nq/string.h"
#include "viewer/forms/kn_javascript.h"

class KNField;

// The recipients of a "mailto:" URL (RFC 6068): the path's addresses and
// "to" fields, and the "cc" and "bcc" fields, percent-decoded.
struct KNMailtoRecipients {
  std::vector<std::string> to, cc, bcc;
};
KNMailtoRecipients parseMailtoRecipients(const std::string& url);

class KNAction {
 public:
  static constexpr int kMaximumChainDepth = 32;

  // Null for a null key, an action of another kind, or one its chain has
  // already run.
  static KNAction* create(const nq::String& key, KNJSEvent::KNJSEventType type, std::shared_ptr<KNField> field);

  virtual ~KNAction();
  // Runs the action and its Next chain, then deletes it.
  virtual void execute() = 0;

  // What one chain has run: the action dictionaries and its depth.
  struct Chain {
    std::set<const void*> ran;
  };

 protected:
  KNAction(const nq::String& key, KNJSEvent::KNJSEventType type, std::shared_ptr<KNField> field,
           std::shared_ptr<Chain> chain, int depth);
  static KNAction* create(const nq::String& key, KNJSEvent::KNJSEventType type, std::shared_ptr<KNField> field,
                          std::shared_ptr<Chain> chain, int depth);
  void runNextActions();
  nq::String subKey(const char* component) const;

  nq::String key_;
  KNJSEvent::KNJSEventType type_;
  std::shared_ptr<KNField> field_;
  std::shared_ptr<Chain> chain_;
  int depth_;
};

class JavaScriptAction final : public KNAction {
 public:
  using KNAction::KNAction;
  void execute() override;
};

class ResetFormAction final : public KNAction {
 public:
  using KNAction::KNAction;
  void execute() override;
};

class SubmitFormAction final : public KNAction {
 public:
  SubmitFormAction(const nq::String& key, KNJSEvent::KNJSEventType type, std::shared_ptr<KNField> field,
                   std::shared_ptr<Chain> chain, int depth, std::string url)
      : KNAction(key, type, std::move(field), std::move(chain), depth), url_(std::move(url)) {}
  static KNAction* create(const nq::String& key, KNJSEvent::KNJSEventType type, std::shared_ptr<KNField> field,
                          std::shared_ptr<Chain> chain, int depth);
  static nq::String readURL(const std::shared_ptr<KNField>& field, const nq::String& key);
  void execute() override;

 private:
  std::string url_;
};
