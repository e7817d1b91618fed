// The general pasteboard: the text the user copied last and a count that
// grows with every change of it. Where it keeps the text is the back end's
// matter: in memory until a back end installs its store (the GTK back end
// puts the text on the desktop's clipboard). Main loop only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace platform::ui {

class Pasteboard {
 public:
  // Where the text lives. The store tells the pasteboard of changes made
  // outside the application through the callback it is given.
  class Store {
   public:
    virtual ~Store() = default;
    virtual void SetText(const std::string& text) = 0;
    // The text when it is known here without waiting (the desktop's
    // clipboard is read only while this application owns it).
    virtual std::optional<std::string> Text() const = 0;
    // A file copied as a file manager copies it: its URI (file://...),
    // which a store without files keeps as the text.
    virtual void SetFileURI(const std::string& uri) { SetText(uri); }
  };

  static Pasteboard& General();

  // Replaces the text and counts the change.
  void SetString(const std::string& text);
  // Replaces what is copied with one file, by its file:// URI (pasted as
  // the file where files are taken, else as the URI's text).
  void SetFileURI(const std::string& uri);
  std::optional<std::string> String() const;
  std::int64_t ChangeCount() const { return change_count_; }

  // Installs a store (null: back to memory); the text is not carried over,
  // and the swap counts as a change.
  void SetStore(std::unique_ptr<Store> store);
  // A store's report that someone else changed the text.
  void ChangedElsewhere() { ++change_count_; }

 private:
  Pasteboard();
  std::unique_ptr<Store> store_;
  std::int64_t change_count_ = 0;
};

}  // namespace platform::ui
