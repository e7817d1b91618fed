// What an open document reports to the loader manager that made it: the
// outcome of its open, on the main loop.
#pragma once

namespace folivo {

class KNDocument;

class KNDocLoaderManager {
 public:
  virtual ~KNDocLoaderManager() = default;
  // An ordinary document opened.
  virtual void documentLoaded(KNDocument* document) = 0;
  // A portfolio (a PDF collection) opened.
  virtual void portfolioLoaded(KNDocument* document) = 0;
  // The open ended in an exception the engine did not report itself.
  virtual void documentLoadFailed(KNDocument* document) = 0;
};

}  // namespace folivo
