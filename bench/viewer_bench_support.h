// What the viewer's benchmarks share: a file opened as the viewer opens it
// (a loader manager over a read-only file) on an application of a 1920 x
// 1080 screen at 160 dpi.
#pragma once

#include <memory>
#include <string>

#include "viewer/core/kn_doc_loader_manager.h"
#include "viewer/core/pv_file.h"
#include "viewer/core/testing/viewer_testing.h"

namespace folivo::bench {

class BenchApp final : public folivo::testing::TestApp {
 public:
  BenchApp() : TestApp(160) {}
  folivo::KNScreenSize getScreenSize() override { return {1920, 1080}; }
};

class BenchFile final : public folivo::PVFile {
 public:
  explicit BenchFile(std::string path) : path_(std::move(path)) {}
  nq::String getFilePath() const override { return nq::String(path_.data(), path_.size()); }
  bool isAttachment() const override { return false; }
  bool isWritable() const override { return false; }

 private:
  std::string path_;
};

class BenchLoader final : public folivo::KNDocLoaderManager {
 public:
  explicit BenchLoader(std::string path) : KNDocLoaderManager(std::make_shared<BenchFile>(std::move(path)), 0) {}
  void documentLoaded(folivo::KNDocument*) override { loaded = true; }
  void portfolioLoaded(folivo::KNDocument*) override { loaded = true; }
  void documentLoadFailed(folivo::KNDocument*) override { failed = true; }
  void saveLastViewedPosition(const folivo::KNLastViewedPosition&) override {}
  void requestDocumentPasswordFromUser(folivo::KNStandardSecurityCallback* callback) override {
    answerPasswordRequest(callback, nullptr);
  }
  bool loaded = false, failed = false;
};

}  // namespace folivo::bench
