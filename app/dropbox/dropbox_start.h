// What the Dropbox source sets up once at the app's start: the archive kind
// of Dropbox copies (recents name them), and, unless the managed
// configuration turns Dropbox storage off, the Dropbox accounts with their
// prompts, the Dropbox back end in the storage registry, the add-account
// section of the file browser's switcher, the promotion the file lists ask
// for, and the trim of the Dropbox copies each time the app goes to the
// background. Before the launch registers the other back ends and makes
// the file browser.
#pragma once

namespace app {

void installDropbox();

}  // namespace app
