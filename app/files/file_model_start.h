// What the file model sets up once at start: the archive kinds it reads,
// the viewer's position store, the emptied temporary folder, the app's
// strings as the viewer's first table, and the managed feature set.
#pragma once

namespace app {

void startFileModel();

}  // namespace app
