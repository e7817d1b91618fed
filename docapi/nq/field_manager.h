// nqdoc::FieldManager: a document's interactive form fields, as the viewer
// reaches them through Document::getFieldManager. Its operations come with
// the forms.
#pragma once

namespace nqdoc {

class FieldManager {
 public:
  virtual ~FieldManager() = default;
};

}  // namespace nqdoc
