/*
 * Checks which provider a registry takes a document from and that the context reaches that
 * document. FakeProvider answers for one media type, or refuses everything, and stamps its name on
 * the FakeDocument it makes, so a test can tell who made it. All but the last test use a registry
 * of their own, which keeps the process-wide one out of their results.
 */
#include "docapi/nq/document_provider.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace nqdoc {
namespace {

class FakeDocument final : public Document {
 public:
  explicit FakeDocument(std::string maker) : maker(std::move(maker)) {}
  // The tests hold documents in a unique_ptr and do not call this; doing both would delete the
  // object twice.
  void release() override { delete this; }
  void setURL(const nq::String&) override {}
  Renderer* createRenderer(RendererClient*) override { return nullptr; }
  nq::ErrorList* getErrorList() override { return nullptr; }
  void setTransactionManager(morvane::pdf::transactions::TransactionManager* m) override {
    manager = m;
  }
  morvane::pdf::transactions::TransactionManager* getTransactionManager() const override {
    return manager;
  }
  std::string maker;
  morvane::pdf::transactions::TransactionManager* manager = nullptr;
};

class FakeProvider final : public DocumentProvider {
 public:
  FakeProvider(std::string name, bool answers) : name_(std::move(name)), answers_(answers) {}
  Document* createDocument(DocumentClient* client, const nq::String& type) override {
    // Counted before the decision, so a refusal counts as being asked.
    ++asked;
    lastClient = client;
    if (!answers_ || type != nq::String("application/pdf")) return nullptr;
    return new FakeDocument(name_);
  }
  int asked = 0;
  DocumentClient* lastClient = nullptr;

 private:
  std::string name_;
  bool answers_;
};

// Makes a recognisable pointer from a number. It is only stored and compared; there is no object
// behind it to dereference.
auto* contextOf(std::uintptr_t n) {
  return reinterpret_cast<morvane::pdf::transactions::TransactionManager*>(n);
}

TEST(DocumentProviders, TheNewestProviderWins) {
  DocumentProviderRegistry registry;
  FakeProvider a("A", true), b("B", true);
  registry.addProvider(&a);
  registry.addProvider(&b);
  auto* client = reinterpret_cast<DocumentClient*>(std::uintptr_t{0x100});
  std::unique_ptr<Document> document(
      registry.createDocument(client, nq::String("application/pdf"), contextOf(0x1230)));
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(static_cast<FakeDocument&>(*document).maker, "B");
  // The search stopped at B, so the older provider was not asked at all.
  EXPECT_EQ(a.asked, 0);
  EXPECT_EQ(b.lastClient, client);
  // The context reaches the document through its setter.
  EXPECT_EQ(document->getTransactionManager(), contextOf(0x1230));
}

TEST(DocumentProviders, ANullAnswerFallsThroughToTheOlderProvider) {
  DocumentProviderRegistry registry;
  FakeProvider a("A", true), b("B", false);
  registry.addProvider(&a);
  registry.addProvider(&b);
  std::unique_ptr<Document> document(
      registry.createDocument(nullptr, nq::String("application/pdf"), nullptr));
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(static_cast<FakeDocument&>(*document).maker, "A");
  // B was asked first, answered null, and was not asked again.
  EXPECT_EQ(b.asked, 1);
}

TEST(DocumentProviders, NoProviderForTheTypeGivesNull) {
  DocumentProviderRegistry registry;
  EXPECT_EQ(registry.createDocument(nullptr, nq::String("application/pdf"), nullptr), nullptr);
  FakeProvider pdf("PDF", true);
  registry.addProvider(&pdf);
  // This provider does answer, but not for this type, so the loop runs out.
  EXPECT_EQ(registry.createDocument(nullptr, nq::String("text/plain"), nullptr), nullptr);
}

TEST(DocumentProviders, TheSharedRegistry) {
  // Static because the shared registry keeps the pointer after the test returns.
  static FakeProvider provider("shared", true);
  addProvider(&provider);
  std::unique_ptr<Document> document(
      createDocument(nullptr, nq::String("application/pdf"), contextOf(8)));
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(document->getTransactionManager(), contextOf(8));
}

}  // namespace
}  // namespace nqdoc
