// KNHierarchyField: a node of the form's name hierarchy (a field with kids
// and no widget of its own), as the look-up by name answers it. It has no
// value, appearance or view; it lists the names of the fields below it.
#pragma once

#include <memory>
#include <vector>

#include "docapi/nq/string.h"
#include "viewer/forms/kn_field.h"

class KNHierarchyField final : public KNField {
 public:
  // Main loop.
  static std::shared_ptr<KNHierarchyField> create(std::shared_ptr<nqdoc::Field> field,
                                                  const KNPoint& point,
                                                  folivo::KNDocViewManager* viewManager,
                                                  KNWidgetHandler* widgetHandler, nq::String name);
  // Appends the names below the node, depth first in Kids order.
  void getArray(std::vector<nq::String>& names);
  const nq::String& getFieldName() const;

  ~KNHierarchyField() override = default;
  void resetValue() override;
  bool canCommit() override { return true; }
  bool canCommitValue(const nq::String&) override { return true; }
  void commit(const nq::String&) override {}
  nq::String getValue() const override;
  nq::String getPlatformValue() const override;
  folivo::KNPlatformView createPlatformView() override { return nullptr; }
  void loadValue() override {}
  void commitPlatformValue() override {}

 private:
  KNHierarchyField(std::shared_ptr<nqdoc::Field> field, const KNPoint& point,
                   folivo::KNDocViewManager* viewManager, KNWidgetHandler* widgetHandler,
                   nq::String name);
  template <class T, class... Args>
  friend std::shared_ptr<T> makeKNField(Args&&... args);

  nq::String name_;
};
