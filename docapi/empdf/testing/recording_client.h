// Test support only (used by the *_test.cpp files of this folder and the
// document fuzz harness): a document client that records every call, opens
// file URLs as file streams and data given to it as memory streams, and
// answers password requests from a list.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "docapi/empdf/pdf_document.h"
#include "docapi/nq/data_stream.h"
#include "docapi/nq/error_list.h"
#include "docapi/nq/file_stream.h"
#include "docapi/nq/file_urls.h"
#include "docapi/uft/buffer.h"

namespace empdf::testing {

class RecordingClient : public nqdoc::DocumentClient {
 public:
  // The document password requests are answered to (set before setURL).
  nqdoc::Document* document = nullptr;
  // Answers to requestDocumentPassword, first first; when they run out the
  // request is not answered. An empty optional answers the null string.
  std::deque<std::optional<std::string>> passwords;
  // When set, every URL is served from these bytes in memory.
  std::optional<std::string> bytes;
  // Makes getResourceStream answer null.
  bool noStream = false;

  std::vector<std::int32_t> loadingStates;
  std::vector<std::string> documentErrors;
  int errorListChanges = 0;
  int passwordRequests = 0;
  std::vector<std::string> requestedURLs;
  std::vector<std::string> undoLabels;
  std::vector<nq::DocRect> reRenders;  // boxes the document asked to draw again

  nqio::Stream* getResourceStream(const nq::String& url, std::int32_t) override {
    requestedURLs.emplace_back(url.view());
    if (noStream) return nullptr;
    if (bytes)
      return new nqio::DataStream(nullptr, nullptr, nq::String("application/pdf"),
                                  nq::Data(uft::Buffer::fromBytes(bytes->data(), bytes->size())));
    const uft::String path = nqio::fileURLToPath(url.toUFTString());
    if (path.isNull()) return nullptr;
    return nqio::FileStream::open(path.c_str(), nq::String("application/pdf"), nullptr);
  }
  bool shouldContinueOperation(std::int32_t) override { return true; }
  void reportLoadingState(std::int32_t state) override { loadingStates.push_back(state); }
  void reportDocumentError(const nq::String& text) override {
    documentErrors.emplace_back(text.view());
  }
  void errorListChanged() override { ++errorListChanges; }
  void undoRedoStateChanged(std::uint64_t, std::uint64_t, const nq::String& undo,
                            const nq::String&) override {
    undoLabels.emplace_back(undo.view());
  }
  void requestDocumentPassword() override {
    ++passwordRequests;
    if (passwords.empty() || !document) return;
    const std::optional<std::string> answer = passwords.front();
    passwords.pop_front();
    document->setDocumentPassword(answer ? nq::String(answer->data(), answer->size())
                                         : nq::String());
  }
  void portfolioFileDataBegin(const nq::String&) override {}
  void portfolioFileDataReceived(const std::uint8_t*, std::size_t) override {}
  void portfolioFileDataEnd() override {}
  void requestReRender(const PageID&, const nq::DocRect& rect) override { reRenders.push_back(rect); }

  // The texts of the document's error list, oldest first.
  static std::vector<std::string> errorTexts(nqdoc::Document& document) {
    std::vector<std::string> texts;
    nq::ErrorList* list = document.getErrorList();
    for (std::size_t i = 0; i < list->getCount(); ++i)
      texts.emplace_back(list->getString(i).view());
    list->release();
    return texts;
  }
};

// Releases a document at the end of a scope.
struct DocumentReleaser {
  void operator()(nqdoc::Document* document) const {
    if (document) document->release();
  }
};
using DocumentPointer = std::unique_ptr<nqdoc::Document, DocumentReleaser>;

// A document made by the provider for the client and opened at the URL.
inline DocumentPointer OpenDocument(RecordingClient& client, const std::string& url) {
  static PDFProvider provider;
  DocumentPointer document(provider.createDocument(&client, nq::String("application/pdf")));
  client.document = document.get();
  document->setURL(nq::String(url.c_str()));
  return document;
}

// The file URL of a path.
inline std::string FileURL(const std::string& path) { return "file://" + path; }

}  // namespace empdf::testing
