// The passwords the shared corpus's pdf.js test manifest gives its
// encrypted files, for tests that open them.
#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

namespace folivo::testing {

// File (relative to the manifest's folder, pdfjs/test) -> password; empty
// when the corpus or its manifest is absent.
inline std::map<std::string, std::string> ManifestPasswords(const std::filesystem::path& corpus) {
  std::map<std::string, std::string> passwords;
  std::ifstream manifest(corpus / "pdfjs/test/test_manifest.json");
  const nlohmann::json entries = nlohmann::json::parse(manifest, nullptr, false);
  if (entries.is_array())
    for (const auto& entry : entries)
      if (entry.contains("password") && entry.contains("file"))
        passwords[entry["file"].get<std::string>()] = entry["password"].get<std::string>();
  return passwords;
}

}  // namespace folivo::testing
