/*
 * Checks the partition, its streams, the file writer and the URL helpers against real files in a
 * temporary directory. The fixture sets up a partition whose root is a subfolder there, so tests
 * can place files just outside it and prove that they stay out of reach. Recording clients keep
 * what the callbacks deliver, and the tests compare those records and the files on disk after the
 * calls return. That works because the streams used here answer inside the request. A test that
 * gets a stream releases it, unless a callback or the writer does so.
 */
#include "docapi/nq/filesystem_partition.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "docapi/nq/data_stream.h"
#include "docapi/nq/file_stream.h"
#include "docapi/nq/file_urls.h"
#include "docapi/nq/file_writer.h"
#include "docapi/nq/unique_file_creator.h"
#include "tests/support/testing.h"

namespace nqio {
namespace {

namespace fs = std::filesystem;
using folivo::testing::TemporaryDirectory;

// Percent escapes are not added, so a test that needs one writes it by hand.
std::string fileURL(const fs::path& path) { return "file://" + path.string(); }

void writeBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string pattern(std::size_t n) {
  std::string bytes(n, '\0');
  // The second term stops the bytes from repeating every 256: byte 0 is 0 and byte 4096 is 16, so
  // a block copied twice or to the wrong place shows up.
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

// Records what a stream tells its client.
class RecordingClient : public StreamClient {
 public:
  struct Block {
    std::uint64_t offset;
    std::string bytes;
    bool end;
  };
  void propertyReady(const nq::String& name, const nq::String& value) override {
    properties.push_back(std::string(name.view()) + "=" + std::string(value.view()));
  }
  void totalLengthReady(std::uint64_t length) override { total = length; }
  void propertiesComplete() override { complete = true; }
  void bytesReady(std::uint64_t offset, const nq::Data& data, bool end) override {
    // The data may lie in the stream's stack buffer, so it is copied before the callback returns.
    blocks.push_back({offset, std::string(reinterpret_cast<const char*>(data.data()), data.length()), end});
    if (releaseOnBytes) {
      releaseOnBytes->release();
      releaseOnBytes = nullptr;
    }
  }
  void reportError(const nq::String& message) override { errors.emplace_back(message.view()); }

  std::string allBytes() const {
    std::string all;
    for (const Block& b : blocks) all += b.bytes;
    return all;
  }

  std::uint64_t total = 0;
  bool complete = false;
  std::vector<std::string> properties;
  std::vector<Block> blocks;
  std::vector<std::string> errors;
  // Set by a test that wants the stream released on its first block; that test must then not
  // release it itself.
  Stream* releaseOnBytes = nullptr;
};

class RecordingPartitionClient : public PartitionClient {
 public:
  void reportError(const nq::String& message) override { errors.emplace_back(message.view()); }
  void done(nq::Unknown* object) override {
    ++doneCalls;
    // The object may live only until done returns, so its URL is copied into a string. An object
    // without a URL leaves the text empty.
    const char* url = object ? static_cast<const char*>(object->queryInterface("URL")) : nullptr;
    createdURL = url ? url : "";
    doneWithPartition = object && object->queryInterface("nqio::Partition") != nullptr;
  }
  std::vector<std::string> errors;
  int doneCalls = 0;
  std::string createdURL;
  bool doneWithPartition = false;
};

class PartitionTest : public ::testing::Test {
 protected:
  // The members are built in the order they are declared: partition's URLs need root, and root
  // needs folder. The directory itself is made only in the body, which is enough because the
  // partition's constructor just stores its arguments.
  PartitionTest()
      : root(fs::canonical(folder.path()) / "root"),
        partition(nullptr, 0, nq::String("test"), nq::String("Fixed"),
                  nq::String(fileURL(root).c_str()), nq::String(fileURL(root).c_str())) {
    fs::create_directories(root);
  }

  Stream* read(const std::string& url, StreamClient* client) {
    return partition.readStream(nq::String(url.c_str()), client);
  }

  TemporaryDirectory folder;
  fs::path root;
  FilesystemPartition partition;
};

TEST_F(PartitionTest, TenThousandBytesAskedOfAFiveThousandByteFile) {
  const std::string bytes = pattern(5000);
  writeBytes(root / "five.pdf", bytes);
  RecordingClient client;
  Stream* stream = read(fileURL(root / "five.pdf"), &client);
  ASSERT_NE(stream, nullptr);
  stream->requestInfo();
  EXPECT_EQ(client.total, 5000u);
  EXPECT_EQ(client.properties, (std::vector<std::string>{"Content-Type=application/pdf"}));
  EXPECT_TRUE(client.complete);
  EXPECT_EQ(stream->getCapabilities(), 3u);
  // The second read asks for 4096 of the 5904 bytes still wanted and gets 904; that short read
  // raises the end flag.
  stream->requestBytes(0, 10000);
  ASSERT_EQ(client.blocks.size(), 2u);
  EXPECT_EQ(client.blocks[0].offset, 0u);
  EXPECT_EQ(client.blocks[0].bytes.size(), 4096u);
  EXPECT_FALSE(client.blocks[0].end);
  EXPECT_EQ(client.blocks[1].offset, 4096u);
  EXPECT_EQ(client.blocks[1].bytes.size(), 904u);
  EXPECT_TRUE(client.blocks[1].end);
  EXPECT_EQ(client.allBytes(), bytes);
  // Past the end: empty data with the end flag.
  client.blocks.clear();
  // Seeking past the end succeeds and the read gives nothing; as 6000 is not below the measured
  // 5000, this is an end and not a read error.
  stream->requestBytes(6000, 10);
  ASSERT_EQ(client.blocks.size(), 1u);
  EXPECT_TRUE(client.blocks[0].bytes.empty());
  EXPECT_TRUE(client.blocks[0].end);
  EXPECT_TRUE(client.errors.empty());
  // The file grows: its current length is measured again.
  writeBytes(root / "five.pdf", bytes + "more");
  // The rewrite truncates and refills the same file, so the handle the stream holds sees the 4 new
  // bytes.
  EXPECT_EQ(stream->getCurrentLength(), 5004u);
  stream->release();
}

TEST_F(PartitionTest, AStreamReleasedInsideItsCallbackDiesAfterTheCallReturns) {
  writeBytes(root / "big.bin", pattern(20000));
  RecordingClient client;
  Stream* stream = read(fileURL(root / "big.bin"), &client);
  ASSERT_NE(stream, nullptr);
  client.releaseOnBytes = stream;
  // Left alone, this request would bring 5 blocks: four of 4096 and one of 3616.
  stream->requestBytes(0, 20000);
  // One block, then nothing: the client was forgotten. The sanitizers
  // check that the stream was destroyed once, after the call.
  EXPECT_EQ(client.blocks.size(), 1u);
}

TEST_F(PartitionTest, ANullClientClosesTheFile) {
  writeBytes(root / "x.txt", "abc");
  RecordingClient client;
  Stream* stream = read(fileURL(root / "x.txt"), &client);
  ASSERT_NE(stream, nullptr);
  stream->setStreamClient(nullptr);
  // The second client finds the file already closed: it gets one empty end block, and the 3 bytes
  // can no longer be read through this stream.
  stream->setStreamClient(&client);
  stream->requestBytes(0, 3);
  ASSERT_EQ(client.blocks.size(), 1u);
  EXPECT_TRUE(client.blocks[0].bytes.empty());
  EXPECT_TRUE(client.blocks[0].end);
  stream->release();
}

TEST_F(PartitionTest, PercentEscapesNameTheFile) {
  writeBytes(root / "a b.pdf", "%PDF");
  writeBytes(root / "a+b.pdf", "plus");
  RecordingClient client;
  Stream* stream = read(fileURL(root) + "/a%20b.pdf", &client);
  ASSERT_NE(stream, nullptr);
  stream->requestBytes(0, 100);
  EXPECT_EQ(client.allBytes(), "%PDF");
  stream->release();
  // "+" is a plus, not a space.
  RecordingClient plus;
  stream = read(fileURL(root) + "/a+b.pdf", &plus);
  ASSERT_NE(stream, nullptr);
  stream->requestBytes(0, 100);
  EXPECT_EQ(plus.allBytes(), "plus");
  stream->release();
}

TEST_F(PartitionTest, DirectoryListings) {
  // The names cover the cases of the listing: a folder, a known extension, a name skipped for its
  // two leading dots, and a name whose only dot comes first, so that "dot" is looked up as its
  // extension.
  fs::create_directories(root / "folder" / "sub");
  writeBytes(root / "folder" / "a.png", "png");
  writeBytes(root / "folder" / "..hidden", "skipped");
  writeBytes(root / "folder" / ".dot", "kept");
  RecordingClient client;
  Stream* stream = read(fileURL(root / "folder"), &client);
  ASSERT_NE(stream, nullptr);
  stream->requestInfo();
  EXPECT_EQ(client.properties, (std::vector<std::string>{"Content-Type=application/x-folder"}));
  stream->requestBytes(0, 1 << 20);
  stream->release();
  // The directory's own order, as readdir gives it.
  std::string expected;
  DIR* directory = opendir((root / "folder").c_str());
  // The folder is unchanged since the listing was made, so a second pass is expected to meet the
  // entries in the same order. Names without a line here must be absent from the listing.
  while (const dirent* entry = readdir(directory)) {
    const std::string name = entry->d_name;
    if (name == "sub") expected += "sub application/x-folder\n";
    if (name == "a.png") expected += "a.png image/png\n";
    if (name == ".dot") expected += ".dot application/octet-stream\n";
  }
  closedir(directory);
  EXPECT_EQ(client.allBytes(), expected);
}

TEST(MediaTypes, ByExtension) {
  const struct {
    const char* path;
    const char* type;
  } cases[] = {
      {"/x/REPORT.PDF", "application/pdf"}, {"Makefile", "application/octet-stream"},
      {"a.jpg", "image/jpeg"},             {"a.JPEG", "image/jpeg"},
      {"b.png", "image/png"},              {"c.gif", "image/gif"},
      {"d.svg", "image/svg+xml"},          {"e.html", "text/html"},
      {"f.xhtml", "application/xhtml+xml"}, {"g.epub", "application/epub+zip"},
      {"h.tar.gz", "application/octet-stream"}, {"ends.", "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(mediaTypeForPath(uft::String(c.path)), c.type) << c.path;
}

TEST(FileURLs, ToPath) {
  EXPECT_EQ(fileURLToPath(uft::String("file:///tmp/a%20b.pdf")), "/tmp/a b.pdf");
  EXPECT_EQ(fileURLToPath(uft::String("file:///docs/a+b.pdf")), "/docs/a+b.pdf");
  EXPECT_TRUE(fileURLToPath(uft::String("http://h/x")).isNull());
  EXPECT_TRUE(fileURLToPath(uft::String()).isNull());
}

TEST(DataURLs, Forms) {
  RecordingClient plain;
  Stream* stream = DataStream::fromURL(nq::String("data:,A%20B"), &plain, nullptr);
  ASSERT_NE(stream, nullptr);
  stream->requestInfo();
  stream->requestBytes(0, 100);
  EXPECT_EQ(plain.properties,
            (std::vector<std::string>{"Content-Type=text/plain;charset=US-ASCII"}));
  // The length is that of the decoded data: "A%20B" is 5 characters but 3 bytes.
  EXPECT_EQ(plain.total, 3u);
  EXPECT_EQ(plain.allBytes(), "A B");
  EXPECT_EQ(stream->getCurrentLength(), 0u);
  stream->release();

  RecordingClient png;
  stream = DataStream::fromURL(nq::String("data:image/png;base64,iVBORw0KGgo="), &png, nullptr);
  ASSERT_NE(stream, nullptr);
  stream->requestInfo();
  stream->requestBytes(0, 100);
  EXPECT_EQ(png.properties, (std::vector<std::string>{"Content-Type=image/png"}));
  EXPECT_EQ(png.allBytes(), "\x89PNG\r\n\x1A\n");
  stream->release();

  RecordingClient charset;
  stream = DataStream::fromURL(nq::String("data:;charset=utf-8,x"), &charset, nullptr);
  ASSERT_NE(stream, nullptr);
  stream->requestInfo();
  EXPECT_EQ(charset.properties,
            (std::vector<std::string>{"Content-Type=text/plain;charset=US-ASCII"}));
  stream->release();

  // The failing forms: no comma, a percent sign with nothing after it, one whose second character
  // is not a hexadecimal digit, and another scheme, which has a message of its own. No stream
  // comes back, so there is nothing to release.
  const struct {
    const char* url;
    const char* error;
  } failures[] = {
      {"data:text/plain", "E_IO_DATA_URL_SYNTAX"},
      {"data:,100%", "E_IO_DATA_URL_SYNTAX"},
      {"data:,%4z", "E_IO_DATA_URL_SYNTAX"},
      {"http://h/x", "E_IO_NOT_DATA_URL"},
  };
  for (const auto& f : failures) {
    RecordingClient client;
    EXPECT_EQ(DataStream::fromURL(nq::String(f.url), &client, nullptr), nullptr);
    EXPECT_EQ(client.errors, (std::vector<std::string>{f.error})) << f.url;
  }
}

TEST(DataURLs, RangesOfTheData) {
  RecordingClient client;
  Stream* stream = DataStream::fromURL(nq::String("data:,0123456789"), &client, nullptr);
  ASSERT_NE(stream, nullptr);
  stream->requestBytes(2, 3);
  stream->requestBytes(7, 3);  // to the end exactly: no end flag yet
  stream->requestBytes(8, 5);
  // A start past the end is answered at offset 10, the end of the data; a file stream gives back
  // the offset it was asked for.
  stream->requestBytes(12, 1);
  // 5 plus this length wraps round to 4 in 64 bits, so the end of the range must not be found by a
  // plain sum.
  stream->requestBytes(5, ~std::uint64_t{0});
  ASSERT_EQ(client.blocks.size(), 5u);
  EXPECT_EQ(client.blocks[0].bytes, "234");
  EXPECT_FALSE(client.blocks[0].end);
  EXPECT_EQ(client.blocks[1].bytes, "789");
  EXPECT_FALSE(client.blocks[1].end);
  EXPECT_EQ(client.blocks[2].bytes, "89");
  EXPECT_TRUE(client.blocks[2].end);
  EXPECT_EQ(client.blocks[3].offset, 10u);
  EXPECT_TRUE(client.blocks[3].bytes.empty());
  EXPECT_TRUE(client.blocks[3].end);
  EXPECT_EQ(client.blocks[4].bytes, "56789");
  EXPECT_TRUE(client.blocks[4].end);
  stream->release();
}

class RecordingReceiver final : public DataStreamReceiver {
 public:
  void reportWriteError(Stream*, const nq::String& message) override {
    errors.emplace_back(message.view());
  }
  void streamDestroyed(Stream*) override { ++destroyed; }
  std::vector<std::string> errors;
  int destroyed = 0;
};

TEST(DataURLs, TheReceiverHearsWriteErrorsAndTheEnd) {
  RecordingReceiver receiver;
  // The receiver is told of the stream's end, so it must outlive the stream; the client may be
  // null.
  Stream* stream = DataStream::fromURL(nq::String("data:,x"), nullptr, &receiver);
  ASSERT_NE(stream, nullptr);
  stream->reportWriteError(nq::String("E_IO_WRITE"));
  stream->release();
  EXPECT_EQ(receiver.errors, (std::vector<std::string>{"E_IO_WRITE"}));
  EXPECT_EQ(receiver.destroyed, 1);
}

TEST_F(PartitionTest, UniqueFileNames) {
  writeBytes(root / "report.pdf", "taken");
  const std::string base = fileURL(root / "report");
  std::vector<std::string> made;
  // Round 0 finds report.pdf taken and makes report-1.pdf; each later round starts from the bare
  // name again and goes one number further.
  for (int i = 0; i < 3; ++i) {
    RecordingPartitionClient client;
    partition.createUniqueFile(nq::String(base.c_str()), nq::String(".pdf"), &client);
    EXPECT_EQ(client.doneCalls, 1);
    EXPECT_TRUE(client.errors.empty());
    made.push_back(client.createdURL);
  }
  EXPECT_EQ(made, (std::vector<std::string>{base + "-1.pdf", base + "-2.pdf", base + "-3.pdf"}));
  EXPECT_TRUE(fs::exists(root / "report-2.pdf"));
  EXPECT_EQ(fs::file_size(root / "report-2.pdf"), 0u);
  EXPECT_EQ(readBytes(root / "report.pdf"), "taken");
  // Missing parent folders are made.
  RecordingPartitionClient nested;
  partition.createUniqueFile(nq::String(fileURL(root / "new" / "deep" / "x").c_str()),
                             nq::String(".txt"), &nested);
  EXPECT_EQ(nested.createdURL, fileURL(root / "new" / "deep" / "x") + ".txt");
}

TEST_F(PartitionTest, RemovingAMissingFileReportsItsErrorNumber) {
  RecordingPartitionClient client;
  partition.removeFile(nq::String(fileURL(root / "missing.pdf").c_str()), &client);
  EXPECT_EQ(client.errors, (std::vector<std::string>{"E_IO_CANNOT_REMOVE " + std::to_string(ENOENT)}));
  EXPECT_EQ(client.doneCalls, 1);
  EXPECT_TRUE(client.doneWithPartition);

  writeBytes(root / "present.pdf", "x");
  RecordingPartitionClient removed;
  partition.removeFile(nq::String(fileURL(root / "present.pdf").c_str()), &removed);
  EXPECT_TRUE(removed.errors.empty());
  EXPECT_EQ(removed.doneCalls, 1);
  EXPECT_FALSE(fs::exists(root / "present.pdf"));
}

TEST_F(PartitionTest, OperationsStayBelowTheRoot) {
  const fs::path outside = root.parent_path() / "outside";
  fs::create_directories(outside);
  writeBytes(outside / "secret.pdf", "secret");
  // By its text a path through this link lies below the root; only following the link shows that
  // it leads out.
  fs::create_symlink(outside, root / "link");
  // The ways out tried here: plain and escaped "..", one through a folder that does not exist, the
  // link, a direct path, a foreign scheme, a relative path that is resolved against the working
  // directory, and a NUL, which is refused before anything is resolved.
  const std::string escapes[] = {
      fileURL(root) + "/../outside/secret.pdf",
      fileURL(root) + "/%2e%2e/outside/secret.pdf",
      fileURL(root) + "/sub/%2E%2E/%2e%2e/outside/secret.pdf",
      fileURL(root) + "/link/secret.pdf",
      fileURL(outside / "secret.pdf"),
      "http://host/secret.pdf",
      "file://relative/secret.pdf",
      fileURL(root) + "/nul%00/../../outside/secret.pdf",
  };
  for (const std::string& url : escapes) {
    SCOPED_TRACE(url);
    RecordingClient reader;
    EXPECT_EQ(read(url, &reader), nullptr);
    EXPECT_EQ(reader.errors, (std::vector<std::string>{"E_IO_UNSUPPORTED_URL"}));

    RecordingPartitionClient remover;
    partition.removeFile(nq::String(url.c_str()), &remover);
    EXPECT_EQ(remover.errors, (std::vector<std::string>{"E_IO_UNSUPPORTED_URL"}));

    RecordingPartitionClient writer;
    // The data stream is not released here: the writer takes it over and lets it go on refusal
    // too.
    partition.writeFile(nq::String(url.c_str()),
                        DataStream::fromURL(nq::String("data:,overwritten"), nullptr, nullptr),
                        &writer);
    EXPECT_EQ(writer.errors, (std::vector<std::string>{"E_IO_UNSUPPORTED_URL"}));
    EXPECT_EQ(writer.doneCalls, 1);

    RecordingPartitionClient creator;
    partition.createUniqueFile(nq::String(url.c_str()), nq::String(".x"), &creator);
    EXPECT_EQ(creator.errors, (std::vector<std::string>{"E_IO_UNSUPPORTED_URL"}));
    EXPECT_EQ(creator.createdURL, "");
  }
  EXPECT_EQ(readBytes(outside / "secret.pdf"), "secret");
  // A suffix that climbs out is refused too.
  RecordingPartitionClient climbing;
  // The base alone passes, since x lies in the root; the check of base and suffix together is what
  // refuses root/x/../../outside/made.
  partition.createUniqueFile(nq::String(fileURL(root / "x").c_str()),
                             nq::String("/../../outside/made"), &climbing);
  EXPECT_EQ(climbing.errors, (std::vector<std::string>{"E_IO_UNSUPPORTED_URL"}));
  EXPECT_FALSE(fs::exists(outside / "made"));
  // Inside the root, ".." that stays inside is fine, and the root itself
  // can be listed.
  writeBytes(root / "inside.pdf", "in");
  RecordingClient inside;
  // The folder "sub" was not made in this root: the part that does not exist is resolved by its
  // text, which gives inside.pdf in the root.
  Stream* stream = read(fileURL(root) + "/sub/../inside.pdf", &inside);
  ASSERT_NE(stream, nullptr);
  stream->release();
  RecordingClient listing;
  // The canonical path equals the root here, which the prefix test alone would refuse.
  stream = read(fileURL(root), &listing);
  ASSERT_NE(stream, nullptr);
  stream->release();
}

TEST_F(PartitionTest, WritingThroughALinkPlantedInTheRootIsRefused) {
  const fs::path outside = root.parent_path() / "target.txt";
  // With its target missing, the link may keep its own name when the path is resolved and so pass
  // as inside the root; then O_NOFOLLOW makes the open fail. The checks below hold whichever step
  // refuses it.
  fs::create_symlink(outside, root / "dangling");  // points outside, target missing
  RecordingPartitionClient client;
  partition.writeFile(nq::String(fileURL(root / "dangling").c_str()),
                      DataStream::fromURL(nq::String("data:,x"), nullptr, nullptr), &client);
  EXPECT_FALSE(client.errors.empty());
  EXPECT_FALSE(fs::exists(outside));
}

TEST_F(PartitionTest, WriteFileCopiesAFileStreamWhole) {
  const std::string bytes = pattern(12345);
  writeBytes(root / "source.bin", bytes);
  RecordingPartitionClient client;
  // No client is needed yet: the writer makes itself the client before it asks for bytes.
  Stream* source = read(fileURL(root / "source.bin"), nullptr);
  ASSERT_NE(source, nullptr);
  partition.writeFile(nq::String(fileURL(root / "copies" / "copy.bin").c_str()), source, &client);
  // Success says nothing to the client.
  EXPECT_TRUE(client.errors.empty());
  // A good copy does not call done. The copy is already complete here, as the file stream delivers
  // its blocks inside the call: 12345 bytes are three blocks of 4096 and one of 57.
  EXPECT_EQ(client.doneCalls, 0);
  EXPECT_EQ(readBytes(root / "copies" / "copy.bin"), bytes);
}

TEST_F(PartitionTest, TheWriterAsksAgainUntilTheEndFlag) {
  // Each request covers less than the file, as 2 GiB requests would of a
  // larger file: the writer must go on from where each answer ended.
  const std::string bytes = pattern(12000);
  writeBytes(root / "long.bin", bytes);
  // 5000 leaves a last answer of 2000 bytes, and 4096 one of 3808, both short and so flagged as
  // the end. 12000 fits exactly and needs a second request, answered empty with the flag. 1 takes
  // 12001 requests, which the writer runs as a loop, so that they do not nest in each other on the
  // stack.
  for (const std::uint64_t requestLength : {std::uint64_t{5000}, std::uint64_t{4096},
                                            std::uint64_t{1}, std::uint64_t{12000}}) {
    SCOPED_TRACE(requestLength);
    RecordingPartitionClient client;
    const auto target = root / ("copy-" + std::to_string(requestLength));
    FileWriter::start(target.string(), read(fileURL(root / "long.bin"), nullptr), &partition,
                      &client, requestLength);
    EXPECT_TRUE(client.errors.empty());
    EXPECT_EQ(readBytes(target), bytes);
  }
}

TEST_F(PartitionTest, WriteFileFromADataStream) {
  RecordingPartitionClient client;
  partition.writeFile(nq::String(fileURL(root / "from-data.txt").c_str()),
                      DataStream::fromURL(nq::String("data:,hello%20world"), nullptr, nullptr),
                      &client);
  EXPECT_EQ(readBytes(root / "from-data.txt"), "hello world");
}

TEST_F(PartitionTest, AReadFailureOfTheSourceReachesTheClient) {
  // A directory opened as a file: the stream opens but every read fails.
  fs::create_directories(root / "dir.bin");
  RecordingPartitionClient client;
  // Opened directly, because readStream would answer a folder with its listing.
  Stream* source = FileStream::open((root / "dir.bin").string(), nq::String("x"), nullptr);
  if (!source) GTEST_SKIP() << "this system does not open directories as files";
  partition.writeFile(nq::String(fileURL(root / "out.bin").c_str()), source, &client);
  // The stream reports to its client, the writer, which passes the message on.
  EXPECT_FALSE(client.errors.empty());
}

TEST_F(PartitionTest, PartitionAnswersItsInterfaceAndFields) {
  EXPECT_EQ(partition.queryInterface("nqio::Partition"), static_cast<Partition*>(&partition));
  EXPECT_EQ(partition.queryInterface("other"), nullptr);
  EXPECT_EQ(partition.getName().view(), "test");
  EXPECT_EQ(partition.getType().view(), "Fixed");
  EXPECT_EQ(partition.getIndex(), 0);
}

TEST(Folders, MakeParentDirectories) {
  TemporaryDirectory folder;
  const fs::path file = folder.path() / "a" / "b" / "c" / "file.txt";
  EXPECT_EQ(makeParentDirectories(file.string()), 0);
  EXPECT_TRUE(fs::is_directory(folder.path() / "a" / "b" / "c"));
  // The second run finds the folders present, and a path without a slash has no parent: both count
  // as success.
  EXPECT_EQ(makeParentDirectories(file.string()), 0);
  EXPECT_EQ(makeParentDirectories("no-slash"), 0);
}

}  // namespace
}  // namespace nqio
