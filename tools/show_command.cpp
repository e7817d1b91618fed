// folivo show FILE OBJ [GEN] [--raw|--decoded] | folivo show FILE trailer:
// one object, or the trailer, in PDF syntax; with --raw a stream's data as
// the file stores them, with --decoded decrypted and decoded, written as
// they are.
#include <CLI/CLI.hpp>
#include <charconv>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/store/container_impl.h"
#include "engine/store/dictionary.h"
#include "engine/store/indirect_object.h"
#include "engine/store/store.h"
#include "tools/cli.h"
#include "tools/command.h"
#include "tools/file_arguments.h"
#include "tools/pdf_syntax_writer.h"

namespace folivo::cli {
namespace {

using morvane::pdf::store::Dictionary;
using morvane::pdf::store::Object;
using morvane::pdf::store::ObjectKind;
using morvane::pdf::store::ObjectReference;

// CLI11 fills these fields while it parses the command line, and RunShow reads them only
// afterwards. The object and generation stay text here, so that RunShow can check both with
// ParseNumber.
struct ShowOptions {
  FileArguments file;
  std::string object;  // a number, or "trailer"
  std::optional<std::string> generation;
  bool raw = false;
  bool decoded = false;
};

// True only when the whole text is a number from 0 to 2147483647: "12x" stops before the end, ""
// and 3000000000 give an error, and "-1" parses but fails the sign test, with -1 already stored in
// value.
bool ParseNumber(const std::string& text, std::int32_t& value) {
  const char* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, value);
  return result.ec == std::errc() && result.ptr == end && value >= 0;
}

// A stream's data, written as they are: as the file stores them (still
// encoded and encrypted), or decrypted and decoded as every reader takes
// them.
void WriteStreamData(std::ostream& out, const Dictionary& stream, bool decoded) {
  // A payload whose data were replaced has its own way to be opened, so it is asked about that
  // before the ordinary decoding is chosen.
  const mvk::owned_data_block_stream data = !decoded ? stream.OpenRawStream()
                                            : stream.payload().HasReplacedData()
                                                ? stream.OpenReplacedStream()
                                                : stream.OpenStream(true, nullptr);
  // An empty block ends the data. Blocks go out as they are read, so a failure midway leaves the
  // earlier ones written.
  for (mvk::data_block block = data->next_block(); !block.empty(); block = data->next_block())
    out.write(reinterpret_cast<const char*>(block.data),
              static_cast<std::streamsize>(block.length));
}

int RunShow(const ShowOptions& options, std::ostream& out, std::ostream& err) {
  const std::string& file = options.file.file;
  const bool trailer = options.object == "trailer";
  ObjectReference reference;
  if (trailer && (options.generation || options.raw || options.decoded))
    return UsageError(err, "show", "the trailer takes no generation, --raw or --decoded");
  // This check also fills the reference: "7 2" gives number 7, generation 2.
  if (!trailer && (!ParseNumber(options.object, reference.number) ||
                   (options.generation && !ParseNumber(*options.generation, reference.generation))))
    return UsageError(err, "show", "OBJ and GEN are numbers from 0, or OBJ is 'trailer'");

  StorePointer store;
  if (const int code = OpenFile(options.file, store, err); code != kExitOk) return code;
  try {
    if (trailer) {
      WriteObject(out, store->GetTrailer());
      return kExitOk;
    }
    // Without a generation, the object's own.
    if (!options.generation)
      reference.generation = store->GetIndirectObject(reference, true)->generation();
    // The reference is complete by now, so the message below can name the generation even when
    // none was given.
    const Object object = store->GetObject(reference);
    if (!options.raw && !options.decoded) {
      WriteObject(out, object);
      return kExitOk;
    }
    // The kind is tested first because only a dictionary's container is asked for a stream.
    if (object.GetKind() != ObjectKind::kDictionary || !object.GetValue().container->HasStream())
      return Fail(err, file,
                  "object " + std::to_string(reference.number) + " " +
                      std::to_string(reference.generation) + " is not a stream");
    WriteStreamData(out, object.AsDictionary(), options.decoded);
  } catch (...) {
    return Fail(err, file, DescribeFailure(false));
  }
  return kExitOk;
}

}  // namespace

CommandRun SetUpShowCommand(CLI::App& command) {
  // Parsing happens after this function returns, so the options live on the heap, owned by the
  // returned function.
  auto options = std::make_shared<ShowOptions>();
  AddFileArguments(command, options->file);
  command.add_option("OBJ", options->object, "the object's number, or 'trailer'")
      ->required()
      ->type_name("");
  // The callback holds a plain pointer, so the returned CommandRun must outlive parsing.
  command
      .add_option_function<std::string>(
          "GEN", [options = options.get()](const std::string& value) { options->generation = value; },
          "its generation (default: the object's own)")
      ->type_name("");
  CLI::Option* raw =
      command.add_flag("--raw", options->raw, "a stream's data as the file stores them");
  CLI::Option* decoded =
      command.add_flag("--decoded", options->decoded, "a stream's data decrypted and decoded");
  // With both flags refused together, RunShow can pass on decoded alone and take false to mean
  // raw.
  raw->excludes(decoded);
  return [options](std::ostream& out, std::ostream& err) { return RunShow(*options, out, err); };
}

}  // namespace folivo::cli
