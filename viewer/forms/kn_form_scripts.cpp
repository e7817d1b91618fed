/*
 * Keeps the installed answers in one function-local static; while it is empty, get() returns a
 * plain KNFormScripts with the default methods. Install destroys the previous object, so
 * references from get() must not be kept across it.
 */
#include "viewer/forms/kn_form_scripts.h"

#include <utility>

namespace {

std::unique_ptr<KNFormScripts>& installedScripts() {
  static std::unique_ptr<KNFormScripts> scripts;
  return scripts;
}

}  // namespace

KNFormScripts& KNFormScripts::get() {
  static KNFormScripts none;
  const std::unique_ptr<KNFormScripts>& installed = installedScripts();
  return installed ? *installed : none;
}

void KNFormScripts::install(std::unique_ptr<KNFormScripts> scripts) {
  installedScripts() = std::move(scripts);
}
