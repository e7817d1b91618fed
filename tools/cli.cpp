#include "tools/cli.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <span>

#include "engine/codecs/jbig2/jbig2_data_block_stream.h"
#include "engine/codecs/jp2k/jpg2k_stream.h"
#include "engine/foundation/base/engine_heap.h"
#include "engine/foundation/base/library.h"
#include "tools/check_command.h"
#include "tools/inspect_commands.h"

namespace folivo::cli {
namespace {

struct Command {
  const char* name;
  const char* usage;  // arguments after the command name
  const char* summary;
  std::function<int(Arguments, std::ostream&, std::ostream&)> run;
};

int Help(Arguments, std::ostream& out, std::ostream&);
int Version(Arguments, std::ostream& out, std::ostream&);

const std::vector<Command>& Commands() {
  static const std::vector<Command> commands = {
      {"help", "", "show this help", Help},
      {"--version", "", "print the version", Version},
      {"info", "FILE [--json]",
       "version, cross-reference form, repair, objects, ID, encryption, Info, linearization", Info},
      {"show", "FILE OBJ [GEN] [--raw|--decoded]|trailer",
       "print an object (or the trailer) in PDF syntax, or a stream's data as stored or decoded",
       Show},
      {"pages", "FILE [--json]", "each page's object, MediaBox, CropBox and rotation", Pages},
      {"check", "FILE [--password PW]", "read every object, stream and page; list problems", Check},
  };
  return commands;
}

int Help(Arguments, std::ostream& out, std::ostream&) {
  out << "usage: folivo COMMAND [ARGS]\n\ncommands:\n";
  for (const Command& c : Commands()) {
    std::string line = std::string(c.name) + (*c.usage ? " " : "") + c.usage;
    out << "  " << line << std::string(line.size() < 28 ? 28 - line.size() : 1, ' ') << c.summary
        << "\n";
  }
  out << "\ncommands that open a FILE take --password PW for encrypted files\n";
  return kExitOk;
}

int Version(Arguments, std::ostream& out, std::ostream&) {
  out << "folivo " << FOLIVO_VERSION << "\n";
  return kExitOk;
}

// Limits for one command-line run: caches are purged past 256 MiB, and no
// hostile file can make the engine hold more than 4 GiB.
void SetCommandLineMemoryLimits() {
  mvk::set_memory_limits(256ull << 20, 32ull << 20, 4ull << 30, ~std::uint64_t{0});
}

// The image decoders that live above the engine's filter chain, plugged in
// once per process.
void RegisterImageDecoders() {
  static std::once_flag once;
  std::call_once(once, [] {
    mvk::pdf::RegisterJbig2DecodeFilter();
    morvane::pdf::render::RegisterJpxDecodeFilter();
  });
}

}  // namespace

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty()) {
    Help({}, err, err);
    return kExitUsage;
  }
  for (const Command& c : Commands()) {
    if (args[0] == c.name) {
      mvk::library_scope library;
      SetCommandLineMemoryLimits();
      RegisterImageDecoders();
      return c.run(Arguments(args).subspan(1), out, err);
    }
  }
  err << "folivo: unknown command '" << args[0] << "' (try 'folivo help')\n";
  return kExitUsage;
}

}  // namespace folivo::cli
